// Entry module and controller of the page: owns the weapons list, loads it, wires the header
// buttons, the weapon search and the tab switch, and writes the status line. The ships and
// fighters halves live in ships.js and fighters.js; this module only decides when they load.
// A module runs once the document is parsed and before DOMContentLoaded, so the switcher's
// first `tab:changed` ("weapons") finds the listener bound here.
import * as fighters from './fighters.js';
import * as ships from './ships.js';
import { passes } from './ui/chips.js';
import { getCurrentFilter, renderFilterBar, updateSourcesFilter } from './ui/filterBar.js';
import { renderTable } from './ui/table.js';
import { renderRatingPanel, resetRatingPanel, setWeaponGameDir, showWeaponRating } from './ui/ratingPanel.js';
import { showDetails } from './ui/detailsPanel.js';
import { invoke, openDialog } from './utils/bridge.js';
import { fetchCachedGameDir, setCurrentGameDir } from './utils/gameDir.js';
import { normalizeItems } from './utils/items.js';
import { upper } from './utils/labels.js';
import { setStatus, toMessage } from './utils/messages.js';
import { bindSearchBox, fuzzyMatchName } from './utils/search.js';
import { getSourceDisplay, sourceChipTexts } from './utils/source.js';

const DIALOG_OPTIONS = {
  title: '请选择《Voidfarer》安装目录（包含 voidfarer-core 的那个目录）',
  directory: true,
  multiple: false,
};
const DEFAULT_COLOR = '#95a5a6';

let gWeapons = [];
let gVisible = [];
let gSearchQuery = '';
let gAutoPrompted = false;
// Each of the ships and fighters tabs is set up at its first visit; each list loads at most
// once per page life, in the background after a load from the cache or at that first visit.
let gFighterLoaded = false;
let gFighterLoadPromise = null;
let gShipLoaded = false;
let gShipLoadPromise = null;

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
  updateSourcesFilter(document.getElementById('filters-root'), sourceChipTexts(gWeapons, (i) => getSourceDisplay(i.weapon)));
}

function emptyWeaponsView() {
  gWeapons = [];
  updateSourcesFilter(document.getElementById('filters-root'), []);
  applyFilterAndRender();
}

async function learnGameDir() {
  const dir = await fetchCachedGameDir();
  if (dir === '') return;
  setCurrentGameDir(dir);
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
      passes(filter.sources, getSourceDisplay(w)) &&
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

// Fighters first; neither is waited for, and each keeps its pending load so that its first
// visit waits for it instead of loading again. The loads never reject; the warnings guard
// against one that does.
function startBackgroundLoads() {
  if (!gFighterLoaded && !gFighterLoadPromise) {
    gFighterLoadPromise = fighters.loadFighters();
    gFighterLoadPromise.catch((error) => console.warn('[preload] fighters failed:', error));
  }
  if (!gShipLoaded && !gShipLoadPromise) {
    gShipLoadPromise = ships.loadShips();
    gShipLoadPromise.catch((error) => console.warn('[preload] ships failed:', error));
  }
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
        setStatus('尚未设置游戏目录，将打开选择对话框…');
        gAutoPrompted = true;
        await chooseAndImportDir();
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
  updateWeaponSourceChips();
  applyFilterAndRender();
  setStatus(`共 ${gWeapons.length} 条；支持筛选/导出`);
  startBackgroundLoads();
}

async function chooseAndImportDir() {
  try {
    const dir = await openDialog(DIALOG_OPTIONS);
    if (!dir) {
      setStatus('已取消选择。');
      emptyWeaponsView();
      return;
    }
    setStatus('正在扫描并导入数据…');
    const answer = await invoke('load_from_dir', { args: { game_dir: dir } });
    gWeapons = answerWeapons(answer);
    await learnGameDir();
    updateWeaponSourceChips();
    applyFilterAndRender();
    setStatus(`导入完成，共 ${gWeapons.length} 条；你可以使用筛选或导出`);
  } catch (error) {
    console.error('[chooseAndImportDir] 目录选择/导入失败：', error);
    setStatus(`导入失败：${toMessage(error)}`);
    emptyWeaponsView();
  }
}

// Clearing leaves the ships and fighters lists, their tabs and their folder alone.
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

// The visible weapons whole, in list order (not the table's sort), from whatever tab is shown.
async function onExport() {
  if (gVisible.length === 0) {
    setStatus('无筛选结果可导出');
    return;
  }
  const rows = gVisible;
  try {
    await invoke('export_csv', { rows });
    setStatus(`已导出 ${rows.length} 条`);
  } catch (error) {
    console.error('[onExport] 导出失败：', error);
    setStatus(`导出失败：${toMessage(error)}`);
  }
}

// --- ships and fighters: first visits -----------------------------------------------------

// The caller marks the tab set up before its load runs, so switching tabs meanwhile starts
// nothing twice, whatever the load gives.
async function firstVisit(half, pending) {
  half.initTab();
  let answered;
  if (pending) {
    setStatus(half.LOADING_TEXT);
    answered = await pending.catch(() => false);
  } else {
    answered = await half.load();
  }
  half.completeFirstVisit(answered === true);
}

const FIGHTERS = {
  initTab: fighters.initFighterTab,
  load: fighters.loadFighters,
  completeFirstVisit: fighters.completeFighterFirstVisit,
  LOADING_TEXT: fighters.FIGHTERS_LOADING_TEXT,
};
const SHIPS = {
  initTab: ships.initShipTab,
  load: ships.loadShips,
  completeFirstVisit: ships.completeShipFirstVisit,
  LOADING_TEXT: ships.SHIPS_LOADING_TEXT,
};

function onTabChanged(event) {
  const tab = event.detail ? event.detail.tab : undefined;
  if (tab === 'fighters' && !gFighterLoaded) {
    gFighterLoaded = true;
    firstVisit(FIGHTERS, gFighterLoadPromise);
  } else if (tab === 'ships' && !gShipLoaded) {
    gShipLoaded = true;
    firstVisit(SHIPS, gShipLoadPromise);
  } else if (tab === 'ships') {
    ships.revisitShipTab();
  } else if (tab === 'fighters') {
    fighters.revisitFighterTab();
  }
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
on('btn-refresh', () => refreshData(false));
on('btn-export', () => onExport());
on('btn-clear-cache', () => onClearCache());
window.addEventListener('tab:changed', onTabChanged);
document.addEventListener('keydown', onKeyDown);
initialLoad();
