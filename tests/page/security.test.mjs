// The page's content security policy, and a clean load.
import assert from 'node:assert/strict';
import { after, before, describe, it } from './lib/testing.mjs';
import { openApp, waitForStatus } from './lib/harness.mjs';

const POLICY =
  "default-src 'self'; img-src 'self' data: filesystem:; style-src 'self' 'unsafe-inline'; script-src 'self';";
const PIXEL =
  'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAQAAAC1HAwCAAAAC0lEQVR42mNkYAAAAAYAAjCB0C8AAAAASUVORK5CYII=';

describe('content security policy', () => {
  let app;
  let page;
  let other; // the same host under another name: another origin
  before(async () => {
    app = await openApp();
    page = app.page;
    other = app.host.url.replace('127.0.0.1', 'localhost');
  });
  after(() => app?.close());

  it('loads without a console error, a page error or a failed request', async () => {
    // The start-up has ended once the cancelled dialog is reported.
    await waitForStatus(page, '已取消选择。');
    assert.deepEqual(app.problems, { console: [], pageErrors: [], failedRequests: [] });
  });

  it('is declared by the page alone, and the page has no inline script', async () => {
    const meta = await page.evaluate(() =>
      [...document.querySelectorAll('meta[http-equiv="Content-Security-Policy"]')].map((m) => m.content));
    assert.deepEqual(meta, [POLICY]);
    assert.equal(app.response.headers()['content-security-policy'], undefined);
    const inline = await page.evaluate(() => [...document.scripts].filter((s) => !s.src).length);
    assert.equal(inline, 0);
  });

  it('refuses inline scripts and scripts, requests and images of other origins', async () => {
    const outcome = await page.evaluate(async (otherUrl) => {
      const violations = [];
      document.addEventListener('securitypolicyviolation', (e) => violations.push(e.effectiveDirective));
      const inline = document.createElement('script');
      inline.textContent = 'window.__inlineRan = true;';
      document.body.append(inline);

      const foreign = document.createElement('script');
      foreign.src = new URL('tabs.js', otherUrl).href;
      const foreignScript = await new Promise((resolve) => {
        foreign.onload = () => resolve('loaded');
        foreign.onerror = () => resolve('refused');
        document.body.append(foreign);
      });
      const foreignFetch = await fetch(new URL('index.html', otherUrl)).then(() => 'fetched', () => 'refused');
      const foreignImage = await new Promise((resolve) => {
        const img = new Image();
        img.onload = () => resolve('loaded');
        img.onerror = () => resolve('refused');
        img.src = new URL('missing.png', otherUrl).href;
      });
      // The violation events are queued tasks of their own: wait for the four refusals' reports.
      for (const end = Date.now() + 30000; violations.length < 4 && Date.now() < end;) {
        await new Promise((r) => setTimeout(r, 10));
      }
      return { inlineRan: window.__inlineRan === true, foreignScript, foreignFetch, foreignImage,
               violations: violations.sort() };
    }, other);
    assert.deepEqual(outcome, {
      inlineRan: false,
      foreignScript: 'refused',
      foreignFetch: 'refused',
      foreignImage: 'refused',
      violations: ['connect-src', 'img-src', 'script-src-elem', 'script-src-elem'],
    });
  });

  it('allows data images, inline styles and its own files', async () => {
    const outcome = await page.evaluate(async (pixel) => {
      const img = new Image();
      const image = await new Promise((resolve) => {
        img.onload = () => resolve(img.naturalWidth);
        img.onerror = () => resolve('refused');
        img.src = pixel;
      });
      const style = document.createElement('style');
      style.textContent = '#status { letter-spacing: 3px; }';
      document.head.append(style);
      const status = document.getElementById('status');
      status.style.wordSpacing = '5px';
      const own = await fetch('./styles.css').then((r) => r.status);
      return { image, letterSpacing: getComputedStyle(status).letterSpacing,
               wordSpacing: getComputedStyle(status).wordSpacing, own };
    }, PIXEL);
    assert.deepEqual(outcome, { image: 1, letterSpacing: '3px', wordSpacing: '5px', own: 200 });
  });
});
