// The weapons table: one markup string per render, a sticky header, a three-state sort,
// draggable column borders and a height that follows the centre pane.
import { escapeHtml } from '../utils/escape.js';
import { formatScore } from '../utils/formatters.js';
import { damageTypeLabel, slotSizeLabel, weaponTypeLabel } from '../utils/labels.js';
import { sourceDisplay } from '../utils/source.js';
import { showFileMenu } from './contextMenu.js';
import { createHeightKeeper, isDragRelease, startColumnDrag } from '../utils/tableLayout.js';

const MIN_COL_W = 80;
const MIN_NAME_W = 180;
const MIN_SOURCE_W = 120;
// Cell padding left and right, the resize handle, and a little spare.
const HEADER_EXTRA_W = 24 + 6 + 5;

const totalOf = (item) => {
  const total = item?.score?.total;
  return typeof total === 'number' ? total : 0;
};

const COLUMNS = [
  { key: 'name', label: '名称', text: (item) => String(item?.weapon?.name ?? '') },
  { key: 'source', label: '来源', text: (item) => sourceDisplay(item?.weapon) },
  { key: 'score_total', label: '总评分', number: totalOf, text: (item) => formatScore(totalOf(item)) },
  { key: 'slot_size', label: '槽位', text: (item) => slotSizeLabel(item?.weapon?.slot_size) },
  { key: 'weapon_type', label: '武器类型', text: (item) => weaponTypeLabel(item?.weapon?.weapon_type) },
  { key: 'damage_type', label: '伤害类型', text: (item) => damageTypeLabel(item?.weapon?.damage_type) },
];
const NAME = 0;
const SOURCE = 1;
const TOTAL = 2;
const minWidth = (index) => (index === NAME ? MIN_NAME_W : index === SOURCE ? MIN_SOURCE_W : MIN_COL_W);

const TABLE_STYLE = `
#table-root .table-wrap { height: 100%; }
#table-root .table-scroll { overflow: auto; height: 100%; }
#table-root table.weapon-table.sticky-header {
  border-collapse: separate; border-spacing: 0; width: 100%; table-layout: fixed;
}
#table-root table.weapon-table.sticky-header thead th {
  position: sticky; top: 0; z-index: 2;
  background: var(--panel-bg, #fff);
  box-shadow: inset 0 -1px 0 #e7e7e7;
}
#table-root table.weapon-table.sticky-header th,
#table-root table.weapon-table.sticky-header td {
  white-space: nowrap; overflow: hidden; text-overflow: ellipsis;
}
#table-root .col-resizer {
  position: absolute; top: 0; right: 0; bottom: 0; width: 6px; cursor: col-resize;
}
body.col-resize-active, body.col-resize-active * {
  cursor: col-resize !important;
  -webkit-user-select: none !important;
  user-select: none !important;
}
`;

// A colour from the cache file reaches the style only in the form the scoring writes.
const SAFE_COLOR = /^#[0-9a-fA-F]+$/;

// Table state for the page life.
const state = {
  sortKey: null,
  sortDir: 'asc',
  widths: null,
  userResized: false,
  styleAdded: false,
  rows: [],
  onRowClick: null,
  items: [],
};
const keepHeight = createHeightKeeper();
let measureCanvas = null;
const collator = new Intl.Collator('zh-Hans-CN');

function addStyleOnce() {
  if (state.styleAdded) return;
  state.styleAdded = true;
  const style = document.createElement('style');
  style.setAttribute('data-sticky-table', 'true');
  style.textContent = TABLE_STYLE;
  document.head.appendChild(style);
}

// Stable (equal values keep the list's order); descending reverses the comparison.
function sortedRows(items) {
  const column = COLUMNS.find((c) => c.key === state.sortKey);
  if (!column) return items.slice();
  const sign = state.sortDir === 'desc' ? -1 : 1;
  const keyed = items.map((item, index) => {
    if (column.number) {
      const v = column.number(item);
      return { item, index, key: Number.isNaN(v) ? 0 : v };
    }
    return { item, index, key: column.text(item) };
  });
  const compare = column.number ? (a, b) => a.key - b.key : (a, b) => collator.compare(a.key, b.key);
  keyed.sort((a, b) => sign * compare(a, b) || a.index - b.index);
  return keyed.map((k) => k.item);
}

function nameCell(item) {
  const color = String(item?.color ?? '');
  const style = SAFE_COLOR.test(color) ? ` style="color:${color}"` : '';
  return `<td class="col-name"><span${style} title="${escapeHtml(color)}">${escapeHtml(COLUMNS[NAME].text(item))}</span></td>`;
}

function rowHtml(item, index) {
  let html = `<tr data-index="${index}">${nameCell(item)}`;
  html += `<td>${escapeHtml(COLUMNS[SOURCE].text(item))}</td>`;
  html += `<td class="col-total">${COLUMNS[TOTAL].text(item)}</td>`;
  for (let c = 3; c < COLUMNS.length; c++) html += `<td>${escapeHtml(COLUMNS[c].text(item))}</td>`;
  return html + '</tr>';
}

function headerHtml() {
  return COLUMNS.map((c) => {
    const arrow = c.key === state.sortKey ? (state.sortDir === 'asc' ? ' ▲' : ' ▼') : '';
    return `<th class="resizable" data-key="${c.key}"><div class="th-content">${c.label}${arrow}</div>` +
      `<span class="col-resizer" title="拖动调整列宽"></span></th>`;
  }).join('');
}

// The columns as the export writes them: the labels, and an item's texts as its row shows them.
export const columnLabels = () => COLUMNS.map((c) => c.label);
export const columnTexts = (item) => COLUMNS.map((c) => c.text(item));

export function tableHtml(rows) {
  const body = rows.length
    ? rows.map(rowHtml).join('')
    : `<tr class="empty"><td colspan="${COLUMNS.length}" style="padding:16px;color:#777;">暂无数据</td></tr>`;
  return `<div class="table-wrap"><div class="table-scroll"><table class="weapon-table sticky-header bordered">` +
    `<colgroup>${'<col>'.repeat(COLUMNS.length)}</colgroup><thead><tr>${headerHtml()}</tr></thead>` +
    `<tbody>${body}</tbody></table></div></div>`;
}

function textWidth(text, font) {
  measureCanvas ||= document.createElement('canvas');
  const context = measureCanvas.getContext('2d');
  context.font = font;
  return context.measureText(text).width;
}

function splitRemaining(scroll, widths) {
  const others = widths.reduce((sum, w, i) => (i === NAME || i === SOURCE ? sum : sum + w), 0);
  const remain = Math.max(0, scroll.clientWidth - others);
  const name = Math.floor((remain * 2) / 3);
  widths[NAME] = Math.max(MIN_NAME_W, name);
  widths[SOURCE] = Math.max(MIN_SOURCE_W, remain - name);
}

function initialWidths(root, scroll) {
  const th = root.querySelector('th');
  const font = getComputedStyle(th || document.body).font;
  const widths = COLUMNS.map((c, i) =>
    i === NAME || i === SOURCE ? MIN_COL_W : Math.max(MIN_COL_W, Math.ceil(textWidth(`${c.label}▲`, font)) + HEADER_EXTRA_W));
  splitRemaining(scroll, widths);
  return widths;
}

function applyWidths(root) {
  const cols = root.querySelectorAll('col');
  cols.forEach((col, i) => {
    col.style.width = `${Math.max(minWidth(i), Math.round(state.widths[i]))}px`;
  });
}

function refitNameAndSource(root) {
  if (state.userResized || !state.widths) return;
  const scroll = root.querySelector('.table-scroll');
  if (!scroll) return;
  splitRemaining(scroll, state.widths);
  const cols = root.querySelectorAll('col');
  for (const i of [NAME, SOURCE]) if (cols[i]) cols[i].style.width = `${Math.round(state.widths[i])}px`;
}

function startDrag(root, event, index) {
  const col = root.querySelectorAll('col')[index];
  const th = root.querySelectorAll('th')[index];
  const startWidth = col && col.style.width ? parseFloat(col.style.width) : th.getBoundingClientRect().width;
  startColumnDrag(event, startWidth, minWidth(index), (width) => {
    if (col) col.style.width = `${width}px`;
    if (state.widths) state.widths[index] = width;
    state.userResized = true;
  });
}

function advanceSort(key) {
  if (state.sortKey !== key) {
    state.sortKey = key;
    state.sortDir = 'asc';
  } else if (state.sortDir === 'asc') {
    state.sortDir = 'desc';
  } else {
    state.sortKey = null;
    state.sortDir = 'asc';
  }
}

function rowItem(event) {
  const tr = event.target instanceof Element ? event.target.closest('tr[data-index]') : null;
  return tr ? state.rows[Number(tr.dataset.index)] : undefined;
}

function bindEvents(root, table) {
  table.tBodies[0].addEventListener('click', (event) => {
    const item = rowItem(event);
    if (item !== undefined && typeof state.onRowClick === 'function') state.onRowClick(item);
  });
  table.tBodies[0].addEventListener('contextmenu', (event) => {
    const item = rowItem(event);
    if (item === undefined) return;
    showFileMenu(event, [
      { label: '\u{1F4C2} 打开 .wpn 所在文件夹', path: item?.weapon?.file_path },
      { label: '\u{1F4CB} 打开 CSV 所在文件夹', path: item?.weapon?.csv_path },
    ]);
  });
  table.tHead.addEventListener('click', (event) => {
    if (isDragRelease() || !(event.target instanceof Element)) return;
    if (event.target.closest('.col-resizer')) return;
    const th = event.target.closest('th[data-key]');
    if (!th) return;
    advanceSort(th.dataset.key);
    renderTable(state.items, state.onRowClick);
  });
  table.tHead.addEventListener('mousedown', (event) => {
    const handle = event.target instanceof Element ? event.target.closest('.col-resizer') : null;
    if (!handle) return;
    startDrag(root, event, [...table.tHead.rows[0].cells].indexOf(handle.closest('th')));
  });
}

export function renderTable(items = [], onRowClick) {
  const root = document.getElementById('table-root');
  if (!root) return;
  addStyleOnce();
  state.items = items;
  state.onRowClick = onRowClick;
  state.rows = sortedRows(items);
  root.innerHTML = tableHtml(state.rows);
  const table = root.querySelector('table');
  const scroll = root.querySelector('.table-scroll');
  if (!state.widths || state.widths.length !== COLUMNS.length) state.widths = initialWidths(root, scroll);
  applyWidths(root);
  bindEvents(root, table);
  keepHeight(scroll, () => refitNameAndSource(root));
  refitNameAndSource(root);
}
