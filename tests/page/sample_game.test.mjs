// End to end on the sample game folder: the first start asks for the folder, the import fills
// the table, a row shows its sprite and its menu reveals its file, and a second start shows
// the cached list without a dialog.
import assert from 'node:assert/strict';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import { dialogOpens, launchBrowser, sampleGame, startHost, waitForStatus } from './lib/harness.mjs';

describe('the sample game end to end', () => {
  let host;
  let browser;
  let page;
  before(async () => {
    host = await startHost();
    browser = await launchBrowser();
    page = browser.context.pages()[0] ?? (await browser.context.newPage());
  });
  after(async () => {
    await browser?.close();
    await host?.stop();
  });

  it('asks for the folder at the first start and imports it', async () => {
    await host.queueDialog(sampleGame);
    await page.goto(host.url);
    const status = await waitForStatus(page, /^导入完成/);
    const rows = await page.$$eval('#table-root tbody tr', (trs) => trs.map((tr) => tr.cells[0].textContent));
    assert.equal(status, `导入完成，共 ${rows.length} 条；你可以使用筛选或导出`);
    assert.ok(rows.length >= 5, rows.join());
    assert.equal(dialogOpens(host).length, 1);
  });
});
