// The details and rating panels of a clicked weapon, its sprite request and radar chart, and
// data texts built to look like markup, which every view must show literally.
import assert from 'node:assert/strict';
import { after, before, describe, it } from './lib/testing.mjs';
import {
  countAnswers, openSettledApp, recordCalls, startWith, waitForStatus, waitUntil, weaponItem,
} from './lib/harness.mjs';

const GAME = '/games/voidfarer';

// Records what the page hands the chart library, around the real one.
const CHART_SPY = () => {
  window.__charts = [];
  let real;
  Object.defineProperty(window, 'echarts', {
    configurable: true,
    get: () => real,
    // The library's script assigns its (still empty) namespace object first and fills it
    // afterwards, so the stand-in reaches it through its prototype.
    set(lib) {
      real = Object.assign(Object.create(lib), {
        init(dom, theme, opts) {
          const chart = lib.init(dom, theme, opts);
          const record = { theme, opts, calls: [] };
          window.__charts.push(record);
          // Only the page's own calls: the library's clear() calls setOption itself.
          let inside = false;
          for (const name of ['clear', 'setOption', 'resize', 'dispose']) {
            const own = chart[name].bind(chart);
            chart[name] = (...args) => {
              if (inside) return own(...args);
              record.calls.push([name, name === 'setOption' ? JSON.parse(JSON.stringify(args)) : []]);
              inside = true;
              try {
                return own(...args);
              } finally {
                inside = false;
              }
            };
          }
          return chart;
        },
      });
    },
  });
};

const kv = (page, selector) =>
  page.$$eval(`${selector} tr`, (trs) => trs.map((tr) => [tr.querySelector('th').textContent, tr.querySelector('td').textContent]));
const click = (page, n) => page.click(`#table-root tbody tr:nth-child(${n})`);

const plain = weaponItem({
  weapon: {
    id: 'pulse_laser', name: 'Pulse Laser', source: 'vanilla', source_display: '', slot_size: 'medium',
    weapon_type: 'ENERGY', damage_type: 'ENERGY',
    raw_csv: { '10': 'ten', '9': 'nine', Range: ' 600 ', OPS: '6', hints: 'pd', '': 'no key', blank: '   ', 'my col': 'x' },
    raw_wpn: { hardpointSprite: 'graphics/pulse_hp.png', turretSprite: '', specClass: 'beam', odd: 'y' },
  },
  score: { dps_score: 61.25, burst_score: 112.4, flux_eff_score: null, range_score: 'n/a', hit_eff_score: 7,
           pd_score: 99, utility_score: 0, efficiency_score: 33.33, total: 70.26, comment: '稳定的能量武器' },
});
const pd = weaponItem({
  weapon: { id: 'flak', name: 'Flak', source: 'arc-mod', source_display: 'Arc', raw_csv: { hints: 'ANTI_FTR, PD' },
            raw_wpn: { turretSprite: 'graphics/flak.png', hardpointSprite: 'graphics/flak_hp.png' } },
  score: { pd_score: 40, total: 30 },
});
const bare = { weapon: { id: 'bare', name: 'Bare', source: 'vanilla', raw_csv: { a: ' ' } } };
const pointDefenceWord = weaponItem({ weapon: { id: 'pdw', name: 'Word', raw_csv: { hints: 'POINT_DEFENSE' } } });

describe('details and rating panels', () => {
  let app;
  let page;
  before(async () => ({ app, page } = await openSettledApp()));
  after(() => app?.close());

  it('shows the base rows and the table and item-file fields in the record\'s order', async () => {
    await startWith(app, [plain, bare]);
    assert.equal(await page.$eval('#details-root', (d) => d.childElementCount), 0);
    await click(page, 1);
    const sections = await page.$$eval('#details-root > section', (ss) => ss.map((s) => s.className));
    assert.deepEqual(sections, ['panel panel-base', 'panel panel-csv', 'panel panel-wpn']);
    assert.deepEqual(await page.$$eval('#details-root .panel-head', (hs) => hs.map((h) => h.textContent)),
                     ['Pulse Laser基本信息', 'CSV 原始字段', 'WPN 原始字段']);
    assert.deepEqual(await kv(page, '.panel-base .kv'), [
      ['名称', 'Pulse Laser'], ['来源', '原版'], ['槽位', '中型'], ['武器类型', '能量'], ['伤害类型', '能量'], ['ID', 'pulse_laser'],
    ]);
    // Byte order of the keys (digits before capitals before lower case), labels by the
    // lower-cased key, blank values and empty keys left out, values trimmed.
    assert.deepEqual(await kv(page, '.panel-csv'), [
      ['10', 'ten'], ['9', 'nine'], ['装配点', '6'], ['射程', '600'], ['hints', 'pd'], ['my col', 'x'],
    ]);
    assert.deepEqual(await kv(page, '.panel-wpn'), [['基座贴图', 'graphics/pulse_hp.png'], ['odd', 'y'], ['规格类型', 'beam']]);
    await click(page, 2);
    assert.deepEqual(await page.$$eval('#details-root .panel-body > .muted', (ms) => ms.map((m) => m.textContent)), ['（无）', '（无）']);
    // Filtering keeps the details; it brings the rating prompt back.
    await page.click('.chip[data-value="LARGE"]');
    assert.equal(await page.textContent('#details-root h3'), 'Bare');
    assert.equal(await page.textContent('#rating-body'), '请选择中部列表中的一把武器，以查看其评分明细。');
  });

  it('shows the score rows, the PD row only for "PD" in the hints, and "-" for what is no number', async () => {
    await startWith(app, [plain, pd, bare, pointDefenceWord]);
    assert.equal(await page.textContent('#rating-root .rating-panel > h1'), '武器评分明细');
    await click(page, 1);
    assert.equal(await page.textContent('#rating-body > h2'), 'Pulse Laser');
    assert.deepEqual(await kv(page, '#rating-body .kv'), [
      ['DPS分', '61.3'], ['爆发分', '112.4'], ['幅能效率分', '0.0'], ['射程分', '-'], ['命中效率分', '7.0'],
      ['实用性分', '0.0'], ['性价比分', '33.3'], ['总分', '70.3'], ['简评', '稳定的能量武器'],
    ]);
    assert.equal(await page.$eval('#rating-body strong', (s) => s.textContent), '70.3');
    await click(page, 2);
    const rows = await kv(page, '#rating-body .kv');
    assert.equal(rows.length, 10);
    assert.deepEqual(rows.slice(6, 9).map((r) => r[0]), ['性价比分', '点防御分', '总分']);
    await click(page, 3);
    assert.deepEqual(await kv(page, '#rating-body .kv'), [
      ['DPS分', '-'], ['爆发分', '-'], ['幅能效率分', '-'], ['射程分', '-'], ['命中效率分', '-'],
      ['实用性分', '-'], ['性价比分', '-'], ['总分', '0.0'], ['简评', '-'],
    ]);
    await click(page, 4);
    assert.equal((await kv(page, '#rating-body .kv')).length, 9);
  });

  it('draws the radar with one maximum for all axes, NaN for missing scores, one chart at a time', async () => {
    await startWith(app, [plain, pd, bare], { initScript: CHART_SPY });
    const lastOption = () => page.evaluate(() => {
      const c = window.__charts.at(-1);
      return { count: window.__charts.length, opts: c.opts, calls: c.calls.map((x) => x[0]),
               option: c.calls.find((x) => x[0] === 'setOption')[1] };
    });
    await click(page, 1);
    await page.waitForFunction(() => window.__charts.at(-1)?.calls.some((c) => c[0] === 'resize'));
    let chart = await lastOption();
    assert.deepEqual(chart.opts, { renderer: 'canvas' });
    assert.deepEqual(chart.calls, ['clear', 'setOption', 'resize']);
    const [option, flags] = chart.option;
    assert.deepEqual(flags, { notMerge: true, lazyUpdate: true });
    assert.deepEqual(option.radar.indicator.map((i) => [i.name, i.max]),
                     ['DPS分', '爆发分', '幅能效率分', '射程分', '命中效率分', '实用性分', '性价比分'].map((n) => [n, 113]));
    // JSON turns NaN into null: "n/a" is the one value that is no number.
    assert.deepEqual(option.series[0].data, [{ value: [61.3, 112.4, 0, null, 7, 0, 33.3], name: '武器评分' }]);
    assert.deepEqual([option.series[0].type, option.series[0].name, option.tooltip.trigger, option.tooltip.appendToBody,
                      option.tooltip.confine, option.radar.splitNumber], ['radar', 'Pulse Laser', 'item', true, false, 4]);

    await click(page, 2);
    chart = await lastOption();
    assert.equal(chart.count, 2);
    assert.equal(chart.option[0].radar.indicator.length, 8);
    assert.equal(chart.option[0].radar.indicator[7].name, '点防御分');
    await click(page, 3);
    chart = await lastOption();
    assert.deepEqual(chart.option[0].radar.indicator.map((i) => i.max), Array(7).fill(10));
    const disposed = await page.evaluate(() => window.__charts.map((c) => c.calls.some((x) => x[0] === 'dispose')));
    assert.deepEqual(disposed, [true, true, false]);
    // The window listeners are bound once and reach the current chart only.
    const resizes = await page.evaluate(async () => {
      const count = () => window.__charts.map((c) => c.calls.filter((x) => x[0] === 'resize').length);
      await new Promise(requestAnimationFrame);
      const before = count();
      window.dispatchEvent(new Event('resize'));
      document.getElementById('tab-weapons').click();
      // The tab switch resizes in a zero-delay timer set before this one, so it has run first.
      await new Promise((done) => setTimeout(done, 0));
      return [before, count()];
    });
    assert.deepEqual(resizes[1], [resizes[0][0], resizes[0][1], resizes[0][2] + 2]);
    await page.click('.chip[data-value="SMALL"]');
    assert.ok(await page.evaluate(() => window.__charts[2].calls.some((x) => x[0] === 'dispose')));
  });

  it('places the tooltip beside the mouse and inside the chart', async () => {
    await startWith(app, [plain]);
    const positions = await page.evaluate(async () => {
      const { tooltipPosition } = await import('./ui/weaponRatingPanel.js');
      const size = (w, h) => ({ contentSize: [w, h], viewSize: [300, 260] });
      return [tooltipPosition([10, 20], null, null, null, size(50, 40)),
              tooltipPosition([280, 250], null, null, null, size(50, 40)),
              tooltipPosition([5, 5], null, null, null, size(400, 300))];
    });
    assert.deepEqual(positions, [[24, 28], [242, 212], [0, 0]]);
  });

  it('requests the sprite with the right folders and shows it; failures leave it hidden', async () => {
    const png = 'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAQAAAC1HAwCAAAAC0lEQVR42mNkYAAAAAYAAjCB0C8AAAAASUVORK5CYII=';
    await startWith(app, [plain, pd, bare], {
      gameDir: GAME,
      answers: {
        read_weapon_sprite: ({ args }) => (args.spritePath.includes('flak') ? { error: '贴图文件不存在: x' } : { json: png }),
      },
    });
    const made = await recordCalls(page, 'read_weapon_sprite');
    await click(page, 1);
    await page.waitForFunction(() => document.querySelector('.weapon-sprite-img').style.display === 'inline-block');
    assert.equal(await page.$eval('.weapon-sprite-img', (i) => [i.src === i.getAttribute('src'), i.alt].join()), 'true,武器贴图');
    // A failed answer ends in the page's warning: waiting for it waits for the answer.
    const failure = () => page.waitForEvent('console', (m) => m.text().startsWith('[weapon] 贴图加载失败'));
    let failed = failure();
    await click(page, 2);
    await click(page, 3);
    await failed;
    // Read in the page: the bare weapon's click, which must ask nothing, has ended there.
    assert.deepEqual(await made(), [
      { args: { gameDir: GAME, spritePath: 'graphics/pulse_hp.png', modDir: '' } },
      { args: { gameDir: GAME, spritePath: 'graphics/flak.png', modDir: `${GAME}/mods/arc-mod` } },
    ]);
    failed = failure();
    await click(page, 2);
    await failed;
    assert.equal(await page.$eval('.weapon-sprite-img', (i) => getComputedStyle(i).display), 'none');
    assert.equal(await page.textContent('.weapon-sprite-wrap'), '');
  });

  it('asks for no sprite without a game folder', async () => {
    await startWith(app, [plain], { gameDir: null, answers: { read_weapon_sprite: () => ({ json: 'data:,' }) } });
    const made = await recordCalls(page, 'read_weapon_sprite');
    await click(page, 1);
    // The panel asks for the sprite as it draws the weapon; drawn and asked are one step.
    await page.waitForFunction(() => document.querySelector('#rating-body > h2')?.textContent === 'Pulse Laser');
    assert.deepEqual(await made(), []);
  });

  it('drops a late sprite answer: it reaches neither a weapon shown later nor the prompt', async () => {
    const red = 'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg==';
    const png = 'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAQAAAC1HAwCAAAAC0lEQVR42mNkYAAAAAYAAjCB0C8AAAAASUVORK5CYII=';
    let release;
    await startWith(app, [plain, pd], {
      gameDir: GAME,
      answers: {
        read_weapon_sprite: async ({ args }) => {
          if (!args.spritePath.includes('pulse')) return { json: png };
          await new Promise((done) => (release = done));
          return { json: red };
        },
      },
    });
    const answered = await countAnswers(page, 'read_weapon_sprite');
    const images = () => page.$$eval('.weapon-sprite-img', (is) => is.map((i) => [i.getAttribute('src'), i.style.display]));

    // A later weapon: its own sprite stays.
    await click(page, 1);
    const first = await page.waitForFunction(() => document.querySelector('.weapon-sprite-img'));
    await waitUntil(() => release, 'the held sprite request');
    await click(page, 2);
    await answered(1);
    release();
    await answered(2);
    assert.deepEqual(await images(), [[png, 'inline-block']]);
    assert.equal(await page.textContent('#rating-body > h2'), 'Flak');
    assert.deepEqual(await first.evaluate((img) => [img.getAttribute('src'), img.style.display]), [null, 'none']);

    // The prompt after a filtering: nothing is drawn into it.
    release = undefined;
    await click(page, 1);
    await waitUntil(() => release, 'the held sprite request');
    await page.click('.chip[data-value="LARGE"]');
    release();
    await answered(3);
    assert.equal(await page.textContent('#rating-body'), '请选择中部列表中的一把武器，以查看其评分明细。');
    assert.deepEqual(await images(), []);
  });

  it('shows markup-like data texts literally in every view, and a crafted colour nowhere in a style', async () => {
    const evil = (tag) => `<img src=x onerror="window.__xss='${tag}'">&amp;'"`;
    const item = {
      weapon: {
        id: evil('id'), name: evil('name'), source: evil('src'), source_display: evil('display'),
        slot_size: evil('slot'), weapon_type: evil('type'), damage_type: evil('dmg'),
        raw_csv: { [evil('csvkey')]: evil('csvval'), hints: 'PD' }, raw_wpn: { [evil('wpnkey')]: evil('wpnval') },
        file_path: '/x', csv_path: '',
      },
      score: { total: 1, comment: evil('comment') },
      color: '#fff" onmouseover="window.__xss=\'color\'" x="',
    };
    const colours = [['red', false], ['#12ab', true], ['#12ab;background:url(x)', false], ['javascript:x', false]];
    const list = [item, ...colours.map(([color], i) => weaponItem({ weapon: { id: `c${i}`, name: `C${i}` }, color }))];
    await startWith(app, list);
    await click(page, 1);
    const seen = await page.evaluate(() => ({
      xss: window.__xss ?? null,
      images: document.querySelectorAll('#table-root img, #filters-root img, #details-root img, #rating-body img:not(.weapon-sprite-img)').length,
      cells: [...document.querySelectorAll('#table-root tbody tr:first-child td')].map((td) => td.textContent),
      chip: document.querySelector('.filter-group[data-kind="sources"] .chip').textContent,
      title: document.querySelector('#details-root h3').textContent,
      details: [...document.querySelectorAll('#details-root td, #details-root th')].map((c) => c.textContent),
      rating: [document.querySelector('#rating-body h2').textContent,
               [...document.querySelectorAll('#rating-body td')].at(-1).textContent],
      name: (({ title, style }) => [title, style.cssText])(document.querySelector('#table-root td.col-name span')),
      colours: [...document.querySelectorAll('#table-root tbody tr')].slice(1)
        .map((tr) => tr.querySelector('span').hasAttribute('style')),
    }));
    const text = (tag) => `<img src=x onerror="window.__xss='${tag}'">&amp;'"`;
    assert.equal(seen.xss, null);
    assert.equal(seen.images, 0);
    assert.deepEqual(seen.cells, [text('name'), text('display'), '1.0', text('slot'), text('type'), text('dmg')]);
    assert.equal(seen.chip, text('display'));
    assert.equal(seen.title, text('name'));
    for (const tag of ['name', 'display', 'slot', 'type', 'dmg', 'id', 'csvkey', 'csvval', 'wpnkey', 'wpnval']) {
      assert.ok(seen.details.includes(text(tag)), tag);
    }
    assert.deepEqual(seen.rating, [text('name'), text('comment')]);
    assert.deepEqual(seen.name, [item.color, '']);
    assert.deepEqual(seen.colours, colours.map(([, styled]) => styled));
    // The escaped source chip still filters its weapon.
    await page.click('.filter-group[data-kind="sources"] .chip');
    assert.deepEqual(await page.$$eval('#table-root tbody tr', (trs) => trs.length), 1);
  });
});
