// The fighters half of the page controller.
//
// main.js calls:
//   loadFighters()              after every successful weapons load from the cache (in the
//                               background, not awaited, only while the tab is neither set up
//                               nor loading), or at the first visit when no background load
//                               was started. Resolves true when load_fighters_from_dir
//                               answered, false otherwise; never rejects.
//   initFighterTab()            at the first visit of the tab ("fighters" on `tab:changed`),
//                               once per page life, before the load is awaited.
//   completeFighterFirstVisit(answered)
//                               at the end of that first visit, once the load (background or
//                               fresh) has settled; `answered` as loadFighters resolved.
//   revisitFighterTab()         at every later visit of the tab.
//   FIGHTERS_LOADING_TEXT       shown while the first visit waits for the background load.
//
// Until a list has been loaded once, every later visit of the tab tries the load again (a
// game folder may have been chosen meanwhile); once loaded, the list stays for the page life.
import { passes } from './ui/chips.js';
import { fighterDisplayName, fighterChipSource } from './ui/fighterLabels.js';
import { resetFighterDetails, showFighterDetails } from './ui/fighterDetailsPanel.js';
import {
  getCurrentFighterFilter,
  renderFighterFilterBar,
  updateFighterRolesFilter,
  updateFighterSourcesFilter,
} from './ui/fighterFilterBar.js';
import {
  renderFighterRatingPanel,
  resetFighterRatingPanel,
  setFighterGameDir,
  showFighterRating,
} from './ui/fighterRatingPanel.js';
import { renderFighterTable } from './ui/fighterTable.js';
import { invoke } from './utils/bridge.js';
import { fetchCachedGameDir, setCurrentGameDir } from './utils/gameDir.js';
import { createLoadStatus, setStatus, toMessage } from './utils/messages.js';
import { text } from './utils/formatters.js';
import { bindSearchBox, fuzzyMatchName } from './utils/search.js';
import { sourceChipTexts } from './utils/source.js';
import { normalizeItems } from './utils/items.js';

export const FIGHTERS_LOADING_TEXT = '正在加载战机数据…';
const NO_GAME_DIR_TEXT = '请先在武器页设置游戏目录';

let gFighters = [];
let gVisibleFighters = [];
let gFighterSearchQuery = '';
// Whether load_fighters_from_dir has answered once in this page life.
let gFighterListLoaded = false;
const loadStatus = createLoadStatus();
let gFirstVisitDone = false;
let gLoadRunning = false;

const filtersRoot = () => document.getElementById('fighter-filters-root');

const normalizeFighters = (list) => normalizeItems(list, 'fighter');

const sourceChips = () => sourceChipTexts(gFighters, (item) => fighterChipSource(item.fighter));

// Distinct non-empty roles in order of first appearance.
function roleChips() {
  const roles = new Set();
  for (const { fighter } of gFighters) {
    const role = text(fighter?.role);
    if (role !== '') roles.add(role);
  }
  return [...roles];
}

const countText = () => `共 ${gFighters.length} 条战机；支持筛选/导出`;

export async function loadFighters() {
  gLoadRunning = true;
  setStatus(FIGHTERS_LOADING_TEXT);
  try {
    const dir = await fetchCachedGameDir();
    if (dir === '') {
      loadStatus.end(NO_GAME_DIR_TEXT);
      return false;
    }
    const answer = await invoke('load_fighters_from_dir', { args: { gameDir: dir } });
    setCurrentGameDir(dir);
    gFighters = normalizeFighters(answer && answer.fighters);
    gFighterListLoaded = true;
    setFighterGameDir(dir);
    updateFighterSourcesFilter(filtersRoot(), sourceChips());
    updateFighterRolesFilter(filtersRoot(), roleChips());
    applyFighterFilterAndRender();
    loadStatus.end(countText());
    return true;
  } catch (error) {
    console.error('[loadFighters] failed:', error);
    loadStatus.end(`fighters load failed: ${toMessage(error)}`);
    return false;
  } finally {
    gLoadRunning = false;
  }
}

export function revisitFighterTab() {
  if (!gFirstVisitDone || gFighterListLoaded || gLoadRunning) return;
  loadFighters();
}

export function initFighterTab() {
  renderFighterFilterBar(filtersRoot(), applyFighterFilterAndRender);
  renderFighterRatingPanel(document.getElementById('fighter-rating-root'));
  bindSearchBox(document.getElementById('fighter-search'), (query) => {
    gFighterSearchQuery = query;
    applyFighterFilterAndRender();
  });
}

// Drawing the bar dropped any chips a background load had put in, so they go in again. A
// visit whose load gave no list keeps that load's own text rather than a count of 0.
export function completeFighterFirstVisit(answered) {
  updateFighterRolesFilter(filtersRoot(), roleChips());
  updateFighterSourcesFilter(filtersRoot(), sourceChips());
  applyFighterFilterAndRender();
  loadStatus.settle(answered || gFighterListLoaded, countText());
  gFirstVisitDone = true;
}

export function applyFighterFilterAndRender() {
  const filter = getCurrentFighterFilter(filtersRoot());
  gVisibleFighters = gFighters.filter(({ fighter }) => {
    const f = fighter || {};
    const name = fighterDisplayName(f) || text(f.id);
    return (
      passes(filter.sources, fighterChipSource(f)) &&
      passes(filter.roles, f.role) &&
      fuzzyMatchName(name, gFighterSearchQuery)
    );
  });
  renderFighterTable(gVisibleFighters, onFighterRowClick);
  resetFighterRatingPanel();
  resetFighterDetails();
}

export function onFighterRowClick(item) {
  showFighterDetails(item.fighter);
  showFighterRating(item.fighter, item.score);
}
