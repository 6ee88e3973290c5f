// Slow-disk benchmark: how soon commands answer while the three folder loads that a choice of
// folder starts (weapons, ships, fighters) run on a slow disk. The page test host runs with
// the preload library slow_disk (every open and folder listing under the game folder waits
// HULLSCOPE_SLOW_MS ms, one at a time) over synthetic installations of our own; the cache
// (outside the game folder) was written beforehand by a host without it.
//
// get_cached_meta, load_data and read_weapon_sprite are timed from the call to the answer:
// first alone (ten calls each, on the same slow disk: their own time), then while the three
// loads run, each in a loop of its own with 100 ms between calls. Then the three loads run
// again, and a second after they have begun one re-choice of the folder (load_from_dir,
// answered from the cache) is timed to its beginning (its turn in the counter file
// cache.turn.json) and its answer.
//
//   node bench/slow_disk.mjs [--build DIR] [--host PATH] [--ms N] [--mods 20,8] [--rounds N]
//
// --build: the build folder with slow_disk, write_install and page_test_host (default:
// HULLSCOPE_BUILD, else build-release); --host: another page_test_host to time (another build).
import { spawnSync } from 'node:child_process';
import { mkdtemp, readFile, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { fileURLToPath } from 'node:url';
import { startHostProcess } from './host_process.mjs';

const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');

function options() {
  const o = {
    build: process.env.HULLSCOPE_BUILD || path.join(repoRoot, 'build-release'),
    host: '',
    ms: 2,
    mods: [20, 8],
    rounds: 1,
  };
  const args = process.argv.slice(2);
  for (let i = 0; i < args.length; i += 2) {
    const [key, value] = [args[i], args[i + 1]];
    if (value === undefined) throw new Error(`${key} needs a value`);
    if (key === '--build') o.build = path.resolve(value);
    else if (key === '--host') o.host = path.resolve(value);
    else if (key === '--ms') o.ms = Number(value);
    else if (key === '--mods') o.mods = value.split(',').map(Number);
    else if (key === '--rounds') o.rounds = Number(value);
    else throw new Error(`unknown option ${key}`);
  }
  if (!o.host) o.host = path.join(o.build, 'page_test_host');
  return o;
}

async function startHost(program, dataHome, env = {}) {
  const host = await startHostProcess(program, dataHome, env);
  return {
    ...host,
    async invoke(command, args) {
      const res = await fetch(new URL(`/invoke/${command}`, host.url), {
        method: 'POST',
        headers: { 'Content-Type': 'application/json' },
        body: JSON.stringify(args ?? {}),
      });
      const body = await res.text();
      if (res.status !== 200) throw new Error(`${command}: ${res.status} ${body.slice(0, 200)}`);
      return body;
    },
  };
}

const now = () => performance.now();

async function timed(promise) {
  const t0 = now();
  await promise;
  return now() - t0;
}

async function counter(dataHome) {
  try {
    return JSON.parse(await readFile(path.join(dataHome, 'hullscope', 'cache.turn.json'), 'utf8'));
  } catch {
    return { turn: 0, chosen: 0 };
  }
}

// Resolves once the counter satisfies `done`, polling every millisecond or two.
async function counterReaches(dataHome, done) {
  for (;;) {
    if (done(await counter(dataHome))) return;
    await sleep(1);
  }
}

function median(values) {
  const s = [...values].sort((a, b) => a - b);
  return s.length === 0 ? NaN : s[Math.floor((s.length - 1) / 2)];
}
const ms = (v) => `${v.toFixed(v < 10 ? 1 : 0)} ms`;

const QUICK = [
  ['get_cached_meta', () => ({})],
  ['load_data', () => ({})],
  ['read_weapon_sprite', (game) => ({ args: { gameDir: game, spritePath: 'graphics/weapons/core_w3_turret.png' } })],
];

async function round(o, game, dataHome) {
  const host = await startHost(o.host, dataHome, {
    LD_PRELOAD: path.join(o.build, 'libslow_disk.so'),
    HULLSCOPE_SLOW_PREFIX: game,
    HULLSCOPE_SLOW_MS: String(o.ms),
  });
  try {
    const gameArgs = { args: { gameDir: game } };
    // Their own time on the slow disk, with nothing else running.
    const idle = Object.fromEntries(QUICK.map(([command]) => [command, []]));
    for (let i = 0; i < 10; i++)
      for (const [command, args] of QUICK) idle[command].push(await timed(host.invoke(command, args(game))));
    // The three loads a choice starts; `running` until all have answered.
    const threeLoads = () => {
      const t0 = now();
      const state = { running: true };
      const ends = [
        host.invoke('load_from_dir', { args: { gameDir: game, rescan: true } }),
        host.invoke('load_ships_from_dir', gameArgs),
        host.invoke('load_fighters_from_dir', gameArgs),
      ].map((p) => p.then(() => now() - t0));
      state.done = Promise.all(ends).finally(() => (state.running = false));
      return state;
    };

    // Each quick command in a loop of its own, so that one held back does not hold the others.
    let loads = threeLoads();
    const during = Object.fromEntries(await Promise.all(QUICK.map(async ([command, args]) => {
      const times = [];
      while (loads.running) {
        const took = await timed(host.invoke(command, args(game)));
        times.push(took); // begun while the loads ran: counted, however late it answers
        await Promise.race([sleep(100), loads.done]);
      }
      return [command, times];
    })));
    const [weapons, ships, fighters] = await loads.done;

    // The re-choice beside three loads of their own, with no quick command under way: a
    // load_data holds the cache lock shared while it lists the slow folder, and a choice's
    // turn waits for that.
    const before = await counter(dataHome);
    loads = threeLoads();
    await counterReaches(dataHome, (c) => c.turn >= before.turn + 3);
    await sleep(1000); // the scans are under way
    const begun = await counter(dataHome);
    const t = now();
    const answer = host.invoke('load_from_dir', gameArgs);
    // Its turn is the next one taken; a build that records a choice as pending sets `chosen`
    // only once the choice has answered.
    await counterReaches(dataHome, (c) => c.turn > begun.turn || c.chosen > begun.chosen);
    const rechoice = { begin: now() - t };
    await answer;
    rechoice.answer = now() - t;
    rechoice.during = loads.running;
    await loads.done;
    return { idle, during, rechoice, loads: { weapons, ships, fighters } };
  } finally {
    await host.stop();
  }
}

async function main() {
  const o = options();
  console.log(`slow disk: ${o.ms} ms an open or listing; host ${o.host}`);
  for (const mods of o.mods) {
    const root = await mkdtemp(path.join(tmpdir(), 'hullscope-slow-disk-'));
    try {
      const game = path.join(root, 'game');
      const dataHome = path.join(root, 'data');
      const wrote = spawnSync(path.join(o.build, 'write_install'), [game, String(mods)], { stdio: 'inherit' });
      if (wrote.status !== 0) throw new Error('write_install failed');
      // The cache, written at full speed.
      const primer = await startHost(o.host, dataHome);
      await primer.invoke('load_from_dir', { args: { gameDir: game } });
      // Each load alone at full speed, the median of three (the weapons rescan their folder).
      const full = {};
      for (const command of ['load_from_dir', 'load_ships_from_dir', 'load_fighters_from_dir']) {
        const times = [];
        for (let i = 0; i < 3; i++)
          times.push(await timed(primer.invoke(command, { args: { gameDir: game, rescan: true } })));
        full[command] = median(times);
      }
      await primer.stop();
      console.log(`== ${mods} mods (each load alone at full speed, median of 3: weapons ${ms(full.load_from_dir)}, ships ` +
        `${ms(full.load_ships_from_dir)}, fighters ${ms(full.load_fighters_from_dir)})`);
      for (let r = 0; r < o.rounds; r++) {
        const { idle, during, rechoice, loads } = await round(o, game, dataHome);
        console.log(`round ${r + 1}:`);
        for (const [command] of QUICK) {
          const [v, i] = [during[command], idle[command]];
          console.log(`  ${command}: while loading n=${v.length} median ${ms(median(v))} worst ` +
            `${ms(Math.max(...v))}; alone median ${ms(median(i))} worst ${ms(Math.max(...i))}`);
        }
        console.log(`  re-choice: began after ${ms(rechoice.begin)}, answered after ${ms(rechoice.answer)}` +
          `${rechoice.during ? '' : ' (the loads had ended)'}; slowed loads answered after: weapons ` +
          `${ms(loads.weapons)}, ships ${ms(loads.ships)}, fighters ${ms(loads.fighters)}`);
      }
    } finally {
      await rm(root, { recursive: true, force: true });
    }
  }
}

await main();
