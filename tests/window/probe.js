// The window test's probe, run by the shell as a script of the program's page at each load
// (the body of an async function): it calls through the bridge and answers one JSON text,
// which the shell prints as its "[probe] " line.
// The view may report the load finished before the page's own start-up has run.
if (document.readyState !== 'complete')
  await new Promise((done) => window.addEventListener('load', done, { once: true }));
const bridge = window.__HULLSCOPE__;
const settle = (p) => p.then((v) => ({ resolved: v }), (e) => ({ rejected: e, type: typeof e }));
const post = (text) => window.webkit.messageHandlers.hullscopeProbe.postMessage(text);
const sleep = (ms) => new Promise((done) => setTimeout(done, ms));
// Waits for a state of the page. The limit only keeps a page that never gets there from
// hanging the probe: a loaded machine may take long, and the test's own guard is longer still.
const until = async (ok, limit = 120000) => {
  for (const end = Date.now() + limit; !ok() && Date.now() < end;) await sleep(50);
  return ok();
};

// The stress part (the window test's step with the same name): each F9 of the test starts one
// round, in which a dialog stays open across a pause longer than WebKit's hold of the
// context it makes for script messages (10 s after the last one), then a burst of calls
// comes, then the test answers the dialog. F10 starts the last round, which reloads the page
// while its dialog is open; the reloaded page answers F9 with a few calls. The test names
// the folders below, beside the cached game folder, and the characters of the odd one.
const stress = {
  pause: 12000,
  odd: ' "q" \'a\' \\ <b>&amp; \t\n\r \u0001\u001f\u007f é¡ 中文 𝄞😀 \u2028\u2029 \ufeff\ufffd.',
  reloaded: 'hullscope-probe-reloaded',
};
const onKey = (key, run) => {
  let busy = false;
  window.addEventListener('keydown', (event) => {
    if (event.key !== key || busy) return;
    event.preventDefault();
    busy = true;
    run().finally(() => { busy = false; });
  }, true);
};
const stressCalls = async (gameDir) => {
  const command = `no such${stress.odd}`;
  const [list, unknown, meta] = await Promise.all([
    settle(bridge.core.invoke('load_from_dir', { args: { game_dir: `${gameDir}-large` } })),
    settle(bridge.core.invoke(command, {})),
    settle(bridge.core.invoke('get_cached_meta')),
  ]);
  return {
    list,
    unknown: unknown.rejected === `Command ${command} not found` ? true : unknown,
    meta: typeof meta.resolved?.game_dir === 'string' ? true : meta,
  };
};
if (sessionStorage.getItem(stress.reloaded)) {
  const gameDir = sessionStorage.getItem(stress.reloaded);
  onKey('F9', async () => {
    const calls = await stressCalls(gameDir);
    calls.list = Array.isArray(calls.list.resolved?.weapons) ? calls.list.resolved.weapons.length : calls.list;
    post(`stress after-reload ${JSON.stringify(calls)}`);
  });
  post('stress reloaded');
  return 'reloaded';
}
const result = JSON.stringify({
  title: document.title,
  inner: [window.innerWidth, window.innerHeight],
  tab: document.body.getAttribute('data-tab'),
  echarts: typeof echarts,
  columns: getComputedStyle(document.querySelector('#pane-weapons .layout-3col')).gridTemplateColumns,
  resizerSelect: (() => {
    const handle = document.body.appendChild(document.createElement('div'));
    handle.className = 'col-resizer';
    const value = getComputedStyle(handle).getPropertyValue('-webkit-user-select');
    handle.remove();
    return value;
  })(),
  module: await import(new URL('./main.js', location.href).href).then(() => true, (e) => String(e)),
  // The weapons table as the start-up load from the cache fills it, and the count text. Later
  // texts (the background loads) may replace that text at once, so it is caught as it is
  // written; when it came before this script ran, the refresh button writes it again.
  weapons: await (async () => {
    const status = document.getElementById('status');
    const isCount = () => /^共 \d+ 条；支持筛选\/导出$/.test(status.textContent);
    let count = null;
    const observer = new MutationObserver(() => { if (count === null && isCount()) count = status.textContent; });
    observer.observe(status, { childList: true, characterData: true, subtree: true });
    const rows = () => document.querySelectorAll('#table-root tbody tr:not(.empty)').length;
    await until(() => rows() > 0);
    if (count === null) {
      document.getElementById('btn-refresh').click();
      await until(() => count !== null);
    }
    observer.disconnect();
    // A row click fills both panels (radar and sprite included); a right-click opens its menu.
    const row = document.querySelector('#table-root tbody tr');
    row.click();
    const sprite = await until(() => document.querySelector('#rating-body .weapon-sprite-img')?.style.display === 'inline-block');
    const chart = await until(() => !!document.querySelector('#weapon-chart canvas'));
    row.cells[1].dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true, clientX: 400, clientY: 300 }));
    await until(() => !!document.querySelector('.ctx-menu.show'));
    const menu = document.querySelectorAll('.ctx-menu.show .ctx-menu-item').length;
    window.dispatchEvent(new Event('blur'));
    return {
      rows: rows(),
      status: count,
      details: document.querySelector('#details-root h3')?.textContent === row.cells[0].textContent,
      chart,
      sprite,
      menu,
    };
  })(),
  // The fighters tab in this engine: its first visit shows the wings of the background load,
  // and a row click draws the radar and the sprite. The weapons tab is shown again after.
  fighters: await (async () => {
    const status = document.getElementById('status');
    const rows = () => document.querySelectorAll('#fighter-table-root tbody tr:not(.empty)');
    document.getElementById('tab-fighters').click();
    await until(() => /^共 \d+ 条战机/.test(status.textContent));
    const shown = { rows: rows().length, status: status.textContent };
    rows()[0]?.click();
    const sprite = () => document.querySelector('#fighter-sprite-wrap img');
    await until(() => !!sprite());
    shown.sprite = (sprite()?.src ?? '').startsWith('data:image/png;base64,');
    // The chart paints at an animation frame (lazy update).
    const canvas = () => document.querySelector('#fighter-score-chart canvas');
    await until(() => !!canvas());
    shown.chart = !!canvas();
    document.getElementById('tab-weapons').click();
    return shown;
  })(),
  // The ships tab as the background load fills it, and one mod ship with its sprite and radar.
  ships: await (async () => {
    document.getElementById('tab-ships').click();
    const rows = () => [...document.querySelectorAll('#ship-table-root tbody tr:not(.empty)')];
    // The first visit ends by drawing the list again, which clears a selection made before.
    await until(() => /^共 \d+ 条舰船/.test(document.getElementById('status').textContent));
    rows().find((tr) => tr.cells[0].textContent === 'Arc Skiff')?.click();
    const img = () => document.querySelector('#ship-rating-body img.ship-sprite-img');
    const area = () => document.getElementById('ship-radar-chart');
    await until(() => img() && !img().hidden && img().complete && img().naturalWidth > 0);
    await until(() => area() && area().querySelector('canvas'));
    const shown = { rows: rows().length, sprite: Boolean(img() && img().naturalWidth > 0),
                    radar: Boolean(area() && echarts.getInstanceByDom(area()) && area().querySelector('canvas')) };
    document.getElementById('tab-weapons').click();
    return shown;
  })(),
  // The export command through the real bridge, into the program's working folder (the test's).
  export: await settle(bridge.core.invoke('export_csv', {
    rows: [['名称', '简评'], ['Alpha, "Mk II"', '第一行\n第二行']],
    path: 'window-export.csv',
  })),
  meta: await settle(bridge.core.invoke('get_cached_meta')),
  unknown: await settle(bridge.core.invoke('no_such_command', {})),
  fileManager: await settle(bridge.fileManager.revealItemInDir('/')),
  // Last, as it would end this document if it were allowed: the window leaves its page for
  // no other origin.
  stays: await new Promise((resolve) => {
    location.assign('hullscope://elsewhere/index.html');
    setTimeout(() => resolve(location.href), 1000);
  }),
});

// Then the layout at every size the test gives the window: at once, and again each time the
// inner size has changed and settled, each data tab is shown with a row selected and its
// text boxes are measured; each measurement is posted as "layout <w>x<h> <json>".
(async () => {
  const frame = () => new Promise((done) => requestAnimationFrame(() => done()));
  const tabs = [
    { tab: 'weapons', table: 'table-root', row: 'Flak Cannon', key: 'collisionClassByFighter' },
    { tab: 'ships', table: 'ship-table-root', row: 'Arc Skiff' },
    { tab: 'fighters', table: 'fighter-table-root' },
  ];
  for (const t of tabs) {
    document.getElementById(`tab-${t.tab}`).click();
    const rows = [...document.querySelectorAll(`#${t.table} tbody tr:not(.empty)`)];
    (rows.find((tr) => tr.cells[0].textContent === t.row) ?? rows[0])?.click();
    await sleep(300);
  }

  // The part of a box that its scrolling or clipping ancestors leave visible.
  const meet = (a, b) => {
    const r = { left: Math.max(a.left, b.left), top: Math.max(a.top, b.top),
                right: Math.min(a.right, b.right), bottom: Math.min(a.bottom, b.bottom) };
    return r.right - r.left > 1 && r.bottom - r.top > 1 ? r : null;
  };
  const visibleArea = (element) => {
    let area = { left: 0, top: 0, right: innerWidth, bottom: innerHeight };
    for (let e = element; e && area; e = e.parentElement) {
      const style = getComputedStyle(e);
      if (style.overflowX === 'visible' && style.overflowY === 'visible') continue;
      const r = e.getBoundingClientRect();
      const inner = { left: r.left + e.clientLeft, top: r.top + e.clientTop };
      area = meet(area, { ...inner, right: inner.left + e.clientWidth, bottom: inner.top + e.clientHeight });
    }
    return area;
  };
  // Every drawn text of the roots: its visible line boxes, and whether it wraps one character a line.
  const textBoxes = (roots) => {
    const boxes = [];
    for (const root of roots) {
      const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
      for (let node = walker.nextNode(); node; node = walker.nextNode()) {
        const text = node.textContent.trim();
        if (!text || !node.parentElement.getClientRects().length) continue;
        const range = document.createRange();
        range.selectNodeContents(node);
        const lines = [...range.getClientRects()].filter((r) => r.width > 0 && r.height > 0);
        const area = visibleArea(node.parentElement);
        const shown = area ? lines.map((r) => meet(r, area)).filter(Boolean) : [];
        if (shown.length) boxes.push({ text, lines: lines.length, shown });
      }
    }
    return boxes;
  };
  const measure = (t) => {
    const pane = document.getElementById(`pane-${t.tab}`);
    const scroll = document.querySelector(`#${t.table} .table-scroll`);
    const boxes = textBoxes([document.querySelector('.app-header'), pane.querySelector('.mid-header'),
      ...document.querySelectorAll(`#${t.table} thead`), pane.querySelector('.pane-right'),
      pane.querySelector('.pane-left-container')]);
    const overlaps = [];
    for (let i = 0; i < boxes.length; i++) {
      for (let j = i + 1; j < boxes.length; j++) {
        if (boxes[i].shown.some((a) => boxes[j].shown.some((b) => meet(a, b))))
          overlaps.push(`${boxes[i].text} / ${boxes[j].text}`);
      }
    }
    const centre = pane.querySelector('.pane-center').getBoundingClientRect();
    const scrollBox = scroll.getBoundingClientRect();
    return {
      overlaps,
      narrow: boxes.filter((b) => b.lines > 1 && [...b.text].length < 4 * b.lines).map((b) => b.text),
      texts: boxes.length,
      key: t.key ? boxes.some((b) => b.text === t.key) : true,
      columns: [...pane.querySelector('.layout-3col').children].map((c) => Math.round(c.getBoundingClientRect().width)),
      header: document.querySelector('.app-header').getBoundingClientRect().height,
      tableTop: Math.round(scrollBox.top - centre.top),
      tableBottom: Math.round(centre.bottom - scrollBox.bottom),
      wide: scroll.scrollWidth > scroll.clientWidth,
      bar: scroll.offsetHeight - scroll.clientHeight - scroll.clientTop,
    };
  };

  // Scrolled to the far right, the name column and the last column are both in view, in the
  // scroll area's client box (beside its bars), drawn on top (hit at their centres) and apart:
  // each column can be read beside its row's name. The table is scrolled back after.
  const farRight = async (t) => {
    const scroll = document.querySelector(`#${t.table} .table-scroll`);
    scroll.scrollLeft = scroll.scrollWidth;
    await frame();
    await frame();
    const box = scroll.getBoundingClientRect();
    const left = box.left + scroll.clientLeft;
    const right = left + scroll.clientWidth;
    const head = scroll.querySelector('thead tr');
    const row = scroll.querySelector('tbody tr:not(.empty)');
    const at = [...head.cells].findIndex((th) => th.dataset.key === 'name');
    const column = (i) => [head.cells[i], row?.cells[i]].filter(Boolean).map((cell) => {
      const r = cell.getBoundingClientRect();
      const hit = document.elementFromPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
      return { left: r.left, right: r.right, onTop: cell.contains(hit) };
    });
    const name = column(at);
    const last = column(head.cells.length - 1);
    const inView = (cells) => cells.length === 2 &&
      cells.every((c) => c.onTop && c.left >= left - 0.5 && c.right <= right + 0.5);
    const result = {
      scrolled: scroll.scrollLeft,
      name: inView(name),
      last: inView(last),
      apart: name.every((n) => last.every((l) => n.right <= l.left + 0.5)),
      boxes: { area: [left, right], name, last },
    };
    scroll.scrollLeft = 0;
    await frame();
    return result;
  };

  let measured = '';
  for (;;) {
    const size = `${innerWidth}x${innerHeight}`;
    if (size !== measured) {
      await sleep(300);
      if (size !== `${innerWidth}x${innerHeight}`) continue;
      const shown = {};
      for (const t of tabs) {
        document.getElementById(`tab-${t.tab}`).click();
        await frame();
        await frame();
        shown[t.tab] = { ...measure(t), farRight: await farRight(t) };
      }
      document.getElementById('tab-weapons').click();
      await frame();
      await frame();
      measured = size;
      post(`layout ${size} ${JSON.stringify(shown)}`);
    }
    await sleep(100);
  }
})();

(() => {
  const gameDir = JSON.parse(result).meta.resolved.game_dir;
  const oddDir = `${gameDir}${stress.odd}`;
  // The dialog of each round in turn, and what its answer is made of.
  const dialogs = [
    { kind: 'folder', open: () => bridge.dialog.open({ directory: true, defaultPath: oddDir }) },
    { kind: 'save', open: (k) => bridge.dialog.save({ defaultPath: `${oddDir}-${k}.csv` }) },
    { kind: 'confirm', open: (k) => bridge.dialog.confirm(`第 ${k} 轮${stress.odd}`, { kind: 'warning' }) },
    { kind: 'file', open: () => bridge.dialog.open({ filters: [{ name: 'CSV', extensions: ['csv'] }] }) },
  ];
  let round = 0;
  let firstList = null;
  const run = async (reload) => {
    const k = round++;
    const dialog = reload ? dialogs[3] : dialogs[k % dialogs.length];
    const answer = settle(dialog.open(k));
    post(`stress open ${k} ${reload ? 'reload' : dialog.kind}`);
    await sleep(stress.pause);
    if (reload) {
      sessionStorage.setItem(stress.reloaded, gameDir);
      location.reload();
      return;
    }
    // The page's own calls in the same burst: a tab shown, a row clicked, the refresh button.
    const tab = ['weapons', 'ships', 'fighters'][k % 3];
    document.getElementById(`tab-${tab}`).click();
    document.querySelector(`#pane-${tab} tbody tr:not(.empty)`)?.click();
    document.getElementById('btn-refresh').click();
    const calls = await stressCalls(gameDir);
    // The whole list goes to the test once; every later round's must be the same text.
    const text = JSON.stringify(calls.list.resolved ?? calls.list);
    if (firstList === null) {
      firstList = text;
      post(`stress list ${text}`);
    }
    calls.list = text === firstList ? true : calls.list;
    post(`stress burst ${k} ${JSON.stringify(calls)}`);
    const got = await answer;
    // A chosen folder is loaded, and the cache names it with all its characters.
    if (dialog.kind === 'folder' && typeof got.resolved === 'string') {
      const loaded = await settle(bridge.core.invoke('load_from_dir', { args: { game_dir: got.resolved } }));
      const meta = await settle(bridge.core.invoke('get_cached_meta'));
      got.weapons = loaded.resolved?.weapons?.length ?? loaded;
      got.cached = meta.resolved?.game_dir ?? meta;
    }
    post(`stress answer ${k} ${JSON.stringify(got)}`);
  };
  onKey('F9', () => run(false));
  onKey('F10', () => run(true));
})();
return result;
