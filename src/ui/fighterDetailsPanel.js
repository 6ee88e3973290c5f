// The fighters details column: base information, the wing's table row and its hull file.
import { el, kvTable } from '../utils/dom.js';
import { text } from '../utils/formatters.js';
import { fighterDisplayName, fighterShownSource, roleLabel } from './fighterLabels.js';

const ROOT_ID = 'fighter-details-root';

const CSV_KEY_LABELS = {
  id: 'ID',
  variant: '配置 ID',
  tags: '标签',
  tier: '层级',
  rarity: '稀有度',
  'fleet pts': '舰队点数',
  'op cost': 'OP 消耗',
  formation: '阵型',
  range: '作战距离',
  attackrunrange: '攻击距离',
  attackpositionoffset: '攻击位置偏移',
  num: '编队数量',
  role: '角色',
  'role desc': '角色描述',
  refit: '整备时间',
  'base value': '基础价值',
  number: '编号',
};

const HULL_KEY_LABELS = {
  hullname: '船体名',
  hullid: '船体 ID',
  hullsize: '船体尺寸',
  spritename: '贴图路径',
  style: '样式',
  height: '高度',
  width: '宽度',
  center: '中心点',
  collisionradius: '碰撞半径',
  shieldcenter: '护盾中心',
  shieldradius: '护盾半径',
  viewoffset: '视角偏移',
  builtinhullmods: '内置舰插',
  coverscolor: '覆盖色',
};

function panel(kind, head, body) {
  const section = el('section', `panel ${kind}`);
  const headDiv = section.appendChild(el('div', 'panel-head'));
  headDiv.append(...head);
  section.appendChild(el('div', 'panel-body')).appendChild(body);
  return section;
}

// Blank keys and blank values are left out; keys read through the label table, case-blind.
function rawRows(map, labels) {
  const rows = [];
  if (!map || typeof map !== 'object') return rows;
  for (const [key, value] of Object.entries(map)) {
    const v = text(value).trim();
    if (key === '' || v === '') continue;
    const label = labels[key.toLowerCase()];
    rows.push([typeof label === 'string' ? label : key, v]);
  }
  return rows;
}

function rawPanel(kind, title, map, labels, emptyText) {
  const rows = rawRows(map, labels);
  const body = rows.length > 0 ? kvTable(rows) : el('div', 'muted', emptyText);
  return panel(kind, [el('h4', 'panel-title', title)], body);
}

export function showFighterDetails(fighter) {
  const root = document.getElementById(ROOT_ID);
  if (!root) return;
  const f = fighter && typeof fighter === 'object' ? fighter : {};
  const name = fighterDisplayName(f);
  const base = kvTable([
    ['名称', name],
    ['原名', text(f.name)],
    ['ID', text(f.id)],
    ['来源', fighterShownSource(f)],
    ['角色', roleLabel(f.role)],
    ['角色描述', text(f.role_desc)],
    ['OP 消耗', text(f.op_cost)],
    ['编队数量', text(f.num)],
    ['整备时间', `${text(f.refit_time)} 秒`],
    ['作战距离', text(f.range)],
    ['编队阵型', text(f.formation)],
    ['层级', text(f.tier)],
    ['Hull ID', text(f.hull_id)],
    ['Variant ID', text(f.variant_id)],
  ]);
  root.replaceChildren(
    panel('panel-base', [el('h3', 'panel-title', name), el('div', 'panel-sub', '战机基本信息')], base),
    rawPanel('panel-csv', 'CSV 原始字段', f.raw_csv, CSV_KEY_LABELS, '（无）'),
    rawPanel('panel-ship', 'SHIP 原始字段', f.raw_ship, HULL_KEY_LABELS, '（无 .ship 数据）'),
  );
}

export function resetFighterDetails() {
  const root = document.getElementById(ROOT_ID);
  if (root) root.replaceChildren();
}
