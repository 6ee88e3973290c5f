// Lower box of the weapons tab's left column: the clicked weapon's scores, comment, sprite
// and radar chart.
import { el } from '../utils/dom.js';
import { text } from '../utils/formatters.js';
import { createRatingPanel } from './ratingPanel.js';

const DIMENSIONS = [
  ['DPS分', 'dps_score'],
  ['爆发分', 'burst_score'],
  ['幅能效率分', 'flux_eff_score'],
  ['射程分', 'range_score'],
  ['命中效率分', 'hit_eff_score'],
  ['实用性分', 'utility_score'],
  ['性价比分', 'efficiency_score'],
];
const PD_DIMENSION = ['点防御分', 'pd_score'];
// All eight and the comment's label, as the export writes them: the panel's order, the
// point-defence one last.
export const SCORE_DIMENSIONS = [...DIMENSIONS, PD_DIMENSION];
export const COMMENT_LABEL = '简评';

function isPointDefence(weapon) {
  const hints = weapon.raw_csv?.hints;
  return typeof hints === 'string' && hints.includes('PD');
}

export function tooltipPosition(point, params, dom, rect, size) {
  const [mouseX, mouseY] = point;
  const [tipWidth, tipHeight] = size.contentSize;
  const [viewWidth, viewHeight] = size.viewSize;
  let x = mouseX + 14;
  let y = mouseY + 8;
  if (x + tipWidth > viewWidth) x = Math.max(0, viewWidth - tipWidth - 8);
  if (y + tipHeight > viewHeight) y = Math.max(0, viewHeight - tipHeight - 8);
  return [x, y];
}

// A hidden image, shown once the sprite has come; a failure shows nothing.
function spriteArea() {
  const wrap = el('div', 'weapon-sprite-wrap');
  const image = wrap.appendChild(el('img', 'weapon-sprite-img'));
  image.alt = '武器贴图';
  image.style.display = 'none';
  return {
    element: wrap,
    shown(url) {
      image.src = url;
      image.style.display = 'inline-block';
    },
    failed() {},
    none() {},
  };
}

const panel = createRatingPanel({
  rootId: 'rating-root',
  bodyId: 'rating-body',
  chartId: 'weapon-chart',
  tab: 'weapons',
  title: { tag: 'h1', text: '武器评分明细', boxed: true },
  prompt: { tag: 'div', text: '请选择中部列表中的一把武器，以查看其评分明细。' },
  heading: { tag: 'h2', style: 'margin-top:0' },
  name: (weapon) => text(weapon.name),
  dimensions: (weapon) => (isPointDefence(weapon) ? SCORE_DIMENSIONS : DIMENSIONS),
  totalTag: 'strong',
  comment: { label: COMMENT_LABEL, empty: '-' },
  rowsClass: 'kv',
  radar: {
    unnamed: '当前武器',
    item: '武器评分',
    tooltip: {
      trigger: 'item',
      appendToBody: true,
      confine: false,
      position: tooltipPosition,
      extraCssText: 'pointer-events:auto; z-index: 999999; box-shadow: 0 6px 18px rgba(0,0,0,0.15);',
    },
  },
  sprite: {
    command: 'read_weapon_sprite',
    consoleTag: '[weapon] 贴图加载失败:',
    path: (weapon) => text(weapon.raw_wpn?.turretSprite || weapon.raw_wpn?.hardpointSprite),
    // A mod weapon's source is its mod's folder name.
    modDir: (weapon, gameDir) => {
      const source = text(weapon.source);
      return source !== '' && source !== 'vanilla' ? `${gameDir}/mods/${source}` : '';
    },
    area: spriteArea,
    beforeRadar: false,
  },
});

export const renderRatingPanel = panel.render;
export const resetRatingPanel = panel.reset;
export const setWeaponGameDir = panel.setGameDir;

// The rows and the radar at once; the sprite follows.
export function showWeaponRating(weapon = {}, score = {}) {
  panel.show(weapon, score);
}
