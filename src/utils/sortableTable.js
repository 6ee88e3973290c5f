// The sortable, column-resizable table of the ships and fighters tabs.
// One table per root element; its sort, widths and observer live for the page's life.
// Every text goes into the page as a text node.
import { createHeightKeeper, isDragRelease, startColumnDrag } from './tableLayout.js';
import { formatScore } from './formatters.js';

const MIN_FIRST_W = 180;
const MIN_COL_W = 80;
const FALLBACK_AREA_W = 800; // a hidden tab has no width yet

function compareValues(a, b) {
  if (typeof a === 'number' && typeof b === 'number') return a - b;
  // Lower-cased, code unit by code unit: no locale order.
  const x = String(a).toLowerCase();
  const y = String(b).toLowerCase();
  return x < y ? -1 : x > y ? 1 : 0;
}

// A statistic that is missing, null or not a number counts (and shows) as 0.
export function statNumber(v) {
  const n = typeof v === 'number' ? v : Number(v);
  return v === null || v === undefined || Number.isNaN(n) ? 0 : n;
}

// columns: [{ key, label, kind: 'text' | 'number' | 'score', value(item) }]
// options: { rootId, hoverColor, selectedColor, rowMenu(item) -> the row's files
//            [{ label, path }], showMenu(event, files) (showFileMenu: no path, no menu) }
export function createSortableTable({ rootId, columns, hoverColor, selectedColor, rowMenu, showMenu }) {
  let sortKey = null;
  let sortDir = null; // 'asc' | 'desc'
  let widths = null;
  let styleAdded = false;
  const keepHeight = createHeightKeeper();

  function addStyle() {
    if (styleAdded) return;
    styleAdded = true;
    const r = `#${rootId}`;
    const style = document.createElement('style');
    style.setAttribute('data-table-root', rootId);
    style.textContent = `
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
    document.head.appendChild(style);
  }

  function sortedRows(data) {
    if (!sortKey) return data;
    const col = columns.find((c) => c.key === sortKey);
    if (!col) return data;
    const sign = sortDir === 'desc' ? -1 : 1;
    // Array sort is stable: equal values keep the list order.
    return data
      .map((item) => ({ item, v: col.kind === 'text' ? String(col.value(item) ?? '') : statNumber(col.value(item)) }))
      .sort((a, b) => sign * compareValues(a.v, b.v))
      .map((e) => e.item);
  }

  function initialWidths(areaWidth) {
    const n = columns.length;
    const base = Math.max(MIN_COL_W, Math.floor((areaWidth || FALLBACK_AREA_W) / n));
    const share = n > 1 ? Math.floor(base / (n - 1)) : 0;
    return columns.map((_, i) => (i === 0 ? base * 2 : Math.max(MIN_COL_W, base - share)));
  }

  function minWidth(i) {
    return i === 0 ? MIN_FIRST_W : MIN_COL_W;
  }

  function startDrag(event, i, th, colEl) {
    const startW = widths && widths[i] ? widths[i] : th.getBoundingClientRect().width;
    startColumnDrag(event, startW, minWidth(i), (w) => {
      widths[i] = w;
      colEl.style.width = `${w}px`;
    });
  }

  function headerCell(col, i, data, onRowClick, colEl) {
    const th = document.createElement('th');
    th.className = 'resizable';
    th.dataset.key = col.key;
    const content = document.createElement('div');
    content.className = 'th-content';
    let text = col.label;
    if (sortKey === col.key) text += sortDir === 'asc' ? ' ▲' : ' ▼';
    content.textContent = text;
    const handle = document.createElement('span');
    handle.className = 'col-resizer';
    handle.title = '拖动调整列宽';
    handle.addEventListener('mousedown', (e) => startDrag(e, i, th, colEl));
    handle.addEventListener('click', (e) => e.stopPropagation());
    th.append(content, handle);
    th.addEventListener('click', (e) => {
      if (isDragRelease() || e.target === handle) return;
      if (sortKey !== col.key) {
        sortKey = col.key;
        sortDir = 'asc';
      } else if (sortDir === 'asc') {
        sortDir = 'desc';
      } else {
        sortKey = null;
        sortDir = null;
      }
      render(data, onRowClick);
    });
    return th;
  }

  function bodyRow(item, tbody, onRowClick) {
    const tr = document.createElement('tr');
    for (const col of columns) {
      const td = document.createElement('td');
      const v = col.value(item);
      if (col.kind === 'text') {
        td.textContent = v === null || v === undefined ? '' : String(v);
      } else {
        td.textContent = col.kind === 'score' ? formatScore(statNumber(v)) : String(statNumber(v));
        td.style.textAlign = 'right';
      }
      tr.appendChild(td);
    }
    tr.addEventListener('click', () => {
      for (const other of tbody.querySelectorAll('tr.selected')) other.classList.remove('selected');
      tr.classList.add('selected');
      if (onRowClick) onRowClick(item);
    });
    tr.addEventListener('contextmenu', (e) => {
      const items = rowMenu ? rowMenu(item) : [];
      if (items.length) showMenu(e, items);
    });
    return tr;
  }

  function render(data, onRowClick) {
    const root = document.getElementById(rootId);
    if (!root) return;
    const list = Array.isArray(data) ? data : [];
    addStyle();

    const wrap = document.createElement('div');
    wrap.className = 'table-wrap';
    const scroll = document.createElement('div');
    scroll.className = 'table-scroll';
    const table = document.createElement('table');
    table.className = 'weapon-table sticky-header bordered';
    const colgroup = document.createElement('colgroup');
    const cols = columns.map(() => document.createElement('col'));
    colgroup.append(...cols);
    const thead = document.createElement('thead');
    const headRow = document.createElement('tr');
    columns.forEach((col, i) => headRow.appendChild(headerCell(col, i, data, onRowClick, cols[i])));
    thead.appendChild(headRow);
    const tbody = document.createElement('tbody');
    const rows = sortedRows(list);
    if (rows.length === 0) {
      const tr = document.createElement('tr');
      tr.className = 'empty';
      const td = document.createElement('td');
      td.colSpan = columns.length;
      td.style.padding = '16px';
      td.style.color = '#777';
      td.textContent = '暂无数据';
      tr.appendChild(td);
      tbody.appendChild(tr);
    } else {
      const frag = document.createDocumentFragment();
      for (const item of rows) frag.appendChild(bodyRow(item, tbody, onRowClick));
      tbody.appendChild(frag);
    }
    table.append(colgroup, thead, tbody);
    scroll.appendChild(table);
    wrap.appendChild(scroll);
    root.replaceChildren(wrap);

    if (!widths || widths.length !== columns.length) widths = initialWidths(scroll.clientWidth);
    cols.forEach((c, i) => {
      c.style.width = `${widths[i]}px`;
    });
    keepHeight(scroll);
  }

  return { render };
}
