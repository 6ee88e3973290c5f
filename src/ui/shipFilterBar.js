// Size and source chips of the ships tab.
import { activeChipValues, bindChipToggles, groupHtml, replaceTextChips } from './filterBar.js';
import { HULL_SIZE_LABELS } from './shipLabels.js';

const ROOT_ID = 'ship-filters-root';
const KINDS = ['hullSizes', 'sources'];
const SIZE_CHIPS = ['FRIGATE', 'DESTROYER', 'CRUISER', 'CAPITAL_SHIP'].map((v) => [v, HULL_SIZE_LABELS[v]]);

export function renderShipFilterBar(container, onChange) {
  if (!container) return;
  container.innerHTML = `<div class="scroll"><div class="filters">${groupHtml('hullSizes', '舰船尺寸', SIZE_CHIPS)}</div></div>`;
  bindChipToggles(container, () => {
    if (typeof onChange === 'function') onChange(getCurrentShipFilter());
  });
}

export function getCurrentShipFilter() {
  return activeChipValues(document.getElementById(ROOT_ID), KINDS);
}

export function updateShipSourcesFilter(uniqueSources) {
  const root = document.getElementById(ROOT_ID);
  if (!root) return;
  const sources = Array.isArray(uniqueSources) ? uniqueSources : [];
  // Before the bar is drawn there is nowhere to show the group; the first visit adds it.
  if (sources.length > 0 && !root.querySelector('.filters')) return;
  replaceTextChips(root, 'sources', '来源', sources);
}
