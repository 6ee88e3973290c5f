// The ship details column: base fields, the table row and the hull file, as key/value tables.
import { el, kvTable } from '../utils/dom.js';
import { text } from '../utils/formatters.js';
import { sourceDisplay } from '../utils/source.js';
import { hullSizeLabel, shieldLabel } from './shipLabels.js';

const ROOT_ID = 'ship-details-root';

// "hullSize" reads "hull Size": a blank at each ASCII lower-to-upper step.
const spacedKey = (key) => String(key).replace(/([a-z])(?=[A-Z])/g, '$1 ');

// Keys and values in two plain cells.
function kvPanel(title, rows) {
  const body = el('div', 'panel-body');
  body.appendChild(kvTable(rows, { labelTag: 'td', labelClass: 'kv-key', valueClass: 'kv-val' }));
  const panel = el('div', 'panel');
  panel.append(el('div', 'panel-head', title), body);
  return panel;
}

const mapEntries = (m) => (m && typeof m === 'object' ? Object.entries(m) : []);

export function showShipDetails(item) {
  const ship = item && item.ship;
  if (!ship) {
    resetShipDetails();
    return;
  }
  const root = document.getElementById(ROOT_ID);
  if (!root) return;
  const base = [
    ['名称', text(ship.name)],
    ['ID', text(ship.id)],
    ['来源', sourceDisplay(ship)],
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
  ];
  const csv = mapEntries(ship.raw_csv).map(([k, v]) => [k, text(v)]);
  const hull = mapEntries(ship.raw_ship).map(([k, v]) => [spacedKey(k), text(v)]);
  root.replaceChildren(kvPanel('基本信息', base), kvPanel('CSV 原始字段', csv), kvPanel('SHIP 原始字段', hull));
}

export function resetShipDetails() {
  const root = document.getElementById(ROOT_ID);
  if (!root) return;
  root.replaceChildren(el('p', 'muted', '点击舰船查看详情'));
}
