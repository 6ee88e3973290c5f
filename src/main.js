// Entry module of the page: wires the header buttons, the folder dialog and the tab switch,
// runs the weapons loads, and writes their status texts. The three tabs are list tabs
// (listTab.js, configured by weapons.js, ships.js and fighters.js); this module hands the
// weapons tab each list it loads, and tells the ships and fighters tabs when their list may
// load: in the background after a load from the cache, and again from the new folder after an
// import or a rescan.
// A module runs once the document is parsed and before DOMContentLoaded, so the switcher's
// first `tab:changed` ("weapons") finds the listener bound here.
import { fightersTab } from './fighters.js';
import { createListTab } from './listTab.js';
import { shipsTab } from './ships.js';
import { weaponsTab } from './weapons.js';
import { exportRows } from './ui/weaponExport.js';
import { invoke, openDialog, saveDialog } from './utils/bridge.js';
import { gameDir, setGameDir } from './utils/gameDir.js';
import { tellTab, toMessage } from './utils/messages.js';

// The shell opens the dialog at the known game folder (in its parent, the folder selected),
// else in the home folder.
function dialogOptions(knownDir) {
  const options = {
    title: '请选择《Voidfarer》安装目录（包含 voidfarer-core 的那个目录）',
    directory: true,
    multiple: false,
  };
  if (knownDir) options.defaultPath = knownDir;
  return options;
}
const SAVE_OPTIONS = { title: '导出CSV', filters: [{ name: 'CSV 文件', extensions: ['csv'] }] };
const EXPORT_FILE_NAME = 'weapons.csv';
// The start of the load's error text for a stored game folder that is gone; the folder follows.
const MISSING_DIR_TEXT = '游戏目录不存在：';

// A file name the user typed without an extension gets the export's.
function withCsvExtension(path) {
  const name = path.slice(path.lastIndexOf('/') + 1);
  return name.lastIndexOf('.') > 0 ? path : `${path}.csv`;
}

let gAutoPrompted = false;
// The folder of the last export, with its closing "/"; without one the shell's save dialog
// starts in the home folder.
let gExportDir = '';

const WEAPONS = createListTab(weaponsTab);
// The header's texts, written whatever tab is shown, are the weapons tab's.
const say = (text) => tellTab(WEAPONS.name, text);
// Fighters first: the background loads start in this order.
const LIST_TABS = [createListTab(fightersTab), createListTab(shipsTab)];

// --- weapons list --------------------------------------------------------------------------

const emptyWeaponsView = () => WEAPONS.show(null);
const weaponCount = () => WEAPONS.count();

// Fighters first, each running unawaited.
function startBackgroundLoads() {
  for (const tab of LIST_TABS) tab.preload();
}

// After an import or a rescan: the lists that were asked for load again; a tab never set up
// loads at its first visit.
function reloadOtherLists() {
  for (const tab of LIST_TABS) tab.reload();
}

// The weapons loads the page starts (imports, rescans, loads from the cache), counted: the
// player's last choice is the newest one, and only its answer or failure is shown and followed,
// whatever order the answers come in. Answers: whether the load just started is still the
// newest.
let gWeaponLoads = 0;
// The folder of the newest weapons load while it is a load from a folder under way, else "": the
// player's last choice, though the page shows the folder before it until the load answers.
let gPendingDir = '';
function startWeaponLoad(dir = '') {
  const mine = ++gWeaponLoads;
  gPendingDir = dir;
  return () => mine === gWeaponLoads;
}

// The weapons of a game folder (`rescan`: read from its files whatever the cache holds); the
// folder becomes the page's. False, showing nothing, when a newer load began meanwhile;
// otherwise rejects as the command does.
async function scanGameDir(dir, rescan) {
  const newest = startWeaponLoad(dir);
  say('正在扫描并导入数据…');
  const args = rescan ? { game_dir: dir, rescan: true } : { game_dir: dir };
  let answer;
  try {
    answer = await invoke('load_from_dir', { args });
  } catch (error) {
    if (!newest()) return false;
    gPendingDir = '';
    throw error;
  }
  if (!newest()) return false;
  gPendingDir = '';
  setGameDir(dir);
  WEAPONS.show(answer, dir);
  return true;
}

// An import of a folder: the dialog's choice, or at start-up the folder a cache that no longer
// fits still names.
async function importDir(dir) {
  if (!(await scanGameDir(dir, false))) return;
  say(`导入完成，共 ${weaponCount()} 条；你可以使用筛选或导出`);
  reloadOtherLists();
}

// "刷新数据": the folder being loaded, else the known game folder, read again from its files (a
// mod may have changed in place, been added or removed), else a load from the cache.
async function onRefresh() {
  const dir = gPendingDir || (await gameDir());
  if (dir === '') {
    await refreshData(false);
    return;
  }
  try {
    if (!(await scanGameDir(dir, true))) return;
  } catch (error) {
    console.error('[onRefresh] 重新扫描游戏目录失败：', error);
    say(`加载失败：${toMessage(error)}`);
    emptyWeaponsView();
    return;
  }
  say(`共 ${weaponCount()} 条；支持筛选/导出`);
  reloadOtherLists();
}

async function refreshData(allowDialog) {
  const newest = startWeaponLoad();
  say('正在加载/分析...');
  let answer;
  try {
    answer = await invoke('load_data');
  } catch (error) {
    if (!newest()) return;
    const text = toMessage(error);
    if (text.includes('NEED_GAME_DIR')) {
      if (allowDialog && !gAutoPrompted) {
        // A cache that no longer fits (mods added or removed) still names its folder: that
        // folder is imported without asking. The dialog only when none is known or it fails.
        const known = await gameDir();
        if (!newest()) return;
        if (known !== '') {
          try {
            await importDir(known);
            return;
          } catch (scanError) {
            console.error('[refreshData] 导入已知游戏目录失败：', scanError);
          }
        }
        say('尚未设置游戏目录，将打开选择对话框…');
        gAutoPrompted = true;
        await chooseAndImportDir(known);
      } else {
        emptyWeaponsView();
        say('尚未设置游戏目录，请点击“设置游戏目录”选择游戏目录');
      }
      return;
    }
    if (text.startsWith(MISSING_DIR_TEXT)) {
      // The stored folder was moved or deleted: the start asks for it, as a first start does.
      say(text);
      emptyWeaponsView();
      if (allowDialog && !gAutoPrompted) {
        gAutoPrompted = true;
        await chooseAndImportDir(text.slice(MISSING_DIR_TEXT.length));
      }
      return;
    }
    console.error('[refreshData] 调用 load_data 失败：', error);
    say(`加载失败：${text}`);
    emptyWeaponsView();
    return;
  }
  const dir = await gameDir();
  if (!newest()) return;
  WEAPONS.show(answer, dir);
  say(`共 ${weaponCount()} 条；支持筛选/导出`);
  startBackgroundLoads();
}

// `knownDir`: the game folder the dialog starts at, when the caller has just learned it; else
// the page's.
async function chooseAndImportDir(knownDir) {
  try {
    const start = knownDir ?? (await gameDir());
    const dir = await openDialog(dialogOptions(start));
    if (!dir) {
      say('已取消选择。');
      emptyWeaponsView();
      return;
    }
    await importDir(dir);
  } catch (error) {
    console.error('[chooseAndImportDir] 目录选择/导入失败：', error);
    say(`导入失败：${toMessage(error)}`);
    emptyWeaponsView();
  }
}

// Clearing leaves the ships and fighters lists, their tabs and their folder alone until the
// import that follows it answers.
async function onClearCache() {
  try {
    await invoke('clear_cache');
  } catch (error) {
    say(`清除缓存失败：${toMessage(error)}`);
    return;
  }
  // A load begun before the clearing belongs to what was cleared.
  startWeaponLoad();
  setGameDir('');
  emptyWeaponsView();
  say('缓存已清除，将重新选择游戏目录…');
  await chooseAndImportDir();
}

// The visible weapons in list order (not the table's sort), from whatever tab is shown, into
// the file the user picks.
async function onExport() {
  const items = WEAPONS.visible();
  if (items.length === 0) {
    say('无筛选结果可导出');
    return;
  }
  try {
    const chosen = await saveDialog({ ...SAVE_OPTIONS, defaultPath: gExportDir + EXPORT_FILE_NAME });
    if (!chosen) {
      say('已取消导出。');
      return;
    }
    const path = withCsvExtension(chosen);
    await invoke('export_csv', { rows: exportRows(items), path });
    gExportDir = path.slice(0, path.lastIndexOf('/') + 1);
    say(`已导出 ${items.length} 条`);
  } catch (error) {
    console.error('[onExport] 导出失败：', error);
    say(`导出失败：${toMessage(error)}`);
  }
}

function onTabChanged(event) {
  const name = event.detail ? event.detail.tab : undefined;
  [WEAPONS, ...LIST_TABS].find((tab) => tab.name === name)?.visit();
}

// --- start ---------------------------------------------------------------------------------

function onKeyDown(event) {
  if (!(event.ctrlKey || event.metaKey) || String(event.key).toLowerCase() !== 'f') return;
  event.preventDefault();
  const box = document.getElementById('weapon-search');
  if (!box) return;
  // A box in a hidden pane cannot take the focus: the shortcut brings the weapons tab back.
  if (document.getElementById('pane-weapons')?.hidden) document.getElementById('tab-weapons')?.click();
  box.focus();
  box.select();
}

async function initialLoad() {
  WEAPONS.setUp();
  const loading = refreshData(true);
  WEAPONS.clearSearch();
  await loading;
}

const on = (id, handler) => document.getElementById(id)?.addEventListener('click', handler);
on('btn-set-game-dir', () => chooseAndImportDir());
on('btn-refresh', () => onRefresh());
on('btn-export', () => onExport());
on('btn-clear-cache', () => onClearCache());
window.addEventListener('tab:changed', onTabChanged);
document.addEventListener('keydown', onKeyDown);
initialLoad();
