// A new game folder, and a changed one, end to end with the real commands over copies of the
// sample game: every tab follows a second import; "刷新数据" reads the folder's files again;
// a start whose cache no longer fits its mods imports the known folder without a dialog; the
// details panels go back to their start with their lists; a slow load of the old folder never
// brings it back, nor does "刷新数据" pressed before a new folder's load answers; a stored
// folder that is gone is named and asked for again; an import of a folder that is not a game
// folder names what it lacks. Two programs on one data folder: the cache follows the folder
// chosen last in either.
import assert from 'node:assert/strict';
import { cp, mkdir, rename, rm, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { after, before, describe, it } from './lib/testing.mjs';
import {
  countAnswers, countReadAnswers, dialogOpens, invokeOnHost, openHostAndBrowser, recordStatuses, sampleGame, startHost, statusAfter, statusLog,
  waitForStatus, waitUntil,
} from './lib/harness.mjs';

// A small mod of our own with one weapon.
async function addMod(game, name, weaponName) {
  const dir = path.join(game, 'mods', name, 'data/weapons');
  await mkdir(dir, { recursive: true });
  await writeFile(path.join(game, 'mods', name, 'mod_info.json'), JSON.stringify({ id: name, name }));
  await writeFile(path.join(dir, 'weapon_data.csv'), `name,id,type,range,damage/shot,OPs\n${weaponName},tiny_repeater,KINETIC,500,12,4\n`);
  await writeFile(path.join(dir, 'tiny_repeater.wpn'), '{"id":"tiny_repeater","type":"BALLISTIC","size":"SMALL"}');
}

const columnOf = (page, table, n) =>
  page.$$eval(`#${table} tbody tr:not(.empty)`, (trs, i) => trs.map((tr) => tr.cells[i].textContent), n);
const sourcesOf = async (page, table) => [...new Set(await columnOf(page, table, 1))].sort();
const LIST_TABS = [['ships', 'ship-table-root'], ['fighters', 'fighter-table-root']];
const importLine = (dir) => `[load_from_dir] args = LoadFromDirArgs { game_dir: ${JSON.stringify(dir)} }`;

// Waits until the table has rows, with (`shown`) or without Arclight Armory's among them.
const waitForArclight = (page, table, shown) => page.waitForFunction(([t, want]) => {
  const rows = [...document.querySelectorAll(`#${t} tbody tr:not(.empty)`)];
  return rows.length > 0 && rows.some((tr) => tr.cells[1]?.textContent === 'Arclight Armory') === want;
}, [table, shown], { timeout: 15000 });

// The meta record names `dir`, and each of the three cached lists holds that folder's items.
async function assertCachedFrom(host, dir) {
  assert.equal((await invokeOnHost(host, 'get_cached_meta')).game_dir, dir);
  for (const [command, member, kind] of [['load_data', 'weapons', 'weapon'], ['load_ships', 'ships', 'ship'],
    ['load_fighters', 'fighters', 'fighter']]) {
    const items = (await invokeOnHost(host, command))[member];
    assert.ok(items.length > 0, command);
    assert.ok(items.every((item) => item[kind].csv_path.startsWith(`${dir}/`)), command);
  }
}

// Two copies of the sample game beside the host's data folder: A whole, B without its Arclight mod.
async function copyGames(host) {
  const root = path.dirname(host.dataHome);
  const gameA = path.join(root, 'game-a');
  const gameB = path.join(root, 'game-b');
  await cp(sampleGame, gameA, { recursive: true });
  await cp(sampleGame, gameB, { recursive: true });
  await rm(path.join(gameB, 'mods/arclight-armory'), { recursive: true });
  return { gameA, gameB };
}

describe('the game folder', () => {
  let host;
  let browser;
  let page;
  let gameA;
  let gameB;
  before(async () => {
    ({ host, browser, page } = await openHostAndBrowser());
    ({ gameA, gameB } = await copyGames(host));
  });
  after(async () => {
    await browser?.close();
    await host?.stop();
  });

  const column = (table, n) => columnOf(page, table, n);
  const sources = (table) => sourcesOf(page, table);
  const show = (tab) => page.click(`#tab-${tab}`);
  const importDir = async (dir) => {
    await host.queueDialog(dir);
    await page.click('#btn-set-game-dir');
  };
  // The ships and fighters loads the host ran for `dir` since `mark` (an index into its log).
  // The weapons table of a new page life has rows.
  const weaponsShown = () => page.waitForFunction(() => document.querySelectorAll('#table-root tbody tr:not(.empty)').length > 0,
                                                  null, { timeout: 15000 });
  const loadsSince = (mark, dir) => host.log.slice(mark).filter((l) =>
    l === `[load_ships_from_dir] args = LoadShipsArgs { game_dir: ${JSON.stringify(dir)} }`
    || l === `[load_fighters_from_dir] args = LoadFightersArgs { game_dir: ${JSON.stringify(dir)} }`);

  it('after a second import of another folder, the ships and fighters tabs show its lists', async () => {
    await host.queueDialog(gameA);
    await page.goto(host.url);
    await waitForStatus(page, /^导入完成/);
    await show('ships');
    await waitForStatus(page, /^共 \d+ 条舰船/, 15000);
    assert.deepEqual(await sources('ship-table-root'), ['Arclight Armory', '原版'].sort());
    await show('fighters');
    await waitForStatus(page, /^共 \d+ 条战机/, 15000);
    assert.ok((await sources('fighter-table-root')).includes('Arclight Armory'));

    await show('weapons');
    const mark = host.log.length;
    await statusAfter(page, () => importDir(gameB), /^导入完成/);
    const text = await page.textContent('#status');
    // Both tables held Arclight rows: without them, both reloads have answered.
    await page.waitForFunction(() => ![...document.querySelectorAll('#ship-table-root tbody tr, #fighter-table-root tbody tr')]
      .some((tr) => tr.cells[1]?.textContent === 'Arclight Armory'), null, { timeout: 15000 });
    assert.equal(loadsSince(mark, gameB).length, 2);
    // The reloads of the hidden tabs left the import's text.
    assert.equal(await page.textContent('#status'), text);
    assert.deepEqual(await sources('ship-table-root'), ['原版']);
    assert.deepEqual(await sources('fighter-table-root'), ['原版']);
    assert.deepEqual(await sources('table-root'), ['原版']);
  });

  it('an import while the ships tab is shown updates the tab when its load answers', async () => {
    await show('ships');
    // The shown tab says its old list's count at once: only the reload's own text counts.
    await statusAfter(page, () => importDir(gameA), /^共 \d+ 条舰船；支持筛选\/导出$/, 15000);
    const count = await page.textContent('#status');
    assert.deepEqual(await sources('ship-table-root'), ['Arclight Armory', '原版'].sort());
    assert.equal(count, `共 ${(await column('ship-table-root', 0)).length} 条舰船；支持筛选/导出`);
    await page.waitForFunction(() => [...document.querySelectorAll('#fighter-table-root tbody tr')]
      .some((tr) => tr.cells[1]?.textContent === 'Arclight Armory'), null, { timeout: 15000 });
  });

  it('"刷新数据" reads the folder again: a mod added, then changed in place, shows its weapons', async () => {
    await show('weapons');
    const opens = dialogOpens(host).length;
    const before = (await column('table-root', 0)).length;
    await addMod(gameA, 'tiny-arms', 'Tiny Repeater');
    await page.click('#btn-refresh');
    await waitForStatus(page, `共 ${before + 1} 条；支持筛选/导出`, 15000);
    assert.ok((await column('table-root', 0)).includes('Tiny Repeater'));
    assert.ok(host.log.includes(`[load_from_dir] args = LoadFromDirArgs { game_dir: ${JSON.stringify(gameA)}, rescan: true }`));

    // The same mods, so the same fingerprint: only reading the files finds the new name.
    await addMod(gameA, 'tiny-arms', 'Tiny Repeater Mk2');
    await page.click('#btn-refresh');
    await page.waitForFunction(() => [...document.querySelectorAll('#table-root tbody tr')]
      .some((tr) => tr.cells[0].textContent === 'Tiny Repeater Mk2'), null, { timeout: 15000 });
    assert.equal(await page.textContent('#status'), `共 ${before + 1} 条；支持筛选/导出`);
    assert.equal(dialogOpens(host).length, opens);
  });

  it('a start whose cache no longer fits the mods imports the known folder without a dialog', async () => {
    const opens = dialogOpens(host).length;
    await rm(path.join(gameA, 'mods/tiny-arms'), { recursive: true });
    await page.reload();
    await waitForStatus(page, /^导入完成/, 15000);
    assert.equal(dialogOpens(host).length, opens);
    assert.ok(!(await column('table-root', 0)).includes('Tiny Repeater Mk2'));
    assert.ok(host.log.includes(`[load_from_dir] args = LoadFromDirArgs { game_dir: ${JSON.stringify(gameA)} }`));
  });

  it('puts every details panel back to its start when its list is replaced', async () => {
    // The page life of the start above: nothing of ships and fighters loaded yet.
    for (const [tab, table, count] of [['ships', 'ship-table-root', /^共 \d+ 条舰船/], ['fighters', 'fighter-table-root', /^共 \d+ 条战机/]]) {
      await show(tab);
      await waitForStatus(page, count, 15000);
      await page.click(`#${table} tbody tr`);
    }
    await show('weapons');
    await page.click('#table-root tbody tr');
    const details = () => page.evaluate(() => ['details-root', 'ship-details-root', 'fighter-details-root']
      .map((id) => document.getElementById(id).textContent));
    assert.ok((await details()).every((t) => t.length > 20), JSON.stringify(await details()));

    const mark = host.log.length;
    // The weapons tab shows the text of the start's import again: only a new one counts.
    await statusAfter(page, () => importDir(gameB), /^导入完成/);
    assert.equal((await details())[0], '');
    await waitUntil(() => loadsSince(mark, gameB).length === 2, 'both reloads');
    await page.waitForFunction(() => ['ship-details-root', 'fighter-details-root']
      .map((id) => document.getElementById(id).textContent).join('|') === '点击舰船查看详情|', null, { timeout: 15000 });
    assert.deepEqual(await details(), ['', '点击舰船查看详情', '']);
  });

  // The ships and fighters loads of the old folder, started in the background by a start from
  // the cache, are held until an import of another folder and its reloads have written: they
  // write nothing then.
  it('an import while the old folder\'s loads are slow: every tab, the meta record and the next start follow it', async () => {
    const writes = (from) => host.log.slice(from).filter((l) => l.startsWith('[cache] 写入完成')).length;
    const skips = (from) => host.log.slice(from).filter((l) => l.startsWith('[cache] 跳过写入：')).length;
    await show('weapons');
    const first = host.log.length;
    await statusAfter(page, () => importDir(gameA), /^导入完成/);
    // The weapons, and the ships and fighters tabs (set up before) follow.
    await waitUntil(() => writes(first) === 3, 'the cache writes of the first folder');
    const OLD_LOADS = ['load_ships_from_dir', 'load_fighters_from_dir'];
    for (const command of OLD_LOADS) await host.holdCalls(command);
    const mark = host.log.length;
    await page.reload();
    await weaponsShown();
    // Both loads of the old folder have begun, and wait, before the import.
    for (const command of OLD_LOADS) await host.waitHeld(command);
    await waitUntil(() => loadsSince(mark, gameA).length === 2, 'the old folder\'s loads in the log');
    await importDir(gameB);
    await waitForStatus(page, /^导入完成/, 15000);
    // The import has written and the meta record names the new folder while the old loads
    // wait; the reloads of the new folder's lists wait for them, as a list calls for another
    // folder only once its call under way has answered.
    await waitUntil(() => writes(mark) >= 1, 'the import\'s write');
    assert.equal(writes(mark), 1);
    assert.equal((await invokeOnHost(host, 'get_cached_meta')).game_dir, gameB);
    for (const command of OLD_LOADS) await host.releaseCalls(command);
    await waitUntil(() => writes(mark) === 3 && skips(mark) === 2, 'the late loads and the reloads', 30000);
    // The newest loads, the new folder's, have been drawn: no call of the page is left to write.
    for (const [, table] of LIST_TABS) await waitForArclight(page, table, false);
    // The import and both reloads wrote; the two late loads of the old folder did not.
    assert.equal(writes(mark), 3);
    assert.equal(skips(mark), 2);
    assert.deepEqual(await sources('table-root'), ['原版']);
    assert.deepEqual(await sources('ship-table-root'), ['原版']);
    assert.deepEqual(await sources('fighter-table-root'), ['原版']);
    // All three lists of the new folder are cached.
    await assertCachedFrom(host, gameB);

    // The next start opens the chosen folder from the cache.
    const next = host.log.length;
    await page.reload();
    await weaponsShown();
    assert.deepEqual(await sources('table-root'), ['原版']);
    assert.ok(host.log.slice(next).some((l) => l.startsWith('[cache][boot] 直接使用有效缓存（weapons')), host.log.slice(next).join('\n'));
    // Its ships and fighters loads start in the background once the weapons are shown: both have
    // come to the host before the log is searched for the old folder.
    await waitUntil(() => loadsSince(next, gameA).length + loadsSince(next, gameB).length === 2,
                    'the background loads of the next start');
    assert.equal(loadsSince(next, gameA).length, 0);
    assert.ok(!host.log.slice(next).some((l) => l.includes(JSON.stringify(gameA))), host.log.slice(next).join('\n'));
  });

  // The player chose B, slow to load, and then A again, whose weapons come from the cache: the
  // page and the cache stay on A when B's load answers last.
  it('a folder chosen again while another one loads is where the page, the cache and the next start end', async () => {
    const arclight = async (table) => (await sources(table)).includes('Arclight Armory');
    await show('weapons');
    await statusAfter(page, () => importDir(gameA), /^导入完成/);
    const doneA = await page.textContent('#status');
    await host.holdCalls('load_from_dir');
    const mark = host.log.length;
    await importDir(gameB);
    await host.waitHeld('load_from_dir');
    await waitUntil(() => host.log.slice(mark).includes(importLine(gameB)), 'the load of B in the log');
    await statusAfter(page, () => importDir(gameA), doneA);
    const lateRead = await countReadAnswers(page, 'load_from_dir');
    await host.releaseCalls('load_from_dir');
    const skipped = `[cache] 跳过写入：缓存已属于之后开始加载的游戏目录（缓存：${gameA}，本次：${gameB}）`;
    await waitUntil(() => host.log.slice(mark).includes(skipped), 'the late answer of B', 30000);
    // The page has taken B's late answer.
    await lateRead(1);
    assert.equal(await page.textContent('#status'), doneA);
    assert.ok(await arclight('table-root'));
    for (const [tab, table] of [['ships', 'ship-table-root'], ['fighters', 'fighter-table-root']]) {
      await show(tab);
      await page.waitForFunction((t) => [...document.querySelectorAll(`#${t} tbody tr`)]
        .some((tr) => tr.cells[1]?.textContent === 'Arclight Armory'), table, { timeout: 15000 });
    }
    assert.equal(loadsSince(mark, gameB).length, 0);
    await assertCachedFrom(host, gameA);
    // "刷新数据" reads A again.
    await show('weapons');
    const refresh = host.log.length;
    await statusAfter(page, () => page.click('#btn-refresh'), /^共 \d+ 条；支持筛选\/导出$/, 15000);
    assert.ok(host.log.slice(refresh).includes(`[load_from_dir] args = LoadFromDirArgs { game_dir: ${JSON.stringify(gameA)}, rescan: true }`));
    // The next start opens A from the cache.
    const next = host.log.length;
    await page.reload();
    await weaponsShown();
    assert.ok(await arclight('table-root'));
    assert.ok(host.log.slice(next).some((l) => l.startsWith('[cache][boot] 直接使用有效缓存（weapons，目录：' + gameA)),
      host.log.slice(next).join('\n'));
  });

  // The player chose B, slow to load, and pressed "刷新数据" before it answered.
  it('"刷新数据" while a new folder loads reads that folder: the page, the cache and the next start end there', async () => {
    await show('weapons');
    await statusAfter(page, () => importDir(gameA), /^导入完成/);
    for (const [tab, table] of LIST_TABS) {
      await show(tab);
      await waitForArclight(page, table, true);
    }
    await show('weapons');
    await assertCachedFrom(host, gameA);
    const vanilla = (await column('table-root', 1)).filter((s) => s === '原版').length;
    const answered = await countAnswers(page, 'load_from_dir');
    await host.holdCalls('load_from_dir');
    const mark = host.log.length;
    await importDir(gameB);
    await host.waitHeld('load_from_dir');
    await page.click('#btn-refresh');
    // The refresh's answer, and then the import's late one.
    await answered(1);
    await host.releaseCalls('load_from_dir');
    await answered(2);
    assert.equal(await page.textContent('#status'), `共 ${vanilla} 条；支持筛选/导出`);
    assert.deepEqual(await sources('table-root'), ['原版']);
    assert.ok(host.log.slice(mark).includes(`[load_from_dir] args = LoadFromDirArgs { game_dir: ${JSON.stringify(gameB)}, rescan: true }`));
    for (const [tab, table] of LIST_TABS) {
      await show(tab);
      await waitForArclight(page, table, false);
    }
    await assertCachedFrom(host, gameB);
    const next = host.log.length;
    await page.reload();
    await weaponsShown();
    assert.deepEqual(await sources('table-root'), ['原版']);
    assert.ok(host.log.slice(next).some((l) => l.startsWith('[cache][boot] 直接使用有效缓存（weapons，目录：' + gameB)),
      host.log.slice(next).join('\n'));
  });

  it('a start whose stored folder is gone names it and opens the dialog once', async () => {
    const gameC = path.join(path.dirname(host.dataHome), 'game-c');
    await cp(sampleGame, gameC, { recursive: true });
    await statusAfter(page, () => importDir(gameC), /^导入完成/);
    await rename(gameC, `${gameC}-moved`);
    const opens = dialogOpens(host).length;
    await page.addInitScript(recordStatuses);
    await page.reload();
    await waitForStatus(page, '已取消选择。');
    assert.deepEqual(await statusLog(page), ['正在加载/分析...', `游戏目录不存在：${gameC}`, '已取消选择。']);
    const DIALOG = { title: '请选择《Voidfarer》安装目录（包含 voidfarer-core 的那个目录）', directory: true, multiple: false };
    assert.deepEqual(dialogOpens(host).slice(opens).map((o) => JSON.parse(o)), [{ ...DIALOG, defaultPath: gameC }]);
    assert.deepEqual(await column('table-root', 0), []);
    // Only the start asks by itself.
    await statusAfter(page, () => page.click('#btn-refresh'), `加载失败：游戏目录不存在：${gameC}`);
    assert.equal(dialogOpens(host).length, opens + 1);
  });

  it('an import of a folder without voidfarer-core names the folder and what it lacks', async () => {
    const modsOnly = path.join(path.dirname(host.dataHome), 'mods-only');
    await cp(path.join(sampleGame, 'mods'), path.join(modsOnly, 'mods'), { recursive: true });
    const opens = dialogOpens(host).length;
    // The dialogs the page asks for from here on, counted as it asks.
    await page.evaluate(() => {
      window.__dialogOpens = 0;
      const real = window.fetch;
      window.fetch = (...args) => {
        if (String(args[0]).startsWith('/dialog/open')) window.__dialogOpens++;
        return real(...args);
      };
    });
    await statusAfter(page, () => importDir(modsOnly), `导入失败：不是游戏目录（缺少 voidfarer-core）：${modsOnly}`);
    // The failed import asks no more: a task after its text, what the failure set off has run.
    assert.equal(await page.evaluate(() => new Promise((r) => setTimeout(() => r(window.__dialogOpens), 0))), 1);
    assert.equal(dialogOpens(host).length, opens + 1);
    assert.deepEqual(await column('table-root', 0), []);
  });
});

// Two windows are two programs: each runs its own commands and keeps its own state, and only the
// data folder (the cache, its lock and its turns) is shared, so each page has a host of its own.
describe('two programs on one data folder', () => {
  let host1;
  let host2;
  let browser;
  let page1;
  let page2;
  let gameA;
  let gameB;
  before(async () => {
    ({ host: host1, browser, page: page1 } = await openHostAndBrowser());
    host2 = await startHost({ dataHome: host1.dataHome });
    page2 = await browser.context.newPage();
    ({ gameA, gameB } = await copyGames(host1));
  });
  after(async () => {
    await browser?.close();
    await host2?.stop();
    await host1?.stop();
  });

  // The first player chose B, slow to load; the second then chose A. The first window shows B
  // and reloads its ships and fighters of B when the import answers, after A's loads.
  it('the folder chosen last in either keeps the cache; the other window still shows its own choice', async () => {
    await host1.queueDialog(gameA);
    await page1.goto(host1.url);
    await waitForStatus(page1, /^导入完成/, 15000);
    for (const [tab, table] of LIST_TABS) {
      await page1.click(`#tab-${tab}`);
      await waitForArclight(page1, table, true);
    }
    await page1.click('#tab-weapons');
    await host1.holdCalls('load_from_dir');
    await host1.queueDialog(gameB);
    await page1.click('#btn-set-game-dir');
    await host1.waitHeld('load_from_dir');
    await waitUntil(() => host1.log.includes(importLine(gameB)), 'the load of B in the log');

    await page2.goto(host2.url);
    // Whatever the start makes of the cache meanwhile, the player then chooses A.
    await waitForStatus(page2, /^(?!正在)./, 15000);
    await host2.queueDialog(gameA);
    await statusAfter(page2, () => page2.click('#btn-set-game-dir'), /^导入完成/, 15000);
    for (const [tab, table] of LIST_TABS) {
      await page2.click(`#tab-${tab}`);
      await waitForArclight(page2, table, true);
    }
    assert.equal(await page1.textContent('#status'), '正在扫描并导入数据…', 'B answered before the other window was done');
    await host1.releaseCalls('load_from_dir');

    await waitForStatus(page1, /^导入完成/, 15000);
    for (const [, table] of LIST_TABS) await waitForArclight(page1, table, false);
    assert.deepEqual(await sourcesOf(page1, 'table-root'), ['原版']);
    await assertCachedFrom(host1, gameA);

    const next = host2.log.length;
    await page2.reload();
    await page2.waitForFunction(() => document.querySelectorAll('#table-root tbody tr:not(.empty)').length > 0, null,
      { timeout: 15000 });
    assert.ok((await sourcesOf(page2, 'table-root')).includes('Arclight Armory'));
    assert.ok(host2.log.slice(next).some((l) => l.startsWith('[cache][boot] 直接使用有效缓存（weapons，目录：' + gameA)),
      host2.log.slice(next).join('\n'));
    assert.deepEqual(await sourcesOf(page1, 'table-root'), ['原版']);
  });

  // The second player chose B while the first window's choice of C was still loading; B
  // answered and shows, then C's import failed (its weapons table could not be read). The next
  // start of the second window opens B, the player's last choice that answered, with its ships
  // and fighters written for it.
  it('an import that answered while the other window\'s was under way is the next start\'s when that one fails', async () => {
    const gameC = path.join(path.dirname(host1.dataHome), 'game-c');
    await cp(sampleGame, gameC, { recursive: true });
    await host2.holdCalls('load_from_dir');
    await host2.queueDialog(gameB);
    await page2.click('#btn-set-game-dir');
    await host2.waitHeld('load_from_dir');
    await host1.holdCalls('load_from_dir');
    await host1.queueDialog(gameC);
    await page1.click('#btn-set-game-dir');
    await host1.waitHeld('load_from_dir');

    await host2.releaseCalls('load_from_dir');
    await waitForStatus(page2, /^导入完成/);
    for (const [tab, table] of LIST_TABS) {
      await page2.click(`#tab-${tab}`);
      await waitForArclight(page2, table, false);
    }
    await page2.click('#tab-weapons');
    const table = path.join(gameC, 'voidfarer-core/data/weapons/weapon_data.csv');
    await rm(table);
    await mkdir(table);
    await host1.releaseCalls('load_from_dir');
    await waitForStatus(page1, `导入失败：扫描游戏目录失败: ${gameC}`);

    const next = host2.log.length;
    await page2.reload();
    await waitForStatus(page2, /^共 \d+ 条/);
    assert.deepEqual(await sourcesOf(page2, 'table-root'), ['原版']);
    for (const [tab, table] of LIST_TABS) {
      await page2.click(`#tab-${tab}`);
      await waitForArclight(page2, table, false);
    }
    const since = () => host2.log.slice(next);
    await waitUntil(() => ['ships', 'fighters'].every((kind) => since().some((l) => l.startsWith('[cache] 写入完成')
      && l.endsWith(`${kind}.json`))), 'the ships and fighters of B written');
    assert.ok(!since().some((l) => l.includes('跳过写入')), since().join('\n'));
    await assertCachedFrom(host2, gameB);
  });
});
