// Role and source chips of the fighters tab.
import { createChipBar, setChips } from './chips.js';
import { roleLabel } from './fighterLabels.js';

// The game's own roles lead, compared exactly as written; any other role follows in list order.
const KNOWN_ROLES = ['FIGHTER', 'BOMBER', 'INTERCEPTOR', 'ASSAULT', 'SUPPORT'];

const bar = createChipBar({
  rootId: 'fighter-filters-root',
  kinds: ['roles', 'sources'],
  // The role chips follow from the list.
  groups: [{ kind: 'roles', title: '角色', chips: [] }],
  scroll: false,
  // Before the bar is drawn the group goes straight into the container; drawing the bar drops it.
  sourcesNeedBar: false,
});

export const renderFighterFilterBar = bar.render;
export const getCurrentFighterFilter = bar.current;
export const updateFighterSourcesFilter = bar.updateSources;

function orderRoles(roles) {
  const given = Array.isArray(roles) ? roles : [];
  const known = KNOWN_ROLES.filter((role) => given.includes(role));
  return [...known, ...given.filter((role) => !KNOWN_ROLES.includes(role))];
}

export function updateFighterRolesFilter(container, uniqueRoles) {
  const group = container ? container.querySelector('.filter-group[data-kind="roles"]') : null;
  if (group) setChips(group, orderRoles(uniqueRoles).map((r) => [r, roleLabel(r)]));
}
