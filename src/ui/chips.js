// Chip groups, shared by the filter bars of the three tabs. "ENERGY" is a chip of two weapon
// groups, so a chip's group is always told by the `data-kind` of the group around it.
import { escapeHtml } from '../utils/escape.js';

export const chipsHtml = (chips) =>
  chips
    .map(([value, label]) => `<span class="chip" data-value="${escapeHtml(value)}">${escapeHtml(label)}</span>`)
    .join('');

export const groupHtml = (kind, title, chips) =>
  `<div class="filter-group" data-kind="${escapeHtml(kind)}"><h4>${escapeHtml(title)}</h4>` +
  `<div class="chips">${chipsHtml(chips)}</div></div>`;

// Replaces the container's content with a bar's markup. One click handler on the container:
// a click on a chip (or inside one) toggles it and `onChange` gets `currentFilter()`.
export function drawChipBar(container, markup, onChange, currentFilter) {
  container.innerHTML = markup;
  container.addEventListener('click', (event) => {
    const chip = event.target instanceof Element ? event.target.closest('.chip') : null;
    if (!chip || !container.contains(chip)) return;
    chip.classList.toggle('active');
    if (typeof onChange === 'function') onChange(currentFilter());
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

// An item passes a group when none of its chips is active or its value is an active one.
export const passes = (active, value) => active.length === 0 || active.includes(value);

// Creates, rebuilds (its selection lost) or removes the "来源" group of one chip per source.
// It goes into the bar's filters area, or into the container itself before the bar is drawn;
// with `needsBar` a group is only ever made inside a drawn bar.
export function updateSourceChips(container, sources, { needsBar = false } = {}) {
  if (!container) return;
  const texts = Array.isArray(sources) ? sources : [];
  let group = container.querySelector('.filter-group[data-kind="sources"]');
  if (texts.length === 0) {
    group?.remove();
    return;
  }
  const bar = container.querySelector('.filters');
  if (needsBar && !bar) return;
  if (!group) {
    const holder = document.createElement('div');
    holder.innerHTML = groupHtml('sources', '来源', []);
    group = holder.firstChild;
    (bar || container).appendChild(group);
  }
  group.querySelector('.chips').innerHTML = chipsHtml(texts.map((text) => [text, text]));
}
