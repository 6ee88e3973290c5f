// Chip groups of the weapons tab.
import { activeChipValues, drawChipBar, groupHtml, updateSourceChips } from './chips.js';
import { DAMAGE_TYPE_LABELS, SLOT_SIZE_LABELS, WEAPON_TYPE_LABELS } from '../utils/labels.js';

const pick = (labels, keys) => keys.map((value) => [value, labels[value]]);

const GROUPS = [
  { kind: 'slotSizes', title: '槽位', chips: pick(SLOT_SIZE_LABELS, ['SMALL', 'MEDIUM', 'LARGE']) },
  { kind: 'weaponTypes', title: '武器类型', chips: pick(WEAPON_TYPE_LABELS, ['BALLISTIC', 'ENERGY', 'MISSILE']) },
  {
    kind: 'damageTypes',
    title: '伤害类型',
    chips: pick(DAMAGE_TYPE_LABELS, ['KINETIC', 'HIGH_EXPLOSIVE', 'FRAGMENTATION', 'ENERGY']),
  },
];
const KINDS = ['slotSizes', 'weaponTypes', 'damageTypes', 'sources'];

export function renderFilterBar(container = document.getElementById('filters-root'), onChange) {
  if (!container) return;
  const groups = GROUPS.map((g) => groupHtml(g.kind, g.title, g.chips)).join('');
  drawChipBar(container, `<div class="scroll"><div class="filters">${groups}</div></div>`, onChange, getCurrentFilter);
}

export function getCurrentFilter() {
  return activeChipValues(document.getElementById('filters-root'), KINDS);
}

export function updateSourcesFilter(container, sources) {
  updateSourceChips(container, sources);
}
