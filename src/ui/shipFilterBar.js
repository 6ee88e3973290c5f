// Size and source chips of the ships tab.
import { activeChipValues, drawChipBar, groupHtml, updateSourceChips } from './chips.js';
import { HULL_SIZE_LABELS } from './shipLabels.js';

const ROOT_ID = 'ship-filters-root';
const KINDS = ['hullSizes', 'sources'];
const SIZE_CHIPS = ['FRIGATE', 'DESTROYER', 'CRUISER', 'CAPITAL_SHIP'].map((v) => [v, HULL_SIZE_LABELS[v]]);

export function renderShipFilterBar(container, onChange) {
  if (!container) return;
  const markup = `<div class="scroll"><div class="filters">${groupHtml('hullSizes', '舰船尺寸', SIZE_CHIPS)}</div></div>`;
  drawChipBar(container, markup, onChange, getCurrentShipFilter);
}

export function getCurrentShipFilter() {
  return activeChipValues(document.getElementById(ROOT_ID), KINDS);
}

// Before the bar is drawn there is nowhere to show the group; the first visit adds it.
export function updateShipSourcesFilter(container, sources) {
  updateSourceChips(container, sources, { needsBar: true });
}
