// The fighters tab in the page: its list loaded in the background into the hidden pane, the
// chips its first visit adds, a refresh, filtering and search. The program's answers are
// scripted per page. What every list tab's loads and visits do is list-tab-loads.test.mjs's.
import assert from 'node:assert/strict';
import { after, before, describe, it } from './lib/testing.mjs';
import { openApp, recordStatuses, restart, statusAfter, visitStartsLoad, waitForStatus } from './lib/harness.mjs';

const wing = (id, fields = {}, score = {}) => ({
  fighter: {
    id, name: id, name_cn: '', source: 'vanilla', source_display: '原版', file_path: '', csv_path: '',
    role: 'FIGHTER', role_desc: '', op_cost: 5, num: 2, refit_time: 10, range: 0, tier: 0, formation: '',
    variant_id: '', hull_id: '', sprite_path: '', mod_dir: '', raw_ship: {}, raw_csv: {}, ...fields,
  },
  score: { total: 10, comment: '', ...score },
});

const WINGS = [
  wing('talon_wing', { name: 'Talon', name_cn: '利爪', role: 'INTERCEPTOR' }, { total: 40 }),
  wing('spark_wing', { name: 'Spark', role: 'FIGHTER', source: 'mod_a', source_display: '甲模组' }),
  wing('anvil_wing', { name: 'Anvil', name_cn: '铁砧', role: 'BOMBER' }),
  wing('gull_wing', { name: 'Gull', role: 'patrol', source: 'mod_a', source_display: '甲模组' }),
  wing('hidden_wing', { name: '', role: 'FIGHTER' }),
];

const never = () => new Promise(() => {});

describe('fighters tab controller', () => {
  let app;
  before(async () => {
    app = await openApp();
  });
  after(() => app?.close());

  // A new page life whose commands answer as `answers` says ({command: reply}, see restart).
  async function openPage(answers) {
    await restart(app, answers, { initScript: recordStatuses });
    const { page } = app;
    return {
      page,
      fighterLoads: () => app.calls.load_fighters_from_dir ?? [],
      status: () => page.evaluate(() => document.getElementById('status').textContent),
      statuses: () => page.evaluate(() => window.__statuses),
      waitStatus: (text) => waitForStatus(page, text),
      showTab: (tab) => page.locator(`#tab-${tab}`).click(),
      rows: () => page.evaluate(() => [...document.querySelectorAll('#fighter-table-root tbody tr')]
        .map((tr) => tr.cells[0].textContent)),
      chips: () => page.evaluate(() => Object.fromEntries(
        [...document.querySelectorAll('#fighter-filters-root .filter-group')]
          .map((g) => [g.dataset.kind, [...g.querySelectorAll('.chip')].map((c) => c.textContent)]))),
    };
  }

  const META = { game_dir: '/games/Voidfarer', env_hash: 'a'.repeat(64), updated_at: 1 };
  const fromCache = (extra = {}) => ({
    load_data: () => ({ json: { weapons: [] } }),
    load_from_dir: () => ({ json: { weapons: [] } }),
    get_cached_meta: () => ({ json: META }),
    load_ships_from_dir: never,
    ...extra,
  });

  it('loads in the background after a weapons load from the cache, the first visit only adds the chips, a refresh loads again', async () => {
    const v = await openPage(fromCache({ load_fighters_from_dir: () => ({ json: { fighters: WINGS } }) }));
    // Drawn into the hidden pane; the bar and the rating panel wait for the visit, and the
    // weapons tab keeps its own text.
    await v.page.waitForFunction(() => document.querySelectorAll('#fighter-table-root tbody tr').length === 5);
    assert.equal(await v.status(), '共 0 条；支持筛选/导出');
    assert.deepEqual(v.fighterLoads(), [{ args: { gameDir: '/games/Voidfarer' } }]);
    assert.equal((await v.rows()).length, 5);
    assert.equal(await v.page.locator('#fighter-filters-root .filters').count(), 0);
    assert.equal(await v.page.locator('#fighter-rating-body').count(), 0);
    // A hidden pane has no width: the columns share 800 px, the name taking a double share.
    const widths = await v.page.evaluate(() => [...document.querySelectorAll('#fighter-table-root col')].map((c) => c.style.width));
    assert.deepEqual(widths, ['228px', ...Array(6).fill('95px')]);

    await v.showTab('fighters');
    await v.waitStatus('共 5 条战机；支持筛选/导出');
    assert.deepEqual(await v.chips(), {
      roles: ['战斗机', '轰炸机', '截击机', 'patrol'],
      sources: ['甲模组', '原版'],
    });
    assert.equal(await v.page.locator('#fighter-rating-body').count(), 1);
    await v.showTab('weapons');
    // A later visit loads nothing: a load would set its text within the visit's click.
    assert.equal(await visitStartsLoad(v.page, 'fighters', '正在加载战机数据…'), false);
    assert.equal(v.fighterLoads().length, 1);
    // The refresh rescans the folder; the tab, shown, follows with its own texts.
    const mark = (await v.statuses()).length;
    await statusAfter(v.page, () => v.page.locator('#btn-refresh').click(), '共 5 条战机；支持筛选/导出');
    assert.deepEqual((await v.statuses()).slice(mark),
                     ['正在扫描并导入数据…', '共 0 条；支持筛选/导出', '正在加载战机数据…', '共 5 条战机；支持筛选/导出']);
    assert.equal(v.fighterLoads().length, 2);
  });

  it('filters by role and source chips and searches by the Chinese name, clearing the panels', async () => {
    const v = await openPage(fromCache({ load_fighters_from_dir: () => ({ json: { fighters: WINGS } }) }));
    await v.page.waitForFunction(() => document.querySelectorAll('#fighter-table-root tbody tr').length === 5);
    await v.showTab('fighters');
    await v.waitStatus('共 5 条战机；支持筛选/导出');
    const chip = (label) => v.page.locator('#fighter-filters-root .chip', { hasText: label });
    const search = v.page.locator('#fighter-search');

    await v.page.locator('#fighter-table-root tbody tr').first().click();
    assert.equal(await v.page.locator('#fighter-details-root .panel').count(), 3);
    assert.equal(await v.page.locator('#fighter-rating-body h2').textContent(), '利爪');

    const steps = [
      [() => chip('战斗机').click(), ['Spark', '']],
      [() => chip('甲模组').click(), ['Spark']],
      [() => chip('patrol').click(), ['Spark', 'Gull']],
      [() => chip('战斗机').click(), ['Gull']],
      [() => chip('甲模组').click(), ['Gull']],
      [() => chip('patrol').click(), ['利爪', 'Spark', '铁砧', 'Gull', '']],
      // The Chinese name is searched, not the English one behind it; else the name, else the id.
      [() => search.fill('铁'), ['铁砧']],
      [() => search.fill('anvil'), []],
      [() => search.fill('  gu  '), ['Gull']],
      [() => search.fill('hidden'), ['']],
      [() => search.fill('sk'), ['Spark']],
    ];
    const rowsText = (names) => JSON.stringify(names.length ? names : ['暂无数据']);
    for (const [act, expected] of steps) {
      await act();
      // The search filters once typing pauses: wait for the table, then compare.
      await v.page.waitForFunction((want) => JSON.stringify([...document.querySelectorAll('#fighter-table-root tbody tr')]
        .map((tr) => tr.cells[0].textContent)) === want, rowsText(expected), { timeout: 30000 }).catch(() => {});
      assert.deepEqual(JSON.stringify(await v.rows()), rowsText(expected), String(act));
    }
    // Every filtering empties both panels.
    assert.equal(await v.page.locator('#fighter-details-root *').count(), 0);
    assert.equal(await v.page.locator('#fighter-rating-body').textContent(), '请选择中部列表中的一架战机，以查看其评分明细。');

    // Typing waits for a pause; Escape empties the box and filters at once (both read within
    // one task, so no timer can run in between).
    const seen = await v.page.evaluate(() => {
      const box = document.getElementById('fighter-search');
      const rows = () => [...document.querySelectorAll('#fighter-table-root tbody tr')].map((tr) => tr.cells[0].textContent);
      box.value = '铁';
      box.dispatchEvent(new Event('input', { bubbles: true }));
      const typed = rows();
      box.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true, cancelable: true }));
      return { typed, value: box.value, escaped: rows().length };
    });
    assert.deepEqual(seen, { typed: ['Spark'], value: '', escaped: 5 });
  });

  it('raised no error in the page', () => {
    assert.deepEqual(app.problems.pageErrors, []);
  });
});
