// The page's fixed markup and its geometry in a 1200 × 675 window, and the list tables at the
// three supported window sizes.
import assert from 'node:assert/strict';
import { after, before, describe, it } from './lib/testing.mjs';
import { openApp, openHostAndBrowser, sampleGame, waitForStatus } from './lib/harness.mjs';

const PANES = [
  {
    pane: 'pane-weapons', filters: 'filters-root', rating: 'rating-root', prompt: '点击武器查看评分',
    title: '武器列表（点击列名排序 / 拖拽列宽）', search: 'weapon-search', wrap: 'search-weapons',
    input: 'search-weapons-input', placeholder: '请输入要搜索的武器的名称', label: '搜索武器名称',
    table: 'table-root', details: 'details-root',
  },
  {
    pane: 'pane-ships', filters: 'ship-filters-root', rating: 'ship-rating-root', prompt: '点击舰船查看评分',
    title: '舰船列表（点击列名排序 / 拖拽列宽）', search: 'ship-search', wrap: 'search-ships',
    input: 'search-ships-input', placeholder: '请输入要搜索的舰船名称', label: '搜索舰船名称',
    table: 'ship-table-root', details: 'ship-details-root',
  },
  {
    pane: 'pane-fighters', filters: 'fighter-filters-root', rating: 'fighter-rating-root', prompt: '点击战机查看评分',
    title: '战机列表（点击列名排序 / 拖拽列宽）', search: 'fighter-search', wrap: 'search-fighters',
    input: 'search-fighters-input', placeholder: '请输入要搜索的战机名称', label: '搜索战机名称',
    table: 'fighter-table-root', details: 'fighter-details-root',
  },
];

describe('page layout', () => {
  let app;
  before(async () => {
    // The markup as written, before the controller fills its containers.
    app = await openApp({ withoutController: true });
  });
  after(() => app?.close());

  it('declares its document settings and loads its scripts in order', async () => {
    const head = await app.page.evaluate(() => ({
      lang: document.documentElement.lang,
      charset: document.characterSet,
      viewport: document.querySelector('meta[name=viewport]')?.content,
      title: document.title,
      styles: [...document.querySelectorAll('link[rel=stylesheet]')].map((l) => l.getAttribute('href')),
      bodyScripts: [...document.body.querySelectorAll('script')].map((s) => [s.getAttribute('src'), s.type]),
      echarts: typeof echarts,
    }));
    assert.deepEqual(head, {
      lang: 'zh-CN',
      charset: 'UTF-8',
      viewport: 'width=device-width, initial-scale=1',
      title: 'Hullscope',
      styles: ['./styles.css'],
      bodyScripts: [['./vendor/echarts.min.js', ''], ['./tabs.js', ''], ['./main.js', 'module']],
      echarts: 'object',
    });
  });

  it('has the header with tabs, status line and action buttons', async () => {
    const header = await app.page.evaluate(() => {
      const h = document.querySelector('body > header.app-header');
      return {
        children: [...h.children].map((c) => `${c.tagName.toLowerCase()}.${c.className}`),
        tabs: [...h.querySelectorAll('nav.tabs > button')].map((b) => ({
          id: b.id, text: b.textContent, active: b.classList.contains('active'), disabled: b.disabled,
          title: b.getAttribute('title'),
        })),
        status: (({ id, textContent }) => ({ id, text: textContent }))(h.querySelector('span.status-line')),
        statusLive: h.querySelector('#status').getAttribute('aria-live'),
        actions: [...h.querySelectorAll('.sys-actions > button')].map((b) => [b.id, b.textContent]),
      };
    });
    assert.deepEqual(header, {
      children: ['nav.tabs', 'span.status-line', 'div.sys-actions'],
      tabs: [
        { id: 'tab-weapons', text: '武器评分', active: true, disabled: false, title: null },
        { id: 'tab-ships', text: '舰船评分', active: false, disabled: false, title: null },
        { id: 'tab-fighters', text: '战机评分', active: false, disabled: false, title: null },
        { id: 'tab-hullmods', text: '船插评分', active: false, disabled: true, title: '功能尚在开发中，敬请期待' },
      ],
      status: { id: 'status', text: '' },
      statusLive: 'polite',
      actions: [
        ['btn-set-game-dir', '设置游戏目录'],
        ['btn-refresh', '刷新数据'],
        ['btn-export', '导出CSV'],
        ['btn-clear-cache', '清除缓存'],
      ],
    });
  });

  it('has one pane per tab, each data pane in three columns', async () => {
    const panes = await app.page.evaluate(() =>
      [...document.querySelectorAll('main.app-main > section.tab-pane')].map((p) => [p.id, p.hidden]));
    assert.deepEqual(panes, [
      ['pane-weapons', false], ['pane-ships', true], ['pane-fighters', true], ['pane-hullmods', true],
    ]);
    for (const want of PANES) {
      const got = await app.page.evaluate((w) => {
        const grid = document.querySelector(`#${w.pane} > .layout-3col`);
        const [left, center, right] = grid.children;
        const filters = left.querySelector(':scope > .pane.pane-left-filters > .scroll');
        const rating = left.querySelector(':scope > .pane.pane-left-score > .scroll > .muted');
        const search = center.querySelector(`:scope > .mid-header > .search-wrap.${w.wrap} > input`);
        const table = center.querySelector(':scope > .mid-header + section');
        return {
          columns: [left.className, `${center.tagName} ${center.className}`, `${right.tagName} ${right.className}`],
          filters: [filters.id, filters.childElementCount],
          rating: [rating.id, rating.textContent],
          title: center.querySelector(':scope > .mid-header > h2.mid-title').textContent,
          search: [search.id, search.type, search.className, search.placeholder, search.getAttribute('aria-label')],
          table: [table.id, table.childElementCount],
          details: [right.id, right.childElementCount],
        };
      }, want);
      assert.deepEqual(got, {
        columns: ['pane pane-left-container', 'SECTION pane pane-center', 'ASIDE pane pane-right'],
        filters: [want.filters, 0],
        rating: [want.rating, want.prompt],
        title: want.title,
        search: [want.search, 'search', `search-common-input ${want.input}`, want.placeholder, want.label],
        table: [want.table, 0],
        details: [want.details, 0],
      }, want.pane);
    }
    const wip = await app.page.evaluate(() => document.querySelector('#pane-hullmods > .wip').textContent);
    assert.equal(wip, '船插评分功能尚在开发中，敬请期待。');
  });

  it('fits the window: header, main area and columns, with no page scrolling', async () => {
    const box = (sel) => app.page.evaluate((s) => {
      const r = document.querySelector(s).getBoundingClientRect();
      return { top: r.top, left: r.left, width: r.width, height: r.height, bottom: r.bottom };
    }, sel);
    const header = await box('.app-header');
    const main = await box('.app-main');
    assert.equal(header.top, 0);
    assert.ok(header.height >= 56, `header ${header.height} high`);
    assert.equal(main.top, header.bottom);
    assert.equal(main.height, 675 - 56);

    const left = await box('#pane-weapons .pane-left-container');
    const center = await box('#pane-weapons .pane-center');
    const right = await box('#pane-weapons .pane-right');
    assert.equal(left.width, 350);
    assert.equal(right.width, 350);
    assert.equal(center.left - left.left - left.width, 12);
    assert.equal(right.left - center.left - center.width, 12);
    assert.equal(left.width + center.width + right.width + 2 * 12, 1200 - 2 * 12 - 2 * 12);

    const filters = await box('#pane-weapons .pane-left-filters');
    const score = await box('#pane-weapons .pane-left-score');
    assert.ok(Math.abs(filters.height - 0.4 * left.height) < 1, `filters ${filters.height} of ${left.height}`);
    assert.ok(Math.abs(filters.height + 12 + score.height - left.height) < 1);

    const page = await app.page.evaluate(() => ({
      overflow: [getComputedStyle(document.documentElement).overflow, getComputedStyle(document.body).overflow],
      scroll: [document.documentElement.scrollWidth, document.documentElement.scrollHeight],
      view: [innerWidth, innerHeight],
    }));
    assert.deepEqual(page.overflow, ['hidden', 'hidden']);
    assert.ok(page.scroll[0] <= page.view[0] && page.scroll[1] <= page.view[1], JSON.stringify(page));
  });

  it('gives way below 1200 wide, down to the least window size, without wrapping a label', async () => {
    // The side columns give way first; the centre keeps 340.
    const sizes = [
      { width: 1200, height: 675, columns: [350, 428, 350] },
      { width: 1024, height: 700, columns: [322, 340, 290] },
      { width: 1000, height: 600, columns: [310, 340, 278] },
    ];
    try {
      for (const { width, height, columns } of sizes) {
        await app.page.setViewportSize({ width, height });
        const got = await app.page.evaluate(() => {
          const lines = (element) => {
            const range = document.createRange();
            range.selectNodeContents(element);
            return new Set([...range.getClientRects()].map((r) => Math.round(r.top))).size;
          };
          const title = document.querySelector('#pane-weapons .mid-title');
          return {
            columns: [...document.querySelectorAll('#pane-weapons .layout-3col > *')].map((c) => c.getBoundingClientRect().width),
            header: document.querySelector('.app-header').getBoundingClientRect().height,
            buttons: [...document.querySelectorAll('.app-header button')].filter((b) => lines(b) !== 1).map((b) => b.textContent),
            titles: [...document.querySelectorAll('.mid-title')].map((t) => [t.title === t.textContent, getComputedStyle(t).textOverflow]),
            title: [lines(title), title.getBoundingClientRect().width >= 128],
            page: [document.documentElement.scrollWidth, document.documentElement.scrollHeight, innerWidth, innerHeight],
          };
        });
        const at = `${width} x ${height}`;
        assert.deepEqual(got.columns, columns, at);
        assert.equal(got.header, 56, at);
        assert.deepEqual(got.buttons, [], at);
        assert.deepEqual(got.titles, Array(3).fill([true, 'ellipsis']), at);
        assert.deepEqual(got.title, [1, true], at);
        assert.ok(got.page[0] <= got.page[2] && got.page[1] <= got.page[3], `${at}: ${got.page}`);
      }
    } finally {
      await app.page.setViewportSize({ width: 1200, height: 675 });
    }
  });

  it('shows the current tab in its colour and the disabled tab faded', async () => {
    const look = await app.page.evaluate(() => {
      const style = (id) => getComputedStyle(document.getElementById(id));
      return {
        current: [style('tab-weapons').backgroundColor, style('tab-weapons').borderTopColor],
        other: style('tab-ships').backgroundColor,
        disabled: [style('tab-hullmods').opacity, style('tab-hullmods').pointerEvents],
        status: style('status').color,
        search: [style('weapon-search').width, style('weapon-search').backgroundColor],
        prompt: [style('rating-root').color, style('rating-root').fontSize],
      };
    });
    assert.deepEqual(look, {
      current: ['rgb(237, 244, 255)', 'rgb(200, 219, 255)'],
      other: 'rgb(255, 255, 255)',
      disabled: ['0.45', 'none'],
      status: 'rgb(102, 102, 102)',
      search: ['240px', 'rgb(255, 246, 229)'],
      prompt: ['rgb(136, 136, 136)', '12px'],
    });
  });
});

// Columns wider than the centre pane scroll sideways under the name column, which stays in view
// with its row's background in every state.
describe('the list tables on the sample game at every supported size', () => {
  let host;
  let browser;
  let page;
  before(async () => {
    ({ host, browser, page } = await openHostAndBrowser());
    await host.queueDialog(sampleGame);
    await page.goto(host.url);
    await waitForStatus(page, /^导入完成/);
    for (const [tab, count] of [['ships', /^共 \d+ 条舰船/], ['fighters', /^共 \d+ 条战机/]]) {
      await page.click(`#tab-${tab}`);
      await waitForStatus(page, count, 15000);
    }
  });
  after(async () => {
    await browser?.close();
    await host?.stop();
  });

  const TABLES = [['weapons', 'table-root'], ['ships', 'ship-table-root'], ['fighters', 'fighter-table-root']];
  const SIZES = [[1000, 600], [1024, 700], [1200, 675]];

  // Scrolled to the far right: the name and the last column of the header and the first row,
  // against the scroll area's client box; each cell hit at its centre or not.
  const farRight = (root) => page.evaluate(async (id) => {
    const scroll = document.querySelector(`#${id} .table-scroll`);
    scroll.scrollLeft = scroll.scrollWidth;
    await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));
    const box = scroll.getBoundingClientRect();
    const head = scroll.querySelector('thead tr');
    const row = scroll.querySelector('tbody tr:not(.empty)');
    const column = (i) => [head.cells[i], row.cells[i]].map((cell) => {
      const r = cell.getBoundingClientRect();
      const hit = document.elementFromPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
      return { left: r.left, right: r.right, onTop: cell.contains(hit) };
    });
    const left = box.left + scroll.clientLeft;
    const result = {
      wide: scroll.scrollWidth > scroll.clientWidth,
      scrolled: scroll.scrollLeft,
      area: [left, left + scroll.clientWidth],
      name: column([...head.cells].findIndex((th) => th.dataset.key === 'name')),
      last: column(head.cells.length - 1),
    };
    scroll.scrollLeft = 0;
    return result;
  }, root);

  it('shows the name column beside the last one, scrolled to the far right, in each tab', async () => {
    try {
      for (const [width, height] of SIZES) {
        await page.setViewportSize({ width, height });
        for (const [tab, root] of TABLES) {
          await page.click(`#tab-${tab}`);
          const at = `${width} x ${height}, ${tab}`;
          const got = await farRight(root);
          // The narrowest pane is narrower than every table.
          if (width === 1000) assert.ok(got.wide && got.scrolled > 0, `${at}: ${JSON.stringify(got)}`);
          const [left, right] = got.area;
          for (const cell of [...got.name, ...got.last]) {
            assert.ok(cell.onTop && cell.left >= left - 0.5 && cell.right <= right + 0.5, `${at}: ${JSON.stringify(got)}`);
          }
          for (const name of got.name) {
            assert.ok(got.last.every((last) => name.right <= last.left + 0.5), `${at}: ${JSON.stringify(got)}`);
          }
        }
      }
    } finally {
      await page.setViewportSize({ width: 1200, height: 675 });
      await page.click('#tab-weapons');
    }
  });

  it('gives the name cell its row\'s background, opaque, plain, hovered and selected', async () => {
    try {
      for (const [tab, root] of TABLES) {
        await page.click(`#tab-${tab}`);
        const backgrounds = () => page.$eval(`#${root} tbody tr:first-child`, (tr) =>
          [getComputedStyle(tr.cells[0]).backgroundColor, getComputedStyle(tr).backgroundColor]);
        const states = [];
        await page.mouse.move(0, 0);
        states.push(await backgrounds());
        await page.hover(`#${root} tbody tr:first-child td:last-child`);
        states.push(await backgrounds());
        // Only the ships and fighters tables mark a clicked row.
        await page.click(`#${root} tbody tr:first-child td:last-child`);
        await page.mouse.move(0, 0);
        states.push(await backgrounds());
        for (const [cell, row] of states) {
          assert.equal(cell, row, tab);
          assert.doesNotMatch(cell, /^rgba\(.*, 0\)$|^transparent$/, tab);
        }
        assert.equal(new Set(states.map(([cell]) => cell)).size, tab === 'weapons' ? 2 : 3, `${tab}: ${states}`);
      }
    } finally {
      await page.click('#tab-weapons');
    }
  });
});
