// Chip groups, shared by the filter bars of the three tabs. "ENERGY" is a chip of two weapon
// groups, so a chip's group is always told by the `data-kind` of the group around it. Chips
// are built as elements, so a value or label keeps every character (markup, CR, NUL) and a
// chip's value is exactly the text the filter compares.
import { el } from '../utils/dom.js';

function chip([value, label]) {
  const node = el('span', 'chip', label);
  node.dataset.value = value;
  return node;
}

// Replaces the chips of a group's `.chips` box, all inactive.
export function setChips(group, chips) {
  group.querySelector('.chips').replaceChildren(...chips.map(chip));
}

function chipGroup(kind, title, chips) {
  const group = el('div', 'filter-group');
  group.dataset.kind = kind;
  group.append(el('h4', '', title), el('div', 'chips'));
  setChips(group, chips);
  return group;
}

// The values of the active chips of each named group, in page order.
function activeChipValues(root, kinds) {
  const result = {};
  for (const kind of kinds) {
    const group = root ? root.querySelector(`.filter-group[data-kind="${kind}"]`) : null;
    result[kind] = group ? [...group.querySelectorAll('.chip.active')].map((c) => c.dataset.value) : [];
  }
  return result;
}

// An item passes a group when none of its chips is active or its value is an active one.
export const passes = (active, value) => active.length === 0 || active.includes(value);

// One tab's filter bar. config:
//   rootId           the bar's container, which `current()` reads
//   kinds            the groups `current()` reports, in its answer's order
//   groups           the fixed groups, [{ kind, title, chips: [[value, label]] }]
//   scroll           the groups' `.filters` box sits in a `.scroll` box
//   sourcesNeedBar   a "来源" group is only ever made inside a drawn bar; otherwise one given
//                    before the bar is drawn goes into the container itself
export function createChipBar({ rootId, kinds, groups, scroll, sourcesNeedBar }) {
  const current = () => activeChipValues(document.getElementById(rootId), kinds);

  // Replaces the container's content with the bar. One click handler on the container: a
  // click on a chip (or inside one) toggles it and `onChange` gets the filter.
  function render(container, onChange) {
    if (!container) return;
    const filters = el('div', 'filters');
    filters.append(...groups.map((g) => chipGroup(g.kind, g.title, g.chips)));
    let bar = filters;
    if (scroll) {
      bar = el('div', 'scroll');
      bar.appendChild(filters);
    }
    container.replaceChildren(bar);
    container.addEventListener('click', (event) => {
      const target = event.target instanceof Element ? event.target.closest('.chip') : null;
      if (!target || !container.contains(target)) return;
      target.classList.toggle('active');
      if (typeof onChange === 'function') onChange(current());
    });
  }

  // Creates, rebuilds (its selection lost) or removes the "来源" group of one chip per source.
  function updateSources(container, sources) {
    if (!container) return;
    const texts = Array.isArray(sources) ? sources : [];
    let group = container.querySelector('.filter-group[data-kind="sources"]');
    if (texts.length === 0) {
      group?.remove();
      return;
    }
    const bar = container.querySelector('.filters');
    if (sourcesNeedBar && !bar) return;
    if (!group) {
      group = chipGroup('sources', '来源', []);
      (bar || container).appendChild(group);
    }
    setChips(group, texts.map((t) => [t, t]));
  }

  return { render, current, updateSources };
}
