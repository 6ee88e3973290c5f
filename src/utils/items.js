// The elements of a load command's list as the page's items: `{[key]: record, score}`. An
// element without the record member is the record itself; a missing score counts as a total
// of 0.
export function normalizeItems(list, key) {
  if (!Array.isArray(list)) return [];
  return list.map((element) => ({
    [key]: element && element[key] !== undefined ? element[key] : element,
    score: element && element.score !== undefined ? element.score : { total: 0 },
  }));
}
