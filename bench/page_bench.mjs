// Page benchmark: the weapons tab with 10,000 generated weapons, and the ships table with 5,000
// generated ships, in headless Chromium through the page test host. Each step is timed with
// performance.now() until layout is done, beside its floor: setting the step's final table
// markup as one string into the table's root (replacing the same previous content) and laying
// it out.
//   HULLSCOPE_BUILD=<build folder> node bench/page_bench.mjs
import { openApp, restart, waitForStatus, weaponItem } from '../tests/page/lib/harness.mjs';

const COUNT = 10000;
const SHIP_COUNT = 5000;
const ROUNDS = 5;
const SIZES = ['SMALL', 'MEDIUM', 'LARGE'];
const TYPES = ['BALLISTIC', 'ENERGY', 'MISSILE'];
const DAMAGE = ['KINETIC', 'HIGH_EXPLOSIVE', 'FRAGMENTATION', 'ENERGY'];

// Half the names hold "Alpha", the other half not even its letters in order.
function weapons() {
  const list = [];
  for (let i = 0; i < COUNT; i++) {
    const mod = i % 7 === 0 ? { source: `mod_${i % 50}`, source_display: `模组 ${i % 50}` } : {};
    list.push(weaponItem({
      weapon: {
        id: `w${i}`, name: i % 2 ? `Beta Gun ${i}` : `Alpha Cannon ${i}`, slot_size: SIZES[i % 3],
        weapon_type: TYPES[(i >> 1) % 3], damage_type: DAMAGE[i % 4], file_path: `/g/w${i}.wpn`, ...mod,
      },
      score: { total: (i * 7919) % 1000 / 10 },
    }));
  }
  return list;
}

const HULLS = ['FRIGATE', 'DESTROYER', 'CRUISER', 'CAPITAL_SHIP'];

function ships() {
  const list = [];
  for (let i = 0; i < SHIP_COUNT; i++) {
    const mod = i % 5 === 0 ? { source: `mod_${i % 40}`, source_display: `模组 ${i % 40}` } : {};
    list.push({
      ship: {
        id: `s${i}`, name: i % 2 ? `Hull ${i}` : `<b>Wolf</b> ${i}`, source: 'vanilla', source_display: '原版',
        hull_size: HULLS[i % 4], designation: i % 3 ? 'Line' : 'Escort', armor_rating: (i * 37) % 1500,
        hitpoints: (i * 7919) % 20000, max_speed: 40 + (i % 160), file_path: `/g/s${i}.ship`, csv_path: '/g/ship_data.csv',
        ...mod,
      },
      score: { total: 0, comment: '评分功能开发中' },
    });
  }
  return list;
}

// Runs in the page: the search's own timer callback is timed from where it starts to the end
// of layout.
const TIMER_PROBE = () => {
  const setTimer = window.setTimeout;
  window.__searchTimes = [];
  window.setTimeout = (fn, ms, ...rest) => setTimer(ms === 180 ? () => {
    const t0 = performance.now();
    fn();
    document.getElementById('table-root').getBoundingClientRect();
    document.body.offsetHeight;
    window.__searchTimes.push(performance.now() - t0);
  } : fn, ms, ...rest);
};

// A step of the weapons tab, or of the ships table alone ("ships: …") in the shown ships pane.
async function measure(page, step) {
  return page.evaluate(async ([step, rounds]) => {
    const root = document.getElementById(step.startsWith('ships: ') ? 'ship-table-root' : 'table-root');
    const layout = () => {
      root.getBoundingClientRect();
      return document.body.offsetHeight;
    };
    const timed = (fn) => {
      const t0 = performance.now();
      fn();
      layout();
      return performance.now() - t0;
    };
    const frame = () => new Promise((done) => requestAnimationFrame(() => setTimeout(done, 0)));
    const { renderTable } = await import('./ui/weaponTable.js');
    const { renderShipTable } = await import('./ui/shipTable.js');
    const chip = () => document.querySelector('.filter-group[data-kind="weaponTypes"] .chip[data-value="ENERGY"]');
    const sortHeader = () => document.querySelector('#table-root th[data-key="score_total"] .th-content');
    const nameHeader = () => document.querySelector('#ship-table-root th[data-key="name"] .th-content');
    const search = document.getElementById('weapon-search');
    const items = window.__benchItems;
    const ships = window.__benchShips;
    const drawShips = () => renderShipTable(ships, () => {});

    const steps = {
      'first render': { before: () => { root.innerHTML = ''; }, run: () => renderTable(items, () => {}), after: () => {} },
      'chip toggle': { before: () => {}, run: () => chip().click(), after: () => chip().click() },
      'sort click': {
        before: () => {},
        run: () => sortHeader().click(),
        // The floor left a copy without listeners: draw the live table again first.
        after: () => {
          renderTable(items, () => {});
          sortHeader().click();
          sortHeader().click();
        },
      },
      'ships: first render': { before: () => { root.innerHTML = ''; }, run: drawShips, after: () => {} },
      'ships: sort click': {
        before: drawShips,
        run: () => nameHeader().click(),
        after: () => {
          drawShips();
          nameHeader().click();
          nameHeader().click();
        },
      },
    };
    const times = [];
    const floors = [];
    for (let r = 0; r < rounds; r++) {
      if (step !== 'search') {
        steps[step].before();
        await frame();
      }
      const previous = root.innerHTML;
      if (step === 'search') {
        const done = window.__searchTimes.length + 1;
        search.value = 'alpha';
        search.dispatchEvent(new Event('input'));
        while (window.__searchTimes.length < done) await new Promise((ok) => setTimeout(ok, 20));
        times.push(window.__searchTimes.at(-1));
      } else {
        times.push(timed(steps[step].run));
      }
      const final = root.innerHTML;
      const rows = root.querySelectorAll('tbody tr').length;
      // The floor: the same final markup replacing the same previous content.
      root.innerHTML = step.endsWith('first render') ? '' : previous;
      layout();
      await frame();
      floors.push(timed(() => { root.innerHTML = final; }));
      // Back to the step's starting point through the page itself.
      if (step === 'search') {
        search.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true, cancelable: true }));
      } else {
        steps[step].after();
      }
      await frame();
      window.__rows = rows;
    }
    const median = (xs) => [...xs].sort((a, b) => a - b)[xs.length >> 1];
    return { time: median(times), floor: median(floors), rows: window.__rows };
  }, [step, ROUNDS]);
}

const report = (step, { time, floor, rows }) =>
  console.log(`${step.padEnd(14)} ${String(rows).padStart(5)}  ${time.toFixed(1).padStart(8)}  ${floor.toFixed(1).padStart(8)}  ${(time / floor).toFixed(2).padStart(5)}`);

const app = await openApp();
try {
  const list = weapons();
  await restart(app, {
    load_data: () => ({ json: { weapons: list } }),
    get_cached_meta: () => ({ json: { game_dir: '/g', env_hash: 'h', updated_at: 1 } }),
  }, { initScript: TIMER_PROBE, fakeHalves: true });
  await waitForStatus(app.page, `共 ${COUNT} 条；支持筛选/导出`, 60000);
  await app.page.evaluate((l) => { window.__benchItems = l; }, list);

  console.log(`page: ${COUNT} weapons, median of ${ROUNDS} rounds, headless Chromium at 1200 x 675`);
  console.log('step           rows    time ms  floor ms  ratio');
  for (const step of ['first render', 'chip toggle', 'search', 'sort click']) report(step, await measure(app.page, step));

  // The ships pane is shown the way a user shows it; the ships half is a stand-in here.
  await app.page.click('#tab-ships');
  await app.page.evaluate((l) => { window.__benchShips = l; }, ships());
  console.log(`ships table: ${SHIP_COUNT} ships`);
  for (const step of ['first render', 'sort click']) report(step, await measure(app.page, `ships: ${step}`));
} finally {
  await app.close();
}
