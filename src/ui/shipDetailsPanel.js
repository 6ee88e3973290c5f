// The ship details column: base fields, the table row and the hull file, as key/value tables.
import { el } from '../utils/dom.js';
import { text } from '../utils/formatters.js';
import { sourceText } from '../utils/source.js';
import { createDetailsPanel, entriesOf } from './detailsPanel.js';
import { hullSizeLabel, shieldLabel } from './shipLabels.js';

// "hullSize" reads "hull Size": a blank at each ASCII lower-to-upper step.
const spacedKey = (key) => String(key).replace(/([a-z])(?=[A-Z])/g, '$1 ');

const panel = createDetailsPanel({
  rootId: 'ship-details-root',
  panelTag: 'div',
  // Keys and values in two plain cells.
  cells: { labelTag: 'td', labelClass: 'kv-key', valueClass: 'kv-val' },
  panels: (ship) => [
    {
      title: '基本信息',
      rows: [
        ['名称', text(ship.name)],
        ['ID', text(ship.id)],
        ['来源', sourceText(ship)],
        ['尺寸', hullSizeLabel(ship)],
        ['用途', text(ship.designation)],
        ['制造商', text(ship.tech_mfg)],
        ['装甲', text(ship.armor_rating)],
        ['生命值', text(ship.hitpoints)],
        ['最大幅能', text(ship.max_flux)],
        ['散热速率', text(ship.flux_dissipation)],
        ['最高速度', text(ship.max_speed)],
        ['护盾类型', shieldLabel(ship)],
        ['护盾弧度', text(ship.shield_arc)],
        ['舰队点数', text(ship.fleet_pts)],
      ],
    },
    { title: 'CSV 原始字段', rows: entriesOf(ship.raw_csv).map(([k, v]) => [k, text(v)]) },
    { title: 'SHIP 原始字段', rows: entriesOf(ship.raw_ship).map(([k, v]) => [spacedKey(k), text(v)]) },
  ],
  resetView: () => el('p', 'muted', '点击舰船查看详情'),
});

export const resetShipDetails = panel.reset;

// An element without a ship brings the prompt back.
export function showShipDetails(item) {
  if (item?.ship) panel.show(item.ship);
  else resetShipDetails();
}
