// Tab switching: the `tab:changed` event, the panes, the current button and the themes.
import assert from 'node:assert/strict';
import { after, before, describe, it } from './lib/testing.mjs';
import { openApp } from './lib/harness.mjs';

// Runs before any page script: records every `tab:changed` and the page as the switcher found it.
const RECORDER = () => {
  window.__tabEvents = [];
  window.__documentTabEvents = 0;
  window.addEventListener('tab:changed', (e) =>
    window.__tabEvents.push({ detail: e.detail, readyState: document.readyState }));
  document.addEventListener('tab:changed', () => window.__documentTabEvents++);
  // Registered before the switcher's own listener, so it sees the page just before the switch.
  document.addEventListener('DOMContentLoaded', () => {
    window.__beforeSwitch = {
      hasDataTab: document.body.hasAttribute('data-tab'),
      events: window.__tabEvents.length,
      background: getComputedStyle(document.body).backgroundColor,
      weaponsShown: !document.getElementById('pane-weapons').hidden,
    };
  });
};

const THEMES = {
  weapons: { background: 'rgb(240, 241, 250)', panel: '#fff', box: 'rgb(255, 255, 255)',
             button: 'rgb(237, 244, 255)' },
  ships: { background: 'rgb(245, 235, 224)', panel: '#fef8f3', box: 'rgb(254, 248, 243)',
           button: 'rgb(255, 243, 224)' },
  fighters: { background: 'rgb(232, 240, 228)', panel: '#f5faf3', box: 'rgb(245, 250, 243)',
              button: 'rgb(232, 245, 233)' },
};

describe('tab switching', () => {
  let app;
  let page;
  before(async () => {
    app = await openApp({ initScript: RECORDER });
    page = app.page;
  });
  after(() => app?.close());

  const state = () => page.evaluate(() => ({
    dataTab: document.body.getAttribute('data-tab'),
    active: [...document.querySelectorAll('.tabs button.active')].map((b) => b.id),
    shown: [...document.querySelectorAll('.tab-pane')].filter((p) => !p.hidden).map((p) => p.id),
    activePanes: [...document.querySelectorAll('.tab-pane.active')].map((p) => p.id),
    displayed: [...document.querySelectorAll('.tab-pane')]
      .filter((p) => getComputedStyle(p).display !== 'none').map((p) => p.id),
  }));
  const events = () => page.evaluate(() => window.__tabEvents.map((e) => e.detail));

  const expectTab = async (tab) => {
    assert.deepEqual(await state(), {
      dataTab: tab, active: [`tab-${tab}`], shown: [`pane-${tab}`], activePanes: [`pane-${tab}`],
      displayed: [`pane-${tab}`],
    });
    const theme = THEMES[tab];
    const look = await page.evaluate((t) => ({
      panel: getComputedStyle(document.body).getPropertyValue('--panel-bg').trim(),
      box: getComputedStyle(document.querySelector(`#pane-${t} .pane-left-filters`)).backgroundColor,
      button: getComputedStyle(document.getElementById(`tab-${t}`)).backgroundColor,
    }), tab);
    assert.deepEqual(look, { panel: theme.panel, box: theme.box, button: theme.button });
    // The page background fades over 0.3 s, so it is checked once the fade is over.
    await page.waitForFunction((bg) => getComputedStyle(document.body).backgroundColor === bg,
                               theme.background, { timeout: 30000 });
  };

  it('announces the weapons tab once, at DOMContentLoaded', async () => {
    const before = await page.evaluate(() => window.__beforeSwitch);
    assert.deepEqual(before, {
      hasDataTab: false, events: 0, background: 'rgb(245, 245, 251)', weaponsShown: true,
    });
    const recorded = await page.evaluate(() => window.__tabEvents);
    assert.deepEqual(recorded, [{ detail: { tab: 'weapons' }, readyState: 'interactive' }]);
    await expectTab('weapons');
  });

  it('switches on a click and dispatches the event synchronously, also for the current tab', async () => {
    const sync = await page.evaluate(() => {
      const n = window.__tabEvents.length;
      document.getElementById('tab-ships').click();
      return window.__tabEvents.slice(n).map((e) => e.detail);
    });
    assert.deepEqual(sync, [{ tab: 'ships' }]);
    await expectTab('ships');

    await page.click('#tab-ships');
    assert.deepEqual((await events()).slice(-2), [{ tab: 'ships' }, { tab: 'ships' }]);
    await expectTab('ships');

    await page.click('#tab-fighters');
    await expectTab('fighters');
    await page.click('#tab-weapons');
    await expectTab('weapons');
    assert.deepEqual(await events(), [
      { tab: 'weapons' }, { tab: 'ships' }, { tab: 'ships' }, { tab: 'fighters' }, { tab: 'weapons' },
    ]);
  });

  it('never makes the hull-mod tab current', async () => {
    const count = (await events()).length;
    await page.click('#tab-hullmods', { force: true });
    await page.evaluate(() => document.getElementById('tab-hullmods').click());
    await page.mouse.click(...(await page.evaluate(() => {
      const r = document.getElementById('tab-hullmods').getBoundingClientRect();
      return [r.left + r.width / 2, r.top + r.height / 2];
    })));
    assert.equal((await events()).length, count);
    await expectTab('weapons');
  });

  it('shows the hull-mod tab\'s tooltip under the pointer, and no tooltip beside it', async () => {
    // The browser shows the title of the element under the pointer, or of its nearest ancestor
    // that has one; the disabled tab itself takes no pointer events.
    const centre = (id) => page.evaluate((i) => {
      const r = document.getElementById(i).getBoundingClientRect();
      return [r.left + r.width / 2, r.top + r.height / 2];
    }, id);
    const tooltipAt = async (id) => {
      const [x, y] = await centre(id);
      await page.mouse.move(x, y, { steps: 3 });
      return page.evaluate(([px, py]) => document.elementFromPoint(px, py)?.closest('[title]')?.title ?? null, [x, y]);
    };
    const cases = [['tab-ships', null], ['tab-hullmods', '功能尚在开发中，敬请期待'], ['tab-fighters', null],
                   ['status', null], ['tab-hullmods', '功能尚在开发中，敬请期待'], ['pane-weapons', null]];
    for (const [id, tip] of cases) assert.equal(await tooltipAt(id), tip, id);
  });

  it('fires on the window only', async () => {
    assert.equal(await page.evaluate(() => window.__documentTabEvents), 0);
  });
});
