// Chip groups of the weapons tab. "ENERGY" is a chip of two groups, so a chip's group is
// always told by the `data-kind` of the group around it.
import { escapeHtml } from '../utils/escape.js';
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

export const chipsHtml = (chips) =>
  chips
    .map(([value, label]) => `<span class="chip" data-value="${escapeHtml(value)}">${escapeHtml(label)}</span>`)
    .join('');

export const groupHtml = (kind, title, chips) =>
  `<div class="filter-group" data-kind="${escapeHtml(kind)}"><h4>${escapeHtml(title)}</h4>` +
  `<div class="chips">${chipsHtml(chips)}</div></div>`;

// One click handler on the container: a click on a chip (or inside one) toggles it.
export function bindChipToggles(container, onToggle) {
  container.addEventListener('click', (event) => {
    const chip = event.target instanceof Element ? event.target.closest('.chip') : null;
    if (!chip || !container.contains(chip)) return;
    chip.classList.toggle('active');
    onToggle();
  });
}

// The values of the active chips of each named group, in page order.
export function activeChipValues(root, kinds) {
  const result = {};
  for (const kind of kinds) {
    const group = root ? root.querySelector(`.filter-group[data-kind="${kind}"]`) : null;
    result[kind] = group ? [...group.querySelectorAll('.chip.active')].map((chip) => chip.dataset.value) : [];
  }
  return result;
}

// Creates, rebuilds (its selection lost) or removes a group of one chip per text.
export function replaceTextChips(container, kind, title, texts) {
  let group = container.querySelector(`.filter-group[data-kind="${kind}"]`);
  if (texts.length === 0) {
    group?.remove();
    return;
  }
  if (!group) {
    const holder = document.createElement('div');
    holder.innerHTML = groupHtml(kind, title, []);
    group = holder.firstChild;
    (container.querySelector('.filters') || container).appendChild(group);
  }
  group.querySelector('.chips').innerHTML = chipsHtml(texts.map((text) => [text, text]));
}

export function renderFilterBar(onChange, container = document.getElementById('filters-root')) {
  if (!container) return;
  container.innerHTML =
    `<div class="scroll"><div class="filters">` +
    GROUPS.map((g) => groupHtml(g.kind, g.title, g.chips)).join('') +
    `</div></div>`;
  bindChipToggles(container, () => {
    if (typeof onChange === 'function') onChange(getCurrentFilter());
  });
}

export function getCurrentFilter() {
  return activeChipValues(document.getElementById('filters-root'), KINDS);
}

export function updateSourcesFilter(container, sources) {
  if (!container) return;
  replaceTextChips(container, 'sources', '来源', sources || []);
}
