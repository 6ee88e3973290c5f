// The rating panel of a list tab, built from its kind's configuration: a frame with a prompt,
// and for a clicked item its name, sprite, radar chart of the dimension scores and the score
// rows. The sprite comes from the program; an answer asked for by an earlier display is
// dropped, so a slow one never reaches the panel of a later click or the prompt.
import { invoke } from '../utils/bridge.js';
import { createDisplayGuard } from '../utils/displayGuard.js';
import { el, kvTable } from '../utils/dom.js';
import { formatScore, text } from '../utils/formatters.js';
import { createRadarChart } from '../utils/radarChart.js';

// config:
//   rootId, bodyId, chartId    the panel's container, its scrolling body, the chart area
//   tab                        the tab's name in `tab:changed` (the chart is resized there)
//   title: { tag, text, boxed } the frame's heading; `boxed` wraps heading and body in a
//                              `div.rating-panel`
//   prompt: { tag, text }      the body before a click and after a reset
//   heading: { tag, style }    the heading of an item, with its name
//   name(record)               that name
//   dimensions(record)         [label, score key] rows, in the radar's axis order
//   totalTag                   the bold element around the total
//   comment: { label, empty }  the comment row; `empty` is shown for no comment, or with
//                              null the row is left out
//   rowsClass                  the class of a `div` around the score table, or none
//   footer()                   an element under the score rows, or none
//   radar: { unnamed, item, tooltip }
//                              the series' name for an item without a name, the name of the
//                              radar's one item and its tooltip option
//   sprite:
//     command, consoleTag      the sprite command and the console warning of its failure
//     path(record), modDir(record, gameDir)
//                              the request's texts; no path, no request
//     area(record)             the sprite area of one display: { element, shown(url),
//                              failed(), none() }
//     beforeRadar              the radar waits for the sprite's answer
export function createRatingPanel(config) {
  const radar = createRadarChart(config.tab);
  const display = createDisplayGuard();
  let gameDir = '';

  const prompt = () => el(config.prompt.tag, 'muted', config.prompt.text);
  const body = () => document.getElementById(config.rootId)?.querySelector(`#${config.bodyId}`) ?? null;

  function render(container = document.getElementById(config.rootId)) {
    if (!container) return;
    const scroll = el('div', 'scroll');
    scroll.id = config.bodyId;
    scroll.appendChild(prompt());
    const parts = [el(config.title.tag, '', config.title.text), scroll];
    if (!config.title.boxed) {
      container.replaceChildren(...parts);
      return;
    }
    const box = el('div', 'rating-panel');
    box.append(...parts);
    container.replaceChildren(box);
  }

  function reset() {
    display.reset();
    radar.dispose();
    body()?.replaceChildren(prompt());
  }

  function scoreRows(score, dimensions) {
    const rows = dimensions.map(([label, key]) => [label, formatScore(score[key])]);
    rows.push(['总分', el(config.totalTag, '', formatScore(score.total))]);
    const comment = text(score.comment);
    if (comment !== '' || config.comment.empty !== null) rows.push([config.comment.label, comment || config.comment.empty]);
    const table = kvTable(rows);
    if (!config.rowsClass) return table;
    const box = el('div', config.rowsClass);
    box.appendChild(table);
    return box;
  }

  // Resolves once the sprite has been answered (or was never asked for).
  async function requestSprite(record, area, isCurrent) {
    const { sprite } = config;
    const spritePath = sprite.path(record);
    if (spritePath === '' || gameDir === '') {
      area.none();
      return;
    }
    const args = { gameDir, spritePath, modDir: sprite.modDir(record, gameDir) };
    try {
      const url = await invoke(sprite.command, { args });
      if (isCurrent()) area.shown(text(url));
    } catch (error) {
      console.warn(sprite.consoleTag, error);
      if (isCurrent()) area.failed();
    }
  }

  // Resolves once the display is complete: rows, chart and sprite.
  async function show(record, score) {
    const isCurrent = display.begin();
    const target = body();
    if (!target) return;
    const r = record && typeof record === 'object' ? record : {};
    const s = score && typeof score === 'object' ? score : {};
    const name = config.name(r);
    const dimensions = config.dimensions(r);

    const heading = el(config.heading.tag, '', name);
    if (config.heading.style) heading.style.cssText = config.heading.style;
    const area = config.sprite.area(r);
    const chart = el('div', 'echart');
    chart.id = config.chartId;
    const parts = [heading, area.element, chart, scoreRows(s, dimensions)];
    if (config.footer) parts.push(config.footer());
    target.replaceChildren(...parts);

    const drawRadar = () => radar.drawScores(chart, dimensions, s, {
      series: name || config.radar.unnamed,
      item: config.radar.item,
      tooltip: config.radar.tooltip,
    });
    const { beforeRadar } = config.sprite;
    if (!beforeRadar) drawRadar();
    await requestSprite(r, area, isCurrent);
    if (beforeRadar && isCurrent() && chart.isConnected) drawRadar();
  }

  return {
    render,
    reset,
    show,
    setGameDir(dir) {
      gameDir = text(dir);
    },
  };
}
