// Starts the page test host and a headless Chromium for one group of browser tests.
// HULLSCOPE_BUILD names the build folder that holds page_test_host (default: ./build).
import { spawn } from 'node:child_process';
import { mkdir, mkdtemp, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import readline from 'node:readline';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

export const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../..');
export const buildDir = process.env.HULLSCOPE_BUILD || path.join(repoRoot, 'build');

const CHROMIUM = '/usr/bin/chromium';
const CHROMIUM_FLAGS = [
  '--headless',
  '--no-sandbox',
  '--disable-gpu',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
];

// The host runs in a fresh working folder with a fresh XDG_DATA_HOME, or with `dataHome`, the
// data folder of another host's: two programs on one data folder.
export async function startHost({ dataHome: shared } = {}) {
  const root = await mkdtemp(path.join(tmpdir(), 'hullscope-page-'));
  const dataHome = shared ?? path.join(root, 'data');
  const workDir = path.join(root, 'work');
  if (!shared) await mkdir(dataHome);
  await mkdir(workDir);
  const proc = spawn(path.join(buildDir, 'page_test_host'), ['--port', '0'], {
    cwd: workDir,
    env: { ...process.env, XDG_DATA_HOME: dataHome },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let stderr = '';
  proc.stderr.setEncoding('utf8');
  proc.stderr.on('data', (d) => (stderr += d));
  const exited = new Promise((resolve) => proc.once('exit', resolve));
  const lines = readline.createInterface({ input: proc.stdout });
  const log = [];
  const url = await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error('page_test_host printed no URL')), 10000);
    lines.once('line', (line) => {
      clearTimeout(timer);
      resolve(line);
    });
    exited.then((code) => reject(new Error(`page_test_host ended (${code}): ${stderr}`)));
  });
  lines.on('line', (line) => log.push(line));
  const holding = new Set();
  return {
    url,
    dataHome,
    workDir,
    log,
    async queueDialog(value) {
      const res = await fetch(new URL('/dialog/next', url), { method: 'POST', body: JSON.stringify(value) });
      if (res.status !== 204) throw new Error(`queueing a dialog answer failed: ${res.status}`);
    },
    // The next `calls` calls of `command` wait until releaseCalls(command): a list load from a
    // folder once it has begun, any other call before it runs. The host answers at once.
    async holdCalls(command, calls = 1) {
      const res = await fetch(new URL(`/hold/${command}`, url), { method: 'POST', body: JSON.stringify({ calls }) });
      if (res.status !== 204) throw new Error(`holding ${command} failed: ${res.status}`);
      holding.add(command);
    },
    // Lets every held call of `command` go (and drops its holds that no call has taken yet).
    async releaseCalls(command) {
      const res = await fetch(new URL(`/release/${command}`, url), { method: 'POST' });
      if (res.status !== 204) throw new Error(`releasing ${command} failed: ${res.status}`);
      holding.delete(command);
    },
    // How many calls of `command` are held now.
    async heldCalls(command) {
      const res = await fetch(new URL(`/held/${command}`, url));
      if (res.status !== 200) throw new Error(`counting the held calls of ${command} failed: ${res.status}`);
      return Number(await res.text());
    },
    // Waits until `calls` calls of `command` have come and are held.
    async waitHeld(command, calls = 1, timeout = 30000) {
      await waitUntil(async () => (await this.heldCalls(command)) >= calls, `${calls} held call(s) of ${command}`, timeout);
    },
    async stop() {
      // A test that failed while it held a call lets it go, so the command's thread ends.
      for (const command of holding) await this.releaseCalls(command).catch(() => {});
      proc.kill('SIGTERM');
      await exited;
      await rm(root, { recursive: true, force: true });
    },
  };
}

export async function launchBrowser() {
  const profile = await mkdtemp(path.join(tmpdir(), 'hullscope-chromium-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: CHROMIUM,
    headless: true,
    args: CHROMIUM_FLAGS,
    viewport: { width: 1200, height: 675 },
  });
  return {
    context,
    async close() {
      await context.close();
      await rm(profile, { recursive: true, force: true });
    },
  };
}

// A rejected command answers with an error status; for the page that is an answer like any
// other, so it is no problem of the page's loading.
const isCommandAnswer = (url) => new URL(url || 'about:blank').pathname.startsWith('/invoke/');

// Host, browser and one loaded page, with everything the page complained about at load.
// `initScript` runs in the page before any of its scripts; `withoutController` serves an
// empty main.js, leaving the page as its markup has it.
// A page test host and a browser with its one page, which has not yet gone to the host.
export async function openHostAndBrowser() {
  const host = await startHost();
  let browser;
  try {
    browser = await launchBrowser();
  } catch (e) {
    await host.stop();
    throw e;
  }
  const page = browser.context.pages()[0] ?? (await browser.context.newPage());
  return { host, browser, page };
}

export async function openApp({ initScript, withoutController = false } = {}) {
  const { host, browser, page } = await openHostAndBrowser();
  const problems = { console: [], pageErrors: [], failedRequests: [] };
  page.on('console', (m) => {
    if (m.type() !== 'error' && m.type() !== 'warning') return;
    if (isCommandAnswer(m.location().url)) return;
    // Chromium asks every HTTP server for a favicon on its own; the page refers to none.
    if (new URL(m.location().url || 'about:blank').pathname === '/favicon.ico') return;
    problems.console.push(`${m.type()}: ${m.text()} (${m.location().url})`);
  });
  page.on('pageerror', (e) => problems.pageErrors.push(String(e)));
  page.on('requestfailed', (r) => problems.failedRequests.push(`${r.url()}: ${r.failure()?.errorText}`));
  page.on('response', (r) => {
    if (r.status() >= 400 && !isCommandAnswer(r.url())) problems.failedRequests.push(`${r.url()}: ${r.status()}`);
  });
  if (initScript) await page.addInitScript(initScript);
  if (withoutController) {
    await page.route('**/main.js', (route) =>
      route.fulfill({ status: 200, contentType: 'text/javascript', body: '' }));
  }
  const response = await page.goto(host.url, { waitUntil: 'load' });
  return {
    page,
    host,
    response,
    problems,
    async close() {
      await browser.close();
      await host.stop();
    },
  };
}

export const sampleGame = path.join(repoRoot, 'examples/sample-game');

// Calls a command of the host directly, as a script with curl would.
export async function invokeOnHost(host, command, args = {}) {
  const res = await fetch(new URL(`/invoke/${command}`, host.url), { method: 'POST', body: JSON.stringify(args) });
  const text = await res.text();
  if (res.status !== 200) throw new Error(`${command} failed (${res.status}): ${text}`);
  return JSON.parse(text);
}

// A game folder of its own under the host's temporary folder: the base game's folder and an
// empty mods folder, so it fingerprints like any installation.
export async function makeGameDir(host, name = 'game') {
  const dir = path.join(path.dirname(host.dataHome), name);
  await mkdir(path.join(dir, 'voidfarer-core'), { recursive: true });
  await mkdir(path.join(dir, 'mods'), { recursive: true });
  return dir;
}

// A usable cache holding exactly `items` (complete weapon items): the host scans an empty game
// folder, which writes the meta record with the right fingerprint, and the list file is then
// replaced. load_data answers it from then on.
export async function seedCache(host, items, gameDir) {
  const dir = gameDir ?? (await makeGameDir(host));
  await invokeOnHost(host, 'load_from_dir', { args: { game_dir: dir } });
  await writeFile(path.join(host.dataHome, 'hullscope/cache/weapons.json'), JSON.stringify({ weapons: items }));
  return dir;
}

// One complete weapon item for a cache or an answer; `weapon` and `score` fields override.
export function weaponItem({ weapon = {}, score = {}, color = '#3498db' } = {}) {
  return {
    weapon: {
      id: 'w', name: 'Weapon', source: 'vanilla', source_display: '原版', file_path: '', csv_path: '',
      slot_size: 'SMALL', weapon_type: 'BALLISTIC', damage_type: 'KINETIC', raw_csv: {}, raw_wpn: {},
      ...weapon,
    },
    score: {
      dps_score: 10, burst_score: 10, flux_eff_score: 10, range_score: 10, hit_eff_score: 10, pd_score: 0,
      utility_score: 10, efficiency_score: 10, total: 50, comment: '', ...score,
    },
    color,
  };
}

// Answers one command in the browser instead of the host, for every later call:
// `reply(args)` returns {json} (any JSON value), {error} (the rejection text) or {pass: true}
// to let the call reach the host. Calls are recorded in `calls[command]` with their arguments.
export async function answerCommand(app, command, reply) {
  app.calls ??= {};
  app.calls[command] = [];
  await app.page.route(`**/invoke/${command}`, async (route) => {
    const body = route.request().postData();
    const args = body ? JSON.parse(body) : undefined;
    app.calls[command].push(args);
    const r = await reply(args);
    if (r.pass) return route.continue();
    if ('error' in r) return route.fulfill({ status: 422, contentType: 'text/plain; charset=utf-8', body: r.error });
    return route.fulfill({ status: 200, contentType: 'application/json', body: JSON.stringify(r.json) });
  });
}

// Waits until the status line reads `text` (a string, or a RegExp), and returns it.
export async function waitForStatus(page, text, timeout = 30000) {
  const handle = await page.waitForFunction(
    ([source, flags, plain]) => {
      const now = document.getElementById('status').textContent;
      const ok = plain !== null ? now === plain : new RegExp(source, flags).test(now);
      return ok ? now : false;
    },
    text instanceof RegExp ? [text.source, text.flags, null] : [null, null, text],
    { timeout },
  );
  return handle.jsonValue();
}

// Runs `action` (a click, say) and waits until the status line has been given `text` (a
// string, or a RegExp) since then and reads it still. waitForStatus alone would pass at once where the line already read
// `text` before the action, and the assertions after it would race the action's own work.
// A removed text node keeps its text, so the mutation records hold every text set, even
// several within one task.
export async function statusAfter(page, action, text, timeout = 30000) {
  await page.evaluate(() => {
    window.__statusWatch?.disconnect();
    window.__statusSince = [];
    window.__statusWatch = new MutationObserver((records) => {
      for (const r of records) for (const n of r.addedNodes) window.__statusSince.push(n.textContent);
    });
    window.__statusWatch.observe(document.getElementById('status'), { childList: true });
  });
  await action();
  await page.waitForFunction(
    ([source, flags, plain]) => {
      const ok = (t) => (plain !== null ? t === plain : new RegExp(source, flags).test(t));
      return window.__statusSince.some(ok) && ok(document.getElementById('status').textContent);
    },
    text instanceof RegExp ? [text.source, text.flags, null] : [null, null, text],
    { timeout },
  );
}

// The dialog.open calls the host logged, as their option texts.
export const dialogOpens = (host) =>
  host.log.filter((l) => l.startsWith('[page_test_host] dialog.open ')).map((l) => l.slice('[page_test_host] dialog.open '.length));

// Stand-ins for what the ships and fighters tabs add to the list-tab controller (listTab.js):
// their configurations (ships.js, fighters.js) and their loads (utils/listLoads.js), so that
// weapons tests see only the weapons tab and controller tests can watch, through the real
// controller, when each list loads and when its tab is set up. Each step is logged in
// window.__halves.log: "<tab>.load", "<tab>.reload", "<tab>.init" (the tab set up) and
// "<tab>.complete:<answered>" (the end of its first visit). A test may set
// window.__halves.fightersLoad / shipsLoad (functions returning a promise of whether the list
// answered) in an init script to control the loads (a reload is controlled by the same
// function).
// Keep the exports in step with what main.js and listTab.js import from these modules.
const fakeTab = (tab, name, loadingText) => `
const halves = (window.__halves ??= { log: [] });
export const ${name} = {
  tab: '${tab}',
  loadingText: ${JSON.stringify(loadingText)},
  countText: (n) => String(n),
  setUp() { halves.log.push('${tab}.init'); },
  setGameDir() {},
  showChips() {},
  chipFilter: () => () => true,
  searchName: () => '',
  render() {},
};
`;
const FAKE_LOADS = `
const halves = (window.__halves ??= { log: [] });
export function createListLoads(kind) {
  let latest = 0;
  let running = false;
  let answered = false;
  function start(what) {
    halves.log.push(kind.tab + '.' + what);
    const id = ++latest;
    running = true;
    const control = halves[kind.tab + 'Load'];
    const load = control ? control() : Promise.resolve(true);
    const end = (ok) => {
      if (id !== latest) return;
      running = false;
      if (ok === true) answered = true;
    };
    load.then(end, () => end(false));
    return load;
  }
  return {
    load: () => start('load'),
    reload: () => start('reload'),
    running: () => running,
    answered: () => answered,
    settle: (answeredNow) => halves.log.push(kind.tab + '.complete:' + answeredNow),
  };
}
`;
const FAKE_HALVES = {
  'fighters.js': fakeTab('fighters', 'fightersTab', '正在加载战机数据…'),
  'ships.js': fakeTab('ships', 'shipsTab', '正在加载舰船数据…'),
  'listLoads.js': FAKE_LOADS,
};

// A new page life: routes of earlier tests dropped, `answers` ({command: reply}) installed
// as by answerCommand, with `fakeHalves` the ships and fighters halves replaced by stand-ins,
// and the page loaded again. `initScript` runs before the page's scripts.
export async function restart(app, answers = {}, { initScript, fakeHalves = false } = {}) {
  await app.page.unrouteAll({ behavior: 'ignoreErrors' });
  app.calls = {};
  for (const [command, reply] of Object.entries(answers)) await answerCommand(app, command, reply);
  if (fakeHalves) {
    for (const [file, body] of Object.entries(FAKE_HALVES)) {
      await app.page.route(`**/${file}`, (route) => route.fulfill({ status: 200, contentType: 'text/javascript', body }));
    }
  }
  // Init scripts stay registered for the page's whole life in the browser, so each one runs
  // only in the page life it was given for.
  app.life = (app.life ?? 0) + 1;
  await app.page.evaluate((life) => sessionStorage.setItem('__life', String(life)), app.life);
  if (initScript) {
    await app.page.addInitScript({ content: `if (sessionStorage.getItem('__life') === '${app.life}') (${initScript})();` });
  }
  await app.page.reload({ waitUntil: 'load' });
}

// An init script (for restart or startWith) that records every text the status line is
// given, from the start of the page life: mutation records would merge texts set within one
// task. The line is watched once the document is parsed, before the page's modules run.
// statusLog reads the record.
export const recordStatuses = () => {
  window.__statuses = [];
  document.addEventListener('readystatechange', () => {
    if (document.readyState !== 'interactive') return;
    const status = document.getElementById('status');
    const text = Object.getOwnPropertyDescriptor(Node.prototype, 'textContent');
    Object.defineProperty(status, 'textContent', {
      get() {
        return text.get.call(this);
      },
      set(value) {
        window.__statuses.push(String(value));
        text.set.call(this, value);
      },
    });
  });
};
export const statusLog = (page) => page.evaluate(() => window.__statuses);

// Starts a page life whose cache answers `items` (weapon items) and whose meta record names
// `gameDir`, and waits for the count text; a scan of a folder ("刷新数据" rescans the known
// one) answers the same items. Further answers may be given in `answers`. The ships and
// fighters halves are stand-ins unless `fakeHalves` is false.
export async function startWith(app, items, { gameDir = '/games/voidfarer', answers = {}, initScript,
                                              fakeHalves = true } = {}) {
  await restart(app, {
    load_data: () => ({ json: { weapons: items } }),
    load_from_dir: () => ({ json: { weapons: items } }),
    get_cached_meta: () => ({ json: gameDir ? { env_hash: 'h', game_dir: gameDir, updated_at: 1 } : { exists: false } }),
    ...answers,
  }, { initScript, fakeHalves });
  await waitForStatus(app.page, `共 ${items.length} 条；支持筛选/导出`);
}

// openApp, once its first page life has met the empty data folder and the dialog (nothing
// queued) answered as cancelled: `({ app, page } = await openSettledApp())`.
export async function openSettledApp(options) {
  const app = await openApp(options);
  await waitForStatus(app.page, '已取消选择。');
  return { app, page: app.page };
}

// Counts the answers to `command` that the page has taken in whole: the count goes up a task
// after the answer's text is read, when every continuation of the answer has run. Returns a
// wait for the count to reach a number.
export async function countAnswers(page, command) {
  await page.evaluate((name) => {
    window.__answers ??= {};
    window.__answers[name] = 0;
    const real = window.fetch;
    window.fetch = async (...args) => {
      const response = await real(...args);
      if (!String(args[0]).includes(`/invoke/${name}`)) return response;
      const read = response.text.bind(response);
      response.text = async () => {
        const body = await read();
        setTimeout(() => window.__answers[name]++, 0);
        return body;
      };
      return response;
    };
  }, command);
  return (count) => page.waitForFunction(([name, n]) => window.__answers[name] === n, [command, count], { timeout: 30000 });
}

// Records in the page each call of `command` it makes, as its argument object, at the moment
// it makes it: once the task that called has ended, the call is in the record. The calls a
// route records, or the host logs, come to the test over the wire and may lag behind what the
// page has shown, so "no call was made" is read from here.
const recordMade = (name) => {
  window.__made ??= {};
  window.__made[name] = [];
  const real = window.fetch;
  window.fetch = (...args) => {
    if (new URL(String(args[0]), location.href).pathname === `/invoke/${name}`) {
      window.__made[name].push(JSON.parse(args[1]?.body ?? 'null'));
    }
    return real(...args);
  };
};
const callsMade = (page, command) => page.evaluate((name) => window.__made?.[name], command);

// From now on. Returns a read of the record.
export async function recordCalls(page, command) {
  await page.evaluate(recordMade, command);
  return () => callsMade(page, command);
}

// From the start of each later page life, before the page's own scripts. Returns a read of the
// record of the page life on show.
export async function recordCallsFromStart(page, command) {
  await page.addInitScript(recordMade, command);
  return () => callsMade(page, command);
}

// Like countAnswers, but counts every answer to `command` that the page reads from now on,
// also those of calls it made before (a load held since the page's start).
export async function countReadAnswers(page, command) {
  await page.evaluate((name) => {
    window.__read ??= {};
    window.__read[name] = 0;
    const read = Response.prototype.text;
    Response.prototype.text = async function text() {
      const body = await read.call(this);
      if (new URL(this.url).pathname === `/invoke/${name}`) setTimeout(() => window.__read[name]++, 0);
      return body;
    };
  }, command);
  return (count) => page.waitForFunction(([name, n]) => window.__read[name] === n, [command, count], { timeout: 30000 });
}

// Shows the tab `tab` by a click, and tells whether that started a load whose loading text is
// `loading`: the visit's handler runs within the click, and a load sets its loading text first
// thing, so the status read in the same task tells.
export const visitStartsLoad = (page, tab, loading) => page.evaluate(([t, text]) => {
  document.getElementById(`tab-${t}`).click();
  return document.getElementById('status').textContent === text;
}, [tab, loading]);

// Polls `check` (a function of the test, e.g. over the host log or the recorded calls) until it
// holds; fails after `timeout` ms with `what`.
export async function waitUntil(check, what = 'the condition', timeout = 30000) {
  const end = Date.now() + timeout;
  while (!(await check())) {
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 20));
  }
}
