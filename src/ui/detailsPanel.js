// The details column of a list tab, built from its kind's configuration: panels of key/value
// rows, each with a head and a scrolling body.
import { el, kvTable } from '../utils/dom.js';
import { text } from '../utils/formatters.js';

// config:
//   rootId                   the column
//   panelTag                 the element of one panel (`section`, `div`)
//   cells                    the kvTable options of its tables
//   panels(record)           the panels, in order: { kind (a class beside `panel`), title,
//                            titleTag (none: the title is the head's text), sub (a text beside
//                            the title), rows, empty (shown for no row; none: an empty table),
//                            rowsClass (a `section` of that class around the table) }
//   resetView()              what the column shows with no item, or none (empty)
export function createDetailsPanel(config) {
  const root = () => document.getElementById(config.rootId);

  function head({ title, titleTag, sub }) {
    if (!titleTag) return el('div', 'panel-head', title);
    const node = el('div', 'panel-head');
    node.appendChild(el(titleTag, 'panel-title', title));
    if (sub) node.appendChild(el('div', 'panel-sub', sub));
    return node;
  }

  function content({ rows, empty, rowsClass }) {
    if (rows.length === 0 && empty) return el('div', 'muted', empty);
    const table = kvTable(rows, config.cells);
    if (!rowsClass) return table;
    const box = el('section', rowsClass);
    box.appendChild(table);
    return box;
  }

  function panel(section) {
    const node = el(config.panelTag, section.kind ? `panel ${section.kind}` : 'panel');
    node.append(head(section), el('div', 'panel-body'));
    node.lastChild.appendChild(content(section));
    return node;
  }

  function show(record) {
    const target = root();
    if (!target) return;
    target.replaceChildren(...config.panels(record && typeof record === 'object' ? record : {}).map(panel));
  }

  function reset() {
    const target = root();
    if (!target) return;
    if (config.resetView) target.replaceChildren(config.resetView());
    else target.replaceChildren();
  }

  return { show, reset };
}

// Rows of a raw field map (a table row, an item file), from its [key, value] entries: blank
// keys and blank values are left out, values trimmed; a key reads through `labels` (by its
// lower-cased form) and is shown as it is without a label.
export function rawRows(entries, labels) {
  const rows = [];
  for (const [key, value] of entries) {
    const shown = text(value).trim();
    if (key === '' || shown === '') continue;
    const lower = key.toLowerCase();
    rows.push([Object.prototype.hasOwnProperty.call(labels, lower) ? labels[lower] : key, shown]);
  }
  return rows;
}

// The [key, value] entries of a raw field map in the object's own order ({} for no map).
export const entriesOf = (map) => (map && typeof map === 'object' ? Object.entries(map) : []);
