// The weapons table: rows and cells, the three-state sort, column widths and the row menu.
import assert from 'node:assert/strict';
import { after, before, describe, it } from './lib/testing.mjs';
import { openSettledApp, startWith, statusAfter, waitForStatus, waitUntil, weaponItem } from './lib/harness.mjs';

const items = [
  weaponItem({ weapon: { id: 'a', name: 'Bolter', slot_size: 'small', weapon_type: 'HYBRID', damage_type: 'kinetic',
                          file_path: '/g/a.wpn', csv_path: '/g/weapon_data.csv' }, score: { total: 12 } }),
  weaponItem({ weapon: { id: 'a', name: 'Arc', source: 'arc-mod', source_display: 'Arc Armory',
                          file_path: '/g/mods/arc/a.wpn', csv_path: '' }, score: { total: 50 } }),
  weaponItem({ weapon: { id: 'c', name: 'Cinder', source: 'VANILLA', source_display: '', slot_size: null,
                          weapon_type: undefined, damage_type: 'ENERGY' }, score: { total: 12 } }),
  { weapon: { id: 'd', name: 'Dart', source: 'vanilla', source_display: '原版' }, score: { total: null }, color: '#123456' },
];

const cells = (page) =>
  page.$$eval('#table-root tbody tr', (trs) => trs.map((tr) => [...tr.cells].map((td) => td.textContent)));
const header = (page) => page.$$eval('#table-root thead th .th-content', (ths) => ths.map((th) => th.textContent));
const colWidths = (page) => page.$$eval('#table-root col', (cols) => cols.map((c) => parseFloat(c.style.width)));
const firstCells = async (page) => (await cells(page)).map((r) => r[0]);

describe('weapons table', () => {
  let app;
  let page;
  before(async () => ({ app, page } = await openSettledApp()));
  after(() => app?.close());

  it('shows the header and one "暂无数据" row for an empty list', async () => {
    await startWith(app, []);
    assert.deepEqual(await header(page), ['名称', '来源', '总评分', '槽位', '武器类型', '伤害类型']);
    const empty = await page.$eval('#table-root tbody tr', (tr) =>
      [tr.className, tr.cells.length, tr.cells[0].colSpan, tr.cells[0].getAttribute('style'), tr.textContent]);
    assert.deepEqual(empty, ['empty', 1, 6, 'padding:16px;color:#777;', '暂无数据']);
    const tooltips = await page.$$eval('.col-resizer', (rs) => rs.map((r) => r.title));
    assert.deepEqual(tooltips, Array(6).fill('拖动调整列宽'));
  });

  it('shows labels, unknown values as they are, source names and totals with one decimal', async () => {
    await startWith(app, items);
    assert.deepEqual(await cells(page), [
      ['Bolter', '原版', '12.0', '小型', 'HYBRID', '动能'],
      ['Arc', 'Arc Armory', '50.0', '小型', '弹道', '动能'],
      ['Cinder', '原版', '12.0', '', '', '能量'],
      ['Dart', '原版', '0.0', '', '', ''],
    ]);
  });

  it('sorts in three states that survive filtering, stably, and never on a resize handle', async () => {
    await startWith(app, items);
    const click = (key) => page.click(`th[data-key="${key}"] .th-content`);
    await click('score_total');
    assert.equal((await header(page))[2], '总评分 ▲');
    assert.deepEqual(await firstCells(page), ['Dart', 'Bolter', 'Cinder', 'Arc']);
    await click('score_total');
    assert.equal((await header(page))[2], '总评分 ▼');
    // Equal totals keep the list's order in both directions.
    assert.deepEqual(await firstCells(page), ['Arc', 'Bolter', 'Cinder', 'Dart']);
    // The search is debounced: the page's time is stepped past the pause, so the search has
    // surely run when the table is read.
    await page.clock.install();
    await page.clock.pauseAt(Date.now() + 10000);
    try {
      await page.fill('#weapon-search', 'r');
      await page.clock.runFor(250);
      assert.equal((await header(page))[2], '总评分 ▼');
      assert.deepEqual(await firstCells(page), ['Arc', 'Bolter', 'Cinder', 'Dart']);
      await page.fill('#weapon-search', '');
      await page.clock.runFor(250);
    } finally {
      await page.clock.resume();
    }
    await click('score_total');
    assert.equal((await header(page))[2], '总评分');
    assert.deepEqual(await firstCells(page), ['Bolter', 'Arc', 'Cinder', 'Dart']);
    await click('name');
    assert.deepEqual(await firstCells(page), ['Arc', 'Bolter', 'Cinder', 'Dart']);
    await page.click('th[data-key="source"] .col-resizer');
    assert.deepEqual(await header(page), ['名称 ▲', '来源', '总评分', '槽位', '武器类型', '伤害类型']);
    // A reload of the list keeps the sort.
    await statusAfter(page, () => page.click('#btn-refresh'), '共 4 条；支持筛选/导出');
    assert.equal((await header(page))[0], '名称 ▲');
  });

  it('sorts the slot sizes from the small up, in any letter case, other values after them by label', async () => {
    const sizes = ['LARGE', 'small', 'HUGE', 'Medium', '', 'SMALL', 'large', 'Extra', null];
    await startWith(app, sizes.map((slot_size, i) => weaponItem({ weapon: { id: `w${i}`, name: `w${i}`, slot_size } })));
    const click = () => page.click('th[data-key="slot_size"] .th-content');
    // Equal sizes keep the list's order in both directions.
    const cases = [
      ['槽位 ▲', ['w1', 'w5', 'w3', 'w0', 'w6', 'w4', 'w8', 'w7', 'w2'],
       ['小型', '小型', '中型', '大型', '大型', '', '', 'Extra', 'HUGE']],
      ['槽位 ▼', ['w2', 'w7', 'w4', 'w8', 'w0', 'w6', 'w3', 'w1', 'w5'],
       ['HUGE', 'Extra', '', '', '大型', '大型', '中型', '小型', '小型']],
    ];
    for (const [arrow, names, slots] of cases) {
      await click();
      assert.equal((await header(page))[3], arrow);
      const rows = await cells(page);
      assert.deepEqual([rows.map((r) => r[0]), rows.map((r) => r[3])], [names, slots], arrow);
    }
    await click();
  });

  it('keeps the name column in view under the header, on its row\'s background', async () => {
    await page.setViewportSize({ width: 1000, height: 600 });
    try {
      const many = Array.from({ length: 40 }, (_, i) => weaponItem({ weapon: { id: `w${i}`, name: `Weapon ${i}` } }));
      await startWith(app, many);
      // Scrolled to the far right and to the foot: what lies at the centres of the name and the
      // last column, in the header and in the hovered row.
      await page.evaluate(async () => {
        const scroll = document.querySelector('#table-root .table-scroll');
        scroll.scrollTo(scroll.scrollWidth, scroll.scrollHeight);
        await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));
      });
      await page.hover('#table-root tbody tr:last-child td:last-child');
      const got = await page.evaluate(() => {
        const scroll = document.querySelector('#table-root .table-scroll');
        const row = document.querySelector('#table-root tbody tr:hover');
        const head = document.querySelector('#table-root thead tr');
        const hit = (cell) => {
          const r = cell.getBoundingClientRect();
          const at = document.elementFromPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
          return at.closest('th, td') === cell;
        };
        const last = head.cells.length - 1;
        // A row that has passed under the header, at the header's height.
        const under = [...document.querySelectorAll('#table-root tbody tr')].find((tr) =>
          tr.getBoundingClientRect().top < head.cells[0].getBoundingClientRect().bottom - 4);
        return {
          scrolled: [scroll.scrollLeft > 0, scroll.scrollTop > 0, !!under],
          hits: [hit(head.cells[0]), hit(head.cells[last]), hit(row.cells[0]), hit(row.cells[last])],
          backgrounds: [getComputedStyle(row.cells[0]).backgroundColor, getComputedStyle(row).backgroundColor,
                        getComputedStyle(document.querySelector('#table-root tbody tr:not(:hover) td')).backgroundColor],
        };
      });
      assert.deepEqual(got, {
        scrolled: [true, true, true],
        hits: [true, true, true, true],
        backgrounds: ['rgb(247, 251, 255)', 'rgb(247, 251, 255)', 'rgb(255, 255, 255)'],
      });
    } finally {
      await page.setViewportSize({ width: 1200, height: 675 });
    }
  });

  it('maps rows to their own items, also for one id from two sources, and marks none selected', async () => {
    await startWith(app, items);
    await page.click('th[data-key="name"] .th-content');
    await page.click('#table-root tbody tr:nth-child(2)');
    assert.equal(await page.textContent('#details-root h3.panel-title'), 'Bolter');
    await page.click('#table-root tbody tr:nth-child(1)');
    assert.equal(await page.textContent('#details-root h3.panel-title'), 'Arc');
    assert.equal(await page.$$eval('#table-root tr.selected, #table-root tr.active', (r) => r.length), 0);
  });

  it('sizes the columns: minimums, 2 : 1 split of the rest, refit until the first drag', async () => {
    await page.setViewportSize({ width: 1200, height: 675 });
    await startWith(app, items);
    const split = async () => {
      const widths = await colWidths(page);
      const inner = await page.$eval('#table-root .table-scroll', (s) => s.clientWidth);
      const remain = Math.max(0, inner - widths.slice(2).reduce((a, b) => a + b, 0));
      const name = Math.floor((remain * 2) / 3);
      return { widths, want: [Math.max(180, name), Math.max(120, remain - name)] };
    };
    // The columns refit in the page's resize listener; a listener added later runs after it,
    // so once that one has seen the new width the refit is done.
    const resize = async (width) => {
      await page.evaluate((w) => {
        window.__resized = new Promise((done) => window.addEventListener('resize', function seen() {
          if (innerWidth !== w) return;
          window.removeEventListener('resize', seen);
          done();
        }));
      }, width);
      await page.setViewportSize({ width, height: 675 });
      await page.evaluate(() => window.__resized);
    };
    let { widths, want } = await split();
    assert.ok(widths.slice(2).every((x) => x >= 80), String(widths));
    // At 1200 the centre column is too narrow: both take their minimums.
    assert.deepEqual(widths.slice(0, 2), [180, 120]);
    assert.deepEqual(widths.slice(0, 2), want);

    await resize(1700);
    ({ widths, want } = await split());
    assert.deepEqual(widths.slice(0, 2), want);
    assert.ok(widths[0] > 180 && widths[1] > 120, String(widths));

    // Drag the name border 40 px left, then far left (stops at 180), the total far left (80).
    const drag = async (key, dx) => {
      const box = await page.$eval(`th[data-key="${key}"] .col-resizer`, (r) => {
        const b = r.getBoundingClientRect();
        return { x: b.x + b.width / 2, y: b.y + b.height / 2 };
      });
      await page.mouse.move(box.x, box.y);
      await page.mouse.down();
      assert.ok(await page.evaluate(() => document.body.classList.contains('col-resize-active')));
      await page.mouse.move(box.x + dx, box.y, { steps: 4 });
      await page.mouse.up();
      assert.ok(!(await page.evaluate(() => document.body.classList.contains('col-resize-active'))));
    };
    const before = await colWidths(page);
    await drag('name', -40);
    assert.equal((await colWidths(page))[0], before[0] - 40);
    await drag('name', -1000);
    await drag('score_total', -1000);
    const dragged = await colWidths(page);
    assert.deepEqual([dragged[0], dragged[2]], [180, 80]);
    assert.deepEqual(await header(page), ['名称', '来源', '总评分', '槽位', '武器类型', '伤害类型']);

    // From now on neither a window resize nor a render changes a width.
    await resize(1300);
    await page.click('th[data-key="name"] .th-content');
    assert.deepEqual(await colWidths(page), dragged);
    await page.setViewportSize({ width: 1200, height: 675 });
  });

  it('fits its height to the centre pane', async () => {
    await startWith(app, items);
    const fit = await page.evaluate(() => {
      const scroll = document.querySelector('#table-root .table-scroll');
      const pane = scroll.closest('.pane-center');
      return [parseFloat(scroll.style.height), Math.round(pane.getBoundingClientRect().bottom - scroll.getBoundingClientRect().top)];
    });
    assert.equal(fit[0], Math.max(100, fit[1]));
  });

  describe('row menu', () => {
    const menu = (page) => page.evaluate(() => {
      const m = document.querySelectorAll('.ctx-menu');
      if (m.length === 0) return null;
      // Layout box, not the drawn one: the menu scales in.
      const x = m[0].offsetLeft + m[0].offsetWidth;
      const y = m[0].offsetTop + m[0].offsetHeight;
      return { count: m.length, items: [...m[0].querySelectorAll('.ctx-menu-item')].map((i) => i.textContent),
               shown: m[0].classList.contains('show'), right: innerWidth - x, bottom: innerHeight - y };
    });
    const rightClick = async (row, position) => {
      await page.click(`#table-root tbody tr:nth-child(${row}) td:nth-child(2)`, { button: 'right', position });
      await page.waitForFunction(() => document.querySelector('.ctx-menu.show') || !document.querySelector('.ctx-menu'));
    };

    it('lists one entry per file path and reveals that row\'s file', async () => {
      await startWith(app, items, { answers: { reveal_file: () => ({ json: null }) } });
      await rightClick(1);
      assert.deepEqual((await menu(page)).items, ['\u{1F4C2} 打开 .wpn 所在文件夹', '\u{1F4CB} 打开 CSV 所在文件夹']);
      // A right-click on a second row closes the first menu and opens its own.
      await rightClick(2);
      assert.deepEqual(await menu(page).then((m) => [m.count, m.items]), [1, ['\u{1F4C2} 打开 .wpn 所在文件夹']]);
      await page.click('.ctx-menu-item');
      assert.equal(await menu(page), null);
      await waitUntil(() => app.calls.reveal_file.length > 0);
      assert.deepEqual(app.calls.reveal_file, [{ path: '/g/mods/arc/a.wpn' }]);
      assert.equal(await page.$$eval('style[data-ctx-menu="true"]', (s) => s.length), 1);
    });

    it('says on the status line why no file manager opened; other failures reach the console only', async () => {
      // A text the line shortens shows whole as its tooltip under the pointer; one that fits has none.
      const cases = [
        { error: '打开文件管理器失败: Failed to find default application for content type ‘inode/directory’',
          status: '无法打开文件管理器：Failed to find default application for content type ‘inode/directory’', cut: true },
        { error: '打开文件管理器失败: ', status: '无法打开文件管理器：', cut: false },
        { error: '文件不存在: /g/mods/arc/a.wpn', status: null },
      ];
      for (const c of cases) {
        await startWith(app, items, { answers: { reveal_file: () => ({ error: c.error }) } });
        const before = await page.textContent('#status');
        const warned = page.waitForEvent('console', (m) => m.type() === 'warning' && m.text().startsWith('[ctx-menu] reveal_file failed:'));
        await rightClick(2);
        await page.click('.ctx-menu-item');
        assert.equal((await warned).text(), `[ctx-menu] reveal_file failed: ${c.error}`, c.error);
        if (c.status !== null) await waitForStatus(page, c.status);
        assert.equal(await page.textContent('#status'), c.status ?? before, c.error);
        if (c.status === null) continue;
        await page.hover('#status');
        assert.equal(await page.getAttribute('#status', 'title'), c.cut ? c.status : null, c.error);
        await page.mouse.move(0, 300);
      }
    });

    it('opens nothing for a row without paths and leaves the event to the web view', async () => {
      await startWith(app, items);
      const prevented = await page.evaluate(() => new Promise((done) => {
        window.addEventListener('contextmenu', (e) => done(e.defaultPrevented), { once: true });
        const cell = document.querySelector('#table-root tbody tr:nth-child(4) td');
        cell.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true, clientX: 10, clientY: 10 }));
      }));
      assert.equal(prevented, false);
      assert.equal(await menu(page), null);
    });

    it('stays 4 px inside the window edges', async () => {
      await startWith(app, items);
      await page.evaluate(() => {
        const cell = document.querySelector('#table-root tbody tr td');
        cell.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true,
                                                           clientX: innerWidth - 2, clientY: innerHeight - 2 }));
      });
      await page.waitForFunction(() => document.querySelector('.ctx-menu.show'));
      const m = await menu(page);
      assert.deepEqual([m.right, m.bottom], [4, 4]);
    });

    it('ignores clicks in its first 50 ms, then closes on a click, a right-click outside or a blur', async () => {
      await startWith(app, items);
      const open = () => page.evaluate(() => {
        document.querySelector('#table-root tbody tr td')
          .dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true, clientX: 50, clientY: 200 }));
        document.body.click();
        return document.querySelectorAll('.ctx-menu').length;
      });
      const closes = {
        click: () => page.evaluate(() => document.getElementById('status').click()),
        'right-click outside': () => page.evaluate(() => document.getElementById('status')
          .dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true }))),
        blur: () => page.evaluate(() => window.dispatchEvent(new Event('blur'))),
      };
      // The page's time is stepped by the test, so 70 ms have passed for the menu exactly.
      await page.clock.install();
      await page.clock.pauseAt(Date.now() + 10000);
      try {
        for (const [what, close] of Object.entries(closes)) {
          assert.equal(await open(), 1, what);
          await page.clock.runFor(70);
          assert.notEqual(await menu(page), null, what);
          await close();
          assert.equal(await menu(page), null, what);
        }
      } finally {
        await page.clock.resume();
      }
    });
  });
});
