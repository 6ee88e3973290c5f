// The fighters tab end to end on the sample game: the background load after a start from the
// cache, the first visit, chips, search by the Chinese name, sprites from the right folder and
// the row menu.
import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, describe, it } from './lib/testing.mjs';
import { invokeOnHost, openApp, restart, sampleGame, waitForStatus, waitUntil } from './lib/harness.mjs';

const MOD = path.join(sampleGame, 'mods/arclight-armory');
const dataUrl = (file) => `data:image/png;base64,${readFileSync(file).toString('base64')}`;

describe('fighters tab on the sample game', () => {
  let app;
  let page;
  let expected;
  const sprites = [];

  before(async () => {
    app = await openApp();
    page = app.page;
    page.on('request', (r) => {
      if (r.url().endsWith('/invoke/read_fighter_sprite')) sprites.push(JSON.parse(r.postData()).args);
    });
    // What the program itself answers for the folder; the page must show exactly these wings.
    await invokeOnHost(app.host, 'load_from_dir', { args: { game_dir: sampleGame } });
    expected = (await invokeOnHost(app.host, 'load_fighters_from_dir', { args: { gameDir: sampleGame } })).fighters;
    // A start from the cache: the weapons load, then the fighters in the background.
    await restart(app, {});
  });
  after(() => app?.close());

  const rows = () => page.evaluate(() => [...document.querySelectorAll('#fighter-table-root tbody tr')]
    .map((tr) => [...tr.cells].map((td) => td.textContent)));
  const displayName = (f) => f.name_cn || f.name;

  it('loads every wing in the background and shows them at the first visit with their chips', async () => {
    assert.ok(expected.length >= 10, `${expected.length} wings`);
    await page.waitForFunction((n) => document.querySelectorAll('#fighter-table-root tbody tr:not(.empty)').length === n,
                               expected.length);
    await page.locator('#tab-fighters').click();
    await waitForStatus(page, `共 ${expected.length} 条战机；支持筛选/导出`);
    assert.deepEqual((await rows()).map((r) => r[0]), expected.map((e) => displayName(e.fighter)));

    const chips = await page.evaluate(() => Object.fromEntries(
      [...document.querySelectorAll('#fighter-filters-root .filter-group')]
        .map((g) => [g.dataset.kind, [...g.querySelectorAll('.chip')].map((c) => [c.dataset.value, c.textContent])])));
    const roles = [...new Set(expected.map((e) => e.fighter.role).filter(Boolean))];
    assert.ok(roles.includes('Assault'), roles.join()); // written as the mod wrote it
    assert.deepEqual(chips.roles.slice(0, 4), [['FIGHTER', '战斗机'], ['BOMBER', '轰炸机'],
      ['INTERCEPTOR', '截击机'], ['SUPPORT', '支援机']]);
    assert.deepEqual(chips.roles.slice(4), [['Assault', '突击机']]);
    // Chinese collation puts Han before Latin.
    assert.deepEqual(chips.sources, [['原版', '原版'], ['Arclight Armory', 'Arclight Armory']]);
  });

  it('filters by chips and finds a wing by its Chinese name', async () => {
    const chip = (value) => page.locator(`#fighter-filters-root .chip[data-value="${value}"]`);
    await chip('Arclight Armory').click();
    const mod = expected.filter((e) => e.fighter.source === 'arclight-armory');
    assert.deepEqual((await rows()).map((r) => r[0]), mod.map((e) => displayName(e.fighter)));
    await chip('INTERCEPTOR').click();
    assert.deepEqual((await rows()).map((r) => r[0]),
                     mod.filter((e) => e.fighter.role === 'INTERCEPTOR').map((e) => displayName(e.fighter)));
    await chip('Arclight Armory').click();
    await chip('INTERCEPTOR').click();

    const search = page.locator('#fighter-search');
    await search.fill('铁砧');
    await page.waitForFunction(() => document.querySelectorAll('#fighter-table-root tbody tr').length === 1);
    const [anvil] = await rows();
    assert.deepEqual(anvil.slice(0, 3), ['铁砧', '原版', '轰炸机']);
    await search.press('Escape');
    assert.equal((await rows()).length, expected.length);
  });

  it('shows a base-game and a mod wing with their sprites from their own folders', async () => {
    const cases = [
      // [the wing, the folder its sprite is found in, the modDir sent]
      [expected.find((e) => e.fighter.source === 'vanilla' && e.fighter.sprite_path), path.join(sampleGame, 'voidfarer-core'), ''],
      [expected.find((e) => e.fighter.source === 'arclight-armory' && e.fighter.sprite_path &&
        existsSync(path.join(MOD, e.fighter.sprite_path))), MOD, MOD],
    ];
    for (const [wing, folder, modDir] of cases) {
      assert.ok(wing, 'a wing with a sprite');
      const f = wing.fighter;
      sprites.length = 0;
      await page.locator('#fighter-table-root tbody tr').nth(expected.indexOf(wing)).click();
      await page.waitForFunction(() => document.querySelector('#fighter-sprite-wrap img'));
      assert.deepEqual(sprites, [{ gameDir: sampleGame, spritePath: f.sprite_path, modDir }]);
      assert.equal(await page.getAttribute('#fighter-sprite-wrap img', 'src'), dataUrl(path.join(folder, f.sprite_path)));
      assert.equal(await page.locator('#fighter-details-root .panel-title').first().textContent(), displayName(f));
      assert.equal(await page.locator('#fighter-rating-body h2').textContent(), displayName(f));
      assert.equal(await page.locator('#fighter-rating-body strong').textContent(), wing.score.total.toFixed(1));
    }
  });

  it('shows a wing without a variant with empty hull data and no sprite', async () => {
    const index = expected.findIndex((e) => e.fighter.file_path === '' && e.fighter.sprite_path === '');
    assert.ok(index >= 0);
    sprites.length = 0;
    await page.locator('#fighter-table-root tbody tr').nth(index).click();
    await page.waitForFunction(() => document.getElementById('fighter-sprite-wrap')?.textContent === '无法加载贴图');
    assert.deepEqual(sprites, []);
    assert.equal(await page.locator('#fighter-details-root .panel-ship .muted').textContent(), '（无 .ship 数据）');
  });

  it('reveals the wing variant file and its table through the row menu', async () => {
    const index = expected.findIndex((e) => e.fighter.source === 'arclight-armory' && e.fighter.file_path !== '');
    const f = expected[index].fighter;
    assert.ok(f.file_path.startsWith(sampleGame), f.file_path);
    for (const [label, file] of [['.variant', f.file_path], ['CSV', f.csv_path]]) {
      const mark = app.host.log.length;
      await page.locator('#fighter-table-root tbody tr').nth(index).click({ button: 'right' });
      await page.waitForSelector('.ctx-menu.show');
      await page.locator('.ctx-menu-item', { hasText: label }).click();
      const line = `[page_test_host] reveal_file ${file}`;
      await waitUntil(() => app.host.log.slice(mark).includes(line), line).catch(() => {});
      assert.ok(app.host.log.slice(mark).includes(line), app.host.log.slice(mark).join('\n'));
    }
  });

  it('raised no error in the page', () => {
    assert.deepEqual(app.problems.pageErrors, []);
  });
});
