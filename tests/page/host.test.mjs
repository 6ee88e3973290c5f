// The page test host answers its own page and scripts, and nobody else.
import assert from 'node:assert/strict';
import http from 'node:http';
import { after, before, describe, it } from './lib/testing.mjs';
import { invokeOnHost, startHost } from './lib/harness.mjs';

// fetch() may not set Host or Origin, so the requests go through node:http.
function send(url, { method = 'GET', path = '/', headers = {}, body } = {}) {
  const { hostname, port } = new URL(url);
  return new Promise((resolve, reject) => {
    const req = http.request({ hostname, port, method, path, headers }, (res) => {
      let text = '';
      res.setEncoding('utf8');
      res.on('data', (d) => (text += d));
      res.on('end', () => resolve({ status: res.statusCode, body: text }));
    });
    req.on('error', reject);
    req.end(body);
  });
}

describe('page test host', () => {
  let host;
  let own; // "127.0.0.1:<port>"
  before(async () => {
    host = await startHost();
    own = new URL(host.url).host;
  });
  after(() => host?.stop());

  const sprite = JSON.stringify({ game_dir: '/', sprite_path: 'etc/passwd' });
  const requests = [
    { what: 'the page', path: '/' },
    { what: 'a command', method: 'POST', path: '/invoke/get_cached_meta', body: '{}' },
    { what: 'a file read', method: 'POST', path: '/invoke/read_weapon_sprite', body: sprite },
    { what: 'a cache clear', method: 'POST', path: '/invoke/clear_cache', body: '{}' },
  ];

  it('refuses a foreign Host (a rebound name) with 403', async () => {
    for (const r of requests) {
      for (const name of ['attacker.example', `attacker.example:${new URL(host.url).port}`,
                          `localhost:${new URL(host.url).port}`, '127.0.0.1', '127.0.0.1:1']) {
        const res = await send(host.url, { ...r, headers: { Host: name } });
        assert.equal(res.status, 403, `${r.what} with Host "${name}"`);
      }
    }
  });

  it('refuses a foreign Origin with 403, even for its own Host', async () => {
    for (const r of requests) {
      for (const origin of ['http://attacker.example', `http://localhost:${new URL(host.url).port}`,
                            `https://${own}`, 'null']) {
        const res = await send(host.url, { ...r, headers: { Host: own, Origin: origin } });
        assert.equal(res.status, 403, `${r.what} with Origin "${origin}"`);
      }
    }
  });

  it('answers its own page and scripts without an Origin', async () => {
    const page = await send(host.url, { headers: { Host: own, Origin: `http://${own}` } });
    assert.equal(page.status, 200);
    const meta = await send(host.url, { ...requests[1], headers: { Host: own, Origin: `http://${own}` } });
    assert.deepEqual(meta, { status: 200, body: '{"exists":false}' });
    const script = await send(host.url, { ...requests[1], headers: { Host: own } });
    assert.equal(script.status, 200);
  });

  it('holds the next calls of a command until they are released, and only those', async () => {
    await host.holdCalls('get_cached_meta', 2);
    const held = [invokeOnHost(host, 'get_cached_meta'), invokeOnHost(host, 'get_cached_meta')];
    await host.waitHeld('get_cached_meta', 2);
    // Another command goes by.
    await assert.rejects(invokeOnHost(host, 'load_data'), /\(422\): NEED_GAME_DIR$/);
    await host.releaseCalls('get_cached_meta');
    assert.deepEqual(await Promise.all(held), [{ exists: false }, { exists: false }]);
    assert.equal(await host.heldCalls('get_cached_meta'), 0);
    // A release drops the holds no call has taken yet.
    await host.holdCalls('get_cached_meta', 2);
    await host.releaseCalls('get_cached_meta');
    assert.deepEqual(await invokeOnHost(host, 'get_cached_meta'), { exists: false });
    for (const body of ['{"calls": 0}', '{"calls": "1"}', '[]']) {
      const res = await send(host.url, { method: 'POST', path: '/hold/get_cached_meta', headers: { Host: own }, body });
      assert.equal(res.status, 400, body);
    }
  });
});
