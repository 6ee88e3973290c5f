// The ships table: sortable, with draggable column widths and a row menu for the ship's files.
import { createSortableTable } from '../utils/sortableTable.js';
import { trimmedSourceText } from '../utils/source.js';
import { showFileMenu } from './contextMenu.js';
import { hullSizeLabel, hullSizeRank } from './shipLabels.js';

const shipOf = (item) => (item && item.ship) || {};

const COLUMNS = [
  { key: 'name', label: '名称', kind: 'text', value: (it) => shipOf(it).name ?? '' },
  // The table trims the display name before falling back to the source folder.
  { key: 'source', label: '来源', kind: 'text', value: (it) => trimmedSourceText(shipOf(it)) },
  // In size order, from the frigate up; any other size after the four.
  { key: 'hull_size', label: '尺寸', kind: 'text', value: (it) => hullSizeLabel(shipOf(it)),
    rank: (it) => hullSizeRank(shipOf(it)) },
  { key: 'total', label: '总评分', kind: 'score', value: (it) => it?.score?.total },
  { key: 'designation', label: '用途', kind: 'text', value: (it) => shipOf(it).designation ?? '' },
  { key: 'armor_rating', label: '装甲', kind: 'number', value: (it) => shipOf(it).armor_rating },
  { key: 'hitpoints', label: '生命值', kind: 'number', value: (it) => shipOf(it).hitpoints },
  { key: 'max_speed', label: '速度', kind: 'number', value: (it) => shipOf(it).max_speed },
];

const table = createSortableTable({
  rootId: 'ship-table-root',
  columns: COLUMNS,
  hoverColor: '#fffaf3',
  selectedColor: '#fef0e0',
  rowMenu: (item) => [
    { label: '\u{1F4C2} 打开 .ship 所在文件夹', path: shipOf(item).file_path },
    { label: '\u{1F4CB} 打开 CSV 所在文件夹', path: shipOf(item).csv_path },
  ],
  showMenu: showFileMenu,
});

export function renderShipTable(data, onRowClick) {
  table.render(data, onRowClick);
}
