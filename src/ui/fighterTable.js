// The fighters table: sortable, with draggable column widths and a row menu for the wing's files.
import { createSortableTable } from '../utils/sortableTable.js';
import { showFileMenu } from './contextMenu.js';
import { trimmedSourceText } from '../utils/source.js';
import { fighterDisplayName, roleLabel } from './fighterLabels.js';

const COLUMNS = [
  { key: 'name', label: '名称', kind: 'text', value: (it) => fighterDisplayName(it.fighter) },
  { key: 'source', label: '来源', kind: 'text', value: (it) => trimmedSourceText(it.fighter) },
  { key: 'role', label: '角色', kind: 'text', value: (it) => roleLabel(it.fighter?.role) },
  { key: 'total', label: '总评分', kind: 'score', value: (it) => it.score?.total },
  { key: 'op_cost', label: '装配点', kind: 'number', value: (it) => it.fighter?.op_cost },
  { key: 'num', label: '编队数量', kind: 'number', value: (it) => it.fighter?.num },
  { key: 'refit_time', label: '整备时间', kind: 'number', value: (it) => it.fighter?.refit_time },
];

const table = createSortableTable({
  rootId: 'fighter-table-root',
  columns: COLUMNS,
  hoverColor: '#f7fbff',
  selectedColor: '#edf4ff',
  rowMenu: (item) => [
    { label: '\u{1F4C2} 打开 .variant 所在文件夹', path: item.fighter?.file_path },
    { label: '\u{1F4CB} 打开 CSV 所在文件夹', path: item.fighter?.csv_path },
  ],
  showMenu: showFileMenu,
});

export function renderFighterTable(data, onRowClick) {
  table.render(data, onRowClick);
}
