// The fighters details column: base information, the wing's table row and its hull file.
import { text } from '../utils/formatters.js';
import { trimmedSourceText } from '../utils/source.js';
import { createDetailsPanel, entriesOf, rawRows } from './detailsPanel.js';
import { fighterDisplayName, roleLabel } from './fighterLabels.js';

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

const panel = createDetailsPanel({
  rootId: 'fighter-details-root',
  panelTag: 'section',
  panels(f) {
    const name = fighterDisplayName(f);
    const base = [
      ['名称', name],
      ['原名', text(f.name)],
      ['ID', text(f.id)],
      ['来源', trimmedSourceText(f)],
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
    ];
    return [
      { kind: 'panel-base', title: name, titleTag: 'h3', sub: '战机基本信息', rows: base },
      { kind: 'panel-csv', title: 'CSV 原始字段', titleTag: 'h4', rows: rawRows(entriesOf(f.raw_csv), CSV_KEY_LABELS),
        empty: '（无）' },
      { kind: 'panel-ship', title: 'SHIP 原始字段', titleTag: 'h4', rows: rawRows(entriesOf(f.raw_ship), HULL_KEY_LABELS),
        empty: '（无 .ship 数据）' },
    ];
  },
});

export const showFighterDetails = panel.show;
export const resetFighterDetails = panel.reset;
