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
//   FIGHTERS_LOADING_TEXT       shown while the first visit waits for the background load.
//
// This module may use: setStatus and toMessage (utils/messages.js), invoke (utils/bridge.js),
// fetchCachedGameDir / getCurrentGameDir / setCurrentGameDir (utils/gameDir.js),
// fuzzyMatchName and bindSearchBox (utils/search.js), sourceDisplay and sourceChipTexts
// (utils/source.js), showFileMenu / showContextMenu / revealFile (ui/contextMenu.js).
import { bindSearchBox } from './utils/search.js';

export const FIGHTERS_LOADING_TEXT = '正在加载战机数据…';

let gFighterSearchQuery = '';

// Not built yet: the fighters list and its views come with the fighters tab.
export async function loadFighters() {
  return false;
}

export function initFighterTab() {
  bindSearchBox(document.getElementById('fighter-search'), (query) => {
    gFighterSearchQuery = query;
    applyFighterFilterAndRender();
  });
}

export function completeFighterFirstVisit(answered) {
  void answered;
  applyFighterFilterAndRender();
}

export function applyFighterFilterAndRender() {
  void gFighterSearchQuery;
}
