// The weapons tab, as the list-tab controller shows it. Its list comes from the weapons
// loads of main.js (the cache, an import, a rescan), not from a load of its own; the tab is
// set up at start.
import { getCurrentFilter, renderFilterBar, updateSourcesFilter } from './ui/weaponFilterBar.js';
import { renderTable } from './ui/weaponTable.js';
import { renderRatingPanel, resetRatingPanel, setWeaponGameDir, showWeaponRating } from './ui/weaponRatingPanel.js';
import { resetDetails, showDetails } from './ui/weaponDetailsPanel.js';
import { passes } from './ui/chips.js';
import { normalizeItems } from './utils/items.js';
import { upper } from './utils/labels.js';
import { sourceChipTexts, trimmedSourceText } from './utils/source.js';

const DEFAULT_COLOR = '#95a5a6';

function showWeapon(item) {
  showDetails(item.weapon);
  showWeaponRating(item.weapon, item.score || {});
}

export const weaponsTab = {
  tab: 'weapons',
  member: 'weapons',
  key: 'weapon',
  searchBox: 'weapon-search',
  // Weapon items also carry the colour of their name.
  normalize(list) {
    return normalizeItems(list, 'weapon').map((item, i) => ({
      ...item,
      color: list[i] && list[i].color !== undefined ? list[i].color : DEFAULT_COLOR,
    }));
  },
  setUp(onChange) {
    renderFilterBar(document.getElementById('filters-root'), onChange);
    renderRatingPanel(document.getElementById('rating-root'));
  },
  setGameDir: setWeaponGameDir,
  showChips(items) {
    updateSourcesFilter(document.getElementById('filters-root'), sourceChipTexts(items, (i) => trimmedSourceText(i.weapon)));
  },
  chipFilter() {
    const filter = getCurrentFilter();
    return (w) =>
      passes(filter.slotSizes, upper(w.slot_size)) &&
      passes(filter.weaponTypes, upper(w.weapon_type)) &&
      passes(filter.damageTypes, upper(w.damage_type)) &&
      passes(filter.sources, trimmedSourceText(w));
  },
  searchName: (w) => w.name,
  // Filtering keeps the details panel; a new list puts it back to its start.
  render(visible) {
    renderTable(visible, showWeapon);
    resetRatingPanel();
  },
  listReplaced: resetDetails,
};
