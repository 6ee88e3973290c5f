// Right column of the weapons tab: base information, the weapon's table cells and the fields
// of its item file.
import { kvTable } from '../utils/dom.js';
import { escapeHtml } from '../utils/escape.js';
import { text } from '../utils/formatters.js';
import { damageTypeLabel, slotSizeLabel, weaponTypeLabel } from '../utils/labels.js';
import { sourceDisplay } from '../utils/source.js';

const CSV_LABELS = {
  name: '名称',
  id: 'ID',
  size: '槽位',
  tier: '等级',
  'op cost': 'OP花费',
  op_cost: 'OP花费',
  ops: '装配点',
  type: '伤害类型',
  range: '射程',
  damage: '伤害/发',
  shots: '每次射击数',
  'burst size': '齐射数',
  'burst delay': '齐射间隔',
  chargeup: '预热时间',
  chargedown: '冷却时间',
  rof: '射速',
  'flux/shot': '每发耗能',
  'flux per shot': '每发耗能',
  accuracy: '精度',
  'proj speed': '弹速',
  'tech/manufacturer': '制造商',
  'damage/shot': '单发伤害',
  'base value': '基础价值',
  customprimary: '主要特效',
  customprimaryhl: '主要特效数值',
  customancillary: '辅助特效',
  customancillaryhl: '辅助特效数值',
};

const WPN_LABELS = {
  specclass: '规格类型',
  projectilespecid: '弹体规格ID',
  type: '武器类型（wpn）',
  size: '槽位（wpn）',
  barrelmode: '炮管模式',
  animationtype: '动画类型',
  muzzleflashspec: '枪口火焰',
  rendersaboveallweapons: '置顶渲染',
  renderhints: '渲染提示',
  texturesheet: '纹理表',
  texturetype: '纹理类型',
  turretsprite: '炮塔贴图',
  turretgunsprite: '炮塔炮管贴图',
  hardpointsprite: '基座贴图',
  hardpointgunsprite: '基座炮管贴图',
  firesound: '开火音效',
  firesoundtwo: '开火音效2',
};

// Code point order, which is the program's (byte) order of the map: an object enumerates
// integer-like keys first, so its own order is not the record's.
function byCodePoint(a, b) {
  const x = [...a];
  const y = [...b];
  for (let i = 0; i < x.length && i < y.length; i++) {
    if (x[i] !== y[i]) return x[i].codePointAt(0) - y[i].codePointAt(0);
  }
  return x.length - y.length;
}

function mapRows(map, labels) {
  if (!map || typeof map !== 'object') return [];
  const rows = [];
  for (const key of Object.keys(map).sort(byCodePoint)) {
    const value = text(map[key]).trim();
    if (key === '' || value === '') continue;
    const lower = key.toLowerCase();
    rows.push([Object.prototype.hasOwnProperty.call(labels, lower) ? labels[lower] : key, value]);
  }
  return rows;
}

const rawSection = (kind, title, rows) =>
  `<section class="panel panel-${kind}"><div class="panel-head"><h4 class="panel-title">${title}</h4></div>` +
  `<div class="panel-body">${rows.length ? kvTable(rows).outerHTML : '<div class="muted">（无）</div>'}</div></section>`;

export function showDetails(weapon) {
  const root = document.getElementById('details-root');
  if (!root) return;
  const w = weapon || {};
  const base = [
    ['名称', w.name],
    ['来源', sourceDisplay(w)],
    ['槽位', slotSizeLabel(w.slot_size)],
    ['武器类型', weaponTypeLabel(w.weapon_type)],
    ['伤害类型', damageTypeLabel(w.damage_type)],
    ['ID', w.id],
  ].map(([label, value]) => [label, text(value)]);
  root.innerHTML =
    `<section class="panel panel-base"><div class="panel-head"><h3 class="panel-title">${escapeHtml(w.name)}</h3>` +
    `<div class="panel-sub">基本信息</div></div><div class="panel-body"><section class="kv">${kvTable(base).outerHTML}</section></div></section>` +
    rawSection('csv', 'CSV 原始字段', mapRows(w.raw_csv, CSV_LABELS)) +
    rawSection('wpn', 'WPN 原始字段', mapRows(w.raw_wpn, WPN_LABELS));
}

// Back to the empty column of the start, when the list it showed a weapon of is replaced.
export function resetDetails() {
  document.getElementById('details-root')?.replaceChildren();
}
