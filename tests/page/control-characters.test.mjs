// Data texts that hold a carriage return or a NUL, which the page's markup parser would turn
// into a line feed or drop: every tab's chips still select their rows, and its table and
// panels show the texts as they are.
import assert from 'node:assert/strict';
import { after, before, describe, it } from './lib/testing.mjs';
import { openSettledApp, restart, waitForStatus, weaponItem } from './lib/harness.mjs';

// The character in the middle of each text, where no trimming reaches it.
const SPECIAL = [['cr', '\r'], ['nul', '\0']];
const texts = (tag, ch) => ({ name: `${tag}${ch}name`, source: `${tag}${ch}source`, raw: `${tag}${ch}raw` });

const weapon = ({ name, source, raw }) =>
  weaponItem({ weapon: { id: name, name, source: 'm', source_display: source, raw_csv: { note: raw }, raw_wpn: { odd: raw } },
               score: { comment: raw } });
const ship = ({ name, source, raw }) => ({
  ship: { id: name, name, source: 'm', source_display: source, hull_size: 'FRIGATE', raw_csv: { note: raw },
          raw_ship: { odd: raw } },
  score: { total: 0, comment: raw },
});
const wing = ({ name, source, raw }) => ({
  fighter: { id: name, name, name_cn: '', source: 'm', source_display: source, role: 'FIGHTER', raw_csv: { note: raw },
             raw_ship: { odd: raw } },
  score: { total: 0, comment: raw },
});

const TABS = [
  { tab: 'weapons', make: weapon, filters: '#filters-root', table: '#table-root', details: '#details-root',
    rating: '#rating-body' },
  { tab: 'ships', make: ship, command: 'load_ships_from_dir', member: 'ships', count: (n) => `共 ${n} 条舰船；支持筛选/导出`,
    filters: '#ship-filters-root', table: '#ship-table-root', details: '#ship-details-root', rating: '#ship-rating-body' },
  { tab: 'fighters', make: wing, command: 'load_fighters_from_dir', member: 'fighters',
    count: (n) => `共 ${n} 条战机；支持筛选/导出`, filters: '#fighter-filters-root', table: '#fighter-table-root',
    details: '#fighter-details-root', rating: '#fighter-rating-body' },
];

const list = (make) => [...SPECIAL.map(([tag, ch]) => make(texts(tag, ch))), make({ name: 'plain', source: 'Plain', raw: 'x' })];

describe('texts with CR or NUL', () => {
  let app;
  let page;
  before(async () => {
    ({ app, page } = await openSettledApp());
    const answers = {
      load_data: () => ({ json: { weapons: list(weapon) } }),
      get_cached_meta: () => ({ json: { env_hash: 'h', game_dir: '/g', updated_at: 1 } }),
    };
    for (const t of TABS.filter((t) => t.command)) answers[t.command] = () => ({ json: { [t.member]: list(t.make) } });
    for (const kind of ['weapon', 'ship', 'fighter']) answers[`read_${kind}_sprite`] = () => ({ error: 'none' });
    await restart(app, answers);
    await page.waitForFunction(() => document.querySelectorAll('#table-root tbody tr').length === 3);
  });
  after(() => app?.close());

  const firstCells = (t) => page.$$eval(`${t.table} tbody tr`, (trs) => trs.map((tr) => tr.cells[0].textContent));
  const cellTexts = (selector) =>
    page.$$eval(`${selector} :is(td, th, h2, h3, h4)`, (cells) => cells.map((c) => c.textContent));

  for (const t of TABS) {
    it(`${t.tab}: the chips select their rows and the table and panels show the texts`, async () => {
      if (t.count) {
        await page.click(`#tab-${t.tab}`);
        await waitForStatus(page, t.count(3));
      }
      assert.deepEqual(await firstCells(t), [...SPECIAL.map(([tag, ch]) => texts(tag, ch).name), 'plain']);
      const chips = page.locator(`${t.filters} .filter-group[data-kind="sources"] .chip`);
      for (const [tag, ch] of SPECIAL) {
        const { name, source, raw } = texts(tag, ch);
        const index = await chips.evaluateAll((cs, s) => cs.findIndex((c) => c.dataset.value === s && c.textContent === s),
                                              source);
        assert.notEqual(index, -1, `the chip of ${JSON.stringify(source)}`);
        await chips.nth(index).click();
        assert.deepEqual(await firstCells(t), [name], tag);
        await chips.nth(index).click();

        const row = (await firstCells(t)).indexOf(name);
        await page.click(`${t.table} tbody tr:nth-child(${row + 1})`);
        const details = await cellTexts(t.details);
        for (const want of [name, source, raw]) assert.ok(details.includes(want), `${tag}: ${JSON.stringify(want)} in ${JSON.stringify(details)}`);
        const rating = await cellTexts(t.rating);
        for (const want of [name, raw]) assert.ok(rating.includes(want), `${tag}: ${JSON.stringify(want)} in ${JSON.stringify(rating)}`);
      }
    });
  }
});
