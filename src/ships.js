// The ships half of the page controller.
//
// main.js calls:
//   loadShips()                 after every successful weapons load from the cache (in the
//                               background, not awaited, only while the tab is neither set up
//                               nor loading), or at the first visit when no background load
//                               was started. Resolves true when load_ships_from_dir
//                               answered, false otherwise; never rejects.
//   initShipTab()               at the first visit of the tab ("ships" on `tab:changed`),
//                               once per page life, before the load is awaited.
//   completeShipFirstVisit(answered)
//                               at the end of that first visit, once the load (background or
//                               fresh) has settled; `answered` as loadShips resolved.
//   revisitShipTab()            at every later visit of the tab.
//   SHIPS_LOADING_TEXT          shown while the first visit waits for the background load.
import { renderShipFilterBar, getCurrentShipFilter, updateShipSourcesFilter } from './ui/shipFilterBar.js';
import { renderShipTable } from './ui/shipTable.js';
import { resetShipDetails, showShipDetails } from './ui/shipDetailsPanel.js';
import {
  renderShipRatingPanel,
  resetShipRatingPanel,
  setShipGameDir,
  showShipRating,
} from './ui/shipRatingPanel.js';
import { hullSizeKey } from './ui/shipLabels.js';
import { invoke } from './utils/bridge.js';
import { fetchCachedGameDir, setCurrentGameDir } from './utils/gameDir.js';
import { createLoadStatus, setStatus, toMessage } from './utils/messages.js';
import { bindSearchBox, fuzzyMatchName } from './utils/search.js';
import { sourceChipTexts, sourceDisplay } from './utils/source.js';
import { normalizeItems } from './utils/items.js';

export const SHIPS_LOADING_TEXT = '正在加载舰船数据…';

let gShips = [];
let gVisibleShips = [];
let gShipSearchQuery = '';
// A list answered once in this page life is never loaded again; until then a later visit of
// the tab retries, since a failed or folderless first visit leaves the tab empty.
let gShipListLoaded = false;
let gShipLoadRunning = false;
const loadStatus = createLoadStatus();

const normalizeShips = (list) => normalizeItems(list, 'ship');

const shipSourceChips = () => sourceChipTexts(gShips, (item) => sourceDisplay(item.ship));
const countText = () => `共 ${gShips.length} 条舰船；支持筛选/导出`;

export async function loadShips() {
  gShipLoadRunning = true;
  try {
    setStatus(SHIPS_LOADING_TEXT);
    const dir = await fetchCachedGameDir();
    if (!dir) {
      loadStatus.end('请先在武器页设置游戏目录');
      return false;
    }
    const answer = await invoke('load_ships_from_dir', { args: { gameDir: dir } });
    setCurrentGameDir(dir);
    gShips = normalizeShips(answer && answer.ships !== undefined ? answer.ships : []);
    gShipListLoaded = true;
    setShipGameDir(dir);
    updateShipSourcesFilter(document.getElementById('ship-filters-root'), shipSourceChips());
    applyShipFilterAndRender();
    loadStatus.end(countText());
    return true;
  } catch (error) {
    console.error('[loadShips] failed:', error);
    loadStatus.end(`舰船加载失败: ${toMessage(error)}`);
    return false;
  } finally {
    gShipLoadRunning = false;
  }
}

export function initShipTab() {
  renderShipFilterBar(document.getElementById('ship-filters-root'), applyShipFilterAndRender);
  renderShipRatingPanel(document.getElementById('ship-rating-root'));
  bindSearchBox(document.getElementById('ship-search'), (query) => {
    gShipSearchQuery = query;
    applyShipFilterAndRender();
  });
}

// Drawing the bar replaced its content, so the source chips go in again. A load that did not
// answer keeps its own status text ("请先在武器页设置游戏目录" or the failure), also when the
// visit only waited for it.
export function completeShipFirstVisit(answered) {
  updateShipSourcesFilter(document.getElementById('ship-filters-root'), shipSourceChips());
  applyShipFilterAndRender();
  loadStatus.settle(answered || gShipListLoaded, countText());
}

export function revisitShipTab() {
  if (gShipListLoaded || gShipLoadRunning) return;
  loadShips();
}

export function applyShipFilterAndRender() {
  const filter = getCurrentShipFilter();
  gVisibleShips = gShips.filter((item) => {
    const ship = item.ship || {};
    if (filter.hullSizes.length > 0 && !filter.hullSizes.includes(hullSizeKey(ship))) return false;
    if (filter.sources.length > 0 && !filter.sources.includes(sourceDisplay(ship))) return false;
    return fuzzyMatchName(ship.name ? ship.name : ship.id, gShipSearchQuery);
  });
  renderShipTable(gVisibleShips, onShipRowClick);
  resetShipRatingPanel();
  resetShipDetails();
}

export function onShipRowClick(item) {
  showShipDetails(item);
  showShipRating(item);
}
