// The weapons table: texts in the Chinese collation order, the name in its colour, name and
// source columns that share out the free width until the first drag, and a row menu for the
// weapon's files.
import { escapeHtml } from '../utils/escape.js';
import { formatScore, text } from '../utils/formatters.js';
import { damageTypeLabel, slotSizeLabel, slotSizeRank, weaponTypeLabel } from '../utils/labels.js';
import { createTable } from '../utils/sortableTable.js';
import { sourceText } from '../utils/source.js';
import { showFileMenu } from './contextMenu.js';

const MIN_COL_W = 80;
const MIN_NAME_W = 180;
const MIN_SOURCE_W = 120;
// Cell padding left and right, the resize handle, and a little spare.
const HEADER_EXTRA_W = 24 + 6 + 5;

const totalOf = (item) => {
  const total = item?.score?.total;
  return typeof total === 'number' ? total : 0;
};

const nameOf = (item) => text(item?.weapon?.name);

// A colour from the cache file reaches the style only in the form the scoring writes.
const SAFE_COLOR = /^#[0-9a-fA-F]+$/;

function nameCell(markup, item) {
  const color = text(item?.color);
  const style = SAFE_COLOR.test(color) ? ` style="color:${color}"` : '';
  return `<td class="col-name"><span${style} title="${escapeHtml(color)}">${markup}</span></td>`;
}

// `text` is what the cell shows, as the export writes it.
const textColumn = (key, label, value, min) => ({ key, label, min, text: value, sortValue: value });

const COLUMNS = [
  { ...textColumn('name', '名称', nameOf, MIN_NAME_W), cell: nameCell, sticky: true },
  textColumn('source', '来源', (item) => sourceText(item?.weapon), MIN_SOURCE_W),
  {
    key: 'score_total',
    label: '总评分',
    text: (item) => formatScore(totalOf(item)),
    sortValue: (item) => (Number.isNaN(totalOf(item)) ? 0 : totalOf(item)),
    cell: (markup) => `<td class="col-total">${markup}</td>`,
  },
  // In size order, from the small up; any other size after the three.
  { ...textColumn('slot_size', '槽位', (item) => slotSizeLabel(item?.weapon?.slot_size)),
    rank: (item) => slotSizeRank(item?.weapon?.slot_size) },
  textColumn('weapon_type', '武器类型', (item) => weaponTypeLabel(item?.weapon?.weapon_type)),
  textColumn('damage_type', '伤害类型', (item) => damageTypeLabel(item?.weapon?.damage_type)),
];
// The columns as the export writes them: the labels, and an item's texts as its row shows them.
export const columnLabels = () => COLUMNS.map((c) => c.label);
export const columnTexts = (item) => COLUMNS.map((c) => c.text(item));

const NAME = 0;
const SOURCE = 1;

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

let measureCanvas = null;
const collator = new Intl.Collator('zh-Hans-CN');

function textWidth(label, font) {
  measureCanvas ||= document.createElement('canvas');
  const context = measureCanvas.getContext('2d');
  context.font = font;
  return context.measureText(label).width;
}

// Name and source share what the other columns leave of the scrolling area, 2 : 1.
function splitRemaining(scroll, widths) {
  const others = widths.reduce((sum, w, i) => (i === NAME || i === SOURCE ? sum : sum + w), 0);
  const remain = Math.max(0, scroll.clientWidth - others);
  const name = Math.floor((remain * 2) / 3);
  widths[NAME] = Math.max(MIN_NAME_W, name);
  widths[SOURCE] = Math.max(MIN_SOURCE_W, remain - name);
}

// Every other column as wide as its label with a sort arrow.
function initialWidths(root, scroll) {
  const th = root.querySelector('th');
  const font = getComputedStyle(th || document.body).font;
  const widths = COLUMNS.map((c, i) =>
    i === NAME || i === SOURCE ? MIN_COL_W : Math.max(MIN_COL_W, Math.ceil(textWidth(`${c.label}▲`, font)) + HEADER_EXTRA_W));
  splitRemaining(scroll, widths);
  return widths;
}

const table = createTable({
  rootId: 'table-root',
  columns: COLUMNS,
  style: { name: 'data-sticky-table', value: 'true', css: TABLE_STYLE },
  compareText: (a, b) => collator.compare(a, b),
  initialWidths,
  refit: splitRemaining,
  emptyCellStyle: 'padding:16px;color:#777;',
  rowMenu: (item) => [
    { label: '\u{1F4C2} 打开 .wpn 所在文件夹', path: item?.weapon?.file_path },
    { label: '\u{1F4CB} 打开 CSV 所在文件夹', path: item?.weapon?.csv_path },
  ],
  showMenu: showFileMenu,
});

export function renderTable(items = [], onRowClick) {
  table.render(items, onRowClick);
}
