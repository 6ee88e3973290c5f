// Size and source chips of the ships tab.
import { createChipBar } from './chips.js';
import { HULL_SIZES } from './shipLabels.js';

const bar = createChipBar({
  rootId: 'ship-filters-root',
  kinds: ['hullSizes', 'sources'],
  groups: [{ kind: 'hullSizes', title: '舰船尺寸', chips: HULL_SIZES }],
  scroll: true,
  // Before the bar is drawn there is nowhere to show the group; the first visit adds it.
  sourcesNeedBar: true,
});

export const renderShipFilterBar = bar.render;
export const getCurrentShipFilter = bar.current;
export const updateShipSourcesFilter = bar.updateSources;
