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
//   SHIPS_LOADING_TEXT          shown while the first visit waits for the background load.
//
// This module may use: setStatus and toMessage (utils/messages.js), invoke (utils/bridge.js),
// fetchCachedGameDir / getCurrentGameDir / setCurrentGameDir (utils/gameDir.js),
// fuzzyMatchName and bindSearchBox (utils/search.js), sourceDisplay and sourceChipTexts
// (utils/source.js), showFileMenu / showContextMenu / revealFile (ui/contextMenu.js).
import { bindSearchBox } from './utils/search.js';

export const SHIPS_LOADING_TEXT = '正在加载舰船数据…';

let gShipSearchQuery = '';

// Not built yet: the ships list and its views come with the ships tab.
export async function loadShips() {
  return false;
}

export function initShipTab() {
  bindSearchBox(document.getElementById('ship-search'), (query) => {
    gShipSearchQuery = query;
    applyShipFilterAndRender();
  });
}

export function completeShipFirstVisit(answered) {
  void answered;
  applyShipFilterAndRender();
}

export function applyShipFilterAndRender() {
  void gShipSearchQuery;
}
