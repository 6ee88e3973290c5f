// The one radar chart of a rating panel: at most one chart at a time, bound to the chart area
// of the content on show, resized with the window and when its tab is shown again.
import { formatScore } from './formatters.js';

const echartsLib = () => (typeof window.echarts === 'object' && window.echarts ? window.echarts : null);

export function createRadarChart(tab) {
  let chart = null;
  let listenersBound = false;

  function dispose() {
    if (!chart) return;
    try {
      chart.dispose();
    } catch {
      // a chart the library already dropped
    }
    chart = null;
  }

  function bindListeners() {
    if (listenersBound) return;
    listenersBound = true;
    window.addEventListener('resize', () => chart?.resize());
    window.addEventListener('tab:changed', (event) => {
      if (event.detail?.tab === tab) setTimeout(() => chart?.resize(), 0);
    });
  }

  // The chart for this element, or null without the element or the library.
  function chartFor(element) {
    const lib = echartsLib();
    if (!element || !lib) return null;
    if (chart && chart.getDom() !== element) dispose();
    if (!chart) {
      chart = lib.init(element, null, { renderer: 'canvas' });
      bindListeners();
    }
    return chart;
  }

  function draw(element, option) {
    const c = chartFor(element);
    if (!c) return;
    c.clear();
    c.setOption(option, { notMerge: true, lazyUpdate: true });
    requestAnimationFrame(() => {
      if (chart === c) c.resize();
    });
  }

  // One series of one item: `rows` are [label, score key] pairs, read from `score`.
  function drawScores(element, rows, score, { series, item, tooltip }) {
    const values = radarValues(rows.map(([, key]) => score[key]));
    const max = radarAxisMax(values);
    draw(element, {
      tooltip,
      radar: {
        indicator: rows.map(([label]) => ({ name: label, max })),
        splitNumber: 4,
        axisName: { color: '#333' },
      },
      series: [{ type: 'radar', name: series, data: [{ value: values, name: item }], areaStyle: {} }],
    });
  }

  return { drawScores, dispose };
}

// Scores as the rows show them (one decimal); a value that is not a finite number stays
// out of the axis maximum, which is at least 10.
const radarValues = (scores) => scores.map((v) => Number(formatScore(v)));

function radarAxisMax(values) {
  return Math.ceil(Math.max(10, ...values.filter((v) => Number.isFinite(v))));
}
