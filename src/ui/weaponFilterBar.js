// Chip groups of the weapons tab.
import { createChipBar } from './chips.js';
import { DAMAGE_TYPE_LABELS, SLOT_SIZE_LABELS, WEAPON_TYPE_LABELS } from '../utils/labels.js';

const pick = (labels, keys) => keys.map((value) => [value, labels[value]]);

const bar = createChipBar({
  rootId: 'filters-root',
  kinds: ['slotSizes', 'weaponTypes', 'damageTypes', 'sources'],
  groups: [
    { kind: 'slotSizes', title: '槽位', chips: pick(SLOT_SIZE_LABELS, ['SMALL', 'MEDIUM', 'LARGE']) },
    { kind: 'weaponTypes', title: '武器类型', chips: pick(WEAPON_TYPE_LABELS, ['BALLISTIC', 'ENERGY', 'MISSILE']) },
    {
      kind: 'damageTypes',
      title: '伤害类型',
      chips: pick(DAMAGE_TYPE_LABELS, ['KINETIC', 'HIGH_EXPLOSIVE', 'FRAGMENTATION', 'ENERGY']),
    },
  ],
  scroll: true,
  sourcesNeedBar: false,
});

export function renderFilterBar(container = document.getElementById('filters-root'), onChange) {
  bar.render(container, onChange);
}

export const getCurrentFilter = bar.current;
export const updateSourcesFilter = bar.updateSources;
