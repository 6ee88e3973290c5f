// The ships half of the controller, with the program's answers given by the test: the list
// loaded in the background and at later visits, each tab's status text, filtering, search and
// the row click. What every list tab's loads and visits do is list-tab-loads.test.mjs's.
import assert from 'node:assert/strict';
import { after, before, describe, it } from './lib/testing.mjs';
import path from 'node:path';
import {
  answerCommand, openApp, restart, sampleGame, statusAfter, visitStartsLoad, waitForStatus, waitUntil, weaponItem,
} from './lib/harness.mjs';

const delay = (ms) => new Promise((r) => setTimeout(r, ms));
const PIXEL =
  'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAQAAAC1HAwCAAAAC0lEQVR42mNkYAAAAAYAAjCB0C8AAAAASUVORK5CYII=';
const GAME = '/games/vf';
const MOD = '/games/vf/mods/arc';
// reveal_file wants files that exist.
const SHIP_FILE = path.join(sampleGame, 'mods/arclight-armory/mod_info.json');
const CSV_FILE = path.join(sampleGame, 'mods/arclight-armory/data/weapons/weapon_data.csv');

const shipEl = (over) => ({
  ship: {
    id: 'x', name: 'X', source: 'vanilla', source_display: '原版', file_path: '', csv_path: '',
    hull_size: 'FRIGATE', designation: '', tech_mfg: '', hitpoints: 100, armor_rating: 10, max_flux: 0,
    flux_dissipation: 0, max_speed: 50, shield_type: 'FRONT', shield_arc: 90, fleet_pts: 3,
    sprite_path: '', mod_dir: '', raw_csv: {}, raw_ship: {}, ...over,
  },
  score: { firepower_score: 0, defense_score: 0, mobility_score: 0, flux_score: 0, utility_score: 0,
           efficiency_score: 0, total: 0, comment: '评分功能开发中' },
});
const SHIPS = [
  shipEl({ id: 'wolf', name: 'Wolf', hull_size: 'FRIGATE', sprite_path: 'graphics/ships/wolf.png',
           file_path: SHIP_FILE, csv_path: CSV_FILE }),
  shipEl({ id: 'arc_cruiser', name: 'Arc Cruiser', source: 'arc', source_display: 'Arclight', hull_size: 'cruiser',
           mod_dir: MOD, sprite_path: 'graphics/arc/cruiser.png' }),
  shipEl({ id: 'nameless_hulk', name: '', source: 'arc', source_display: 'Arclight', hull_size: 'CAPITAL_SHIP' }),
  // Without a display name the source folder names it; an empty one is no chip.
  { ship: shipEl({ id: 'quiet_one', name: 'Quiet One', source: 'quiet', source_display: '',
                   hull_size: 'DESTROYER' }).ship },
];
const COUNT = `共 ${SHIPS.length} 条舰船；支持筛选/导出`;

// A start from a usable cache. The fighters load never answers, so that its count text never
// takes the status line from the ships.
const answers = (over = {}) => ({
  load_data: () => ({ json: { weapons: [weaponItem()] } }),
  load_from_dir: () => ({ json: { weapons: [weaponItem()] } }),
  get_cached_meta: () => ({ json: { game_dir: GAME, env_hash: 'h', updated_at: 1 } }),
  load_fighters_from_dir: () => new Promise(() => {}),
  load_ships_from_dir: async () => (await delay(100), { json: { ships: SHIPS } }),
  read_ship_sprite: () => ({ json: PIXEL }),
  ...over,
});

const shipNames = (page) => page.$$eval('#ship-table-root tbody tr', (trs) => trs.map((tr) => tr.cells[0].textContent));
const shipLoads = (app) => app.calls.load_ships_from_dir ?? [];
const visit = (page, tab) => page.evaluate((t) => document.getElementById(`tab-${t}`).click(), tab);
const visitStartsShipsLoad = (page) => visitStartsLoad(page, 'ships', '正在加载舰船数据…');

describe('ships list loading', () => {
  let app;
  let page;
  before(async () => {
    app = await openApp();
    page = app.page;
  });
  after(() => app?.close());

  it('loads in the background after the weapons, into the hidden tab, once until a refresh', async () => {
    // A second load (the refresh's) finds a list of two.
    await restart(app, answers({
      load_ships_from_dir: async () => {
        const list = shipLoads(app).length > 1 ? SHIPS.slice(0, 2) : SHIPS;
        return (await delay(100), { json: { ships: list } });
      },
    }));
    // Drawn into the hidden tab; the weapons tab keeps its own text.
    await page.waitForFunction(() => document.querySelectorAll('#ship-table-root tbody tr').length === 4);
    assert.equal(await page.locator('#status').textContent(), '共 1 条；支持筛选/导出');
    assert.deepEqual(shipLoads(app), [{ args: { gameDir: GAME } }]);
    const hidden = await page.evaluate(() => ({
      paneHidden: document.getElementById('pane-ships').hidden,
      filters: document.getElementById('ship-filters-root').children.length,
      rating: document.getElementById('ship-rating-root').textContent,
      details: document.getElementById('ship-details-root').textContent,
    }));
    assert.deepEqual(hidden, { paneHidden: true, filters: 0, rating: '点击舰船查看评分', details: '点击舰船查看详情' });
    assert.deepEqual(await shipNames(page), ['Wolf', 'Arc Cruiser', '', 'Quiet One']);

    await visit(page, 'ships');
    await waitForStatus(page, COUNT);
    const sources = await page.$$eval('#ship-filters-root .filter-group[data-kind="sources"] .chip',
                                      (cs) => cs.map((c) => c.textContent));
    assert.deepEqual(sources, ['Arclight', 'quiet', '原版'].sort((a, b) => a.localeCompare(b, 'zh-Hans-CN')));
    assert.equal(await page.locator('#ship-rating-body').textContent(),
                 '请选择中部列表中的一艘舰船，以查看其评分明细。');

    // Later visits do not load the ships again; a refresh rescans the folder and loads them
    // again in the background, the weapons tab keeping the refresh's own text.
    await visit(page, 'weapons');
    assert.equal(await visitStartsShipsLoad(page), false);
    await visit(page, 'weapons');
    await statusAfter(page, () => page.click('#btn-refresh'), '共 1 条；支持筛选/导出');
    await page.waitForFunction(() => document.querySelectorAll('#ship-table-root tbody tr').length === 2);
    assert.equal(await page.locator('#status').textContent(), '共 1 条；支持筛选/导出');
    assert.equal(await visitStartsShipsLoad(page), false);
    assert.equal(shipLoads(app).length, 2);
  });

  it('shows on each tab the last text of its own list', async () => {
    const OTHER = [shipEl({ id: 'heron', name: 'Heron' })];
    await restart(app, answers({
      load_ships_from_dir: ({ args }) => ({ json: { ships: args.gameDir === '/other' ? OTHER : SHIPS } }),
    }));
    await page.waitForFunction((n) => document.querySelectorAll('#ship-table-root tbody tr').length === n, SHIPS.length);
    await visit(page, 'ships');
    await waitForStatus(page, COUNT);
    const shown = async (tab) => (await visit(page, tab), page.locator('#status').textContent());
    assert.equal(await shown('weapons'), '共 1 条；支持筛选/导出');

    // An import on the weapons tab: the ships reload in the background keeps to its own tab.
    const IMPORTED = '导入完成，共 1 条；你可以使用筛选或导出';
    await app.host.queueDialog('/other');
    await statusAfter(page, () => page.click('#btn-set-game-dir'), IMPORTED);
    await page.waitForFunction(() => document.querySelector('#ship-table-root tbody td')?.textContent === 'Heron');
    assert.equal(await page.locator('#status').textContent(), IMPORTED);
    const seen = [];
    for (const tab of ['ships', 'fighters', 'weapons', 'ships', 'weapons']) seen.push(await shown(tab));
    assert.deepEqual(seen, ['共 1 条舰船；支持筛选/导出', '正在加载战机数据…', IMPORTED, '共 1 条舰船；支持筛选/导出', IMPORTED]);
  });

  it('shows an absent ships member as an empty list', async () => {
    await restart(app, answers({ load_ships_from_dir: () => ({ json: {} }) }));
    await waitUntil(() => shipLoads(app).length === 1, 'the background load');
    await visit(page, 'ships');
    await waitForStatus(page, '共 0 条舰船；支持筛选/导出');
    assert.deepEqual(await shipNames(page), ['暂无数据']);
  });
});

describe('ships tab at work', () => {
  let app;
  let page;
  before(async () => {
    app = await openApp();
    page = app.page;
    await restart(app, answers({ load_ships_from_dir: () => ({ json: { ships: SHIPS } }) }));
    await page.waitForFunction((n) => document.querySelectorAll('#ship-table-root tbody tr').length === n, SHIPS.length);
    await visit(page, 'ships');
    await waitForStatus(page, COUNT);
  });
  after(() => app?.close());

  // The panel draws the name at once and asks for the sprite after; the sprite showing means
  // its read_ship_sprite call has been answered, so it is recorded.
  const wolfSpriteShown = () => document.querySelector('#ship-rating-body h4')?.textContent === 'Wolf'
    && document.querySelector('#ship-rating-body img')?.hidden === false;

  const chip = (kind, value) => page.click(`#ship-filters-root .filter-group[data-kind="${kind}"] .chip[data-value="${value}"]`);

  const FILTERS = [
    // chips toggled (kind, value), shown names afterwards; the chips stay as toggled
    [[['hullSizes', 'CRUISER']], ['Arc Cruiser']], // "cruiser" in lower case passes
    [[['hullSizes', 'FRIGATE']], ['Wolf', 'Arc Cruiser']],
    [[['sources', 'Arclight']], ['Arc Cruiser']],
    [[['hullSizes', 'CRUISER'], ['hullSizes', 'FRIGATE']], ['Arc Cruiser', '']],
    [[['hullSizes', 'CAPITAL_SHIP'], ['sources', 'quiet']], ['']],
    [[['hullSizes', 'CAPITAL_SHIP']], ['Arc Cruiser', '', 'Quiet One']],
    [[['sources', 'Arclight']], ['Quiet One']],
    [[['sources', 'quiet'], ['sources', '原版']], ['Wolf']],
    [[['sources', '原版']], ['Wolf', 'Arc Cruiser', '', 'Quiet One']],
  ];
  it('filters by size and source chips, any chip of a group, the groups together', async () => {
    for (const [toggles, names] of FILTERS) {
      for (const [kind, value] of toggles) await chip(kind, value);
      assert.deepEqual(await shipNames(page), names, JSON.stringify(toggles));
    }
  });

  // Each search shows other rows than the one before it: the rows it waits for are then its own,
  // not those its pause has not yet replaced.
  const SEARCHES = [
    ['arc', ['Arc Cruiser']],
    ['  WOLF  ', ['Wolf']],
    ['ac', ['Arc Cruiser']], // letters in order
    ['hulk', ['']], // an empty name is searched by its id
    ['quiet one', ['Quiet One']],
    ['one arc', ['暂无数据']],
    ['   ', ['Wolf', 'Arc Cruiser', '', 'Quiet One']],
  ];
  it('searches the names after a pause, and Escape clears at once', async () => {
    let shown = await shipNames(page);
    for (const [query, names] of SEARCHES) {
      assert.notDeepEqual(names, shown, `${JSON.stringify(query)} would show the rows already there`);
      await page.fill('#ship-search', query);
      await page.waitForFunction((n) => [...document.querySelectorAll('#ship-table-root tbody tr')]
        .map((tr) => tr.cells[0].textContent).join('|') === n, names.join('|'), { timeout: 30000 });
      shown = names;
    }
    await page.fill('#ship-search', 'wolf');
    await page.waitForFunction(() => document.querySelectorAll('#ship-table-root tbody tr').length === 1);
    await page.focus('#ship-search');
    await page.keyboard.press('Escape');
    assert.equal(await page.inputValue('#ship-search'), '');
    assert.equal((await shipNames(page)).length, SHIPS.length);
  });

  it('shows a clicked ship in both panels, with its sprite from its own folders; filtering resets them', async () => {
    await page.locator('#ship-table-root tbody tr', { hasText: 'Arc Cruiser' }).click();
    await page.waitForFunction(() => document.querySelector('#ship-rating-body img')?.hidden === false);
    assert.deepEqual(app.calls.read_ship_sprite.at(-1),
                     { args: { gameDir: GAME, spritePath: 'graphics/arc/cruiser.png', modDir: MOD } });
    assert.equal(await page.locator('#ship-details-root .panel').first().locator('tr').nth(1).textContent(),
                 'IDarc_cruiser');
    await page.locator('#ship-table-root tbody tr', { hasText: 'Wolf' }).click();
    await page.waitForFunction(wolfSpriteShown);
    assert.deepEqual(app.calls.read_ship_sprite.at(-1),
                     { args: { gameDir: GAME, spritePath: 'graphics/ships/wolf.png', modDir: '' } });

    await chip('hullSizes', 'FRIGATE');
    const reset = await page.evaluate(() => [
      document.getElementById('ship-details-root').textContent,
      document.getElementById('ship-rating-body').textContent,
    ]);
    assert.deepEqual(reset, ['点击舰船查看详情', '请选择中部列表中的一艘舰船，以查看其评分明细。']);
    await chip('hullSizes', 'FRIGATE');
  });

  it('opens a row menu that reveals the ship\'s files, and none for a ship without files', async () => {
    const menu = () => page.$$eval('.ctx-menu .ctx-menu-item', (items) => items.map((i) => i.textContent));
    await page.locator('#ship-table-root tbody tr', { hasText: 'Wolf' }).click({ button: 'right' });
    await page.waitForSelector('.ctx-menu.show');
    assert.deepEqual(await menu(), ['\u{1F4C2} 打开 .ship 所在文件夹', '\u{1F4CB} 打开 CSV 所在文件夹']);
    assert.equal(await page.locator('#ship-table-root tr.selected').count(), 0);
    const mark = app.host.log.length;
    await page.locator('.ctx-menu .ctx-menu-item').nth(1).click();
    await page.waitForFunction(() => !document.querySelector('.ctx-menu'));
    await waitUntil(() => app.host.log.slice(mark).some((l) => l.includes('reveal_file')), 'a reveal_file line');
    assert.deepEqual(app.host.log.slice(mark).filter((l) => l.includes('reveal_file')),
                     [`[page_test_host] reveal_file ${CSV_FILE}`]);

    // The row's handler runs first: a menu it opened stops the event, no menu lets it reach
    // the window.
    await page.evaluate(() => {
      window.__contextmenus = 0;
      window.addEventListener('contextmenu', () => { window.__contextmenus++; });
    });
    await page.locator('#ship-table-root tbody tr', { hasText: 'Quiet One' }).click({ button: 'right' });
    await page.waitForFunction(() => window.__contextmenus === 1 || document.querySelector('.ctx-menu'));
    assert.equal(await page.locator('.ctx-menu').count(), 0);
  });

  it('follows an import of another folder while shown: its list, its sprite folder, its panels', async () => {
    const OTHER = [shipEl({ id: 'heron', name: 'Heron', sprite_path: 'graphics/ships/heron.png' })];
    await page.locator('#ship-table-root tbody tr', { hasText: 'Wolf' }).click();
    await page.waitForFunction(wolfSpriteShown);
    await answerCommand(app, 'load_from_dir', () => ({ json: { weapons: [] } }));
    await answerCommand(app, 'get_cached_meta', () => ({ json: { game_dir: '/other' } }));
    await answerCommand(app, 'load_ships_from_dir', ({ args }) => ({ json: { ships: args.gameDir === '/other' ? OTHER : SHIPS } }));
    await app.host.queueDialog('/other');
    await page.click('#btn-set-game-dir');
    await waitForStatus(page, '共 1 条舰船；支持筛选/导出');
    assert.deepEqual(app.calls.load_ships_from_dir, [{ args: { gameDir: '/other' } }]);
    assert.deepEqual(await shipNames(page), ['Heron']);
    const panels = await page.evaluate(() => [
      document.getElementById('ship-details-root').textContent,
      document.getElementById('ship-rating-body').textContent,
    ]);
    assert.deepEqual(panels, ['点击舰船查看详情', '请选择中部列表中的一艘舰船，以查看其评分明细。']);
    await page.locator('#ship-table-root tbody tr', { hasText: 'Heron' }).click();
    await page.waitForFunction(() => document.querySelector('#ship-rating-body img')?.hidden === false);
    assert.deepEqual(app.calls.read_ship_sprite.at(-1),
                     { args: { gameDir: '/other', spritePath: 'graphics/ships/heron.png', modDir: '' } });
  });
});
