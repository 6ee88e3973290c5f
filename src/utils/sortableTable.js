// The page's table engine, one per table root, for the weapons, ships and fighters tables:
// one markup string per render (every data text escaped), events delegated from the root, a
// sticky header and name column, a three-state sort, draggable column borders and a height that
// follows the centre pane. Sort, widths and observers live for the page's life.
import { styleOnce } from './dom.js';
import { escapeHtml } from './escape.js';
import { text, formatScore } from './formatters.js';
import { createHeightKeeper, isDragRelease, startColumnDrag } from './tableLayout.js';

const MIN_COL_W = 80;

// Texts go in as a text node would hold them: the parser reads a CR as a line feed, so it goes
// in as a character reference; a NUL it drops, so such a cell is filled in afterwards.
const NUL = '\0';
const cellText = (value) => escapeHtml(value).replace(/\r/g, '&#13;');

// The sticky column (the `nth` cell of each row) keeps to the scroll area's left edge, so every
// column can be read beside it: its body cells take their row's background, opaque in every
// state, and pass under the header; its header cell lies above every other cell.
function stickyColumnStyle(rootId, nth) {
  const t = `#${rootId} table.weapon-table.sticky-header`;
  const th = `${t} thead th:nth-child(${nth})`;
  return `
${th}, ${t} tbody tr:not(.empty) > td:nth-child(${nth}) {
  position: sticky; left: 0; z-index: 1; background-color: inherit;
}
${th} { z-index: 3; background-color: var(--panel-bg, #fff); }
`;
}

// columns: [{ key, label, min (px, default 80), text(item) (what the cell shows),
//             sortValue(item) -> number | text, compare(a, b) of two sort values (default:
//             numbers by difference, texts by compareText), rank(item) -> number (sorts by rank
//             first, then by sort value), cell(markup, item) -> the `<td>` around the shown
//             text's markup (default: a plain `<td>`); a cell's text goes into the `<td>`'s
//             first element when it has one; sticky (the one column that stays in view while
//             the table scrolls sideways) }]
// options: { rootId, style: { name, value, css } (the style element, added once),
//            compareText(a, b), initialWidths(root, scroll) -> px per column,
//            refit(scroll, widths) (after each render and on window resizes, until the first
//            drag), emptyCellStyle, selectRows (a clicked row alone gets `selected`),
//            rowMenu(item) -> [{ label, path }], showMenu(event, files) }
export function createTable({
  rootId, columns, style, compareText, initialWidths, refit, emptyCellStyle, selectRows = false, rowMenu,
  showMenu,
}) {
  let sortKey = null;
  let sortDir = 'asc';
  let widths = null;
  let userResized = false;
  let boundRoot = null;
  let items = [];
  let rows = [];
  let onRowClick = null;
  // A render wrote a text with a NUL.
  let nulSeen = false;
  const keepHeight = createHeightKeeper();
  const minWidth = (i) => columns[i].min ?? MIN_COL_W;
  const sticky = columns.findIndex((c) => c.sticky);
  const addStyle = styleOnce(style.name, style.value,
                             style.css + (sticky === -1 ? '' : stickyColumnStyle(rootId, sticky + 1)));

  // Stable: equal values keep the list's order; descending reverses the comparison.
  function sortedRows(list) {
    const column = columns.find((c) => c.key === sortKey);
    if (!column) return list.slice();
    const sign = sortDir === 'desc' ? -1 : 1;
    const byValue = column.compare
      ?? ((a, b) => (typeof a === 'number' && typeof b === 'number' ? a - b : compareText(a, b)));
    const keyOf = column.rank
      ? (item) => ({ rank: column.rank(item), value: column.sortValue(item) })
      : column.sortValue;
    const compare = column.rank ? (a, b) => a.rank - b.rank || byValue(a.value, b.value) : byValue;
    return list
      .map((item) => ({ item, key: keyOf(item) }))
      .sort((a, b) => sign * compare(a.key, b.key))
      .map((k) => k.item);
  }

  function headerHtml() {
    return columns.map((c) => {
      const arrow = c.key === sortKey ? (sortDir === 'asc' ? ' ▲' : ' ▼') : '';
      return `<th class="resizable" data-key="${escapeHtml(c.key)}"><div class="th-content" title="${escapeHtml(c.label)}">${escapeHtml(c.label)}${arrow}</div>` +
        `<span class="col-resizer" title="拖动调整列宽"></span></th>`;
    }).join('');
  }

  function cellHtml(column, item) {
    const shown = column.text(item);
    if (shown.includes(NUL)) nulSeen = true;
    const markup = cellText(shown);
    return column.cell ? column.cell(markup, item) : `<td>${markup}</td>`;
  }

  function rowHtml(item) {
    let html = '<tr>';
    for (const column of columns) html += cellHtml(column, item);
    return html + '</tr>';
  }

  function fillInNuls(tbody) {
    if (!nulSeen) return;
    nulSeen = false;
    rows.forEach((item, r) => columns.forEach((column, i) => {
      const shown = column.text(item);
      if (!shown.includes(NUL)) return;
      const td = tbody.rows[r].cells[i];
      (td.firstElementChild ?? td).textContent = shown;
    }));
  }

  function tableHtml() {
    const body = rows.length
      ? rows.map(rowHtml).join('')
      : `<tr class="empty"><td colspan="${columns.length}" style="${emptyCellStyle}">暂无数据</td></tr>`;
    return `<div class="table-wrap"><div class="table-scroll"><table class="weapon-table sticky-header bordered">` +
      `<colgroup>${'<col>'.repeat(columns.length)}</colgroup><thead><tr>${headerHtml()}</tr></thead>` +
      `<tbody>${body}</tbody></table></div></div>`;
  }

  function applyWidths(root) {
    root.querySelectorAll('col').forEach((col, i) => {
      col.style.width = `${widths[i]}px`;
    });
  }

  function refitWidths(root, scroll) {
    if (!refit || userResized || !widths) return;
    refit(scroll, widths);
    applyWidths(root);
  }

  function advanceSort(key) {
    if (sortKey !== key) {
      sortKey = key;
      sortDir = 'asc';
    } else if (sortDir === 'asc') {
      sortDir = 'desc';
    } else {
      sortKey = null;
      sortDir = 'asc';
    }
  }

  const elementOf = (event) => (event.target instanceof Element ? event.target : null);

  // The data row of an event, with its item; none for the "暂无数据" row and the header.
  function rowOf(root, event) {
    const tr = elementOf(event)?.closest('tbody > tr');
    if (!tr || !root.contains(tr) || tr.classList.contains('empty')) return null;
    return { tr, item: rows[tr.sectionRowIndex] };
  }

  function onClick(root, event) {
    const target = elementOf(event);
    const th = target?.closest('thead th[data-key]');
    if (th && root.contains(th)) {
      if (isDragRelease() || target.closest('.col-resizer')) return;
      advanceSort(th.dataset.key);
      render(items, onRowClick);
      return;
    }
    const row = rowOf(root, event);
    if (!row) return;
    if (selectRows) {
      for (const other of row.tr.parentElement.querySelectorAll('tr.selected')) other.classList.remove('selected');
      row.tr.classList.add('selected');
    }
    if (typeof onRowClick === 'function') onRowClick(row.item);
  }

  function onContextMenu(root, event) {
    const row = rowOf(root, event);
    if (!row) return;
    const files = rowMenu(row.item);
    if (files.length) showMenu(event, files);
  }

  function onMouseDown(root, event) {
    const handle = elementOf(event)?.closest('.col-resizer');
    const th = handle?.closest('thead th');
    if (!th || !root.contains(th)) return;
    const index = th.cellIndex;
    const col = root.querySelectorAll('col')[index];
    startColumnDrag(event, widths[index], minWidth(index), (width) => {
      widths[index] = width;
      col.style.width = `${width}px`;
      userResized = true;
    });
  }

  function bindEvents(root) {
    if (boundRoot === root) return;
    boundRoot = root;
    root.addEventListener('click', (event) => onClick(root, event));
    root.addEventListener('contextmenu', (event) => onContextMenu(root, event));
    root.addEventListener('mousedown', (event) => onMouseDown(root, event));
  }

  function render(data, rowClick) {
    const root = document.getElementById(rootId);
    if (!root) return;
    addStyle();
    items = Array.isArray(data) ? data : [];
    onRowClick = rowClick;
    rows = sortedRows(items);
    root.innerHTML = tableHtml();
    fillInNuls(root.querySelector('tbody'));
    bindEvents(root);
    const scroll = root.querySelector('.table-scroll');
    if (!widths || widths.length !== columns.length) widths = initialWidths(root, scroll);
    applyWidths(root);
    keepHeight(scroll, refit ? () => refitWidths(root, scroll) : undefined);
    refitWidths(root, scroll);
  }

  return { render };
}

// --- the ships and fighters tables ------------------------------------------------------------

const MIN_FIRST_W = 180;
const FALLBACK_AREA_W = 800; // a hidden tab has no width yet
const RIGHT = ' style="text-align: right;"';

// A statistic that is missing, null or not a number counts (and shows) as 0.
function statNumber(v) {
  const n = typeof v === 'number' ? v : Number(v);
  return v === null || v === undefined || Number.isNaN(n) ? 0 : n;
}

// Lower-cased, code unit by code unit: no locale order.
function compareCodeUnits(a, b) {
  const x = String(a).toLowerCase();
  const y = String(b).toLowerCase();
  return x < y ? -1 : x > y ? 1 : 0;
}

// The first column is the name.
function listColumn({ key, label, kind, value, rank }, index) {
  const column = { key, label, rank, min: index === 0 ? MIN_FIRST_W : MIN_COL_W, sticky: index === 0 };
  if (kind === 'text') {
    column.text = (item) => text(value(item));
    column.sortValue = column.text;
  } else {
    const shown = kind === 'score' ? (n) => formatScore(n) : (n) => String(n);
    column.sortValue = (item) => statNumber(value(item));
    column.text = (item) => shown(column.sortValue(item));
    column.cell = (markup) => `<td${RIGHT}>${markup}</td>`;
  }
  return column;
}

// The name column twice as wide as the others, from the scrolling area's width at the first
// render.
function listWidths(count, areaWidth) {
  const base = Math.max(MIN_COL_W, Math.floor((areaWidth || FALLBACK_AREA_W) / count));
  const share = count > 1 ? Math.floor(base / (count - 1)) : 0;
  return Array.from({ length: count }, (_, i) => (i === 0 ? base * 2 : Math.max(MIN_COL_W, base - share)));
}

function listStyle(rootId, hoverColor, selectedColor) {
  const r = `#${rootId}`;
  return `
${r} .table-wrap { display: flex; flex-direction: column; height: 100%; }
${r} .table-scroll { overflow: auto; }
${r} table.weapon-table.sticky-header { table-layout: fixed; width: 100%; border-collapse: separate; border-spacing: 0; }
${r} table.sticky-header thead th { position: sticky; top: 0; z-index: 2; background: var(--panel-bg, #fff); box-shadow: inset 0 -1px 0 #e7e7e7; }
${r} table.sticky-header th, ${r} table.sticky-header td { white-space: nowrap; overflow: hidden; text-overflow: ellipsis; }
${r} table.sticky-header th { position: sticky; }
${r} .col-resizer { position: absolute; top: 0; right: 0; width: 6px; height: 100%; cursor: col-resize; }
${r} tbody tr { cursor: pointer; }
${r} tbody tr:hover { background: ${hoverColor}; }
${r} tbody tr.selected { background: ${selectedColor}; }
body.col-resize-active, body.col-resize-active * { cursor: col-resize !important; -webkit-user-select: none; user-select: none; }
`;
}

// The ships and fighters tables: texts compared by code units, statistics shown as numbers,
// a clicked row marked as selected.
// columns: [{ key, label, kind: 'text' | 'number' | 'score', value(item), rank(item) (text) }]
// options: { rootId, hoverColor, selectedColor, rowMenu(item) -> the row's files
//            [{ label, path }], showMenu(event, files) (showFileMenu: no path, no menu) }
export function createSortableTable({ rootId, columns, hoverColor, selectedColor, rowMenu, showMenu }) {
  return createTable({
    rootId,
    columns: columns.map(listColumn),
    style: { name: 'data-table-root', value: rootId, css: listStyle(rootId, hoverColor, selectedColor) },
    compareText: compareCodeUnits,
    initialWidths: (root, scroll) => listWidths(columns.length, scroll.clientWidth),
    emptyCellStyle: 'padding: 16px; color: rgb(119, 119, 119);',
    selectRows: true,
    rowMenu,
    showMenu,
  });
}
