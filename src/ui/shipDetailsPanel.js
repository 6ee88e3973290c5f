// The ship details column: base fields, the table row and the hull file, as key/value tables.
import { el } from '../utils/dom.js';
import { sourceDisplay } from '../utils/source.js';
import { hullSizeLabel, shieldLabel } from './shipLabels.js';

const ROOT_ID = 'ship-details-root';

// null and missing show empty; numbers in their shortest form.
const shown = (v) => (v === null || v === undefined ? '' : String(v));

// "hullSize" reads "hull Size": a blank at each ASCII lower-to-upper step.
const spacedKey = (key) => String(key).replace(/([a-z])(?=[A-Z])/g, '$1 ');

function kvPanel(title, rows) {
  const tbody = el('tbody');
  for (const [key, value] of rows) {
    const tr = el('tr');
    tr.append(el('td', 'kv-key', key), el('td', 'kv-val', value));
    tbody.appendChild(tr);
  }
  const table = el('table', 'kv-table');
  table.appendChild(tbody);
  const body = el('div', 'panel-body');
  body.appendChild(table);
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
    ['名称', shown(ship.name)],
    ['ID', shown(ship.id)],
    ['来源', sourceDisplay(ship)],
    ['尺寸', hullSizeLabel(ship)],
    ['用途', shown(ship.designation)],
    ['制造商', shown(ship.tech_mfg)],
    ['装甲', shown(ship.armor_rating)],
    ['生命值', shown(ship.hitpoints)],
    ['最大幅能', shown(ship.max_flux)],
    ['散热速率', shown(ship.flux_dissipation)],
    ['最高速度', shown(ship.max_speed)],
    ['护盾类型', shieldLabel(ship)],
    ['护盾弧度', shown(ship.shield_arc)],
    ['舰队点数', shown(ship.fleet_pts)],
  ];
  const csv = mapEntries(ship.raw_csv).map(([k, v]) => [k, shown(v)]);
  const hull = mapEntries(ship.raw_ship).map(([k, v]) => [spacedKey(k), shown(v)]);
  root.replaceChildren(kvPanel('基本信息', base), kvPanel('CSV 原始字段', csv), kvPanel('SHIP 原始字段', hull));
}

export function resetShipDetails() {
  const root = document.getElementById(ROOT_ID);
  if (!root) return;
  root.replaceChildren(el('p', 'muted', '点击舰船查看详情'));
}
