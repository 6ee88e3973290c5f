// The ship rating box: score rows, the ship's sprite and a radar of the six dimensions.
import { el } from '../utils/dom.js';
import { text } from '../utils/formatters.js';
import { createRatingPanel } from './ratingPanel.js';

const DIMENSIONS = [
  ['火力', 'firepower_score'],
  ['防御', 'defense_score'],
  ['机动', 'mobility_score'],
  ['幅能', 'flux_score'],
  ['实用', 'utility_score'],
  ['性价比', 'efficiency_score'],
];

// A hidden placeholder and a hidden image: the image once the sprite has come, the
// placeholder's text when it failed.
function spriteArea() {
  const wrap = el('div', 'ship-sprite-wrap');
  const placeholder = wrap.appendChild(el('div', 'ship-sprite-placeholder'));
  placeholder.hidden = true;
  const image = wrap.appendChild(el('img', 'ship-sprite-img'));
  image.alt = '舰船贴图';
  image.hidden = true;
  return {
    element: wrap,
    shown(url) {
      image.src = url;
      image.hidden = false;
    },
    failed() {
      placeholder.textContent = '（无法加载贴图）';
      placeholder.hidden = false;
    },
    none() {},
  };
}

function note() {
  const node = el('div', '', '（舰船评分开发中，敬请期待）');
  node.style.cssText = 'text-align:center;margin:8px 0;color:#999;font-size:12px;';
  return node;
}

const panel = createRatingPanel({
  rootId: 'ship-rating-root',
  bodyId: 'ship-rating-body',
  chartId: 'ship-radar-chart',
  tab: 'ships',
  title: { tag: 'h3', text: '舰船评分信息', boxed: false },
  prompt: { tag: 'p', text: '请选择中部列表中的一艘舰船，以查看其评分明细。' },
  heading: { tag: 'h4' },
  name: (ship) => text(ship.name) || '未知舰船',
  dimensions: () => DIMENSIONS,
  totalTag: 'b',
  comment: { label: '评语', empty: null },
  footer: note,
  radar: { item: '舰船评分', tooltip: { trigger: 'item', appendTo: 'body', confine: false } },
  sprite: {
    command: 'read_ship_sprite',
    consoleTag: '[ship] 贴图加载失败:',
    path: (ship) => text(ship.sprite_path),
    modDir: (ship) => text(ship.mod_dir),
    area: spriteArea,
    beforeRadar: true,
  },
});

export const renderShipRatingPanel = panel.render;
export const setShipGameDir = panel.setGameDir;
export const resetShipRatingPanel = panel.reset;

// An element without a ship brings the prompt back. Resolves once the panel is complete.
export function showShipRating(item) {
  if (!item?.ship) {
    resetShipRatingPanel();
    return Promise.resolve();
  }
  return panel.show(item.ship, item.score);
}
