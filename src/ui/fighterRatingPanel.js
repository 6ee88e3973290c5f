// The fighters rating panel: the wing's seven scores, total and comment, its radar and its sprite.
import { invoke } from '../utils/bridge.js';
import { createDisplayGuard } from '../utils/displayGuard.js';
import { el, kvTable } from '../utils/dom.js';
import { formatScore, text } from '../utils/formatters.js';
import { createRadarChart } from '../utils/radarChart.js';
import { fighterDisplayName } from './fighterLabels.js';

const BODY_ID = 'fighter-rating-body';
const PROMPT = '请选择中部列表中的一架战机，以查看其评分明细。';
const SCORE_ROWS = [
  ['进攻分', 'offense_score'],
  ['生存分', 'survivability_score'],
  ['机动分', 'mobility_score'],
  ['投送分', 'projection_score'],
  ['持续作战分', 'uptime_score'],
  ['战术分', 'utility_score'],
  ['性价比分', 'efficiency_score'],
];

const radar = createRadarChart('fighters');
let spriteGameDir = '';
// A slow sprite answer never reaches the panel of a wing clicked later.
const display = createDisplayGuard();

function muted(content, padding) {
  const node = el('div', 'muted', content);
  node.style.padding = padding;
  return node;
}

export function setFighterGameDir(dir) {
  spriteGameDir = text(dir);
}

export function renderFighterRatingPanel(container) {
  if (!container) return;
  const panel = el('div', 'rating-panel');
  const body = el('div', 'scroll');
  body.id = BODY_ID;
  body.appendChild(el('div', 'muted', PROMPT));
  panel.append(el('h1', '', '战机评分信息'), body);
  container.replaceChildren(panel);
}

export function resetFighterRatingPanel() {
  display.reset();
  const body = document.getElementById(BODY_ID);
  if (!body) return;
  radar.dispose();
  body.replaceChildren(el('div', 'muted', PROMPT));
}

function scoreTable(score) {
  const rows = [
    ...SCORE_ROWS.map(([label, key]) => [label, formatScore(score[key])]),
    ['总分', el('strong', '', formatScore(score.total))],
    ['简评', text(score.comment) || '-'],
  ];
  const kv = el('div', 'kv');
  kv.appendChild(kvTable(rows));
  return kv;
}

function drawRadar(chartArea, name, score) {
  radar.drawScores(chartArea, SCORE_ROWS, score, name || '当前战机', '战机评分');
}

function showSprite(isCurrent, wrap, fighter) {
  const noSprite = () => wrap.replaceChildren(muted('无法加载贴图', '12px 0'));
  const spritePath = text(fighter.sprite_path);
  if (spritePath === '' || spriteGameDir === '') {
    noSprite();
    return;
  }
  const args = { gameDir: spriteGameDir, spritePath, modDir: text(fighter.mod_dir) };
  invoke('read_fighter_sprite', { args }).then(
    (url) => {
      if (!isCurrent()) return;
      const img = el('img', 'fighter-sprite-img');
      img.alt = text(fighter.name);
      img.src = text(url);
      wrap.replaceChildren(img);
    },
    (error) => {
      console.warn('[fighter] load sprite failed:', error);
      if (isCurrent()) noSprite();
    },
  );
}

export function showFighterRating(fighter, score) {
  const body = document.getElementById(BODY_ID);
  if (!body) return;
  const f = fighter && typeof fighter === 'object' ? fighter : {};
  const s = score && typeof score === 'object' ? score : {};
  const isCurrent = display.begin();
  const name = fighterDisplayName(f);

  const heading = el('h2', '', name);
  heading.style.marginTop = '0';
  const wrap = el('div', 'fighter-sprite-wrap');
  wrap.id = 'fighter-sprite-wrap';
  wrap.appendChild(muted('加载贴图中...', '24px 0'));
  const chartArea = el('div', 'echart');
  chartArea.id = 'fighter-score-chart';
  body.replaceChildren(heading, wrap, chartArea, scoreTable(s));

  drawRadar(chartArea, name, s);
  showSprite(isCurrent, wrap, f);
}
