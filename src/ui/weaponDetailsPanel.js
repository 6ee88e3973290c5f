// Right column of the weapons tab: base information, the weapon's table cells and the fields
// of its item file.
import { text } from '../utils/formatters.js';
import { damageTypeLabel, slotSizeLabel, weaponTypeLabel } from '../utils/labels.js';
import { sourceText } from '../utils/source.js';
import { createDetailsPanel, entriesOf, rawRows } from './detailsPanel.js';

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
function byCodePoint([a], [b]) {
  const x = [...a];
  const y = [...b];
  for (let i = 0; i < x.length && i < y.length; i++) {
    if (x[i] !== y[i]) return x[i].codePointAt(0) - y[i].codePointAt(0);
  }
  return x.length - y.length;
}

const recordRows = (map, labels) => rawRows(entriesOf(map).sort(byCodePoint), labels);

const panel = createDetailsPanel({
  rootId: 'details-root',
  panelTag: 'section',
  panels: (w) => [
    {
      kind: 'panel-base',
      title: text(w.name),
      titleTag: 'h3',
      sub: '基本信息',
      rowsClass: 'kv',
      rows: [
        ['名称', text(w.name)],
        ['来源', sourceText(w)],
        ['槽位', slotSizeLabel(w.slot_size)],
        ['武器类型', weaponTypeLabel(w.weapon_type)],
        ['伤害类型', damageTypeLabel(w.damage_type)],
        ['ID', text(w.id)],
      ],
    },
    { kind: 'panel-csv', title: 'CSV 原始字段', titleTag: 'h4', rows: recordRows(w.raw_csv, CSV_LABELS), empty: '（无）' },
    { kind: 'panel-wpn', title: 'WPN 原始字段', titleTag: 'h4', rows: recordRows(w.raw_wpn, WPN_LABELS), empty: '（无）' },
  ],
});

export const showDetails = panel.show;
// Back to the empty column of the start, when the list it showed a weapon of is replaced.
export const resetDetails = panel.reset;
