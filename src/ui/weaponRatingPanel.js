// Lower box of the weapons tab's left column: the clicked weapon's scores, comment, sprite
// and radar chart.
import { invoke } from '../utils/bridge.js';
import { createDisplayGuard } from '../utils/displayGuard.js';
import { el, kvTable } from '../utils/dom.js';
import { escapeHtml } from '../utils/escape.js';
import { formatScore } from '../utils/formatters.js';
import { createRadarChart, radarAxisMax, radarValues } from '../utils/radarChart.js';

const PROMPT = '<div class="muted">请选择中部列表中的一把武器，以查看其评分明细。</div>';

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

let gameDir = '';
const radar = createRadarChart('weapons');
const display = createDisplayGuard();

export function setWeaponGameDir(dir) {
  gameDir = dir;
}

function isPointDefence(weapon) {
  const hints = weapon?.raw_csv?.hints;
  return typeof hints === 'string' && hints.includes('PD');
}

const ratingBody = () => document.getElementById('rating-root')?.querySelector('#rating-body') ?? null;

export function renderRatingPanel(container) {
  if (!container) return;
  container.innerHTML = `<div class="rating-panel"><h1>武器评分明细</h1><div id="rating-body" class="scroll">${PROMPT}</div></div>`;
}

export function resetRatingPanel() {
  display.reset();
  const body = ratingBody();
  if (!body) return;
  radar.dispose();
  body.innerHTML = PROMPT;
}

const spritePathOf = (weapon) => weapon?.raw_wpn?.turretSprite || weapon?.raw_wpn?.hardpointSprite || '';

function modDirOf(weapon) {
  const source = weapon?.source;
  return typeof source === 'string' && source !== '' && source !== 'vanilla' ? `${gameDir}/mods/${source}` : '';
}

// An answer that arrives after another weapon was shown, or the prompt, is dropped.
function requestSprite(image, weapon, isCurrent) {
  const spritePath = spritePathOf(weapon);
  if (!image || !spritePath || !gameDir) return;
  invoke('read_weapon_sprite', { args: { gameDir, spritePath, modDir: modDirOf(weapon) } }).then(
    (url) => {
      if (!isCurrent()) return;
      image.src = url;
      image.style.display = 'inline-block';
    },
    (error) => console.warn('[weapon] 贴图加载失败:', error),
  );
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

function drawRadar(weapon, score, dimensions) {
  const values = radarValues(dimensions.map(([, key]) => score[key]));
  const max = radarAxisMax(values);
  radar.draw(document.getElementById('weapon-chart'), {
    tooltip: {
      trigger: 'item',
      appendToBody: true,
      confine: false,
      position: tooltipPosition,
      extraCssText: 'pointer-events:auto; z-index: 999999; box-shadow: 0 6px 18px rgba(0,0,0,0.15);',
    },
    radar: {
      indicator: dimensions.map(([name]) => ({ name, max })),
      splitNumber: 4,
      axisName: { color: '#333' },
    },
    series: [
      {
        type: 'radar',
        name: weapon?.name || '当前武器',
        data: [{ value: values, name: '武器评分' }],
        areaStyle: {},
      },
    ],
  });
}

export function showWeaponRating(weapon = {}, score = {}) {
  const body = ratingBody();
  if (!body) return;
  const isCurrent = display.begin();
  const w = weapon || {};
  const s = score || {};
  const dimensions = isPointDefence(w) ? [...DIMENSIONS, PD_DIMENSION] : DIMENSIONS;
  const rows = [
    ...dimensions.map(([label, key]) => [label, formatScore(s[key])]),
    ['总分', el('strong', '', formatScore(s.total))],
    [COMMENT_LABEL, typeof s.comment === 'string' && s.comment !== '' ? s.comment : '-'],
  ];
  body.innerHTML =
    `<h2 style="margin-top:0">${escapeHtml(w.name)}</h2>` +
    `<div class="weapon-sprite-wrap"><img class="weapon-sprite-img" alt="武器贴图" style="display:none"></div>` +
    `<div id="weapon-chart" class="echart"></div>` +
    `<div class="kv">${kvTable(rows).outerHTML}</div>`;
  requestSprite(body.querySelector('.weapon-sprite-img'), w, isCurrent);
  drawRadar(w, s, dimensions);
}
