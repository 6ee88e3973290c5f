// Entry module and controller of the page: owns the weapons list, loads it, wires the header
// buttons, the weapon search and the tab switch, and writes the status line. The ships and
// fighters tabs are list tabs (listTab.js, configured by ships.js and fighters.js); this
// module tells them when their list may load: in the background after a load from the cache,
// and again from the new folder after an import or a rescan.
// A module runs once the document is parsed and before DOMContentLoaded, so the switcher's
// first `tab:changed` ("weapons") finds the listener bound here.
import { fightersTab } from './fighters.js';
import { createListTab } from './listTab.js';
import { shipsTab } from './ships.js';
import { getCurrentFilter, renderFilterBar, updateSourcesFilter } from './ui/weaponFilterBar.js';
import { renderTable } from './ui/weaponTable.js';
import { renderRatingPanel, resetRatingPanel, setWeaponGameDir, showWeaponRating } from './ui/weaponRatingPanel.js';
import { resetDetails, showDetails } from './ui/weaponDetailsPanel.js';
import { exportRows } from './ui/weaponExport.js';
import { invoke, openDialog, saveDialog } from './utils/bridge.js';
import { passes } from './ui/chips.js';
import { fetchCachedGameDir } from './utils/gameDir.js';
import { normalizeItems } from './utils/items.js';
import { upper } from './utils/labels.js';
import { setStatus, toMessage } from './utils/messages.js';
import { bindSearchBox, fuzzyMatchName } from './utils/search.js';
import { sourceChipTexts, trimmedSourceText } from './utils/source.js';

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
const DEFAULT_COLOR = '#95a5a6';
const SAVE_OPTIONS = { title: '导出CSV', filters: [{ name: 'CSV 文件', extensions: ['csv'] }] };
const EXPORT_FILE_NAME = 'weapons.csv';

let gWeapons = [];
let gVisible = [];
let gSearchQuery = '';
let gAutoPrompted = false;
// The folder of the last export, with its closing "/"; without one the shell's save dialog
// starts in the home folder.
let gExportDir = '';

// --- weapons list --------------------------------------------------------------------------

// Weapon items also carry the colour of their name.
function normalizeWeapons(list) {
  return normalizeItems(list, 'weapon').map((item, i) => ({
    ...item,
    color: list[i] && list[i].color !== undefined ? list[i].color : DEFAULT_COLOR,
  }));
}

const answerWeapons = (answer) => normalizeWeapons(answer && answer.weapons);

function updateWeaponSourceChips() {
  updateSourcesFilter(document.getElementById('filters-root'), sourceChipTexts(gWeapons, (i) => trimmedSourceText(i.weapon)));
}

// A new or emptied list: its chips, its table, and both panels at their start.
function showWeaponList() {
  updateWeaponSourceChips();
  applyFilterAndRender();
  resetDetails();
}

function emptyWeaponsView() {
  gWeapons = [];
  showWeaponList();
}

async function learnGameDir() {
  const dir = await fetchCachedGameDir();
  if (dir === '') return;
  setWeaponGameDir(dir);
}

function applyFilterAndRender() {
  const filter = getCurrentFilter();
  gVisible = gWeapons.filter(({ weapon }) => {
    const w = weapon || {};
    return (
      passes(filter.slotSizes, upper(w.slot_size)) &&
      passes(filter.weaponTypes, upper(w.weapon_type)) &&
      passes(filter.damageTypes, upper(w.damage_type)) &&
      passes(filter.sources, trimmedSourceText(w)) &&
      fuzzyMatchName(w.name, gSearchQuery)
    );
  });
  renderTable(gVisible, onRowClick);
  resetRatingPanel();
}

function onRowClick(item) {
  showDetails(item.weapon);
  showWeaponRating(item.weapon, item.score || {});
}

// Fighters first, each running unawaited.
function startBackgroundLoads() {
  for (const tab of LIST_TABS) tab.preload();
}

// After an import or a rescan: the lists that were asked for load again; a tab never set up
// loads at its first visit.
function reloadOtherLists() {
  for (const tab of LIST_TABS) tab.reload();
}

// The weapons of a game folder (`rescan`: read from its files whatever the cache holds), with
// the folder learned from the meta record the scan wrote. Rejects as the command does.
async function scanGameDir(dir, rescan) {
  setStatus('正在扫描并导入数据…');
  const args = rescan ? { game_dir: dir, rescan: true } : { game_dir: dir };
  const answer = await invoke('load_from_dir', { args });
  gWeapons = answerWeapons(answer);
  await learnGameDir();
  showWeaponList();
}

// An import of a folder: the dialog's choice, or at start-up the folder a cache that no longer
// fits still names.
async function importDir(dir) {
  await scanGameDir(dir, false);
  setStatus(`导入完成，共 ${gWeapons.length} 条；你可以使用筛选或导出`);
  reloadOtherLists();
}

// "刷新数据": the known game folder read again from its files (a mod may have changed in
// place, been added or removed), else a load from the cache.
async function onRefresh() {
  const dir = await fetchCachedGameDir();
  if (dir === '') {
    await refreshData(false);
    return;
  }
  try {
    await scanGameDir(dir, true);
  } catch (error) {
    console.error('[onRefresh] 重新扫描游戏目录失败：', error);
    setStatus(`加载失败：${toMessage(error)}`);
    emptyWeaponsView();
    return;
  }
  setStatus(`共 ${gWeapons.length} 条；支持筛选/导出`);
  reloadOtherLists();
}

async function refreshData(allowDialog) {
  setStatus('正在加载/分析...');
  let answer;
  try {
    answer = await invoke('load_data');
  } catch (error) {
    const text = toMessage(error);
    if (text.includes('NEED_GAME_DIR')) {
      if (allowDialog && !gAutoPrompted) {
        // A cache that no longer fits (mods added or removed) still names its folder: that
        // folder is imported without asking. The dialog only when none is known or it fails.
        const known = await fetchCachedGameDir();
        if (known !== '') {
          try {
            await importDir(known);
            return;
          } catch (scanError) {
            console.error('[refreshData] 导入已知游戏目录失败：', scanError);
          }
        }
        setStatus('尚未设置游戏目录，将打开选择对话框…');
        gAutoPrompted = true;
        await chooseAndImportDir(known);
      } else {
        emptyWeaponsView();
        setStatus('尚未设置游戏目录，请点击“设置游戏目录”选择游戏目录');
      }
      return;
    }
    console.error('[refreshData] 调用 load_data 失败：', error);
    setStatus(`加载失败：${text}`);
    emptyWeaponsView();
    return;
  }
  gWeapons = answerWeapons(answer);
  await learnGameDir();
  showWeaponList();
  setStatus(`共 ${gWeapons.length} 条；支持筛选/导出`);
  startBackgroundLoads();
}

// `knownDir`: the game folder the dialog starts at, when the caller has just asked the meta
// record; else it is asked here.
async function chooseAndImportDir(knownDir) {
  try {
    const start = knownDir ?? (await fetchCachedGameDir());
    const dir = await openDialog(dialogOptions(start));
    if (!dir) {
      setStatus('已取消选择。');
      emptyWeaponsView();
      return;
    }
    await importDir(dir);
  } catch (error) {
    console.error('[chooseAndImportDir] 目录选择/导入失败：', error);
    setStatus(`导入失败：${toMessage(error)}`);
    emptyWeaponsView();
  }
}

// Clearing leaves the ships and fighters lists, their tabs and their folder alone until the
// import that follows it answers.
async function onClearCache() {
  try {
    await invoke('clear_cache');
  } catch (error) {
    setStatus(`清除缓存失败：${toMessage(error)}`);
    return;
  }
  emptyWeaponsView();
  setStatus('缓存已清除，将重新选择游戏目录…');
  await chooseAndImportDir();
}

// The visible weapons in list order (not the table's sort), from whatever tab is shown, into
// the file the user picks.
async function onExport() {
  if (gVisible.length === 0) {
    setStatus('无筛选结果可导出');
    return;
  }
  const items = gVisible;
  try {
    const path = await saveDialog({ ...SAVE_OPTIONS, defaultPath: gExportDir + EXPORT_FILE_NAME });
    if (!path) {
      setStatus('已取消导出。');
      return;
    }
    await invoke('export_csv', { rows: exportRows(items), path });
    gExportDir = path.slice(0, path.lastIndexOf('/') + 1);
    setStatus(`已导出 ${items.length} 条`);
  } catch (error) {
    console.error('[onExport] 导出失败：', error);
    setStatus(`导出失败：${toMessage(error)}`);
  }
}

// --- ships and fighters ---------------------------------------------------------------------

const LIST_TABS = [createListTab(fightersTab), createListTab(shipsTab)];

function onTabChanged(event) {
  const name = event.detail ? event.detail.tab : undefined;
  LIST_TABS.find((tab) => tab.name === name)?.visit();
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
  renderFilterBar(document.getElementById('filters-root'), applyFilterAndRender);
  renderRatingPanel(document.getElementById('rating-root'));
  const search = document.getElementById('weapon-search');
  bindSearchBox(search, (query) => {
    gSearchQuery = query;
    applyFilterAndRender();
  });
  const loading = refreshData(true);
  if (search) search.value = '';
  gSearchQuery = '';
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
