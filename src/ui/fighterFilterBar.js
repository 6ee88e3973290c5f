// Role and source chips of the fighters tab.
import { activeChipValues, chipsHtml, drawChipBar, groupHtml, updateSourceChips } from './chips.js';
import { roleLabel } from './fighterLabels.js';

const ROOT_ID = 'fighter-filters-root';
const KINDS = ['roles', 'sources'];
// The game's own roles lead, compared exactly as written; any other role follows in list order.
const KNOWN_ROLES = ['FIGHTER', 'BOMBER', 'INTERCEPTOR', 'ASSAULT', 'SUPPORT'];

export function renderFighterFilterBar(container, onChange) {
  if (!container) return;
  drawChipBar(container, `<div class="filters">${groupHtml('roles', '角色', [])}</div>`, onChange,
              () => getCurrentFighterFilter(container));
}

export function getCurrentFighterFilter(container) {
  const root = container || document.getElementById(ROOT_ID) || document;
  return activeChipValues(root, KINDS);
}

function orderRoles(roles) {
  const given = Array.isArray(roles) ? roles : [];
  const known = KNOWN_ROLES.filter((role) => given.includes(role));
  return [...known, ...given.filter((role) => !KNOWN_ROLES.includes(role))];
}

export function updateFighterRolesFilter(container, uniqueRoles) {
  const group = container ? container.querySelector('.filter-group[data-kind="roles"]') : null;
  if (!group) return;
  group.querySelector('.chips').innerHTML = chipsHtml(orderRoles(uniqueRoles).map((r) => [r, roleLabel(r)]));
}

// Before the bar is drawn the group goes straight into the container; drawing the bar drops it.
export function updateFighterSourcesFilter(container, sources) {
  updateSourceChips(container, sources);
}
