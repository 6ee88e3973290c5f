// Host-call benchmark: what a command costs from call to answer through the page test host
// (Release), with nothing else running: the cached loads (load_data and load_ships from the
// cache, and load_from_dir of the cached folder, a cache hit) over a synthetic installation of
// our own (bench/write_install.cpp, without wings), and a quick command (get_cached_meta, which
// touches no game folder) alone and with 64 callers at once, the first time in a run (which
// may start task threads) apart from the later ones.
//
// Every call goes on a connection of its own (the 64 callers' connections are made and
// accepted one after the other before their calls go out at once), so that no build's answer
// waits for the peer's delayed ACK; the quick command is also timed on one reused connection,
// where an answer sent as two writes without TCP_NODELAY waits for it. With --baseline, the
// runs alternate between the builds (each run a host started anew on a data folder of its
// build's own, whose cache that build wrote), so that the machine's load falls on all alike;
// only /invoke is used, which every build's host serves.
//
//   node bench/host_calls.mjs [--build DIR] [--baseline DIR]... [--runs N] [--mods N] [--calls N]
//
// --build: the build folder with write_install and page_test_host (default: HULLSCOPE_BUILD,
// else build-release); --baseline: another build folder (its page_test_host) to alternate
// with, given once for each; --runs: runs of each build (default 5); --mods: the
// installation's mods (default 100); --calls: timed calls of each load a run, and bursts of
// the 64 callers (default 5; the quick command alone 4 times as many).
import http from 'node:http';
import net from 'node:net';
import { spawnSync } from 'node:child_process';
import { mkdtemp, readFile, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { fileURLToPath } from 'node:url';
import { startHostProcess } from './host_process.mjs';

const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const CALLERS = 64;

function options() {
  const o = {
    build: process.env.HULLSCOPE_BUILD || path.join(repoRoot, 'build-release'),
    baselines: [],
    runs: 5,
    mods: 100,
    calls: 5,
  };
  const args = process.argv.slice(2);
  for (let i = 0; i < args.length; i += 2) {
    const [key, value] = [args[i], args[i + 1]];
    if (value === undefined) throw new Error(`${key} needs a value`);
    if (key === '--build') o.build = path.resolve(value);
    else if (key === '--baseline') o.baselines.push(path.resolve(value));
    else if (key === '--runs') o.runs = Number(value);
    else if (key === '--mods') o.mods = Number(value);
    else if (key === '--calls') o.calls = Number(value);
    else throw new Error(`unknown option ${key}`);
  }
  return o;
}

// One POST /invoke call; `agent` false: a connection of its own. Resolves to the milliseconds
// from the call to the answer's last byte.
function invoke(url, command, args, agent = false) {
  const body = JSON.stringify(args ?? {});
  return new Promise((resolve, reject) => {
    const t0 = performance.now();
    const req = http.request(new URL(`/invoke/${command}`, url), {
      method: 'POST',
      agent,
      headers: { 'Content-Type': 'application/json', 'Content-Length': Buffer.byteLength(body) },
    }, (res) => {
      const chunks = [];
      res.on('data', (c) => chunks.push(c));
      res.on('end', () => {
        if (res.statusCode !== 200)
          reject(new Error(`${command}: ${res.statusCode} ${Buffer.concat(chunks).toString().slice(0, 200)}`));
        else resolve(performance.now() - t0);
      });
      res.on('error', reject);
    });
    req.on('error', reject);
    req.end(body);
  });
}

// How many connections to the port wait to be accepted: the receive queue of its listening
// socket in /proc/net/tcp.
async function unaccepted(port) {
  const local = `0100007F:${port.toString(16).toUpperCase().padStart(4, '0')}`;
  for (const line of (await readFile('/proc/net/tcp', 'utf8')).split('\n').slice(1)) {
    const f = line.trim().split(/\s+/);
    if (f[1] === local && f[3] === '0A') return parseInt(f[4].split(':')[1], 16);
  }
  return 0;
}

// A connection made and accepted by the host, ready for one call. One connection at a time:
// the host's listen queue holds 5, and a connection past it waits a second for its retry.
async function connect(url) {
  const { hostname, port } = new URL(url);
  const socket = await new Promise((resolve, reject) => {
    const s = net.connect(Number(port), hostname);
    s.once('error', reject);
    s.once('connect', () => {
      s.off('error', reject);
      resolve(s);
    });
  });
  while ((await unaccepted(Number(port))) > 0) await sleep(0);
  return socket;
}

// One POST /invoke call with an empty argument object on `socket`, which the host closes after
// its answer. Resolves to the milliseconds from the call to the answer's end.
function invokeOn(socket, url, command) {
  const request = `POST /invoke/${command} HTTP/1.1\r\nHost: ${new URL(url).host}\r\n` +
    'Content-Type: application/json\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}';
  return new Promise((resolve, reject) => {
    if (socket.destroyed) {
      reject(new Error(`${command}: the connection closed before the call`));
      return;
    }
    const chunks = [];
    let took = NaN;
    socket.setNoDelay(true);
    socket.on('data', (c) => chunks.push(c));
    socket.on('end', () => (took = performance.now() - t0));
    socket.on('error', () => {});
    // Settled when the socket is gone, however it went.
    socket.once('close', () => {
      const head = Buffer.concat(chunks).toString('latin1', 0, 12);
      if (head !== 'HTTP/1.1 200' || Number.isNaN(took)) reject(new Error(`${command}: ${head || 'no answer'}`));
      else resolve(took);
    });
    const t0 = performance.now();
    socket.write(request);
  });
}

async function startHost(program, dataHome) {
  const host = await startHostProcess(program, dataHome);
  return {
    ...host,
    // Minor page faults of the host so far (/proc/<pid>/stat, field 10).
    async faults() {
      const stat = await readFile(`/proc/${host.pid}/stat`, 'utf8');
      return Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[7]);
    },
  };
}

function median(values) {
  const s = [...values].sort((a, b) => a - b);
  return s.length === 0 ? NaN : s[Math.floor((s.length - 1) / 2)];
}
const ms = (v) => (v < 1 ? `${(v * 1000).toFixed(0)} µs` : `${v.toFixed(v < 10 ? 2 : 1)} ms`);

const LOADS = [
  ['load_data', () => ({})],
  ['load_ships', () => ({})],
  ['load_from_dir', (game) => ({ args: { gameDir: game } })],
];

// One run of one build: a host started anew, a call of each kind first (not timed: the run's
// start), then the timed calls. Answers each figure's median (and the faults a load_ships).
async function run(program, dataHome, game, o) {
  const host = await startHost(program, dataHome);
  try {
    const figures = {};
    for (const [command, args] of LOADS) {
      await invoke(host.url, command, args(game));
      const times = [];
      const faults0 = await host.faults();
      for (let i = 0; i < o.calls; i++) times.push(await invoke(host.url, command, args(game)));
      if (command === 'load_ships') figures.ships_faults = ((await host.faults()) - faults0) / o.calls;
      figures[command] = median(times);
    }
    await invoke(host.url, 'get_cached_meta');
    const alone = [];
    for (let i = 0; i < 4 * o.calls; i++) alone.push(await invoke(host.url, 'get_cached_meta'));
    figures.quick = median(alone);
    const agent = new http.Agent({ keepAlive: true, maxSockets: 1 });
    await invoke(host.url, 'get_cached_meta', {}, agent);
    const reused = [];
    for (let i = 0; i < 4 * o.calls; i++) reused.push(await invoke(host.url, 'get_cached_meta', {}, agent));
    agent.destroy();
    figures.quick_reused = median(reused);
    const together = [];
    let worst = 0;
    // The first burst of a run may start task threads; the later ones find them idle.
    for (let i = 0; i <= o.calls; i++) {
      const sockets = [];
      for (let c = 0; c < CALLERS; c++) sockets.push(await connect(host.url));
      const times = await Promise.all(sockets.map((socket) => invokeOn(socket, host.url, 'get_cached_meta')));
      if (i === 0) {
        figures.quick_64_first_worst = Math.max(...times);
        continue;
      }
      together.push(...times);
      worst = Math.max(worst, ...times);
    }
    figures.quick_64 = median(together);
    figures.quick_64_worst = worst;
    return figures;
  } finally {
    await host.stop();
  }
}

const FIGURES = [
  ['load_data', 'load_data (cache)'],
  ['load_ships', 'load_ships (cache)'],
  ['load_from_dir', 'load_from_dir (cache hit)'],
  ['quick', 'get_cached_meta alone'],
  ['quick_reused', 'get_cached_meta alone, one reused connection'],
  ['quick_64', `get_cached_meta, ${CALLERS} at once, the later times (median call)`],
  ['quick_64_first_worst', `get_cached_meta, ${CALLERS} at once, the run's first time (worst call)`],
  ['quick_64_worst', `get_cached_meta, ${CALLERS} at once, the later times (worst call)`],
  ['ships_faults', 'minor page faults a load_ships'],
];

// The median of the runs' figures and their range.
function summary(values) {
  return { median: median(values), low: Math.min(...values), high: Math.max(...values) };
}

async function main() {
  const o = options();
  const builds = [{ name: 'this build', host: path.join(o.build, 'page_test_host') }];
  for (const [i, dir] of o.baselines.entries())
    builds.push({ name: o.baselines.length > 1 ? `baseline ${i + 1}` : 'baseline', host: path.join(dir, 'page_test_host') });
  console.log(`host calls: ${o.mods} mods, ${o.runs} runs of each build, ${o.calls} timed calls of each ` +
    `load a run; ${builds.map((b) => `${b.name} ${b.host}`).join(', ')}`);
  const root = await mkdtemp(path.join(tmpdir(), 'hullscope-host-calls-'));
  try {
    const game = path.join(root, 'game');
    const wrote = spawnSync(path.join(o.build, 'write_install'), [game, String(o.mods), '--no-wings'], { stdio: 'inherit' });
    if (wrote.status !== 0) throw new Error('write_install failed');
    // Each build's cache, written by its own host: the folder's weapons and ships.
    for (const [i, b] of builds.entries()) {
      b.dataHome = path.join(root, `data-${i}`);
      b.runs = [];
      const primer = await startHost(b.host, b.dataHome);
      for (const command of ['load_from_dir', 'load_ships_from_dir'])
        await invoke(primer.url, command, { args: { gameDir: game } });
      await primer.stop();
    }
    for (let r = 0; r < o.runs; r++) {
      // Alternated, each build first in turn.
      const order = builds.map((_, i) => builds[(i + r) % builds.length]);
      for (const b of order) b.runs.push(await run(b.host, b.dataHome, game, o));
      console.log(`run ${r + 1} of ${o.runs} done`);
    }
    for (const [key, label] of FIGURES) {
      const parts = builds.map((b) => {
        const s = summary(b.runs.map((f) => f[key]));
        const show = key === 'ships_faults' ? (v) => v.toFixed(0) : ms;
        return `${b.name} ${show(s.median)} (${show(s.low)}–${show(s.high)})`;
      });
      let line = `${label}: ${parts.join('; ')}`;
      const [own, ...others] = builds;
      for (const base of others) {
        const lower = own.runs.filter((f, i) => f[key] < base.runs[i][key]).length;
        const ratio = summary(own.runs.map((f) => f[key])).median / summary(base.runs.map((f) => f[key])).median;
        line += `; against ${base.name}: ratio ${ratio.toFixed(2)}, this build lower in ${lower} of ${o.runs}`;
      }
      console.log(line);
    }
  } finally {
    await rm(root, { recursive: true, force: true });
  }
}

await main();
