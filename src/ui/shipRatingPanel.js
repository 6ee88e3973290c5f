// The ship rating box: score rows, the ship's sprite and a radar of the six dimensions.
import { invoke } from '../utils/bridge.js';
import { formatScore } from '../utils/formatters.js';
import { createRadarChart, radarAxisMax, radarValues } from '../utils/radarChart.js';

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
// Bumped by every show and reset: a sprite answer that arrives for an earlier click finds a
// newer token and leaves the panel (image and radar) to the later one.
let gRequestToken = 0;

function promptParagraph() {
  const p = document.createElement('p');
  p.className = 'muted';
  p.textContent = PROMPT;
  return p;
}

export function renderShipRatingPanel(container) {
  const root = container || document.getElementById(ROOT_ID);
  if (!root) return;
  const title = document.createElement('h3');
  title.textContent = '舰船评分信息';
  const body = document.createElement('div');
  body.id = BODY_ID;
  body.className = 'scroll';
  body.appendChild(promptParagraph());
  root.replaceChildren(title, body);
}

export function setShipGameDir(dir) {
  gGameDir = dir ? String(dir) : '';
}

export function resetShipRatingPanel() {
  gRequestToken++;
  const body = document.getElementById(BODY_ID);
  if (body) body.replaceChildren(promptParagraph());
  radar.dispose();
}

function scoreTable(score) {
  const table = document.createElement('table');
  table.className = 'kv-table';
  const tbody = document.createElement('tbody');
  const row = (label, value, bold) => {
    const tr = document.createElement('tr');
    const th = document.createElement('th');
    th.textContent = label;
    const td = document.createElement('td');
    if (bold) {
      const b = document.createElement('b');
      b.textContent = value;
      td.appendChild(b);
    } else {
      td.textContent = value;
    }
    tr.append(th, td);
    tbody.appendChild(tr);
  };
  for (const [label, key] of DIMENSIONS) row(label, formatScore(score[key]));
  row('总分', formatScore(score.total), true);
  if (score.comment) row('评语', String(score.comment));
  table.appendChild(tbody);
  return table;
}

export async function showShipRating(item) {
  const ship = item && item.ship;
  if (!ship) {
    resetShipRatingPanel();
    return;
  }
  const token = ++gRequestToken;
  const body = document.getElementById(BODY_ID);
  if (!body) return;
  const score = (item.score && typeof item.score === 'object') ? item.score : {};
  const name = ship.name ? String(ship.name) : '未知舰船';

  const heading = document.createElement('h4');
  heading.textContent = name;
  const spriteWrap = document.createElement('div');
  spriteWrap.className = 'ship-sprite-wrap';
  const placeholder = document.createElement('div');
  placeholder.className = 'ship-sprite-placeholder';
  placeholder.hidden = true;
  const img = document.createElement('img');
  img.className = 'ship-sprite-img';
  img.alt = '舰船贴图';
  img.hidden = true;
  spriteWrap.append(placeholder, img);
  const chartArea = document.createElement('div');
  chartArea.id = CHART_ID;
  chartArea.className = 'echart';
  const note = document.createElement('div');
  note.style.textAlign = 'center';
  note.style.margin = '8px 0';
  note.style.color = '#999';
  note.style.fontSize = '12px';
  note.textContent = '（舰船评分开发中，敬请期待）';
  body.replaceChildren(heading, spriteWrap, chartArea, scoreTable(score), note);

  const spritePath = ship.sprite_path ? String(ship.sprite_path) : '';
  if (spritePath && gGameDir) {
    try {
      const url = await invoke('read_ship_sprite', {
        args: { gameDir: gGameDir, spritePath, modDir: ship.mod_dir ? String(ship.mod_dir) : '' },
      });
      if (token !== gRequestToken) return;
      img.src = String(url);
      img.hidden = false;
    } catch (e) {
      console.warn('[ship] 贴图加载失败:', e);
      if (token !== gRequestToken) return;
      placeholder.textContent = '（无法加载贴图）';
      placeholder.hidden = false;
    }
  }
  drawRadar(chartArea, name, score);
}

function drawRadar(area, name, score) {
  if (!area.isConnected) return;
  const values = radarValues(DIMENSIONS.map(([, key]) => score[key]));
  const max = radarAxisMax(values);
  radar.draw(area, {
    tooltip: { trigger: 'item', appendTo: 'body', confine: false },
    radar: {
      indicator: DIMENSIONS.map(([label]) => ({ name: label, max })),
      splitNumber: 4,
      axisName: { color: '#333' },
    },
    series: [{ type: 'radar', name, data: [{ value: values, name: '舰船评分' }], areaStyle: {} }],
  });
}
