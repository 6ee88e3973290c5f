// The fighters tab's views on their own, fed with hand-made wings: chips, table, details and
// the rating panel with its radar and sprite.
import assert from 'node:assert/strict';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, before, beforeEach, describe, it } from './lib/testing.mjs';
import { countAnswers, openApp, waitUntil } from './lib/harness.mjs';

// The files a row menu reveals must exist.
const GAME = mkdtempSync(path.join(tmpdir(), 'hullscope-wings-'));
for (const file of ['variants/hummer_std.variant', 'hulls/wing_data.csv', 'mods/mod_a/wing_data.csv']) {
  mkdirSync(path.dirname(path.join(GAME, file)), { recursive: true });
  writeFileSync(path.join(GAME, file), '');
}

const wing = (fields, score = {}) => ({
  fighter: {
    id: '', name: '', name_cn: '', source: 'vanilla', source_display: '原版', file_path: '', csv_path: '',
    role: 'FIGHTER', role_desc: '', op_cost: 0, num: 0, refit_time: 0, range: 0, tier: 0, formation: '',
    variant_id: '', hull_id: '', sprite_path: '', mod_dir: '', raw_ship: {}, raw_csv: {}, ...fields,
  },
  score: {
    offense_score: 0, survivability_score: 0, mobility_score: 0, projection_score: 0, uptime_score: 0,
    utility_score: 0, efficiency_score: 0, total: 0, comment: '', ...score,
  },
});

// In list order. Roles as the tables write them, in any case and outside the game's five.
const WINGS = [
  wing({ id: 'drone_wing', name: 'Drone', role: 'DRONE', op_cost: null, num: 1, refit_time: null,
         source: 'mod_b', source_display: ' 乙模组 ', mod_dir: GAME + '/mods/mod_b' }, { total: 12 }),
  wing({ id: 'hummer_wing', name: 'Hummer', name_cn: '蜂鸟', role: 'FIGHTER', op_cost: 8, num: 3,
         refit_time: 10.5, range: 4000, tier: 1, formation: 'V', variant_id: 'hummer_std', hull_id: 'hummer',
         sprite_path: 'graphics/ships/hummer.png', file_path: GAME + '/variants/hummer_std.variant',
         csv_path: GAME + '/hulls/wing_data.csv',
         raw_csv: { '': 'x', 'OP cost': '8', id: 'hummer_wing', num: '3', role: 'FIGHTER', tags: '  ', zeta: ' 7 ' },
         raw_ship: { hullName: 'Hummer', spriteName: 'graphics/ships/hummer.png', shieldRadius: '' } },
       { offense_score: 61.25, survivability_score: 40, mobility_score: 55.5, projection_score: 12.3,
         uptime_score: 70, utility_score: 8, efficiency_score: 66.6, total: 57.3, comment: '均衡的战斗机' }),
  wing({ id: 'lance_wing', name: 'Lance <b>', role: 'ASSAULT', op_cost: 12, num: 2, refit_time: 15,
         source: 'mod_a', source_display: '甲模组', mod_dir: GAME + '/mods/mod_a', csv_path: GAME + '/mods/mod_a/wing_data.csv',
         sprite_path: 'graphics/lance.png' }, { total: 80 }),
  wing({ id: 'ghost_wing', name: '', role: 'bomber', op_cost: 20, num: 2, refit_time: 20 }, { total: 30.04 }),
  wing({ id: 'wasp_wing', name: 'Wasp', role: 'INTERCEPTOR', op_cost: 4, num: 4, refit_time: 5,
         source: 'mod_a', source_display: '', mod_dir: GAME + '/mods/mod_a' }, { total: 44.45 }),
  wing({ id: 'mule_wing', name: 'Mule', name_cn: '骡子', role: 'SUPPORT', op_cost: 6, num: 1, refit_time: 8 }),
  wing({ id: 'bolt_wing', name: 'Bolt', role: 'BOMBER', op_cost: 15, num: 2, refit_time: 25 }, { total: 50 }),
];

const PNG = 'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==';

describe('fighters views', () => {
  let app;
  let page;
  // Sprite requests, answered by the test: `spriteAnswers` maps a sprite path to
  // { held, fail } and the request bodies are kept in order. A held answer waits until
  // releaseSprites().
  let spriteRequests;
  let spriteAnswers;
  const heldSprites = [];
  const releaseSprites = () => {
    for (const go of heldSprites.splice(0)) go();
  };
  const spritesHeld = (n) => waitUntil(() => heldSprites.length === n, `${n} held sprite answer(s)`);

  before(async () => {
    app = await openApp({ withoutController: true });
    page = app.page;
    await page.route('**/invoke/read_fighter_sprite', async (route) => {
      const body = JSON.parse(route.request().postData());
      spriteRequests.push(body);
      const answer = spriteAnswers[body.args.spritePath] || {};
      if (answer.held) await new Promise((r) => heldSprites.push(r));
      if (answer.fail) await route.fulfill({ status: 422, contentType: 'text/plain', body: answer.fail });
      else await route.fulfill({ status: 200, contentType: 'application/json', body: JSON.stringify(PNG) });
    });
    await page.evaluate(async () => {
      window.__fv = {
        bar: await import('/ui/fighterFilterBar.js'),
        table: await import('/ui/fighterTable.js'),
        details: await import('/ui/fighterDetailsPanel.js'),
        rating: await import('/ui/fighterRatingPanel.js'),
      };
      // The views are tested in a visible pane.
      for (const pane of document.querySelectorAll('.tab-pane')) pane.hidden = pane.id !== 'pane-fighters';
    });
  });
  after(async () => {
    await app?.close();
    rmSync(GAME, { recursive: true, force: true });
  });
  beforeEach(() => {
    spriteRequests = [];
    spriteAnswers = {};
  });

  describe('filter bar', () => {
    const chips = (kind) => page.evaluate((k) =>
      [...document.querySelectorAll(`#fighter-filters-root .filter-group[data-kind="${k}"] .chip`)]
        .map((c) => [c.dataset.value, c.textContent, c.classList.contains('active')]), kind);

    it('puts a source group straight into the root until the bar is drawn, which drops it', async () => {
      const seen = await page.evaluate(() => {
        const root = document.getElementById('fighter-filters-root');
        const { bar } = window.__fv;
        bar.updateFighterRolesFilter(root, ['FIGHTER']);
        const rolesBefore = root.querySelectorAll('[data-kind="roles"]').length;
        bar.updateFighterSourcesFilter(root, ['原版']);
        const sourcesParent = root.querySelector('[data-kind="sources"]').parentElement.id;
        bar.renderFighterFilterBar(root, (f) => (window.__filterCalls = [...(window.__filterCalls || []), f]));
        return {
          rolesBefore, sourcesParent,
          after: [...root.querySelectorAll('.filter-group')].map((g) => [g.dataset.kind, g.querySelector('h4').textContent,
            g.querySelectorAll('.chip').length, g.parentElement.className]),
        };
      });
      assert.deepEqual(seen, {
        rolesBefore: 0, sourcesParent: 'fighter-filters-root', after: [['roles', '角色', 0, 'filters']],
      });
    });

    it('orders the game roles first, labels by the upper-cased role and keeps any other text', async () => {
      await page.evaluate(() => window.__fv.bar.updateFighterRolesFilter(
        document.getElementById('fighter-filters-root'),
        ['DRONE', 'SUPPORT', 'bomber', 'FIGHTER', 'Escort<i>', 'ASSAULT', 'BOMBER', 'INTERCEPTOR']));
      assert.deepEqual(await chips('roles'), [
        ['FIGHTER', '战斗机', false], ['BOMBER', '轰炸机', false], ['INTERCEPTOR', '截击机', false],
        ['ASSAULT', '突击机', false], ['SUPPORT', '支援机', false], ['DRONE', 'DRONE', false],
        ['bomber', '轰炸机', false], ['Escort<i>', 'Escort<i>', false],
      ]);
    });

    it('builds, rebuilds and removes the source group inside the bar', async () => {
      const update = (list) => page.evaluate((l) =>
        window.__fv.bar.updateFighterSourcesFilter(document.getElementById('fighter-filters-root'), l), list);
      await update(['原版', '甲 "模组"']);
      assert.deepEqual(await chips('sources'), [['原版', '原版', false], ['甲 "模组"', '甲 "模组"', false]]);
      const parent = await page.evaluate(() =>
        document.querySelector('#fighter-filters-root [data-kind="sources"]').parentElement.className);
      assert.equal(parent, 'filters');
      await update(['乙']);
      assert.deepEqual(await chips('sources'), [['乙', '乙', false]]);
      await update([]);
      assert.deepEqual(await chips('sources'), []);
      assert.equal(await page.locator('#fighter-filters-root [data-kind="sources"]').count(), 0);
    });

    it('keeps the chip of a source whose display text is only blanks, dropping empty ones', async () => {
      const texts = await page.evaluate(async () => {
        const { sourceChipTexts, sourceText } = await import('/utils/source.js');
        const wings = [{ source: 'blank_mod', source_display: '  ' }, { source: 'mod_x', source_display: '' },
          { source: '', source_display: '' }, { source: 'vanilla', source_display: '原版' },
          { source: 'other', source_display: '  ' }];
        const texts = sourceChipTexts(wings, sourceText);
        window.__fv.bar.updateFighterSourcesFilter(document.getElementById('fighter-filters-root'), texts);
        return texts;
      });
      assert.equal(texts.length, 3);
      assert.deepEqual(new Set(texts), new Set(['  ', 'mod_x', '原版']));
      assert.deepEqual((await chips('sources')).map(([value]) => value), texts);
    });

    it('toggles a clicked chip and reports the active values of both groups', async () => {
      await page.evaluate(() => {
        window.__filterCalls = [];
        window.__fv.bar.updateFighterSourcesFilter(document.getElementById('fighter-filters-root'), ['原版', '甲模组']);
      });
      await page.locator('#fighter-filters-root .chip[data-value="bomber"]').click();
      await page.locator('#fighter-filters-root .chip[data-value="甲模组"]').click();
      await page.locator('#fighter-filters-root .chip[data-value="FIGHTER"]').click();
      await page.locator('#fighter-filters-root .chip[data-value="bomber"]').click();
      await page.locator('#fighter-filters-root h4').first().click(); // beside the chips: ignored
      const seen = await page.evaluate(() => ({
        calls: window.__filterCalls,
        current: window.__fv.bar.getCurrentFighterFilter(),
      }));
      assert.deepEqual(seen.calls, [
        { roles: ['bomber'], sources: [] },
        { roles: ['bomber'], sources: ['甲模组'] },
        { roles: ['FIGHTER', 'bomber'], sources: ['甲模组'] },
        { roles: ['FIGHTER'], sources: ['甲模组'] },
      ]);
      assert.deepEqual(seen.current, { roles: ['FIGHTER'], sources: ['甲模组'] });
    });
  });

  describe('table', () => {
    const render = (items = WINGS) => page.evaluate((list) => {
      window.__clicked = [];
      window.__fv.table.renderFighterTable(list, (item) => window.__clicked.push(item.fighter.id));
    }, items);
    const cells = () => page.evaluate(() => [...document.querySelectorAll('#fighter-table-root tbody tr')]
      .map((tr) => [...tr.cells].map((td) => td.textContent)));
    const header = () => page.evaluate(() => [...document.querySelectorAll('#fighter-table-root thead th')]
      .map((th) => th.querySelector('.th-content').textContent));
    const clickHeader = (label) => page.locator('#fighter-table-root thead th .th-content', { hasText: label }).click();

    it('shows one row per wing with its display name, trimmed source, role label and numbers', async () => {
      await render();
      assert.deepEqual(await header(), ['名称', '来源', '角色', '总评分', '装配点', '编队数量', '整备时间']);
      assert.deepEqual(await cells(), [
        ['Drone', '乙模组', 'DRONE', '12.0', '0', '1', '0'],
        ['蜂鸟', '原版', '战斗机', '57.3', '8', '3', '10.5'],
        ['Lance <b>', '甲模组', '突击机', '80.0', '12', '2', '15'],
        ['', '原版', '轰炸机', '30.0', '20', '2', '20'],
        ['Wasp', 'mod_a', '截击机', '44.5', '4', '4', '5'],
        ['骡子', '原版', '支援机', '0.0', '6', '1', '8'],
        ['Bolt', '原版', '轰炸机', '50.0', '15', '2', '25'],
      ]);
      const look = await page.evaluate(() => {
        const table = document.querySelector('#fighter-table-root table');
        const row = table.tBodies[0].rows[1];
        return {
          classes: table.className,
          align: [...row.cells].map((td) => getComputedStyle(td).textAlign),
          markup: table.querySelectorAll('tbody b').length,
          handles: [...table.querySelectorAll('thead th .col-resizer')].map((h) => h.title),
        };
      });
      assert.deepEqual(look, {
        classes: 'weapon-table sticky-header bordered',
        align: ['start', 'start', 'start', 'right', 'right', 'right', 'right'],
        markup: 0,
        handles: Array(7).fill('拖动调整列宽'),
      });
    });

    it('shows a single spanning row for an empty list', async () => {
      await render([]);
      const row = await page.evaluate(() => {
        const tr = document.querySelector('#fighter-table-root tbody tr');
        return [document.querySelectorAll('#fighter-table-root tbody tr').length, tr.cells[0].colSpan, tr.textContent];
      });
      assert.deepEqual(row, [1, 7, '暂无数据']);
    });

    it('sorts by the shown texts and numbers, three states per column, and keeps the sort', async () => {
      await render();
      const column = async (i) => (await cells()).map((r) => r[i]);
      const cases = [
        ['名称', ' ▲', 0, ['', 'Bolt', 'Drone', 'Lance <b>', 'Wasp', '蜂鸟', '骡子']],
        ['名称', ' ▼', 0, ['骡子', '蜂鸟', 'Wasp', 'Lance <b>', 'Drone', 'Bolt', '']],
        ['名称', '', 0, ['Drone', '蜂鸟', 'Lance <b>', '', 'Wasp', '骡子', 'Bolt']],
        // Role by its label, by code units; two bombers keep their list order.
        ['角色', ' ▲', 0, ['Drone', '蜂鸟', 'Wasp', '骡子', 'Lance <b>', '', 'Bolt']],
        // A null statistic sorts as 0.
        ['装配点', ' ▲', 4, ['0', '4', '6', '8', '12', '15', '20']],
        ['总评分', ' ▲', 3, ['0.0', '12.0', '30.0', '44.5', '50.0', '57.3', '80.0']],
        ['总评分', ' ▼', 3, ['80.0', '57.3', '50.0', '44.5', '30.0', '12.0', '0.0']],
      ];
      for (const [label, arrow, index, expected] of cases) {
        await clickHeader(label);
        const heads = await header();
        assert.equal(heads.find((h) => h.startsWith(label)), label + arrow, label);
        assert.deepEqual(await column(index), expected, `${label}${arrow}`);
      }
      // A new list (a filtering) keeps the sort.
      await render(WINGS.slice(0, 3));
      assert.deepEqual(await column(3), ['80.0', '57.3', '12.0']);
      await clickHeader('总评分');
      assert.deepEqual(await column(3), ['12.0', '57.3', '80.0']);
    });

    it('selects a clicked row, reports its wing, and the right-click menu reveals its files', async () => {
      await render();
      await page.locator('#fighter-table-root tbody tr').nth(1).click();
      await page.locator('#fighter-table-root tbody tr').nth(2).click();
      const state = await page.evaluate(() => ({
        clicked: window.__clicked,
        selected: [...document.querySelectorAll('#fighter-table-root tbody tr')].map((tr) => tr.classList.contains('selected')),
        colour: getComputedStyle(document.querySelector('#fighter-table-root tr.selected')).backgroundColor,
      }));
      assert.deepEqual(state.clicked, ['hummer_wing', 'lance_wing']);
      assert.deepEqual(state.selected, [false, false, true, false, false, false, false]);
      assert.equal(state.colour, 'rgb(237, 244, 255)');

      const menuOf = async (row) => {
        // The row's handler runs first: it opens the menu and stops the event, or it leaves
        // the event to reach the window, and then no menu comes.
        await page.evaluate(() => {
          window.__contextmenuSeen = false;
          window.addEventListener('contextmenu', () => (window.__contextmenuSeen = true), { once: true });
        });
        await page.locator('#fighter-table-root tbody tr').nth(row).click({ button: 'right' });
        await page.waitForFunction(() => window.__contextmenuSeen || document.querySelector('.ctx-menu'));
        return page.evaluate(() => [...document.querySelectorAll('.ctx-menu .ctx-menu-item')].map((i) => i.textContent));
      };
      assert.deepEqual(await menuOf(1), ['📂 打开 .variant 所在文件夹', '📋 打开 CSV 所在文件夹']);
      await page.locator('.ctx-menu .ctx-menu-item').first().click();
      assert.deepEqual(await menuOf(2), ['📋 打开 CSV 所在文件夹']);
      await page.locator('.ctx-menu .ctx-menu-item').first().click();
      const reveals = () => app.host.log.filter((l) => l.startsWith('[page_test_host] reveal_file'));
      await waitUntil(() => reveals().length >= 2, 'two reveal_file lines').catch(() => {});
      assert.deepEqual(reveals(), [
        `[page_test_host] reveal_file ${GAME}/variants/hummer_std.variant`,
        `[page_test_host] reveal_file ${GAME}/mods/mod_a/wing_data.csv`,
      ]);
      // Neither path: no menu of the page, and the right-click selects nothing.
      assert.deepEqual(await menuOf(0), []);
      const selected = await page.evaluate(() =>
        [...document.querySelectorAll('#fighter-table-root tbody tr')].findIndex((tr) => tr.classList.contains('selected')));
      assert.equal(selected, 2);
    });

    it('keeps its column widths for the page life, dragged no narrower than 180 and 80 px', async () => {
      await render();
      const widths = () => page.evaluate(() =>
        [...document.querySelectorAll('#fighter-table-root col')].map((c) => c.style.width));
      const first = await widths();
      assert.equal(first.length, 7);
      const drag = async (index, dx) => {
        const box = await page.locator('#fighter-table-root thead th .col-resizer').nth(index).boundingBox();
        await page.mouse.move(box.x + 3, box.y + box.height / 2);
        await page.mouse.down();
        await page.mouse.move(box.x + 3 + dx / 2, box.y + 5);
        await page.mouse.move(box.x + 3 + dx, box.y + 5);
        await page.mouse.up();
      };
      await drag(0, -1000);
      await drag(1, -1000);
      await drag(2, 40);
      const dragged = await widths();
      assert.deepEqual(dragged.slice(0, 2), ['180px', '80px']);
      assert.equal(parseFloat(dragged[2]), parseFloat(first[2]) + 40);
      await render(WINGS.slice(1));
      assert.deepEqual(await widths(), dragged);
    });
  });

  describe('details', () => {
    const panels = () => page.evaluate(() => [...document.querySelectorAll('#fighter-details-root > .panel')].map((p) => ({
      head: [...p.querySelector('.panel-head').children].map((c) => c.textContent),
      rows: [...p.querySelectorAll('.panel-body tr')].map((tr) => [tr.cells[0]?.textContent ?? tr.children[0].textContent,
        tr.children[1].textContent]),
      muted: p.querySelector('.panel-body > .muted')?.textContent ?? null,
    })));

    it('shows the base rows, then the non-blank raw fields under their labels', async () => {
      await page.evaluate((w) => window.__fv.details.showFighterDetails(w.fighter), WINGS[1]);
      const [base, csv, ship] = await panels();
      assert.deepEqual(base.head, ['蜂鸟', '战机基本信息']);
      assert.deepEqual(base.rows, [
        ['名称', '蜂鸟'], ['原名', 'Hummer'], ['ID', 'hummer_wing'], ['来源', '原版'], ['角色', '战斗机'],
        ['角色描述', ''], ['OP 消耗', '8'], ['编队数量', '3'], ['整备时间', '10.5 秒'], ['作战距离', '4000'],
        ['编队阵型', 'V'], ['层级', '1'], ['Hull ID', 'hummer'], ['Variant ID', 'hummer_std'],
      ]);
      assert.deepEqual(csv, {
        head: ['CSV 原始字段'], muted: null,
        rows: [['OP 消耗', '8'], ['ID', 'hummer_wing'], ['编队数量', '3'], ['角色', 'FIGHTER'], ['zeta', '7']],
      });
      assert.deepEqual(ship, {
        head: ['SHIP 原始字段'], muted: null,
        rows: [['船体名', 'Hummer'], ['贴图路径', 'graphics/ships/hummer.png']],
      });
    });

    it('shows null statistics empty and says when a raw table is empty', async () => {
      await page.evaluate((w) => window.__fv.details.showFighterDetails(w.fighter), WINGS[0]);
      const [base, csv, ship] = await panels();
      assert.deepEqual(base.head, ['Drone', '战机基本信息']);
      assert.deepEqual(base.rows.filter(([k]) => ['来源', 'OP 消耗', '整备时间'].includes(k)),
                       [['来源', '乙模组'], ['OP 消耗', ''], ['整备时间', ' 秒']]);
      assert.deepEqual([csv.muted, csv.rows], ['（无）', []]);
      assert.deepEqual([ship.muted, ship.rows], ['（无 .ship 数据）', []]);
      await page.evaluate(() => window.__fv.details.resetFighterDetails());
      assert.equal(await page.evaluate(() => document.getElementById('fighter-details-root').childNodes.length), 0);
    });
  });

  describe('rating panel', () => {
    const body = () => page.evaluate(() => {
      const b = document.getElementById('fighter-rating-body');
      const wrap = document.getElementById('fighter-sprite-wrap');
      const img = wrap?.querySelector('img');
      return {
        heading: b.querySelector('h2')?.textContent ?? null,
        sprite: wrap ? [...wrap.childNodes].map((n) => (n.tagName === 'IMG' ? `img:${n.alt}` : n.textContent)) : null,
        image: img ? [img.className, img.src.slice(0, 22)] : null,
        rows: [...b.querySelectorAll('.kv-table tr')].map((tr) => [tr.cells[0].textContent, tr.cells[1].textContent,
          !!tr.cells[1].querySelector('strong')]),
        text: b.textContent,
      };
    });
    const show = (index, delay = 0) => page.evaluate(([w]) =>
      window.__fv.rating.showFighterRating(w.fighter, w.score), [WINGS[index], delay]);
    const setDir = (dir) => page.evaluate((d) => window.__fv.rating.setFighterGameDir(d), dir);

    before(async () => {
      await page.evaluate(() => window.__fv.rating.renderFighterRatingPanel(document.getElementById('fighter-rating-root')));
    });

    it('draws the empty panel and goes back to it on reset', async () => {
      const frame = () => page.evaluate(() => {
        const root = document.getElementById('fighter-rating-root');
        return [root.querySelector('h1').textContent, root.querySelector('#fighter-rating-body').textContent];
      });
      const prompt = '请选择中部列表中的一架战机，以查看其评分明细。';
      assert.deepEqual(await frame(), ['战机评分信息', prompt]);
      await show(1);
      await page.evaluate(() => window.__fv.rating.resetFighterRatingPanel());
      assert.deepEqual(await frame(), ['战机评分信息', prompt]);
    });

    it('shows the scores, total and comment, and the radar of the shown values', async () => {
      await setDir(GAME);
      await show(1);
      const seen = await body();
      assert.equal(seen.heading, '蜂鸟');
      assert.deepEqual(seen.rows, [
        ['进攻分', '61.3', false], ['生存分', '40.0', false], ['机动分', '55.5', false], ['投送分', '12.3', false],
        ['持续作战分', '70.0', false], ['战术分', '8.0', false], ['性价比分', '66.6', false],
        ['总分', '57.3', true], ['简评', '均衡的战斗机', false],
      ]);
      const option = await page.evaluate(() => {
        const o = echarts.getInstanceByDom(document.getElementById('fighter-score-chart')).getOption();
        return {
          indicator: o.radar[0].indicator.map((i) => [i.name, i.max]),
          split: o.radar[0].splitNumber,
          series: o.series.map((s) => [s.type, s.name, s.data.map((d) => [d.name, d.value])]),
          tooltip: [o.tooltip[0].trigger, o.tooltip[0].confine],
        };
      });
      assert.deepEqual(option, {
        indicator: [['进攻分', 70], ['生存分', 70], ['机动分', 70], ['投送分', 70], ['持续作战分', 70], ['战术分', 70],
          ['性价比分', 70]],
        split: 4,
        series: [['radar', '蜂鸟', [['战机评分', [61.3, 40, 55.5, 12.3, 70, 8, 66.6]]]]],
        tooltip: ['item', false],
      });
    });

    it('marks missing scores and comment with "-", and names the series for a wing without a name', async () => {
      await page.evaluate(() => window.__fv.rating.showFighterRating({ id: 'x' }, { offense_score: null, total: 3 }));
      const seen = await body();
      assert.deepEqual(seen.rows.map((r) => r[1]), ['0.0', '-', '-', '-', '-', '-', '-', '3.0', '-']);
      const option = await page.evaluate(() => {
        const o = echarts.getInstanceByDom(document.getElementById('fighter-score-chart')).getOption();
        return [o.series[0].name, o.radar[0].indicator[0].max];
      });
      assert.deepEqual(option, ['当前战机', 10]);
    });

    it('asks for the sprite from the panel folder and the wing mod folder, or shows that there is none', async () => {
      const cases = [
        // [wing, game folder, request expected, sprite area at the end]
        [1, GAME, { gameDir: GAME, spritePath: 'graphics/ships/hummer.png', modDir: '' }, ['img:Hummer']],
        [2, GAME, { gameDir: GAME, spritePath: 'graphics/lance.png', modDir: GAME + '/mods/mod_a' }, ['img:Lance <b>']],
        [0, GAME, null, ['无法加载贴图']],
        [1, '', null, ['无法加载贴图']],
      ];
      for (const [index, dir, request, sprite] of cases) {
        spriteRequests = [];
        await setDir(dir);
        await show(index);
        await page.waitForFunction(() => !document.getElementById('fighter-sprite-wrap').textContent.includes('加载贴图中'));
        const seen = await body();
        assert.deepEqual(spriteRequests, request ? [{ args: request }] : [], `wing ${index}`);
        assert.deepEqual(seen.sprite, sprite, `wing ${index}`);
        if (request) assert.deepEqual(seen.image, ['fighter-sprite-img', 'data:image/png;base64,']);
      }
    });

    it('shows "加载贴图中..." while the sprite is on its way and "无法加载贴图" when it fails', async () => {
      await setDir(GAME);
      spriteAnswers['graphics/ships/hummer.png'] = { held: true, fail: '贴图文件不存在: /game/voidfarer-core/x' };
      await show(1);
      assert.deepEqual((await body()).sprite, ['加载贴图中...']);
      await spritesHeld(1);
      releaseSprites();
      await page.waitForFunction(() => document.getElementById('fighter-sprite-wrap').textContent === '无法加载贴图');
      assert.ok(app.problems.console.some((l) => l.includes('[fighter] load sprite failed:')), app.problems.console.join('\n'));
    });

    it('never lets an earlier click sprite reach the panel of a later click', async () => {
      await setDir(GAME);
      const answered = await countAnswers(page, 'read_fighter_sprite');
      let answers = 0;
      const cases = [
        // the first click's answer comes after the second's and succeeds or fails
        { held: true },
        { held: true, fail: 'late failure' },
      ];
      for (const slow of cases) {
        spriteAnswers['graphics/ships/hummer.png'] = slow;
        await show(1);
        await show(2);
        await page.waitForFunction(() => !!document.querySelector('#fighter-sprite-wrap img'));
        await spritesHeld(1);
        releaseSprites();
        await answered((answers += 2));
        const seen = await body();
        assert.equal(seen.heading, 'Lance <b>');
        assert.deepEqual(seen.sprite, ['img:Lance <b>'], JSON.stringify(slow));
        // A reset meanwhile: the late answer changes nothing either.
        await show(1);
        await page.evaluate(() => window.__fv.rating.resetFighterRatingPanel());
        await spritesHeld(1);
        releaseSprites();
        await answered((answers += 1));
        assert.equal(await page.evaluate(() => document.getElementById('fighter-sprite-wrap')), null);
      }
    });
  });

  it('raised no error in the page', () => {
    assert.deepEqual(app.problems.pageErrors, []);
  });
});
