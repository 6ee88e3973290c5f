// End to end on the sample game folder: the first start asks for the folder, the import fills
// the table, a row shows its sprite and its menu reveals its file, and a second start shows
// the cached list without a dialog.
import assert from 'node:assert/strict';
import path from 'node:path';
import { after, before, describe, it } from './lib/testing.mjs';
import { dialogOpens, openHostAndBrowser, sampleGame, waitForStatus, waitUntil } from './lib/harness.mjs';

describe('the sample game end to end', () => {
  let host;
  let browser;
  let page;
  before(async () => {
    ({ host, browser, page } = await openHostAndBrowser());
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

  it('shows a mod weapon\'s sprite from its mod folder and reveals its item file', async () => {
    const sprites = [];
    page.on('request', (r) => r.url().endsWith('/invoke/read_weapon_sprite') && sprites.push(JSON.parse(r.postData())));
    const row = page.locator('#table-root tbody tr', { hasText: 'Storm Needler' });
    await row.click();
    await page.waitForFunction(() => document.querySelector('.weapon-sprite-img')?.style.display === 'inline-block');
    assert.match(await page.getAttribute('.weapon-sprite-img', 'src'), /^data:image\/png;base64,/);
    assert.deepEqual(sprites, [{ args: { gameDir: sampleGame, spritePath: 'graphics/arclight/storm_needler_hardpoint.png',
                                         modDir: `${sampleGame}/mods/arclight-armory` } }]);
    await row.click({ button: 'right' });
    await page.waitForSelector('.ctx-menu.show');
    await page.click('.ctx-menu-item >> text=.wpn');
    const wpn = path.join(sampleGame, 'mods/arclight-armory/data/weapons/storm_needler.wpn');
    await page.waitForFunction(() => !document.querySelector('.ctx-menu'));
    await waitUntil(() => host.log.includes(`[page_test_host] reveal_file ${wpn}`), 'the reveal_file line').catch(() => {});
    assert.ok(host.log.includes(`[page_test_host] reveal_file ${wpn}`), host.log.slice(-5).join('\n'));
  });

  it('shows the cached list at the next start without a dialog', async () => {
    const opens = dialogOpens(host).length;
    const before = await page.$$eval('#table-root tbody tr', (trs) => trs.map((tr) => tr.cells[0].textContent));
    await page.reload();
    await page.waitForFunction((n) => document.querySelectorAll('#table-root tbody tr:not(.empty)').length === n, before.length);
    assert.deepEqual(await page.$$eval('#table-root tbody tr', (trs) => trs.map((tr) => tr.cells[0].textContent)), before);
    assert.equal(dialogOpens(host).length, opens);
  });
});
