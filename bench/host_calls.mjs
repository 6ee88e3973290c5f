// Host-call benchmark: what a command costs from call to answer through the page test host
// (Release), with nothing else running: the cached loads (load_data and load_ships from the
// cache, and load_from_dir of the cached folder, a cache hit) over a synthetic installation of
// our own (bench/write_install.cpp, without wings), and a quick command (get_cached_meta, which
// touches no game folder) alone and with 64 callers at once, the first time in a run (which
// may start task threads) apart from the later ones. Last in a run, the flood: while another
// program holds the data folder's cache lock (flock(1) on its cache.lock), many get_cached_meta
// calls at once and, a second after them, a read_weapon_sprite call, which takes no lock. Each
// cache call should answer busy when its own 5 s wait for the lock ends, however many there
// are, and the sprite at once; printed are the cache calls' latest and median times (each from
// its own call to its answer), how many answered busy, and the sprite's time.
//
// Every call goes on a connection of its own (the 64 callers' connections are made and
// accepted one after the other, the flood's four at a time, before their calls go out at once),
// so that no build's answer waits for the peer's delayed ACK; the quick command is also timed
// on one reused connection, where an answer sent as two writes without TCP_NODELAY waits for
// it. With --baseline, the runs alternate between the builds (each run a host started anew on
// a data folder of its build's own, whose cache that build wrote), so that the machine's load
// falls on all alike; only /invoke is used, which every build's host serves.
//
//   node bench/host_calls.mjs [--build DIR] [--baseline DIR]... [--runs N] [--mods N] [--calls N]
//                             [--flood N]
//
// --build: the build folder with write_install and page_test_host (default: HULLSCOPE_BUILD,
// else build-release); --baseline: another build folder (its page_test_host) to alternate
// with, given once for each; --runs: runs of each build (default 5); --mods: the
// installation's mods (default 100); --calls: timed calls of each load a run, and bursts of
// the 64 callers (default 5; the quick command alone 4 times as many); --flood: the flood's
// cache calls (default 300; 0 leaves the flood out).
import http from 'node:http';
import net from 'node:net';
import { spawn, spawnSync } from 'node:child_process';
import { mkdtemp, open, readFile, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { fileURLToPath } from 'node:url';
import { startHostProcess } from './host_process.mjs';

const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const CALLERS = 64;
// The failure of a cache call that did not get the lock in time from another program.
const BUSY = '缓存被另一个程序占用，请稍后重试';
// One that write_install writes.
const SPRITE = 'graphics/weapons/core_w3_turret.png';

function options() {
  const o = {
    build: process.env.HULLSCOPE_BUILD || path.join(repoRoot, 'build-release'),
    baselines: [],
    runs: 5,
    mods: 100,
    calls: 5,
    flood: 300,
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
    else if (key === '--flood') o.flood = Number(value);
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
// socket in /proc/net/tcp. Read only up to that line: the kernel lists the listening sockets
// first and writes the file as it is read, and the whole of it, with the thousands of sockets
// of a flood, takes milliseconds.
async function unaccepted(port) {
  const local = `0100007F:${port.toString(16).toUpperCase().padStart(4, '0')}`;
  const file = await open('/proc/net/tcp');
  try {
    const chunk = Buffer.alloc(16384);
    let rest = '';
    for (;;) {
      const { bytesRead } = await file.read(chunk, 0, chunk.length, null);
      if (bytesRead === 0) return 0;
      const lines = (rest + chunk.toString('latin1', 0, bytesRead)).split('\n');
      rest = lines.pop();
      for (const line of lines) {
        const f = line.trim().split(/\s+/);
        if (f[1] === local && f[3] === '0A') return parseInt(f[4].split(':')[1], 16);
      }
    }
  } finally {
    await file.close();
  }
}

// Connections made and accepted by the host, each ready for one call, `atOnce` made together
// and then waited for: the host's listen queue holds 5, and a connection past it waits a second
// for its retry.
async function connections(url, count, atOnce) {
  const { hostname, port } = new URL(url);
  const open = () => new Promise((resolve, reject) => {
    const s = net.connect(Number(port), hostname);
    s.once('error', reject);
    s.once('connect', () => {
      s.off('error', reject);
      resolve(s);
    });
  });
  const sockets = [];
  while (sockets.length < count) {
    const batch = Array.from({ length: Math.min(atOnce, count - sockets.length) }, open);
    sockets.push(...(await Promise.all(batch)));
    while ((await unaccepted(Number(port))) > 0) await sleep(0);
  }
  return sockets;
}

// One connection at a time.
async function connect(url) {
  return (await connections(url, 1, 1))[0];
}

// One POST /invoke call with the argument object `args` on `socket`, which the host closes
// after its answer. Resolves to the answer's status and body and the milliseconds from the call
// to its end, whatever the status; rejects when no answer came.
function invokeOn(socket, url, command, args = {}) {
  const body = JSON.stringify(args);
  const request = `POST /invoke/${command} HTTP/1.1\r\nHost: ${new URL(url).host}\r\n` +
    `Content-Type: application/json\r\nContent-Length: ${Buffer.byteLength(body)}\r\n` +
    `Connection: close\r\n\r\n${body}`;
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
      const answer = Buffer.concat(chunks);
      const head = answer.toString('latin1', 0, 12);
      const bodyAt = answer.indexOf('\r\n\r\n');
      if (!/^HTTP\/1\.1 \d{3}$/.test(head) || bodyAt < 0 || Number.isNaN(took))
        reject(new Error(`${command}: ${head || 'no answer'}`));
      else resolve({ status: Number(head.slice(9)), body: answer.toString('utf8', bodyAt + 4), took });
    });
    const t0 = performance.now();
    socket.write(request);
  });
}

// The time of an answer of invokeOn that must have succeeded.
function succeeded(command, answer) {
  if (answer.status !== 200) throw new Error(`${command}: ${answer.status} ${answer.body.slice(0, 200)}`);
  return answer.took;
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

// Another program's exclusive hold of the data folder's cache lock, had once a probe no longer
// gets the lock; `release()` ends it. The shell opens the lock file, flock(1) locks that open
// file and cat keeps it: one process, which also ends when this script does (its input closes).
async function holdCacheLock(dataHome) {
  const lockFile = path.join(dataHome, 'hullscope', 'cache.lock');
  const free = () => spawnSync('flock', ['-n', lockFile, 'true']).status === 0;
  const holder = spawn('sh', ['-c', 'exec 9<>"$0" && flock -x 9 && exec cat', lockFile], {
    stdio: ['pipe', 'ignore', 'inherit'],
  });
  const exited = new Promise((resolve) => holder.once('exit', resolve));
  while (free()) {
    if (holder.exitCode !== null) throw new Error(`the lock holder ended (${holder.exitCode}) before it held ${lockFile}`);
    await sleep(10);
  }
  return {
    async release() {
      holder.kill('SIGTERM');
      await exited;
      while (!free()) await sleep(10);
    },
  };
}

// The flood: while another program holds the cache lock, o.flood get_cached_meta calls at
// once, each on a connection of its own made beforehand, and a sprite call a second after
// them. Each call's time runs from its own call to its answer; the cache calls that answered
// busy are counted, and the sprite must succeed.
async function flood(host, dataHome, game, o) {
  const held = await holdCacheLock(dataHome);
  try {
    // Four at a time: with thousands of sockets each look at /proc/net/tcp takes milliseconds,
    // and the host drops a connection that brings no call within 5 s.
    const made = performance.now();
    const sockets = await connections(host.url, o.flood + 1, 4);
    const spriteSocket = sockets.pop();
    const took = performance.now() - made;
    if (took > 4000)
      throw new Error(`making ${o.flood + 1} connections took ${long(took)}, too near the host's 5 s wait for a call`);
    const calls = sockets.map((socket) => invokeOn(socket, host.url, 'get_cached_meta'));
    const spriteCall = sleep(1000).then(() =>
      invokeOn(spriteSocket, host.url, 'read_weapon_sprite', { args: { gameDir: game, spritePath: SPRITE } }));
    const [answers, sprite] = await Promise.all([Promise.all(calls), spriteCall]);
    const spriteTime = succeeded('read_weapon_sprite', sprite);
    if (!JSON.parse(sprite.body).startsWith('data:image/png;base64,'))
      throw new Error(`read_weapon_sprite: no image: ${sprite.body.slice(0, 200)}`);
    const times = answers.map((a) => a.took);
    return {
      flood_latest: Math.max(...times),
      flood_median: median(times),
      flood_busy: answers.filter((a) => a.status !== 200 && a.body === BUSY).length,
      flood_sprite: spriteTime,
    };
  } finally {
    await held.release();
  }
}

function median(values) {
  const s = [...values].sort((a, b) => a - b);
  return s.length === 0 ? NaN : s[Math.floor((s.length - 1) / 2)];
}
const ms = (v) => (v < 1 ? `${(v * 1000).toFixed(0)} µs` : `${v.toFixed(v < 10 ? 2 : 1)} ms`);
// The flood's times run to seconds.
const long = (v) => (v < 1000 ? ms(v) : `${(v / 1000).toFixed(2)} s`);
const count = (v) => v.toFixed(0);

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
      const answers = await Promise.all(sockets.map((socket) => invokeOn(socket, host.url, 'get_cached_meta')));
      const times = answers.map((answer) => succeeded('get_cached_meta', answer));
      if (i === 0) {
        figures.quick_64_first_worst = Math.max(...times);
        continue;
      }
      together.push(...times);
      worst = Math.max(worst, ...times);
    }
    figures.quick_64 = median(together);
    figures.quick_64_worst = worst;
    if (o.flood > 0) Object.assign(figures, await flood(host, dataHome, game, o));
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
  ['ships_faults', 'minor page faults a load_ships', count],
];

// How many answered busy is no figure to be lower in.
const UNCOMPARED = new Set(['flood_busy']);

function floodFigures(n) {
  const calls = `get_cached_meta, ${n} at once while another program holds the cache lock`;
  return [
    ['flood_latest', `${calls} (latest answer)`, long],
    ['flood_median', `${calls} (median answer)`, long],
    ['flood_busy', `${calls}, answered busy (of ${n})`, count],
    ['flood_sprite', 'read_weapon_sprite a second after them', long],
  ];
}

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
    for (const [key, label, show = ms] of [...FIGURES, ...(o.flood > 0 ? floodFigures(o.flood) : [])]) {
      const parts = builds.map((b) => {
        const s = summary(b.runs.map((f) => f[key]));
        return `${b.name} ${show(s.median)} (${show(s.low)}–${show(s.high)})`;
      });
      let line = `${label}: ${parts.join('; ')}`;
      const [own, ...others] = builds;
      for (const base of UNCOMPARED.has(key) ? [] : others) {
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
