// The list-tab controller as the ships and the fighters tabs both use it, one table over the
// two kinds: the first visit waits for a load in the background or loads itself; a first visit
// whose load finds no folder or fails keeps that text, a failed load in the background is put
// back after the first visit waited for it, and a later visit tries again until a list has
// answered, then never loads again.
import assert from 'node:assert/strict';
import { after, before, describe, it } from './lib/testing.mjs';
import {
  openApp, recordStatuses, restart, statusLog, visitStartsLoad, waitForStatus, waitUntil, weaponItem,
} from './lib/harness.mjs';

const GAME = '/games/vf';
const META = { game_dir: GAME, env_hash: 'h', updated_at: 1 };
const record = { source: 'vanilla', source_display: '原版', file_path: '', csv_path: '', sprite_path: '', mod_dir: '',
                 raw_csv: {}, raw_ship: {} };
const fromMod = { source: 'mod_a', source_display: '甲模组' };

const KINDS = [
  {
    tab: 'fighters',
    command: 'load_fighters_from_dir',
    other: 'load_ships_from_dir',
    answer: {
      fighters: [
        { fighter: { ...record, id: 'talon_wing', name: 'Talon', name_cn: '', role: 'FIGHTER', op_cost: 5, num: 2 },
          score: { total: 10, comment: '' } },
        { fighter: { ...record, ...fromMod, id: 'spark_wing', name: 'Spark', name_cn: '', role: 'BOMBER', op_cost: 8, num: 1 },
          score: { total: 20, comment: '' } },
      ],
    },
    names: ['Talon', 'Spark'],
    table: '#fighter-table-root',
    filters: '#fighter-filters-root',
    chips: { sources: ['甲模组', '原版'], roles: ['战斗机', '轰炸机'] },
    loading: '正在加载战机数据…',
    count: '共 2 条战机；支持筛选/导出',
    failurePrefix: 'fighters load failed: ',
    consoleTag: '[loadFighters] failed:',
    // A list load's own NEED_GAME_DIR is a failure like any other, not the weapons' no-folder path.
    backgroundError: 'NEED_GAME_DIR',
  },
  {
    tab: 'ships',
    command: 'load_ships_from_dir',
    other: 'load_fighters_from_dir',
    answer: {
      ships: [
        { ship: { ...record, id: 'wolf', name: 'Wolf', hull_size: 'FRIGATE', hitpoints: 100 }, score: { total: 0, comment: '' } },
        { ship: { ...record, ...fromMod, id: 'arc', name: 'Arc', hull_size: 'CRUISER', hitpoints: 900 },
          score: { total: 0, comment: '' } },
      ],
    },
    names: ['Wolf', 'Arc'],
    table: '#ship-table-root',
    filters: '#ship-filters-root',
    chips: { sources: ['甲模组', '原版'] },
    loading: '正在加载舰船数据…',
    count: '共 2 条舰船；支持筛选/导出',
    failurePrefix: '舰船加载失败: ',
    consoleTag: '[loadShips] failed:',
    backgroundError: `扫描游戏目录失败: ${GAME}`,
  },
];

const never = () => new Promise(() => {});
const WEAPONS_COUNT = '共 1 条；支持筛选/导出';

// A start from a usable cache; `over` replaces answers.
const fromCache = (kind, over) => ({
  load_data: () => ({ json: { weapons: [weaponItem()] } }),
  load_from_dir: () => ({ json: { weapons: [weaponItem()] } }),
  get_cached_meta: () => ({ json: META }),
  [kind.command]: () => ({ json: kind.answer }),
  [kind.other]: never,
  ...over,
});

describe('list tabs: loads, first visits and retries', () => {
  let app;
  let page;
  before(async () => {
    app = await openApp();
    page = app.page;
  });
  after(() => app?.close());

  const rows = (kind) => page.$$eval(`${kind.table} tbody tr`, (trs) => trs.map((tr) => tr.cells[0].textContent));
  const loads = (kind) => app.calls[kind.command] ?? [];
  const visit = (tab) => page.evaluate((t) => document.getElementById(`tab-${t}`).click(), tab);
  const startsLoad = (kind) => visitStartsLoad(page, kind.tab, kind.loading);

  // The texts of the chip groups the kind's list fills, rebuilt by the first visit.
  const listChips = (kind) => page.evaluate(([root, kinds]) => Object.fromEntries(kinds.map((k) => [k,
    [...document.querySelectorAll(`${root} .filter-group[data-kind="${k}"] .chip`)].map((c) => c.textContent)])),
  [kind.filters, Object.keys(kind.chips)]);

  // After the fault is gone: the next visit loads the list, and no later visit loads again.
  async function retries(kind, loadsBefore, what) {
    await visit('weapons');
    await visit(kind.tab);
    await waitForStatus(page, kind.count);
    assert.deepEqual(await rows(kind), kind.names, what);
    assert.deepEqual(await listChips(kind), kind.chips, what);
    await visit('weapons');
    assert.equal(await startsLoad(kind), false, what);
    assert.equal(loads(kind).length, loadsBefore + 1, what);
  }

  for (const kind of KINDS) {
    it(`${kind.tab}: the first visit waits for the load in the background, saying so itself`, async () => {
      let release;
      const held = new Promise((r) => (release = r));
      await restart(app, fromCache(kind, { [kind.command]: async () => (await held, { json: kind.answer }) }));
      await waitUntil(() => loads(kind).length === 1, 'the background load');
      await visit('weapons');
      await page.evaluate(() => { document.getElementById('status').textContent = ''; });
      assert.equal(await startsLoad(kind), true);
      release();
      await waitForStatus(page, kind.count);
      assert.deepEqual(await listChips(kind), kind.chips);
      assert.deepEqual(await rows(kind), kind.names);
      assert.equal(loads(kind).length, 1);
    });

    it(`${kind.tab}: a load whose tab was left meanwhile answers into its tab, not into the weapons tab`, async () => {
      let release;
      const held = new Promise((r) => (release = r));
      await restart(app, fromCache(kind, { [kind.command]: async () => (await held, { json: kind.answer }) }));
      await waitUntil(() => loads(kind).length === 1, 'the background load');
      assert.equal(await startsLoad(kind), true);
      await visit('weapons');
      assert.equal(await page.locator('#status').textContent(), WEAPONS_COUNT);
      release();
      await page.waitForFunction(([table, n]) => document.querySelectorAll(`${table} tbody tr`).length === n,
                                 [kind.table, kind.names.length]);
      assert.equal(await page.locator('#status').textContent(), WEAPONS_COUNT);
      assert.equal(await startsLoad(kind), false);
      assert.equal(await page.locator('#status').textContent(), kind.count);
    });

    it(`${kind.tab}: a visit before the weapons answered loads at once, and their answer starts no second load`, async () => {
      let release;
      const weapons = new Promise((r) => (release = r));
      await restart(app, fromCache(kind, {
        load_data: async () => (await weapons, { json: { weapons: [weaponItem()] } }),
      }), { initScript: recordStatuses });
      await visit(kind.tab);
      await waitForStatus(page, kind.count);
      release();
      await page.waitForFunction((text) => window.__statuses.includes(text), WEAPONS_COUNT);
      // Both background loads start in one task: the other list's has called its command.
      await waitUntil(() => (app.calls[kind.other] ?? []).length === 1, 'the other background load');
      const log = await statusLog(page);
      assert.deepEqual(log.slice(log.indexOf(WEAPONS_COUNT)).filter((t) => t === kind.loading), []);
      assert.equal(loads(kind).length, 1);
    });

    const FAILED_FIRST_VISITS = [
      ['without a game folder', { get_cached_meta: () => ({ json: { exists: false } }) }, '请先在武器页设置游戏目录', 0],
      ['whose meta call fails', { get_cached_meta: () => ({ error: '读取缓存元信息失败: /x/meta.json' }) },
       '请先在武器页设置游戏目录', 0],
      ['whose load fails', { [kind.command]: () => ({ error: `扫描游戏目录失败: ${GAME}` }) },
       `${kind.failurePrefix}扫描游戏目录失败: ${GAME}`, 1],
    ];
    it(`${kind.tab}: a first visit keeps the text of a load without a folder or failed, and the next visit retries`, async () => {
      for (const [what, fault, text, loadsBefore] of FAILED_FIRST_VISITS) {
        // No cache: the start-up load asks for a folder (a folder the meta names fails its
        // import), the dialog is cancelled, no background load. Until `fixed`, the fault answers.
        let fixed = false;
        const until = (command, good) => (args) => (!fixed && fault[command] ? fault[command](args) : good);
        await restart(app, {
          load_data: () => ({ error: 'NEED_GAME_DIR' }),
          load_from_dir: () => ({ error: 'No such file or directory' }),
          get_cached_meta: until('get_cached_meta', { json: META }),
          [kind.command]: until(kind.command, { json: kind.answer }),
          [kind.other]: never,
        });
        await waitForStatus(page, '已取消选择。');
        await visit(kind.tab);
        // The visit ends in the microtasks after the text is set, before the status is polled:
        // nothing of it is left to change the text.
        await waitForStatus(page, text);
        assert.equal(await page.locator('#status').textContent(), text, what);
        assert.equal(loads(kind).length, loadsBefore, what);
        assert.deepEqual(await rows(kind), ['暂无数据'], what);

        fixed = true;
        await retries(kind, loadsBefore, what);
      }
    });

    it(`${kind.tab}: a failure in the background is put back after the first visit waited, then the next visit retries`, async () => {
      let attempt = 0;
      const failed = page.waitForEvent('console', (m) => m.text().startsWith(kind.consoleTag));
      await restart(app, fromCache(kind, {
        [kind.command]: () => (++attempt === 1 ? { error: kind.backgroundError } : { json: kind.answer }),
      }), { initScript: recordStatuses });
      await failed;
      // The failure of a load in the background waits for its tab.
      assert.equal(await page.locator('#status').textContent(), WEAPONS_COUNT);
      assert.equal(await startsLoad(kind), true);
      await page.waitForFunction((loading) => document.getElementById('status').textContent !== loading, kind.loading);
      const FAILED = `${kind.failurePrefix}${kind.backgroundError}`;
      assert.equal(await page.locator('#status').textContent(), FAILED);
      assert.deepEqual((await statusLog(page)).slice(-2), [kind.loading, FAILED]);
      assert.equal(attempt, 1);
      await retries(kind, 1, 'background');
      assert.equal(attempt, 2);
    });
  }

  it('raised no error in the page', () => {
    assert.deepEqual(app.problems.pageErrors, []);
  });
});
