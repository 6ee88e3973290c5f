// The ship rating box: score rows, the ship's sprite and a radar of the six dimensions.
import { invoke } from '../utils/bridge.js';
import { createDisplayGuard } from '../utils/displayGuard.js';
import { el, kvTable } from '../utils/dom.js';
import { formatScore } from '../utils/formatters.js';
import { createRadarChart } from '../utils/radarChart.js';

const ROOT_ID = 'ship-rating-root';
const BODY_ID = 'ship-rating-body';
const CHART_ID = 'ship-radar-chart';
const PROMPT = '请选择中部列表中的一艘舰船，以查看其评分明细。';

const DIMENSIONS = [
  ['火力', 'firepower_score'],
  ['防御', 'defense_score'],
  ['机动', 'mobility_score'],
  ['幅能', 'flux_score'],
  ['实用', 'utility_score'],
  ['性价比', 'efficiency_score'],
];

const radar = createRadarChart('ships');
let gGameDir = '';
// A sprite answer that arrives for an earlier click leaves the panel (image and radar) to the
// later one.
const display = createDisplayGuard();

const promptParagraph = () => el('p', 'muted', PROMPT);

export function renderShipRatingPanel(container) {
  const root = container || document.getElementById(ROOT_ID);
  if (!root) return;
  const body = el('div', 'scroll');
  body.id = BODY_ID;
  body.appendChild(promptParagraph());
  root.replaceChildren(el('h3', '', '舰船评分信息'), body);
}

export function setShipGameDir(dir) {
  gGameDir = dir ? String(dir) : '';
}

export function resetShipRatingPanel() {
  display.reset();
  const body = document.getElementById(BODY_ID);
  if (body) body.replaceChildren(promptParagraph());
  radar.dispose();
}

function scoreTable(score) {
  const rows = DIMENSIONS.map(([label, key]) => [label, formatScore(score[key])]);
  rows.push(['总分', el('b', '', formatScore(score.total))]);
  if (score.comment) rows.push(['评语', String(score.comment)]);
  return kvTable(rows);
}

export async function showShipRating(item) {
  const ship = item && item.ship;
  if (!ship) {
    resetShipRatingPanel();
    return;
  }
  const isCurrent = display.begin();
  const body = document.getElementById(BODY_ID);
  if (!body) return;
  const score = (item.score && typeof item.score === 'object') ? item.score : {};
  const name = ship.name ? String(ship.name) : '未知舰船';

  const placeholder = el('div', 'ship-sprite-placeholder');
  placeholder.hidden = true;
  const img = el('img', 'ship-sprite-img');
  img.alt = '舰船贴图';
  img.hidden = true;
  const spriteWrap = el('div', 'ship-sprite-wrap');
  spriteWrap.append(placeholder, img);
  const chartArea = el('div', 'echart');
  chartArea.id = CHART_ID;
  const note = el('div', '', '（舰船评分开发中，敬请期待）');
  note.style.cssText = 'text-align:center;margin:8px 0;color:#999;font-size:12px;';
  body.replaceChildren(el('h4', '', name), spriteWrap, chartArea, scoreTable(score), note);

  const spritePath = ship.sprite_path ? String(ship.sprite_path) : '';
  if (spritePath && gGameDir) {
    try {
      const url = await invoke('read_ship_sprite', {
        args: { gameDir: gGameDir, spritePath, modDir: ship.mod_dir ? String(ship.mod_dir) : '' },
      });
      if (!isCurrent()) return;
      img.src = String(url);
      img.hidden = false;
    } catch (e) {
      console.warn('[ship] 贴图加载失败:', e);
      if (!isCurrent()) return;
      placeholder.textContent = '（无法加载贴图）';
      placeholder.hidden = false;
    }
  }
  drawRadar(chartArea, name, score);
}

function drawRadar(area, name, score) {
  if (area.isConnected) radar.drawScores(area, DIMENSIONS, score, name, '舰船评分');
}
