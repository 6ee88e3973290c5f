// The fighters tab, as the list-tab controller shows it.
import { fighterDisplayName } from './ui/fighterLabels.js';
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
import { passes } from './ui/chips.js';
import { text } from './utils/formatters.js';
import { sourceChipTexts, sourceText } from './utils/source.js';

const filtersRoot = () => document.getElementById('fighter-filters-root');

// Distinct non-empty roles in order of first appearance.
function roleChips(items) {
  const roles = new Set();
  for (const { fighter } of items) {
    const role = text(fighter?.role);
    if (role !== '') roles.add(role);
  }
  return [...roles];
}

function showFighter(item) {
  showFighterDetails(item.fighter);
  showFighterRating(item.fighter, item.score);
}

export const fightersTab = {
  tab: 'fighters',
  command: 'load_fighters_from_dir',
  member: 'fighters',
  key: 'fighter',
  loadingText: '正在加载战机数据…',
  failurePrefix: 'fighters load failed: ',
  consoleTag: '[loadFighters] failed:',
  countText: (n) => `共 ${n} 条战机；支持筛选/导出`,
  searchBox: 'fighter-search',
  setUp(onChange) {
    renderFighterFilterBar(filtersRoot(), onChange);
    renderFighterRatingPanel(document.getElementById('fighter-rating-root'));
  },
  setGameDir: setFighterGameDir,
  showChips(items) {
    updateFighterSourcesFilter(filtersRoot(), sourceChipTexts(items, (item) => sourceText(item.fighter)));
    updateFighterRolesFilter(filtersRoot(), roleChips(items));
  },
  chipFilter() {
    const filter = getCurrentFighterFilter();
    return (fighter) => passes(filter.sources, sourceText(fighter)) && passes(filter.roles, fighter.role);
  },
  searchName: (fighter) => fighterDisplayName(fighter) || text(fighter.id),
  render(visible) {
    renderFighterTable(visible, showFighter);
    resetFighterRatingPanel();
    resetFighterDetails();
  },
};
