// The ships tab's views on fixture items, without the page controller: filter bar, table,
// details and rating panel.
import assert from 'node:assert/strict';
import { after, before, beforeEach, describe, it } from './lib/testing.mjs';
import { openApp, waitUntil } from './lib/harness.mjs';

const ship = (over = {}) => ({
  id: 'hull', name: 'Hull', source: 'vanilla', source_display: '原版', file_path: '', csv_path: '',
  hull_size: 'FRIGATE', designation: '', tech_mfg: '', hitpoints: 0, armor_rating: 0, max_flux: 0,
  flux_dissipation: 0, max_speed: 0, shield_type: '', shield_arc: 0, fleet_pts: 0, sprite_path: '',
  mod_dir: '', raw_csv: {}, raw_ship: {}, ...over,
});
const PLACEHOLDER = {
  firepower_score: 0, defense_score: 0, mobility_score: 0, flux_score: 0, utility_score: 0,
  efficiency_score: 0, total: 0, comment: '评分功能开发中',
};
const item = (over, score = PLACEHOLDER) => ({ ship: ship(over), score });

const PIXEL =
  'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAQAAAC1HAwCAAAAC0lEQVR42mNkYAAAAAYAAjCB0C8AAAAASUVORK5CYII=';

// The views alone: the controller module is replaced by an empty one, and the ships pane is
// shown without announcing the tab.
async function openViews() {
  const app = await openApp({ withoutController: true });
  await app.page.evaluate(async () => {
    window.__v = {
      bar: await import('/ui/shipFilterBar.js'),
      table: await import('/ui/shipTable.js'),
      details: await import('/ui/shipDetailsPanel.js'),
      rating: await import('/ui/shipRatingPanel.js'),
    };
  });
  return app;
}

const showPane = (page) => page.evaluate(() => {
  document.getElementById('pane-weapons').hidden = true;
  document.getElementById('pane-ships').hidden = false;
  document.body.setAttribute('data-tab', 'ships');
});

describe('ship filter bar', () => {
  let app;
  let page;
  before(async () => {
    app = await openViews();
    page = app.page;
  });
  after(() => app?.close());

  const groups = () => page.evaluate(() =>
    [...document.querySelectorAll('#ship-filters-root .filters > .filter-group')].map((g) => ({
      kind: g.dataset.kind,
      title: g.querySelector('h4').textContent,
      chips: [...g.querySelectorAll('.chip')].map((c) => [c.dataset.value, c.textContent, c.classList.contains('active')]),
    })));

  it('leaves a missing bar alone and draws nothing for sources before it exists', async () => {
    const r = await page.evaluate(() => {
      window.__v.bar.updateShipSourcesFilter(document.getElementById('ship-filters-root'), ['A']);
      return { html: document.getElementById('ship-filters-root').innerHTML,
               filter: window.__v.bar.getCurrentShipFilter() };
    });
    assert.deepEqual(r, { html: '', filter: { hullSizes: [], sources: [] } });
  });

  it('draws the size group, toggles chips and reports the active values', async () => {
    await page.evaluate(() => {
      window.__changes = [];
      window.__v.bar.renderShipFilterBar(document.getElementById('ship-filters-root'),
                                         (f) => window.__changes.push(f));
    });
    assert.deepEqual(await groups(), [{
      kind: 'hullSizes', title: '舰船尺寸',
      chips: [['FRIGATE', '护卫舰', false], ['DESTROYER', '驱逐舰', false], ['CRUISER', '巡洋舰', false],
              ['CAPITAL_SHIP', '主力舰', false]],
    }]);
    assert.equal(await page.evaluate(() =>
      document.querySelector('#ship-filters-root > .scroll > .filters') !== null), true);
    await showPane(page);
    await page.click('#ship-filters-root .chip[data-value="CRUISER"]');
    await page.click('#ship-filters-root .chip[data-value="FRIGATE"]');
    await page.click('#ship-filters-root h4'); // beside the chips: ignored
    await page.click('#ship-filters-root .chip[data-value="CRUISER"]');
    assert.deepEqual(await page.evaluate(() => window.__changes), [
      { hullSizes: ['CRUISER'], sources: [] },
      { hullSizes: ['FRIGATE', 'CRUISER'], sources: [] },
      { hullSizes: ['FRIGATE'], sources: [] },
    ]);
  });

  const updateSources = (list) => page.evaluate((l) =>
    window.__v.bar.updateShipSourcesFilter(document.getElementById('ship-filters-root'), l), list);

  it('adds, rebuilds and removes the source group, with markup shown as text', async () => {
    await updateSources(['原版', '<b>Mod</b> "x"']);
    await page.click('#ship-filters-root .chip[data-value="原版"]');
    assert.deepEqual((await groups()).map((g) => g.kind), ['hullSizes', 'sources']);
    assert.deepEqual((await groups())[1], {
      kind: 'sources', title: '来源', chips: [['原版', '原版', true], ['<b>Mod</b> "x"', '<b>Mod</b> "x"', false]],
    });
    assert.deepEqual(await page.evaluate(() => window.__v.bar.getCurrentShipFilter()),
                     { hullSizes: ['FRIGATE'], sources: ['原版'] });

    // A rebuild drops the source selection and keeps the size selection.
    await updateSources(['Other']);
    assert.deepEqual((await groups())[1].chips, [['Other', 'Other', false]]);
    assert.deepEqual(await page.evaluate(() => window.__v.bar.getCurrentShipFilter()),
                     { hullSizes: ['FRIGATE'], sources: [] });
    assert.equal(await page.evaluate(() => document.querySelectorAll('#ship-filters-root b').length), 0);

    await updateSources([]);
    assert.deepEqual((await groups()).map((g) => g.kind), ['hullSizes']);
  });
});

describe('ship table', () => {
  let app;
  let page;
  before(async () => {
    app = await openViews();
    page = app.page;
  });
  after(() => app?.close());

  const LIST = [
    item({ id: 'a', name: 'beta', source: 'zeta', source_display: '  Zeta Mod  ', hull_size: 'frigate',
           designation: 'Line', armor_rating: 250, hitpoints: 1500.5, max_speed: null },
         { ...PLACEHOLDER, total: 12 }),
    item({ id: 'b', name: 'Alpha', source: 'vanilla', source_display: '', hull_size: 'CARRIER',
           armor_rating: 1000, hitpoints: 0.25, max_speed: 90 }, undefined),
    item({ id: 'c', name: 'alpha', source: 'arc', source_display: 'arc', hull_size: '', armor_rating: null,
           hitpoints: 3, max_speed: 1e20 }),
  ];

  const render = (list) => page.evaluate((l) => {
    window.__clicked = [];
    window.__v.table.renderShipTable(l, (it) => window.__clicked.push(it.ship.id));
  }, list);
  const cells = () => page.evaluate(() =>
    [...document.querySelectorAll('#ship-table-root tbody tr')].map((tr) =>
      [...tr.cells].map((td) => td.textContent)));
  const headers = () => page.evaluate(() =>
    [...document.querySelectorAll('#ship-table-root thead th')].map((th) => th.querySelector('.th-content').textContent));
  const widths = () => page.evaluate(() =>
    [...document.querySelectorAll('#ship-table-root col')].map((c) => c.style.width));
  const ids = async () => (await cells()).map((r) => r[0]);

  it('shows "暂无数据" across all columns for an empty list', async () => {
    await render([]);
    assert.deepEqual(await headers(), ['名称', '来源', '尺寸', '总评分', '用途', '装甲', '生命值', '速度']);
    const empty = await page.evaluate(() => {
      const td = document.querySelector('#ship-table-root tbody tr td');
      return { text: td.textContent, span: td.colSpan, padding: td.style.padding, color: td.style.color,
               classes: document.querySelector('#ship-table-root table').className };
    });
    assert.deepEqual(empty, { text: '暂无数据', span: 8, padding: '16px', color: 'rgb(119, 119, 119)',
                              classes: 'weapon-table sticky-header bordered' });
  });

  it('computes the widths once, from the 800 px fallback while the tab is hidden', async () => {
    await render(LIST);
    const expected = ['200px', ...Array(7).fill('86px')];
    assert.deepEqual(await widths(), expected);
    await showPane(page);
    await render(LIST);
    assert.deepEqual(await widths(), expected);
  });

  it('shows the values: labels, one-decimal totals, null statistics as 0, trimmed sources', async () => {
    assert.deepEqual(await cells(), [
      ['beta', 'Zeta Mod', '护卫舰', '12.0', 'Line', '250', '1500.5', '0'],
      ['Alpha', '原版', 'CARRIER', '0.0', '', '1000', '0.25', '90'],
      ['alpha', 'arc', '', '0.0', '', '0', '3', '100000000000000000000'],
    ]);
    const align = await page.evaluate(() =>
      [...document.querySelector('#ship-table-root tbody tr').cells].map((td) => getComputedStyle(td).textAlign));
    assert.deepEqual(align, ['start', 'start', 'start', 'right', 'start', 'right', 'right', 'right']);
  });

  const SORTS = [
    // header, clicks, expected first cells, arrow
    ['名称', 1, ['Alpha', 'alpha', 'beta'], '名称 ▲'], // letter case ties keep the list order
    ['名称', 2, ['beta', 'Alpha', 'alpha'], '名称 ▼'],
    ['名称', 3, ['beta', 'Alpha', 'alpha'], '名称'],
    ['来源', 1, ['alpha', 'beta', 'Alpha'], '来源 ▲'], // code units: "arc" < "zeta mod" < "原版"
    ['装甲', 1, ['alpha', 'beta', 'Alpha'], '装甲 ▲'], // null sorts as 0
    ['总评分', 2, ['beta', 'Alpha', 'alpha'], '总评分 ▼'],
    ['尺寸', 1, ['beta', 'alpha', 'Alpha'], '尺寸 ▲'], // the frigate first, other sizes after it by label
    ['尺寸', 2, ['Alpha', 'alpha', 'beta'], '尺寸 ▼'],
  ];
  for (const [header, clicks, order, arrow] of SORTS) {
    it(`sorts by ${header} after ${clicks} click(s)`, async () => {
      await render(LIST);
      for (let i = 0; i < clicks; i++) {
        await page.locator('#ship-table-root th .th-content', { hasText: header }).click();
      }
      assert.deepEqual(await ids(), order);
      assert.ok((await headers()).includes(arrow));
      // Leave the sort off for the next case.
      while ((await headers()).some((h) => h.endsWith('▲') || h.endsWith('▼'))) {
        await page.locator('#ship-table-root th .th-content', { hasText: /[▲▼]/ }).click();
      }
    });
  }

  it('sorts the sizes from the frigate up, in any letter case, any other size after them', async () => {
    const sizes = ['CAPITAL_SHIP', 'station', 'cruiser', '', 'Frigate', 'DESTROYER', 'FRIGATE'];
    await render(sizes.map((size, i) => item({ id: String(i), name: `s${i}`, hull_size: size })));
    const sizeColumn = async () => (await cells()).map((r) => r[2]);
    const click = () => page.locator('#ship-table-root th .th-content', { hasText: '尺寸' }).click();
    await click();
    assert.deepEqual(await sizeColumn(), ['护卫舰', '护卫舰', '驱逐舰', '巡洋舰', '主力舰', '', 'station']);
    assert.deepEqual((await ids()).slice(0, 2), ['s4', 's6']); // equal sizes keep the list order
    await click();
    assert.deepEqual(await sizeColumn(), ['station', '', '主力舰', '巡洋舰', '驱逐舰', '护卫舰', '护卫舰']);
    await click();
  });

  it('keeps the sort over later renders', async () => {
    await render(LIST);
    await page.locator('#ship-table-root th .th-content', { hasText: '速度' }).click();
    await render(LIST.slice(1));
    assert.deepEqual(await ids(), ['Alpha', 'alpha']);
    assert.ok((await headers()).includes('速度 ▲'));
    await page.locator('#ship-table-root th .th-content', { hasText: '速度' }).click();
    await page.locator('#ship-table-root th .th-content', { hasText: '速度' }).click();
  });

  it('marks the clicked row alone and reports its item; a re-render drops the mark', async () => {
    await render(LIST);
    await page.click('#ship-table-root tbody tr:nth-child(2)');
    await page.click('#ship-table-root tbody tr:nth-child(3)');
    const r = await page.evaluate(() => ({
      clicked: window.__clicked,
      selected: [...document.querySelectorAll('#ship-table-root tbody tr')].map((tr) => tr.classList.contains('selected')),
      colour: getComputedStyle(document.querySelector('#ship-table-root tr.selected')).backgroundColor,
    }));
    assert.deepEqual(r, { clicked: ['b', 'c'], selected: [false, false, true], colour: 'rgb(254, 240, 224)' });
    await page.locator('#ship-table-root th .th-content', { hasText: '名称' }).click();
    assert.equal(await page.locator('#ship-table-root tr.selected').count(), 0);
    await page.locator('#ship-table-root th .th-content', { hasText: '名称' }).click();
    await page.locator('#ship-table-root th .th-content', { hasText: '名称' }).click();
  });

  it('drags column widths, never below 180 px for the name and 80 px for the others', async () => {
    await showPane(page);
    await render(LIST);
    const drag = async (index, dx) => {
      const box = await page.locator('#ship-table-root th .col-resizer').nth(index).boundingBox();
      const x = box.x + box.width / 2;
      const y = box.y + box.height / 2;
      await page.mouse.move(x, y);
      await page.mouse.down();
      await page.mouse.move(x + dx / 2, y);
      const during = await page.evaluate(() => document.body.classList.contains('col-resize-active'));
      await page.mouse.move(x + dx, y);
      await page.mouse.up();
      return during;
    };
    const third = parseInt((await widths())[2], 10);
    assert.equal(await drag(0, -100), true);
    await drag(1, -50);
    await drag(2, 40);
    const w = await widths();
    assert.deepEqual(w.slice(0, 3), ['180px', '80px', `${third + 40}px`]);
    assert.equal(await page.evaluate(() => document.body.classList.contains('col-resize-active')), false);
    // A drag is no sort request, and the widths survive a render.
    assert.deepEqual(await headers(), ['名称', '来源', '尺寸', '总评分', '用途', '装甲', '生命值', '速度']);
    await render(LIST);
    assert.deepEqual((await widths()).slice(0, 3), ['180px', '80px', `${third + 40}px`]);
  });

  it('fits the scrolling area to the bottom of the centre pane', async () => {
    await render(LIST);
    await page.setViewportSize({ width: 1200, height: 560 });
    await page.waitForFunction(() => {
      const s = document.querySelector('#ship-table-root .table-scroll').getBoundingClientRect();
      const p = document.querySelector('#pane-ships .pane-center').getBoundingClientRect();
      return Math.abs(s.bottom - p.bottom) <= 1;
    });
    await page.setViewportSize({ width: 1200, height: 675 });
  });
});

describe('ship details panel', () => {
  let app;
  let page;
  before(async () => {
    app = await openViews();
    page = app.page;
    await showPane(page);
  });
  after(() => app?.close());

  const panels = () => page.evaluate(() =>
    [...document.querySelectorAll('#ship-details-root .panel')].map((p) => ({
      head: p.querySelector('.panel-head').textContent,
      rows: [...p.querySelectorAll('tr')].map((tr) => [tr.cells[0].textContent, tr.cells[1].textContent]),
    })));

  it('shows the base fields, the raw row and the hull file, all as text', async () => {
    await page.evaluate((it) => window.__v.details.showShipDetails(it), item({
      id: 'wolf', name: '<i>Wolf</i>', source: 'mymod', source_display: '', hull_size: 'capital_ship',
      designation: 'Escort', tech_mfg: 'Core', armor_rating: 200.5, hitpoints: null, max_flux: 2000,
      flux_dissipation: 150, max_speed: 0.1, shield_type: 'omni', shield_arc: 360, fleet_pts: 5,
      raw_csv: { 'max speed': '0.1', id: 'wolf' },
      raw_ship: { hullSize: 'CAPITAL_SHIP', shieldCenter_x: '1', spriteName: 'a.png', 'URLPath': 'x' },
    }));
    assert.deepEqual(await panels(), [
      { head: '基本信息', rows: [
        ['名称', '<i>Wolf</i>'], ['ID', 'wolf'], ['来源', 'mymod'], ['尺寸', '主力舰'], ['用途', 'Escort'],
        ['制造商', 'Core'], ['装甲', '200.5'], ['生命值', ''], ['最大幅能', '2000'], ['散热速率', '150'],
        ['最高速度', '0.1'], ['护盾类型', '全向护盾'], ['护盾弧度', '360'], ['舰队点数', '5'],
      ] },
      { head: 'CSV 原始字段', rows: [['max speed', '0.1'], ['id', 'wolf']] },
      { head: 'SHIP 原始字段', rows: [['hull Size', 'CAPITAL_SHIP'], ['shield Center_x', '1'],
                                   ['sprite Name', 'a.png'], ['URLPath', 'x']] },
    ]);
    assert.equal(await page.evaluate(() => document.querySelectorAll('#ship-details-root i').length), 0);
  });

  const LABELS = [
    // shield_type, shown; hull_size, shown
    ['FRONT', '正面护盾', 'DESTROYER', '驱逐舰'],
    ['phase', '相位', 'cruiser', '巡洋舰'],
    ['NONE', '无护盾', 'FRIGATE', '护卫舰'],
    ['CUSTOM', 'CUSTOM', 'station', 'station'],
  ];
  it('labels shields and sizes in any letter case, and shows other values as they are', async () => {
    for (const [shield, shieldShown, size, sizeShown] of LABELS) {
      await page.evaluate((it) => window.__v.details.showShipDetails(it),
                          item({ shield_type: shield, hull_size: size }));
      const rows = Object.fromEntries((await panels())[0].rows);
      assert.deepEqual([rows['护盾类型'], rows['尺寸']], [shieldShown, sizeShown]);
    }
  });

  it('resets to the prompt, also for an item without a ship', async () => {
    for (const call of ['reset', 'empty']) {
      await page.evaluate((it) => window.__v.details.showShipDetails(it), item({}));
      await page.evaluate((c) => (c === 'reset' ? window.__v.details.resetShipDetails()
                                                : window.__v.details.showShipDetails({ score: {} })), call);
      const r = await page.evaluate(() => {
        const root = document.getElementById('ship-details-root');
        return [root.children.length, root.firstChild.className, root.textContent];
      });
      assert.deepEqual(r, [1, 'muted', '点击舰船查看详情']);
    }
  });
});

describe('ship rating panel', () => {
  let app;
  let page;
  let requests;
  let answer; // (args) => Promise<{status, body}>
  before(async () => {
    app = await openViews();
    page = app.page;
    await showPane(page);
    await page.route('**/invoke/read_ship_sprite', async (route) => {
      const args = JSON.parse(route.request().postData()).args;
      requests.push(args);
      const { status, body } = await answer(args);
      await route.fulfill({ status, contentType: status === 200 ? 'application/json' : 'text/plain', body });
    });
    await page.evaluate(() => window.__v.rating.renderShipRatingPanel());
  });
  beforeEach(async () => {
    requests = [];
    answer = async () => ({ status: 200, body: JSON.stringify(PIXEL) });
    await page.evaluate(() => window.__v.rating.setShipGameDir('/games/vf'));
  });
  after(() => app?.close());

  const show = (it) => page.evaluate((i) => window.__v.rating.showShipRating(i), it);
  const panel = () => page.evaluate(() => {
    const body = document.getElementById('ship-rating-body');
    const img = body.querySelector('img.ship-sprite-img');
    const ph = body.querySelector('.ship-sprite-placeholder');
    const area = document.getElementById('ship-radar-chart');
    const chart = area && echarts.getInstanceByDom(area);
    const opt = chart && chart.getOption();
    return {
      heading: body.querySelector('h4')?.textContent,
      rows: [...body.querySelectorAll('table tr')].map((tr) => [tr.cells[0].textContent, tr.cells[1].textContent,
                                                               tr.cells[1].querySelector('b') !== null]),
      image: img ? { hidden: img.hidden, src: img.getAttribute('src'), alt: img.alt } : null,
      placeholder: ph ? { hidden: ph.hidden, text: ph.textContent } : null,
      radar: opt ? {
        indicator: opt.radar[0].indicator.map((i) => [i.name, i.max]),
        series: opt.series[0].name, item: opt.series[0].data[0].name, values: opt.series[0].data[0].value,
      } : null,
      note: body.lastElementChild.textContent,
    };
  });

  it('draws the frame with its prompt', async () => {
    const r = await page.evaluate(() => {
      const root = document.getElementById('ship-rating-root');
      return [root.querySelector('h3').textContent, document.getElementById('ship-rating-body').textContent];
    });
    assert.deepEqual(r, ['舰船评分信息', '请选择中部列表中的一艘舰船，以查看其评分明细。']);
  });

  it('shows the placeholder scores, the sprite and then a radar of axes up to 10', async () => {
    await show(item({ name: 'Wolf', sprite_path: 'graphics/ships/wolf.png', mod_dir: '' }));
    assert.deepEqual(requests, [{ gameDir: '/games/vf', spritePath: 'graphics/ships/wolf.png', modDir: '' }]);
    const labels = ['火力', '防御', '机动', '幅能', '实用', '性价比'];
    assert.deepEqual(await panel(), {
      heading: 'Wolf',
      rows: [...labels.map((l) => [l, '0.0', false]), ['总分', '0.0', true], ['评语', '评分功能开发中', false]],
      image: { hidden: false, src: PIXEL, alt: '舰船贴图' },
      placeholder: { hidden: true, text: '' },
      radar: { indicator: labels.map((l) => [l, 10]), series: 'Wolf', item: '舰船评分', values: [0, 0, 0, 0, 0, 0] },
      note: '（舰船评分开发中，敬请期待）',
    });
  });

  it('rounds the values as shown and raises the axes to the largest', async () => {
    await show(item({ name: '' }, { firepower_score: 12.34, defense_score: null, mobility_score: 'x',
                                    flux_score: 3, total: 1e400, comment: '' }));
    const r = await panel();
    assert.equal(r.heading, '未知舰船');
    assert.deepEqual(r.rows.map((row) => row[1]), ['12.3', '0.0', '-', '3.0', '-', '-', '-']);
    assert.deepEqual(r.radar.indicator.map((i) => i[1]), Array(6).fill(13));
    assert.equal(r.radar.series, '未知舰船');
    assert.deepEqual([r.radar.values[0], r.radar.values[1], r.radar.values[3]], [12.3, 0, 3]);
  });

  const REQUESTS = [
    // what, ship fields, game folder, expected request
    ['a mod ship sends its mod folder', { sprite_path: 's.png', mod_dir: '/games/vf/mods/m' }, '/games/vf',
     { gameDir: '/games/vf', spritePath: 's.png', modDir: '/games/vf/mods/m' }],
    ['a ship without a mod folder sends the empty text', { sprite_path: 's.png', mod_dir: undefined }, '/g',
     { gameDir: '/g', spritePath: 's.png', modDir: '' }],
    ['no sprite path: no request', { sprite_path: '' }, '/g', null],
    ['no game folder: no request', { sprite_path: 's.png' }, '', null],
  ];
  for (const [what, fields, dir, expected] of REQUESTS) {
    it(what, async () => {
      await page.evaluate((d) => window.__v.rating.setShipGameDir(d), dir);
      await show(item(fields));
      assert.deepEqual(requests, expected ? [expected] : []);
      const r = await panel();
      assert.deepEqual([r.image.hidden, r.placeholder.hidden], [!expected, true]);
      assert.ok(r.radar);
    });
  }

  it('shows "（无法加载贴图）" for a failed sprite, and still the radar', async () => {
    answer = async () => ({ status: 422, body: '贴图文件不存在: /games/vf/voidfarer-core/s.png' });
    await show(item({ sprite_path: 's.png' }));
    const r = await panel();
    assert.deepEqual([r.image.hidden, r.placeholder], [true, { hidden: false, text: '（无法加载贴图）' }]);
    assert.ok(r.radar);
  });

  it('waits for the sprite before the radar, and keeps a slow answer out of a later ship\'s panel', async () => {
    let releaseSlow;
    const slow = new Promise((resolve) => (releaseSlow = resolve));
    const OTHER = 'data:image/png;base64,R0lGODlhAQABAAAAACw=';
    answer = async (args) => (args.spritePath === 'slow.png'
      ? (await slow, { status: 200, body: JSON.stringify(OTHER) })
      : { status: 200, body: JSON.stringify(PIXEL) });
    await page.evaluate((it) => { window.__slow = window.__v.rating.showShipRating(it); },
                        item({ name: 'Slow', sprite_path: 'slow.png' }));
    await page.waitForFunction(() => document.querySelector('#ship-rating-body h4')?.textContent === 'Slow');
    // The sprite has been asked for and is held: the radar must wait for it.
    await waitUntil(() => requests.some((a) => a.spritePath === 'slow.png'), 'the slow sprite request');
    assert.equal((await panel()).radar, null);

    await show(item({ name: 'Fast', sprite_path: 'fast.png' }, { ...PLACEHOLDER, firepower_score: 20 }));
    releaseSlow();
    // The slow display has run to its end once its promise settles.
    await page.evaluate(() => window.__slow);
    const r = await panel();
    assert.equal(r.heading, 'Fast');
    assert.equal(r.image.src, PIXEL);
    assert.equal(r.radar.series, 'Fast');
    assert.equal(r.radar.values[0], 20);
  });

  it('resets to the prompt and drops the chart, also when a sprite answer arrives later', async () => {
    let release;
    const held = new Promise((resolve) => (release = resolve));
    answer = async () => (await held, { status: 200, body: JSON.stringify(PIXEL) });
    await page.evaluate((it) => { window.__held = window.__v.rating.showShipRating(it); },
                        item({ name: 'Held', sprite_path: 'held.png' }));
    await page.evaluate(() => window.__v.rating.resetShipRatingPanel());
    release();
    await page.evaluate(() => window.__held);
    const r = await page.evaluate(() => ({
      text: document.getElementById('ship-rating-body').textContent,
      chart: document.getElementById('ship-radar-chart'),
    }));
    assert.deepEqual(r, { text: '请选择中部列表中的一艘舰船，以查看其评分明细。', chart: null });
    await page.evaluate(() => window.__v.rating.showShipRating({ score: {} }));
    assert.equal(await page.evaluate(() => document.getElementById('ship-rating-body').textContent),
                 '请选择中部列表中的一艘舰船，以查看其评分明细。');
  });
});
