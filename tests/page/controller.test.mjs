// The page controller: start-up with and without a cache, the folder dialog, refresh, clearing
// the cache, export, and when the ships and fighters halves load.
import assert from 'node:assert/strict';
import { mkdir, readdir, readFile } from 'node:fs/promises';
import path from 'node:path';
import { after, before, describe, it } from './lib/testing.mjs';
import {
  answerCommand, countAnswers, dialogOpens, openSettledApp, recordCalls, recordStatuses, restart, startWith, statusAfter,
  statusLog, waitForStatus, waitUntil, weaponItem,
} from './lib/harness.mjs';

const DIALOG = '{"title":"请选择《Voidfarer》安装目录（包含 voidfarer-core 的那个目录）","directory":true,"multiple":false}';
const META = { env_hash: 'h', game_dir: '/games/voidfarer', updated_at: 1 };

const items = [
  weaponItem({ weapon: { id: 'a', name: 'Alpha Cannon' }, score: { total: 20 } }),
  weaponItem({ weapon: { id: 'b', name: 'Beta Laser', weapon_type: 'ENERGY' }, score: { total: 90 } }),
  weaponItem({ weapon: { id: 'c', name: 'Gamma Rocket', weapon_type: 'MISSILE' }, score: { total: 50 } }),
];

// The export's columns: the weapons table's, then the rating panel's eight scores and the comment.
const EXPORT_HEADER = ['名称', '来源', '总评分', '槽位', '武器类型', '伤害类型', 'DPS分', '爆发分', '幅能效率分', '射程分',
  '命中效率分', '实用性分', '性价比分', '点防御分', '简评'];
const dialogSaves = (host) =>
  host.log.filter((l) => l.startsWith('[page_test_host] dialog.save ')).map((l) => l.slice('[page_test_host] dialog.save '.length));
const saveOptions = (defaultPath) =>
  JSON.stringify({ title: '导出CSV', filters: [{ name: 'CSV 文件', extensions: ['csv'] }], defaultPath });

const rowNames = (page) => page.$$eval('#table-root tbody tr', (trs) => trs.map((tr) => tr.textContent.trim()));
const names = (page) =>
  page.$$eval('#table-root tbody tr:not(.empty) td.col-name', (tds) => tds.map((td) => td.textContent));
const statusText = (page) => page.textContent('#status');
// The dialog's options with the folder it starts at.
const withStart = (dir) => `${DIALOG.slice(0, -1)},"defaultPath":${JSON.stringify(dir)}}`;
const halvesLog = (page) => page.evaluate(() => window.__halves?.log ?? []);

describe('page controller', () => {
  let app;
  let page;
  // The first page life meets an empty data folder and asks once (answered as cancelled).
  before(async () => ({ app, page } = await openSettledApp()));
  after(() => app?.close());

  describe('start-up', () => {
    it('with a usable cache fills the table, learns the folder and opens no dialog', async () => {
      const opens = dialogOpens(app.host).length;
      await startWith(app, items);
      assert.deepEqual(await names(page), ['Alpha Cannon', 'Beta Laser', 'Gamma Rocket']);
      assert.equal(app.calls.load_data.length, 1);
      assert.deepEqual(app.calls.get_cached_meta, [{}]);
      assert.equal(dialogOpens(app.host).length, opens);
      assert.equal(await page.inputValue('#weapon-search'), '');
    });

    it('without a cache opens the dialog once with its options; cancelling empties the view', async () => {
      const opens = dialogOpens(app.host).length;
      await app.host.queueDialog(null);
      const texts = [];
      await restart(app, { load_data: () => ({ error: 'NEED_GAME_DIR' }) }, {
        fakeHalves: true,
        initScript: () => {
          window.__texts = [];
          new MutationObserver(() => window.__texts.push(document.getElementById('status').textContent))
            .observe(document, { subtree: true, childList: true, characterData: true });
        },
      });
      await waitForStatus(page, '已取消选择。');
      texts.push(...(await page.evaluate(() => [...new Set(window.__texts)])));
      assert.deepEqual(texts.filter((t) => t !== ''), ['正在加载/分析...', '尚未设置游戏目录，将打开选择对话框…', '已取消选择。']);
      assert.deepEqual(dialogOpens(app.host).slice(opens), [DIALOG]);
      assert.deepEqual(await rowNames(page), ['暂无数据']);
      // The start-up dialog is opened once; a refresh meeting the same text opens none.
      await page.click('#btn-refresh');
      await waitForStatus(page, /^尚未设置游戏目录，请点击“设置游戏目录”/);
      assert.equal(dialogOpens(app.host).length, opens + 1);
    });

    it('imports the chosen folder and keeps it as the page\'s folder', async () => {
      await app.host.queueDialog('/games/其他 folder');
      let imported = false;
      await restart(app, {
        load_data: () => ({ error: 'NEED_GAME_DIR' }),
        load_from_dir: () => ((imported = true), { json: { weapons: items.slice(0, 2) } }),
        get_cached_meta: () => ({ json: imported ? { ...META, game_dir: '/games/其他 folder' } : { exists: false } }),
      }, { fakeHalves: true });
      assert.equal(await waitForStatus(page, /^导入完成/), '导入完成，共 2 条；你可以使用筛选或导出');
      assert.deepEqual(app.calls.load_from_dir, [{ args: { game_dir: '/games/其他 folder' } }]);
      // Once for a folder to import without the dialog; the imported one is the dialog's.
      assert.equal(app.calls.get_cached_meta.length, 1);
      assert.deepEqual(await names(page), ['Alpha Cannon', 'Beta Laser']);
      // An import starts no background load.
      assert.deepEqual(await halvesLog(page), []);
    });

    it('a failed import says so and empties the view', async () => {
      await app.host.queueDialog('/nowhere');
      await restart(app, {
        load_data: () => ({ error: 'NEED_GAME_DIR' }),
        load_from_dir: () => ({ error: '扫描游戏目录失败: /nowhere' }),
      }, { fakeHalves: true });
      await waitForStatus(page, '导入失败：扫描游戏目录失败: /nowhere');
      assert.deepEqual(await rowNames(page), ['暂无数据']);
    });

    it('takes the no-folder path for the text inside a longer error, and no other', async () => {
      const cases = [
        ['load: NEED_GAME_DIR (no cache)', /^已取消选择。$/],
        ['mods folder cannot be listed: Permission denied', /^加载失败：mods folder cannot be listed: Permission denied$/],
      ];
      for (const [error, want] of cases) {
        const opens = dialogOpens(app.host).length;
        const asks = want.source.includes('取消');
        if (asks) await app.host.queueDialog(null);
        await restart(app, { load_data: () => ({ error }) }, { fakeHalves: true });
        await waitForStatus(page, want);
        assert.equal(dialogOpens(app.host).length - opens, asks ? 1 : 0, error);
      }
    });

    it('treats a rejected meta call, or a meta without a text folder, as no folder', async () => {
      // A weapon with a sprite: a folder would send its request.
      const sprited = [weaponItem({ weapon: { id: 's', name: 'Sprited', raw_wpn: { turretSprite: 'graphics/s.png' } } })];
      for (const meta of [{ error: 'meta unreadable' }, { json: { game_dir: 42 } }, { json: { game_dir: '' } }]) {
        await restart(app, {
          load_data: () => ({ json: { weapons: sprited } }),
          get_cached_meta: () => meta,
          read_weapon_sprite: () => ({ json: 'data:image/png;base64,' }),
        }, { fakeHalves: true });
        await waitForStatus(page, '共 1 条；支持筛选/导出');
        const made = await recordCalls(page, 'read_weapon_sprite');
        await page.click('#table-root tbody tr');
        // The panel asks for the sprite as it draws the clicked weapon, in the click's task.
        await page.waitForFunction(() => document.querySelector('#rating-body > h2'));
        assert.deepEqual(await made(), [], JSON.stringify(meta));
      }
    });

    // A cache that no longer fits its folder (a mod added or removed) answers NEED_GAME_DIR
    // while the meta record still names the folder.
    it('imports the folder a stale cache names without a dialog, and asks only when that fails', async () => {
      const opens = dialogOpens(app.host).length;
      await restart(app, {
        load_data: () => ({ error: 'NEED_GAME_DIR' }),
        load_from_dir: () => ({ json: { weapons: items } }),
        get_cached_meta: () => ({ json: META }),
      }, { fakeHalves: true, initScript: recordStatuses });
      await waitForStatus(page, '导入完成，共 3 条；你可以使用筛选或导出');
      assert.deepEqual(app.calls.load_from_dir, [{ args: { game_dir: META.game_dir } }]);
      assert.deepEqual(await statusLog(page), ['正在加载/分析...', '正在扫描并导入数据…', '导入完成，共 3 条；你可以使用筛选或导出']);
      assert.deepEqual(await names(page), ['Alpha Cannon', 'Beta Laser', 'Gamma Rocket']);
      assert.equal(dialogOpens(app.host).length, opens);

      // The folder is gone: the first-run dialog, starting at that folder.
      await app.host.queueDialog(null);
      await restart(app, {
        load_data: () => ({ error: 'NEED_GAME_DIR' }),
        load_from_dir: () => ({ error: 'No such file or directory' }),
        get_cached_meta: () => ({ json: META }),
      }, { fakeHalves: true, initScript: recordStatuses });
      await waitForStatus(page, '已取消选择。');
      assert.deepEqual((await statusLog(page)).slice(-3),
                       ['正在扫描并导入数据…', '尚未设置游戏目录，将打开选择对话框…', '已取消选择。']);
      assert.deepEqual(dialogOpens(app.host).slice(opens), [withStart(META.game_dir)]);
      assert.deepEqual(await rowNames(page), ['暂无数据']);
    });

    it('normalises the answer: a missing score, colour or weapons member', async () => {
      await restart(app, {
        load_data: () => ({ json: { weapons: [{ id: 'x', name: 'Bare', source: 'vanilla' }] } }),
        get_cached_meta: () => ({ json: META }),
      }, { fakeHalves: true });
      await waitForStatus(page, '共 1 条；支持筛选/导出');
      const cell = await page.$eval('td.col-name span', (s) => [s.textContent, s.getAttribute('title'), s.style.color]);
      assert.deepEqual(cell, ['Bare', '#95a5a6', 'rgb(149, 165, 166)']);
      assert.equal(await page.textContent('td.col-total'), '0.0');
      await restart(app, { load_data: () => ({ json: {} }), get_cached_meta: () => ({ json: META }) }, { fakeHalves: true });
      await waitForStatus(page, '共 0 条；支持筛选/导出');
    });
  });

  describe('buttons', () => {
    it('refresh scans the known folder again from its files, without a dialog', async () => {
      const opens = dialogOpens(app.host).length;
      await startWith(app, items.slice(0, 1), {
        initScript: recordStatuses,
        answers: { load_from_dir: () => ({ json: { weapons: items } }) },
      });
      const mark = (await statusLog(page)).length;
      await page.click('#btn-refresh');
      await waitForStatus(page, '共 3 条；支持筛选/导出');
      assert.deepEqual((await statusLog(page)).slice(mark), ['正在扫描并导入数据…', '共 3 条；支持筛选/导出']);
      assert.deepEqual(app.calls.load_from_dir, [{ args: { game_dir: '/games/voidfarer', rescan: true } }]);
      assert.equal(app.calls.load_data.length, 1);
      assert.equal((await names(page)).length, 3);
      assert.equal(dialogOpens(app.host).length, opens);

      // A failed scan reads as a failed load.
      await answerCommand(app, 'load_from_dir', () => ({ error: 'No such file or directory' }));
      await page.click('#btn-refresh');
      await waitForStatus(page, '加载失败：No such file or directory');
      assert.deepEqual(await rowNames(page), ['暂无数据']);
    });

    it('clearing the cache empties the view and asks for the folder again', async () => {
      let cleared = false;
      await startWith(app, items, {
        answers: {
          clear_cache: () => ((cleared = true), { json: null }),
          get_cached_meta: () => ({ json: cleared ? { exists: false } : META }),
        },
      });
      const opens = dialogOpens(app.host).length;
      await app.host.queueDialog(null);
      await page.click('#btn-clear-cache');
      await waitForStatus(page, '已取消选择。');
      assert.equal(app.calls.clear_cache.length, 1);
      assert.deepEqual(dialogOpens(app.host).slice(opens), [DIALOG]);
      assert.deepEqual(await rowNames(page), ['暂无数据']);
      assert.equal(await page.$('.filter-group[data-kind="sources"]'), null);
    });

    it('a failed clearing keeps the list and opens no dialog', async () => {
      await startWith(app, items, { answers: { clear_cache: () => ({ error: 'Permission denied' }) } });
      const opens = dialogOpens(app.host).length;
      await page.click('#btn-clear-cache');
      await waitForStatus(page, '清除缓存失败：Permission denied');
      assert.equal(dialogOpens(app.host).length, opens);
      assert.equal((await names(page)).length, 3);
    });

    it('exports the visible weapons in list order, from any tab', async () => {
      await startWith(app, items, { answers: { export_csv: () => ({ json: null }) } });
      // Sorted by total descending, filtered to two: the export keeps the list order.
      await page.click('th[data-key="score_total"]');
      await page.click('th[data-key="score_total"]');
      await page.click('.filter-group[data-kind="weaponTypes"] .chip[data-value="ENERGY"]');
      await page.click('.filter-group[data-kind="weaponTypes"] .chip[data-value="MISSILE"]');
      assert.deepEqual(await names(page), ['Beta Laser', 'Gamma Rocket']);
      await page.click('#tab-fighters');
      await app.host.queueDialog('/exports/w.csv');
      await page.click('#btn-export');
      await waitForStatus(page, '已导出 2 条');
      const scores = ['10.0', '10.0', '10.0', '10.0', '10.0', '10.0', '10.0', '0.0', ''];
      assert.deepEqual(app.calls.export_csv, [{
        rows: [
          EXPORT_HEADER,
          ['Beta Laser', '原版', '90.0', '小型', '能量', '动能', ...scores],
          ['Gamma Rocket', '原版', '50.0', '小型', '导弹', '动能', ...scores],
        ],
        path: '/exports/w.csv',
      }]);
    });

    it('writes the file the save dialog names, starting the next dialog in its folder', async () => {
      const exported = [
        weaponItem({
          weapon: { name: 'Alpha, "Mk II"', source: 'my_mod', source_display: '', slot_size: 'medium', damage_type: 'PLASMA' },
          score: { total: 12.34, dps_score: 99.95, pd_score: 7, comment: '第一行\n第二行' },
        }),
        weaponItem({ weapon: { name: '光束', weapon_type: 'ENERGY' }, score: { total: 0 } }),
      ];
      await startWith(app, exported, { answers: { export_csv: () => ({ pass: true }) } });
      const dir = path.join(app.host.workDir, 'exports 导出');
      await mkdir(dir);
      const target = path.join(dir, '武器.csv');
      const saves = dialogSaves(app.host).length;
      await app.host.queueDialog(target);
      await page.click('#btn-export');
      await waitForStatus(page, '已导出 2 条');
      assert.equal(await readFile(target, 'utf8'),
        '\uFEFF名称,来源,总评分,槽位,武器类型,伤害类型,DPS分,爆发分,幅能效率分,射程分,命中效率分,实用性分,性价比分,点防御分,简评\r\n' +
        '"Alpha, ""Mk II""",my_mod,12.3,中型,弹道,PLASMA,100.0,10.0,10.0,10.0,10.0,10.0,10.0,7.0,"第一行\n第二行"\r\n' +
        '光束,原版,0.0,小型,能量,动能,10.0,10.0,10.0,10.0,10.0,10.0,10.0,0.0,\r\n');
      assert.deepEqual([...(await readFile(target)).subarray(0, 3)], [0xef, 0xbb, 0xbf]);
      assert.deepEqual(await readdir(dir), ['武器.csv']);

      // The next export starts in that folder; a cancelled one writes and sends nothing.
      await app.host.queueDialog(null);
      await page.click('#btn-export');
      await waitForStatus(page, '已取消导出。');
      assert.deepEqual(dialogSaves(app.host).slice(saves), [saveOptions('weapons.csv'), saveOptions(`${dir}/weapons.csv`)]);
      assert.equal(app.calls.export_csv.length, 1);
      assert.deepEqual(await readdir(dir), ['武器.csv']);
    });

    it('gives a chosen name without an extension ".csv"', async () => {
      const cases = [
        ['/exports/武器', '/exports/武器.csv'],
        ['/exports.d/w', '/exports.d/w.csv'],
        ['/exports/.w', '/exports/.w.csv'],
        ['/exports/w.csv', '/exports/w.csv'],
        ['/exports/w.txt', '/exports/w.txt'],
      ];
      await startWith(app, items, { answers: { export_csv: () => ({ json: null }) } });
      for (const [chosen] of cases) {
        await app.host.queueDialog(chosen);
        await statusAfter(page, () => page.click('#btn-export'), '已导出 3 条');
      }
      assert.deepEqual(app.calls.export_csv.map((c) => c.path), cases.map(([, sent]) => sent));
      // The next dialog starts in the folder of the file written.
      const saves = dialogSaves(app.host).length;
      await app.host.queueDialog(null);
      await statusAfter(page, () => page.click('#btn-export'), '已取消导出。');
      assert.deepEqual(dialogSaves(app.host).slice(saves), [saveOptions('/exports/weapons.csv')]);
    });

    it('an export the system refuses says why', async () => {
      await startWith(app, items, { answers: { export_csv: () => ({ pass: true }) } });
      await app.host.queueDialog(path.join(app.host.workDir, 'no such folder', 'w.csv'));
      await page.click('#btn-export');
      await waitForStatus(page, '导出失败：No such file or directory');
      assert.equal(app.calls.export_csv.length, 1);
    });

    it('export with nothing visible calls nothing; a failed export says why', async () => {
      await startWith(app, items, { answers: { export_csv: () => ({ error: 'disk full' }) } });
      await page.fill('#weapon-search', 'zzzz');
      await page.keyboard.press('Enter');
      await page.waitForFunction(() => document.querySelector('#table-root tbody tr.empty'));
      await page.click('#btn-export');
      assert.equal(await statusText(page), '无筛选结果可导出');
      assert.equal(app.calls.export_csv.length, 0);
      await page.press('#weapon-search', 'Escape');
      await app.host.queueDialog('/exports/w.csv');
      await page.click('#btn-export');
      await waitForStatus(page, '导出失败：disk full');
      assert.equal(app.calls.export_csv.length, 1);
    });

    it('"设置游戏目录" imports through the dialog', async () => {
      await startWith(app, items, {
        answers: { load_from_dir: () => ({ json: { weapons: [items[2]] } }) },
      });
      const opens = dialogOpens(app.host).length;
      await app.host.queueDialog('/games/second');
      await page.click('#btn-set-game-dir');
      await waitForStatus(page, '导入完成，共 1 条；你可以使用筛选或导出');
      assert.deepEqual(app.calls.load_from_dir, [{ args: { game_dir: '/games/second' } }]);
      // The dialog starts at the folder the meta record names.
      assert.deepEqual(dialogOpens(app.host).slice(opens), [withStart('/games/voidfarer')]);
    });

    it('an older import that answers or fails after a newer one shows nothing and sets no folder', async () => {
      for (const late of [{ json: { weapons: items } }, { error: '扫描游戏目录失败: /games/slow' }]) {
        let release;
        const held = new Promise((resolve) => (release = resolve));
        await startWith(app, items.slice(0, 1), {
          initScript: recordStatuses,
          answers: {
            load_from_dir: async (args) => {
              if (args.args.game_dir === '/games/slow') await held;
              return args.args.game_dir === '/games/slow' ? late : { json: { weapons: [items[2]] } };
            },
          },
        });
        const answered = await countAnswers(page, 'load_from_dir');
        await app.host.queueDialog('/games/slow');
        await page.click('#btn-set-game-dir');
        await waitUntil(() => app.calls.load_from_dir.length === 1, 'the slow import');
        await app.host.queueDialog('/games/chosen');
        await page.click('#btn-set-game-dir');
        await waitForStatus(page, '导入完成，共 1 条；你可以使用筛选或导出');
        await answered(1);
        const mark = (await statusLog(page)).length;
        release();
        // The page has taken the late answer in whole.
        await answered(2);
        assert.deepEqual((await statusLog(page)).slice(mark), [], JSON.stringify(late));
        assert.deepEqual(await names(page), ['Gamma Rocket']);
        // Only the chosen import reloads the other lists, and refresh reads the chosen folder.
        assert.deepEqual((await halvesLog(page)).filter((l) => l.endsWith('.reload')), ['fighters.reload', 'ships.reload']);
        await page.click('#btn-refresh');
        await waitUntil(() => app.calls.load_from_dir.length === 3, 'the refresh');
        assert.deepEqual(app.calls.load_from_dir[2], { args: { game_dir: '/games/chosen', rescan: true } });
      }
    });

    // The import is the player's last choice from its start, though the page shows the folder
    // before it until an answer comes.
    it('refresh during a slow import rescans the import\'s folder; the import\'s answer then shows nothing', async () => {
      const sprited = weaponItem({ weapon: { id: 'a', name: 'Alpha Cannon', raw_wpn: { turretSprite: 'graphics/alpha.png' } } });
      for (const first of ['import', 'rescan']) {
        const release = {};
        await startWith(app, [sprited], {
          initScript: recordStatuses,
          answers: {
            load_from_dir: async ({ args }) => {
              await new Promise((resolve) => (release[args.rescan ? 'rescan' : 'import'] = resolve));
              return { json: { weapons: args.rescan ? items : [items[2]] } };
            },
            read_weapon_sprite: () => ({ json: 'data:,' }),
          },
        });
        const answered = await countAnswers(page, 'load_from_dir');
        await app.host.queueDialog('/games/chosen');
        await page.click('#btn-set-game-dir');
        await waitUntil(() => app.calls.load_from_dir.length === 1, 'the slow import');
        const mark = (await statusLog(page)).length;
        await page.click('#btn-refresh');
        await waitUntil(() => app.calls.load_from_dir.length === 2, 'the refresh');
        assert.deepEqual(app.calls.load_from_dir[1], { args: { game_dir: '/games/chosen', rescan: true } }, first);
        await page.click('#table-root tbody tr');
        await waitUntil(() => app.calls.read_weapon_sprite.length === 1, 'the sprite');
        assert.equal(app.calls.read_weapon_sprite[0].args.gameDir, '/games/voidfarer', first);

        release[first]();
        await answered(1);
        assert.deepEqual(await names(page), first === 'import' ? ['Alpha Cannon'] : ['Alpha Cannon', 'Beta Laser', 'Gamma Rocket'], first);
        release[first === 'import' ? 'rescan' : 'import']();
        await answered(2);
        assert.deepEqual((await statusLog(page)).slice(mark), ['正在扫描并导入数据…', '共 3 条；支持筛选/导出'], first);
        assert.deepEqual(await names(page), ['Alpha Cannon', 'Beta Laser', 'Gamma Rocket'], first);
        assert.deepEqual((await halvesLog(page)).filter((l) => l.endsWith('.reload')), ['fighters.reload', 'ships.reload'], first);
      }
    });

    it('refresh after a slow import has failed, or after a clearing, leaves the import\'s folder alone', async () => {
      const cases = [
        {
          what: 'failed import',
          end: async (release) => {
            release(false);
            await waitForStatus(page, '导入失败：扫描游戏目录失败: /games/chosen');
          },
          then: { load_from_dir: [{ game_dir: '/games/chosen' }, { game_dir: '/games/voidfarer', rescan: true }], loadData: 1 },
          status: '共 3 条；支持筛选/导出',
        },
        {
          what: 'clearing',
          end: async () => {
            await app.host.queueDialog(null);
            await page.click('#btn-clear-cache');
            await waitForStatus(page, '已取消选择。');
          },
          // Without a folder, a load from the cache.
          then: { load_from_dir: [{ game_dir: '/games/chosen' }], loadData: 2 },
          status: '共 1 条；支持筛选/导出',
        },
      ];
      for (const { what, end, then, status } of cases) {
        let release;
        let cleared = false;
        await startWith(app, items.slice(0, 1), {
          answers: {
            load_from_dir: async ({ args }) => {
              if (args.rescan) return { json: { weapons: items } };
              const ok = await new Promise((resolve) => (release = resolve));
              return ok ? { json: { weapons: [items[2]] } } : { error: '扫描游戏目录失败: /games/chosen' };
            },
            clear_cache: () => ((cleared = true), { json: null }),
            get_cached_meta: () => ({ json: cleared ? { exists: false } : META }),
          },
        });
        await app.host.queueDialog('/games/chosen');
        await page.click('#btn-set-game-dir');
        await waitUntil(() => app.calls.load_from_dir.length === 1, 'the slow import');
        await end(release);
        const calls = () => app.calls.load_from_dir.length + app.calls.load_data.length;
        const before = calls();
        await page.click('#btn-refresh');
        await waitUntil(() => calls() > before, 'the refresh');
        assert.deepEqual(app.calls.load_from_dir.map((c) => c.args), then.load_from_dir, what);
        assert.equal(app.calls.load_data.length, then.loadData, what);
        await waitForStatus(page, status);
        release(true);
      }
    });

    it('a replaced or emptied list puts the weapon details back; filtering keeps them', async () => {
      const details = () => page.evaluate(() => document.getElementById('details-root').textContent);
      const steps = [
        // The refresh ends on the text the start ended on: the rescan has begun once it is called.
        ['refresh', () => page.click('#btn-refresh').then(() => waitUntil(() => app.calls.load_from_dir.length > 0)),
         '共 3 条；支持筛选/导出'],
        ['import', () => app.host.queueDialog('/games/second').then(() => page.click('#btn-set-game-dir')),
         '导入完成，共 3 条；你可以使用筛选或导出'],
        ['cancelled dialog', () => app.host.queueDialog(null).then(() => page.click('#btn-set-game-dir')), '已取消选择。'],
        ['cleared cache', () => app.host.queueDialog(null).then(() => page.click('#btn-clear-cache')), '已取消选择。'],
      ];
      for (const [what, act, text] of steps) {
        await startWith(app, items, { answers: { clear_cache: () => ({ json: null }) } });
        await page.click('#table-root tbody tr');
        await page.click('.filter-group[data-kind="weaponTypes"] .chip[data-value="ENERGY"]');
        await page.click('.filter-group[data-kind="weaponTypes"] .chip[data-value="ENERGY"]');
        assert.match(await details(), /^Alpha Cannon基本信息/, what);
        await act();
        await waitForStatus(page, text);
        assert.equal(await details(), '', what);
      }
    });
  });

  describe('ships and fighters halves', () => {
    it('start both loads after a load from the cache, fighters first, and wait for them at the first visit', async () => {
      await startWith(app, items, {
        initScript: () => {
          window.__halves = { log: [] };
          window.__halves.fightersLoad = () => new Promise((done) => (window.__finishFighters = done));
          window.__halves.shipsLoad = () => Promise.resolve(true);
        },
      });
      assert.deepEqual(await halvesLog(page), ['fighters.load', 'ships.load']);
      await page.click('#tab-fighters');
      assert.equal(await statusText(page), '正在加载战机数据…');
      await page.click('#tab-weapons');
      await page.click('#tab-fighters');
      await page.evaluate(() => window.__finishFighters(true));
      await page.waitForFunction(() => window.__halves.log.includes('fighters.complete:true'));
      await page.click('#tab-ships');
      await page.waitForFunction(() => window.__halves.log.includes('ships.complete:true'));
      // A refresh rescans the folder and loads both again; later visits set nothing up again.
      await statusAfter(page, () => page.click('#btn-refresh'), '共 3 条；支持筛选/导出');
      await page.click('#tab-ships');
      await page.click('#tab-fighters');
      assert.deepEqual(await halvesLog(page), [
        'fighters.load', 'ships.load', 'fighters.init', 'fighters.complete:true', 'ships.init', 'ships.complete:true',
        'fighters.reload', 'ships.reload',
      ]);
    });

    it('after an import, reload the lists asked for; a tab never set up loads at its first visit', async () => {
      // From the cache: both background loads ran, so both lists follow the import.
      await startWith(app, items);
      await app.host.queueDialog('/games/second');
      await page.click('#btn-set-game-dir');
      await waitForStatus(page, /^导入完成/);
      assert.deepEqual(await halvesLog(page), ['fighters.load', 'ships.load', 'fighters.reload', 'ships.reload']);

      // No cache: only the ships tab was set up before the import. The fighters tab's first
      // visit loads; a first visit still to come after a reload waits for that reload instead.
      await app.host.queueDialog(null);
      await restart(app, {
        load_data: () => ({ error: 'NEED_GAME_DIR' }),
        load_from_dir: () => ({ json: { weapons: items } }),
      }, { fakeHalves: true });
      await waitForStatus(page, '已取消选择。');
      await page.click('#tab-ships');
      await page.waitForFunction(() => window.__halves.log.includes('ships.complete:true'));
      await page.click('#tab-weapons');
      await app.host.queueDialog('/games/second');
      await page.click('#btn-set-game-dir');
      await waitForStatus(page, /^导入完成/);
      await page.click('#tab-fighters');
      await page.waitForFunction(() => window.__halves.log.includes('fighters.complete:true'));
      await app.host.queueDialog('/games/third');
      await page.click('#btn-set-game-dir');
      await page.waitForFunction(() => window.__halves.log.filter((l) => l.endsWith('.reload')).length === 3);
      assert.deepEqual(await halvesLog(page), [
        'ships.init', 'ships.load', 'ships.complete:true', 'ships.reload',
        'fighters.init', 'fighters.load', 'fighters.complete:true', 'fighters.reload', 'ships.reload',
      ]);

      // A cache whose background loads were started: a first visit after an import waits for
      // the reload, not the earlier load.
      await startWith(app, items, {
        initScript: () => {
          window.__halves = { log: [] };
          window.__halves.shipsLoad = () => new Promise((done) => (window.__finishShips = done));
        },
      });
      await app.host.queueDialog('/games/second');
      await page.click('#btn-set-game-dir');
      await waitForStatus(page, /^导入完成/);
      await page.evaluate(() => {
        const finishReload = window.__finishShips;
        document.getElementById('tab-ships').click();
        window.__halves.log.push('finishing');
        finishReload(true);
      });
      await page.waitForFunction(() => window.__halves.log.some((l) => l.startsWith('ships.complete')));
      assert.deepEqual((await halvesLog(page)).filter((l) => l.startsWith('ships') || l === 'finishing'),
                       ['ships.load', 'ships.reload', 'ships.init', 'finishing', 'ships.complete:true']);
    });

    it('load at the first visit when no background load ran, and warn about a rejected background load', async () => {
      await app.host.queueDialog(null);
      await restart(app, { load_data: () => ({ error: 'NEED_GAME_DIR' }) }, { fakeHalves: true });
      await waitForStatus(page, '已取消选择。');
      await page.click('#tab-ships');
      await page.waitForFunction(() => window.__halves.log.includes('ships.complete:true'));
      assert.deepEqual(await halvesLog(page), ['ships.init', 'ships.load', 'ships.complete:true']);

      const warnings = [];
      const listen = (m) => m.type() === 'warning' && warnings.push(m.text());
      page.on('console', listen);
      await startWith(app, items, {
        initScript: () => {
          window.__halves = { log: [], fightersLoad: () => Promise.reject('boom') };
        },
      });
      await page.click('#tab-fighters');
      await page.waitForFunction(() => window.__halves.log.includes('fighters.complete:false'));
      page.off('console', listen);
      assert.ok(warnings.some((w) => w.startsWith('[preload] fighters failed:') && w.includes('boom')), warnings.join('\n'));
    });
  });
});
