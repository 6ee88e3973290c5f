// The ships tab end to end on the sample game, with the real commands: the first visit after
// an import, the background load of a start from the cache, sprites from the right folder and
// the row menu.
import assert from 'node:assert/strict';
import path from 'node:path';
import { after, before, describe, it } from './lib/testing.mjs';
import { openHostAndBrowser, recordCallsFromStart, sampleGame, waitForStatus, waitUntil } from './lib/harness.mjs';

const CORE_HULLS = path.join(sampleGame, 'voidfarer-core/data/hulls');
const MOD_DIR = path.join(sampleGame, 'mods/arclight-armory');

// [name, source, size label] in list order: the base game first, the fighter hull and the
// commented-out row left out, the skins resolved.
const EXPECTED = [
  ['Lancer', '原版', '护卫舰'],
  ['Lancer (Raider)', '原版', '护卫舰'],
  ['Bulwark', '原版', '驱逐舰'],
  ['Meridian', '原版', '巡洋舰'],
  ['Sovereign', '原版', '主力舰'],
  ['Derelict Hulk', '原版', ''],
  ['Arc Skiff', 'Arclight Armory', '护卫舰'],
  ['Lancer (Arclight)', 'Arclight Armory', '护卫舰'],
  ['Bulwark', 'Arclight Armory', '驱逐舰'],
];
const COUNT = `共 ${EXPECTED.length} 条舰船；支持筛选/导出`;

describe('the ships tab on the sample game', () => {
  let host;
  let browser;
  let page;
  const spriteRequests = [];
  before(async () => {
    ({ host, browser, page } = await openHostAndBrowser());
    page.on('request', (r) => {
      if (r.url().endsWith('/invoke/read_ship_sprite')) spriteRequests.push(JSON.parse(r.postData()).args);
    });
  });
  after(async () => {
    await browser?.close();
    await host?.stop();
  });

  const rows = () => page.$$eval('#ship-table-root tbody tr', (trs) =>
    trs.map((tr) => [tr.cells[0].textContent, tr.cells[1].textContent, tr.cells[2].textContent]));
  const argsLines = () => host.log.filter((l) => l.startsWith('[load_ships_from_dir] args = '));
  const row = (name, n = 0) => page.locator('#ship-table-root tbody tr').filter({ hasText: name }).nth(n);

  it('loads the imported folder at the first visit, after an import that loads no ships', async () => {
    const shipCalls = await recordCallsFromStart(page, 'load_ships_from_dir');
    await host.queueDialog(sampleGame);
    await page.goto(host.url);
    await waitForStatus(page, /^导入完成/);
    // A load the import started would have called within the task that wrote its text; the host
    // may not have logged such a call yet.
    assert.deepEqual(await shipCalls(), []);
    assert.deepEqual(argsLines(), []);
    await page.click('#tab-ships');
    await waitForStatus(page, COUNT, 15000);
    assert.deepEqual(await rows(), EXPECTED);
    assert.deepEqual(argsLines(), [`[load_ships_from_dir] args = LoadShipsArgs { game_dir: "${sampleGame}" }`]);
    const sources = await page.$$eval('#ship-filters-root .filter-group[data-kind="sources"] .chip',
                                      (cs) => cs.map((c) => c.textContent));
    assert.deepEqual(sources, ['Arclight Armory', '原版'].sort((a, b) => a.localeCompare(b, 'zh-Hans-CN')));
  });

  it('loads in the background at a start from the cache, before the tab is shown', async () => {
    await page.reload({ waitUntil: 'load' });
    await page.waitForFunction((n) => document.querySelectorAll('#ship-table-root tbody tr').length === n,
                               EXPECTED.length, { timeout: 15000 });
    assert.equal(argsLines().length, 2);
    assert.equal(await page.isHidden('#pane-ships'), true);
    await page.click('#tab-ships');
    await waitForStatus(page, COUNT);
    assert.deepEqual(await rows(), EXPECTED);
    assert.equal(argsLines().length, 2);
  });

  const SPRITES = [
    // row, its index among equal names, expected request (null: none), image shown
    ['Arc Skiff', 0, { spritePath: 'graphics/arclight/arc_skiff.png', modDir: MOD_DIR }, true], // only in the mod
    ['Lancer (Raider)', 0, { spritePath: 'graphics/ships/lancer_raider.png', modDir: '' }, true],
    ['Derelict Hulk', 0, null, false],
  ];
  for (const [name, n, expected, shown] of SPRITES) {
    it(`shows the sprite of ${name} from the right folder`, async () => {
      const before = spriteRequests.length;
      await row(name, n).click();
      await page.waitForFunction((t) => document.querySelector('#ship-rating-body h4')?.textContent === t, name);
      if (shown) {
        await page.waitForFunction(() => {
          const img = document.querySelector('#ship-rating-body img.ship-sprite-img');
          return img && !img.hidden && img.complete && img.naturalWidth > 0;
        }, null, { timeout: 30000 });
      }
      await page.waitForFunction(() => echarts.getInstanceByDom(document.getElementById('ship-radar-chart')));
      assert.deepEqual(spriteRequests.slice(before),
                       expected ? [{ gameDir: sampleGame, ...expected }] : []);
      const sprite = await page.evaluate(() => ({
        image: !document.querySelector('#ship-rating-body img.ship-sprite-img').hidden,
        placeholder: !document.querySelector('#ship-rating-body .ship-sprite-placeholder').hidden,
      }));
      assert.deepEqual(sprite, { image: shown, placeholder: false });
    });
  }

  it('reveals the hull file and the table from the row menu', async () => {
    const menuOf = async (name, n) => {
      await row(name, n).click({ button: 'right' });
      await page.waitForSelector('.ctx-menu.show');
      return page.$$eval('.ctx-menu .ctx-menu-item', (items) => items.map((i) => i.textContent));
    };
    const reveal = async (index) => {
      const mark = host.log.length;
      await page.locator('.ctx-menu .ctx-menu-item').nth(index).click();
      await waitUntil(() => host.log.slice(mark).some((l) => l.includes('reveal_file')), 'a reveal_file line')
        .catch(() => {});
      return host.log.slice(mark).filter((l) => l.includes('reveal_file'));
    };
    assert.deepEqual(await menuOf('Lancer (Raider)', 0),
                     ['\u{1F4C2} 打开 .ship 所在文件夹', '\u{1F4CB} 打开 CSV 所在文件夹']);
    assert.deepEqual(await reveal(0), [`[page_test_host] reveal_file ${path.join(CORE_HULLS, 'lancer_raider.skin')}`]);

    // The mod's bulwark has no hull file of its own: the base game's resolves it.
    await menuOf('Bulwark', 1);
    assert.deepEqual(await reveal(0), [`[page_test_host] reveal_file ${path.join(CORE_HULLS, 'bulwark.ship')}`]);
    await menuOf('Bulwark', 1);
    assert.deepEqual(await reveal(1),
                     [`[page_test_host] reveal_file ${path.join(MOD_DIR, 'data/hulls/ship_data.csv')}`]);

    assert.deepEqual(await menuOf('Derelict Hulk', 0), ['\u{1F4CB} 打开 CSV 所在文件夹']);
    await page.keyboard.press('Escape');
    await page.mouse.click(5, 300);
  });
});
