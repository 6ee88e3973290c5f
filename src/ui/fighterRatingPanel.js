// The fighters rating panel: the wing's seven scores, total and comment, its radar and its sprite.
import { el } from '../utils/dom.js';
import { text } from '../utils/formatters.js';
import { fighterDisplayName } from './fighterLabels.js';
import { createRatingPanel } from './ratingPanel.js';

const DIMENSIONS = [
  ['进攻分', 'offense_score'],
  ['生存分', 'survivability_score'],
  ['机动分', 'mobility_score'],
  ['投送分', 'projection_score'],
  ['持续作战分', 'uptime_score'],
  ['战术分', 'utility_score'],
  ['性价比分', 'efficiency_score'],
];

function muted(content, padding) {
  const node = el('div', 'muted', content);
  node.style.padding = padding;
  return node;
}

// A loading text, replaced by the image or by the text that there is none.
function spriteArea(fighter) {
  const wrap = el('div', 'fighter-sprite-wrap');
  wrap.id = 'fighter-sprite-wrap';
  wrap.appendChild(muted('加载贴图中...', '24px 0'));
  const noSprite = () => wrap.replaceChildren(muted('无法加载贴图', '12px 0'));
  return {
    element: wrap,
    shown(url) {
      const image = el('img', 'fighter-sprite-img');
      image.alt = text(fighter.name);
      image.src = url;
      wrap.replaceChildren(image);
    },
    failed: noSprite,
    none: noSprite,
  };
}

const panel = createRatingPanel({
  rootId: 'fighter-rating-root',
  bodyId: 'fighter-rating-body',
  chartId: 'fighter-score-chart',
  tab: 'fighters',
  title: { tag: 'h1', text: '战机评分信息', boxed: true },
  prompt: { tag: 'div', text: '请选择中部列表中的一架战机，以查看其评分明细。' },
  heading: { tag: 'h2', style: 'margin-top: 0px;' },
  name: fighterDisplayName,
  dimensions: () => DIMENSIONS,
  totalTag: 'strong',
  comment: { label: '简评', empty: '-' },
  rowsClass: 'kv',
  radar: { unnamed: '当前战机', item: '战机评分', tooltip: { trigger: 'item', appendTo: 'body', confine: false } },
  sprite: {
    command: 'read_fighter_sprite',
    consoleTag: '[fighter] load sprite failed:',
    path: (fighter) => text(fighter.sprite_path),
    modDir: (fighter) => text(fighter.mod_dir),
    area: spriteArea,
    beforeRadar: false,
  },
});

export const renderFighterRatingPanel = panel.render;
export const resetFighterRatingPanel = panel.reset;
export const setFighterGameDir = panel.setGameDir;

// The rows and the radar at once; the sprite follows.
export function showFighterRating(fighter, score) {
  panel.show(fighter, score);
}
