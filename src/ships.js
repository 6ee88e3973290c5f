// The ships tab, as the list-tab controller shows it.
import { getCurrentShipFilter, renderShipFilterBar, updateShipSourcesFilter } from './ui/shipFilterBar.js';
import { renderShipTable } from './ui/shipTable.js';
import { resetShipDetails, showShipDetails } from './ui/shipDetailsPanel.js';
import {
  renderShipRatingPanel,
  resetShipRatingPanel,
  setShipGameDir,
  showShipRating,
} from './ui/shipRatingPanel.js';
import { hullSizeKey } from './ui/shipLabels.js';
import { passes } from './ui/chips.js';
import { sourceChipTexts, sourceText } from './utils/source.js';

function showShip(item) {
  showShipDetails(item);
  showShipRating(item);
}

export const shipsTab = {
  tab: 'ships',
  command: 'load_ships_from_dir',
  member: 'ships',
  key: 'ship',
  loadingText: '正在加载舰船数据…',
  failurePrefix: '舰船加载失败: ',
  consoleTag: '[loadShips] failed:',
  countText: (n) => `共 ${n} 条舰船；支持筛选/导出`,
  searchBox: 'ship-search',
  setUp(onChange) {
    renderShipFilterBar(document.getElementById('ship-filters-root'), onChange);
    renderShipRatingPanel(document.getElementById('ship-rating-root'));
  },
  setGameDir: setShipGameDir,
  showChips(items) {
    updateShipSourcesFilter(document.getElementById('ship-filters-root'), sourceChipTexts(items, (item) => sourceText(item.ship)));
  },
  chipFilter() {
    const filter = getCurrentShipFilter();
    return (ship) => passes(filter.hullSizes, hullSizeKey(ship)) && passes(filter.sources, sourceText(ship));
  },
  searchName: (ship) => (ship.name ? ship.name : ship.id),
  render(visible) {
    renderShipTable(visible, showShip);
    resetShipRatingPanel();
    resetShipDetails();
  },
};
