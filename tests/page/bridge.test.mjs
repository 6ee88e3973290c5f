// The host bridge as the page sees it, reaching the real commands through the page test host.
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import http from 'node:http';
import { networkInterfaces } from 'node:os';
import zlib from 'node:zlib';
import path from 'node:path';
import { after, before, describe, it } from './lib/testing.mjs';
import { openApp } from './lib/harness.mjs';

// Runs a bridge call in the page; a rejection comes back as {rejected: value, type}.
const call = (page, fn, ...args) =>
  page.evaluate(async ([source, args]) => {
    const f = new Function(`return (${source});`)();
    try {
      return { resolved: await f(window.__HULLSCOPE__, ...args) };
    } catch (e) {
      return { rejected: e, type: typeof e };
    }
  }, [fn.toString(), args]);

describe('host bridge', () => {
  let app;
  let page;
  before(async () => {
    app = await openApp();
    page = app.page;
  });
  after(() => app?.close());

  it('is one frozen global with the core, dialog and file-manager areas', async () => {
    const shape = await page.evaluate(() => {
      const b = window.__HULLSCOPE__;
      const areas = Object.fromEntries(Object.entries(b).map(([k, v]) => [k, Object.keys(v).sort()]));
      window.__HULLSCOPE__ = null;
      return { areas, frozen: [b, b.core, b.dialog, b.fileManager].every(Object.isFrozen),
               kept: window.__HULLSCOPE__ === b };
    });
    assert.deepEqual(shape, {
      areas: {
        core: ['invoke'],
        dialog: ['ask', 'confirm', 'message', 'open', 'save'],
        fileManager: ['openPath', 'openUrl', 'revealItemInDir'],
      },
      frozen: true,
      kept: true,
    });
  });

  it('reaches the real backend: get_cached_meta on a fresh data folder', async () => {
    const meta = await call(page, (b) => b.core.invoke('get_cached_meta'));
    assert.deepEqual(meta, { resolved: { exists: false } });
    // Every cache operation creates the application data folder under XDG_DATA_HOME.
    assert.ok(existsSync(path.join(app.host.dataHome, 'hullscope')));
  });

  it('rejects with plain strings', async () => {
    const cases = [
      [(b) => b.core.invoke('no_such_command', {}), 'Command no_such_command not found'],
      [(b) => b.core.invoke('Load_data'), 'Command Load_data not found'],
      [(b) => b.core.invoke(42), 'invoke: the command name must be a string'],
      [(b) => b.fileManager.revealItemInDir('/tmp'), 'fileManager.revealItemInDir not allowed'],
      [(b) => b.fileManager.openPath('/tmp'), 'fileManager.openPath not allowed'],
      [(b) => b.fileManager.openUrl('https://example.org/'), 'fileManager.openUrl not allowed'],
    ];
    for (const [fn, text] of cases) {
      assert.deepEqual(await call(page, fn), { rejected: text, type: 'string' }, fn.toString());
    }
  });

  it('answers dialog.open with the queued values, then as cancelled', async () => {
    const folder = '/games/Voidfarer 游戏';
    await app.host.queueDialog(folder);
    await app.host.queueDialog(null);
    const open = (b) => b.dialog.open({ title: '选择目录', directory: true, multiple: false });
    assert.deepEqual(await call(page, open), { resolved: folder });
    assert.deepEqual(await call(page, open), { resolved: null });
    assert.deepEqual(await call(page, open), { resolved: null });
    assert.ok(app.host.log.includes('[page_test_host] dialog.open {"title":"选择目录","directory":true,"multiple":false}'),
              app.host.log.join('\n'));
  });

  it('serves curl-like clients on the loopback address only', async () => {
    const post = async (p, body) => {
      const res = await fetch(new URL(p, app.host.url), { method: 'POST', body });
      return [res.status, res.headers.get('content-type'), await res.text()];
    };
    assert.deepEqual(await post('/invoke/nothing_here', '{}'),
                     [404, 'text/plain; charset=utf-8', 'Command nothing_here not found']);
    assert.deepEqual((await post('/dialog/next', '42')).slice(0, 1), [400]);
    assert.deepEqual((await post('/dialog/next', 'not json')).slice(0, 1), [400]);

    const { port } = new URL(app.host.url);
    const outside = Object.values(networkInterfaces()).flat()
      .find((a) => a && a.family === 'IPv4' && !a.internal);
    if (!outside) return; // no other address to try on this machine
    await assert.rejects(fetch(`http://${outside.address}:${port}/`));
  });

  it('sends the stored bytes: Brotli as stored when accepted, else unpacked, never compressed again', async () => {
    const get = (p, acceptEncoding) => new Promise((resolve, reject) => {
      const req = http.get(new URL(p, app.host.url), { headers: { 'Accept-Encoding': acceptEncoding } }, (res) => {
        const chunks = [];
        res.on('data', (c) => chunks.push(c));
        res.on('end', () => resolve({ encoding: res.headers['content-encoding'] ?? null,
                                      type: res.headers['content-type'], body: Buffer.concat(chunks) }));
      });
      req.on('error', reject);
    });
    const plain = await get('/vendor/echarts.min.js', 'identity');
    assert.equal(plain.encoding, null);
    assert.equal(plain.type, 'text/javascript');
    for (const accept of ['gzip, deflate', 'br;q=0, gzip']) {
      const got = await get('/vendor/echarts.min.js', accept);
      assert.deepEqual([got.encoding, got.body.equals(plain.body)], [null, true], accept);
    }
    for (const accept of ['gzip, deflate, br', 'BR;q=0.5']) {
      const got = await get('/vendor/echarts.min.js', accept);
      assert.equal(got.encoding, 'br', accept);
      assert.ok(zlib.brotliDecompressSync(got.body).equals(plain.body), accept);
    }
    // index.html carries the bridge's script element, so it always goes out unpacked.
    const index = await get('/', 'br');
    assert.equal(index.encoding, null);
    assert.ok(index.body.toString().includes('<script src="/__hullscope/bridge.js"></script>'));
    const answer = await new Promise((resolve, reject) => {
      const req = http.request(new URL('/invoke/get_cached_meta', app.host.url),
                               { method: 'POST', headers: { 'Accept-Encoding': 'gzip, br' } }, (res) => {
        let text = '';
        res.on('data', (c) => (text += c));
        res.on('end', () => resolve([res.headers['content-encoding'] ?? null, text]));
      });
      req.on('error', reject);
      req.end('{}');
    });
    assert.deepEqual(answer, [null, '{"exists":false}']);
  });
});
