// The weapons tab's chips and name search: OR within a group, AND across groups, the source
// chips, the debounced search box and the Control+F shortcut.
import assert from 'node:assert/strict';
import { after, before, describe, it } from './lib/testing.mjs';
import { openSettledApp, startWith, waitForStatus, weaponItem } from './lib/harness.mjs';

const w = (name, weapon = {}) => weaponItem({ weapon: { id: name, name, ...weapon } });
const items = [
  w('Light Autocannon', { slot_size: 'small', weapon_type: 'BALLISTIC', damage_type: 'KINETIC' }),
  w('Pulse Laser', { slot_size: 'MEDIUM', weapon_type: 'energy', damage_type: 'ENERGY' }),
  w('Ion Lance', { slot_size: 'LARGE', weapon_type: 'ENERGY', damage_type: 'KINETIC' }),
  w('Hybrid Driver', { slot_size: 'LARGE', weapon_type: 'HYBRID', damage_type: 'HIGH_EXPLOSIVE' }),
  w('电弧投射器', { source: 'arc-mod', source_display: 'Arc <Armory> "A"', weapon_type: 'MISSILE', damage_type: 'FRAGMENTATION' }),
  w('Storm Needler', { source: 'arc-mod', source_display: '  Arc <Armory> "A"  ', slot_size: null }),
  w('Quiet Gun', { source: 'quiet-hulls', source_display: '' }),
];

const visible = (page) =>
  page.$$eval('#table-root tbody tr:not(.empty) td.col-name', (tds) => tds.map((td) => td.textContent));
const chip = (kind, value) => `.filter-group[data-kind="${kind}"] .chip[data-value=${JSON.stringify(value)}]`;

describe('chips and search', () => {
  let app;
  let page;
  before(async () => ({ app, page } = await openSettledApp()));
  after(() => app?.close());

  it('draws the fixed groups and the source chips, escaped, sorted and without blanks', async () => {
    await startWith(app, items);
    const groups = await page.$$eval('#filters-root .scroll > .filters > .filter-group', (gs) =>
      gs.map((g) => [g.dataset.kind, g.querySelector('h4').textContent,
        [...g.querySelectorAll('.chips > span.chip')].map((c) => `${c.dataset.value}=${c.textContent}`)]));
    assert.deepEqual(groups, [
      ['slotSizes', '槽位', ['SMALL=小型', 'MEDIUM=中型', 'LARGE=大型']],
      ['weaponTypes', '武器类型', ['BALLISTIC=弹道', 'ENERGY=能量', 'MISSILE=导弹']],
      ['damageTypes', '伤害类型', ['KINETIC=动能', 'HIGH_EXPLOSIVE=高爆', 'FRAGMENTATION=破片', 'ENERGY=能量']],
      // Chinese collation puts Han characters before Latin letters.
      ['sources', '来源', ['原版=原版', 'Arc <Armory> "A"=Arc <Armory> "A"', 'quiet-hulls=quiet-hulls']],
    ]);
  });

  it('combines chips: OR within a group, AND across groups, told apart by their group', async () => {
    await startWith(app, items);
    const cases = [
      [[['weaponTypes', 'ENERGY']], ['Pulse Laser', 'Ion Lance']],
      [[['damageTypes', 'ENERGY']], ['Pulse Laser']],
      [[['weaponTypes', 'ENERGY'], ['weaponTypes', 'MISSILE']], ['Pulse Laser', 'Ion Lance', '电弧投射器']],
      [[['weaponTypes', 'ENERGY'], ['damageTypes', 'KINETIC']], ['Ion Lance']],
      [[['slotSizes', 'SMALL']], ['Light Autocannon', '电弧投射器', 'Quiet Gun']],
      [[['sources', 'Arc <Armory> "A"']], ['电弧投射器', 'Storm Needler']],
      [[['sources', 'quiet-hulls'], ['sources', '原版']], ['Light Autocannon', 'Pulse Laser', 'Ion Lance', 'Hybrid Driver', 'Quiet Gun']],
    ];
    for (const [chips, want] of cases) {
      for (const [kind, value] of chips) await page.click(chip(kind, value));
      assert.deepEqual(await visible(page), want, JSON.stringify(chips));
      for (const [kind, value] of chips) await page.click(chip(kind, value));
      assert.equal((await visible(page)).length, items.length);
    }
  });

  it('rebuilds the source chips with the list, dropping their selection, and removes them with it', async () => {
    await startWith(app, items, { answers: { load_from_dir: () => ({ json: { weapons: items.slice(0, 2) } }) } });
    await page.click(chip('sources', '原版'));
    await page.click(chip('weaponTypes', 'ENERGY'));
    await app.host.queueDialog('/games/other');
    await page.click('#btn-set-game-dir');
    await waitForStatus(page, /^导入完成/);
    assert.deepEqual(await page.$$eval('.filter-group[data-kind="sources"] .chip', (cs) =>
      cs.map((c) => [c.textContent, c.classList.contains('active')])), [['原版', false]]);
    assert.ok(await page.$eval(chip('weaponTypes', 'ENERGY'), (c) => c.classList.contains('active')));
    assert.deepEqual(await visible(page), ['Pulse Laser']);
    await app.host.queueDialog(null);
    await page.click('#btn-set-game-dir');
    await waitForStatus(page, '已取消选择。');
    assert.equal(await page.$('.filter-group[data-kind="sources"]'), null);
  });

  it('searches by name after a pause; Escape clears at once', async () => {
    await startWith(app, items);
    // The page's time is stepped by the test, so the pause is exact however busy the machine.
    await page.clock.install();
    await page.clock.pauseAt(Date.now() + 10000);
    try {
      const search = async (text) => {
        await page.fill('#weapon-search', text);
        await page.clock.runFor(250);
        return visible(page);
      };
      const cases = [
        ['   ', items.map((i) => i.weapon.name)],
        ['laser', ['Pulse Laser']],
        ['  LANCE ', ['Ion Lance']],
        ['la pu', ['Pulse Laser']],
        ['pl', ['Pulse Laser']], // initials in order
        ['lp', []], // the same letters out of order
        ['ion needle', []],
        ['弧投', ['电弧投射器']],
      ];
      for (const [text, want] of cases) assert.deepEqual(await search(text), want, JSON.stringify(text));

      // Nothing changes before 180 ms have passed since the last input: 180 ms after the
      // first input the list is still the old one, 180 ms after the last it is the new one.
      await page.fill('#weapon-search', 'pulse');
      await page.clock.runFor(80);
      await page.type('#weapon-search', ' l');
      await page.clock.runFor(100);
      assert.deepEqual(await visible(page), ['电弧投射器']);
      await page.clock.runFor(79);
      assert.deepEqual(await visible(page), ['电弧投射器']);
      await page.clock.runFor(1);
      assert.deepEqual(await visible(page), ['Pulse Laser']);
    } finally {
      // Later page lives of this file run on real time again.
      await page.clock.resume();
    }

    const escaped = await page.evaluate(() => {
      const box = document.getElementById('weapon-search');
      const event = new KeyboardEvent('keydown', { key: 'Escape', bubbles: true, cancelable: true });
      box.dispatchEvent(event);
      return [event.defaultPrevented, box.value, document.querySelectorAll('#table-root tbody tr').length];
    });
    assert.deepEqual(escaped, [true, '', items.length]);
  });

  it('Control+F or Command+F focuses the weapon search with its text selected, from any tab', async () => {
    await startWith(app, items);
    await page.fill('#weapon-search', 'ion');
    for (const [key, tab] of [['Control+f', '#tab-fighters'], ['Meta+F', '#tab-ships'], ['Control+F', '#tab-weapons']]) {
      await page.click(tab);
      await page.click('#status');
      // The modifier's own keydown comes first.
      await page.evaluate(() => {
        window.__prevented = new Promise((done) => window.addEventListener('keydown', function seen(e) {
          if (e.key.toLowerCase() !== 'f') return;
          window.removeEventListener('keydown', seen);
          done(e.defaultPrevented);
        }));
      });
      const prevented = page.evaluate(() => window.__prevented);
      await page.keyboard.press(key);
      const state = await page.evaluate(() => {
        const box = document.getElementById('weapon-search');
        return [document.activeElement === box, box.selectionStart, box.selectionEnd, document.body.dataset.tab];
      });
      assert.deepEqual([await prevented, ...state], [true, true, 0, 3, 'weapons'], key);
    }
  });
});
