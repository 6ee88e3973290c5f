// The controller of a tab that shows one list loaded from the game folder (weapons, ships,
// fighter wings): its list, its search, its loads, its first and later visits. weapons.js,
// ships.js and fighters.js configure it; main.js only tells it when a load may start and when
// its tab is shown. The weapons list is loaded by main.js itself, which hands each answer in.
//
// `config`:
//   tab                 the tab's name in `tab:changed`
//   command, member     the load command (weapons: none, the list is handed in), and the
//                       member of its answer that holds the list
//   key                 the member of a list item that holds the record
//   normalize(list)     optional: the items of the answer's list (default: normalizeItems)
//   loadingText         shown while a load runs or the first visit waits for one
//   failurePrefix, consoleTag
//                       the status text and the console line of a failed load
//   countText(n)        the status text of a list of n items
//   searchBox           the id of the tab's search box
//   setUp(onChange)     draws the tab's filter bar (calling onChange at a chip click) and panels
//   setGameDir(dir)     the folder the list was loaded from, for the panels
//   showChips(items)    the chips that follow from the list
//   chipFilter()        a test of a record against the active chips
//   searchName(record)  the name the search matches
//   render(visible)     draws the visible items, panels at their start
//   listReplaced()      optional: after a new list is drawn
import { createListLoads } from './utils/listLoads.js';
import { normalizeItems } from './utils/items.js';
import { showTabText, tellTab } from './utils/messages.js';
import { bindSearchBox, fuzzyMatchName } from './utils/search.js';

export function createListTab(config) {
  let items = [];
  let visible = [];
  let query = '';
  // Set at the first visit (weapons: at start), for the rest of the page life, before its load
  // runs.
  let setUp = false;
  let firstVisitDone = false;
  // The newest load started by preload() or reload(), which the first visit waits for instead
  // of loading again.
  let pending = null;

  function filterAndRender() {
    const keep = config.chipFilter();
    visible = items.filter((item) => {
      const record = item[config.key] || {};
      return keep(record) && fuzzyMatchName(config.searchName(record), query);
    });
    config.render(visible);
  }

  const normalize = config.normalize ?? ((list) => normalizeItems(list, config.key));

  // A new list (none in the answer: an empty one) with its chips; `dir`, when given, the
  // folder it came from.
  function take(answer, dir) {
    items = normalize(answer && answer[config.member]);
    if (dir) config.setGameDir(dir);
    config.showChips(items);
    filterAndRender();
    config.listReplaced?.();
  }

  function setUpTab() {
    setUp = true;
    config.setUp(filterAndRender);
    bindSearchBox(document.getElementById(config.searchBox), (text) => {
      query = text;
      filterAndRender();
    });
  }

  const loads = createListLoads({
    tab: config.tab,
    command: config.command,
    loadingText: config.loadingText,
    failurePrefix: config.failurePrefix,
    consoleTag: config.consoleTag,
    countText: () => config.countText(items.length),
    apply: take,
  });

  // The loads never reject; the warning guards against one that does.
  function keep(load) {
    pending = load;
    load.catch((error) => console.warn(`[preload] ${config.tab} failed:`, error));
  }

  // Setting the tab up drew the filter bar anew, so the chips go in again. A load that did not
  // answer keeps its own status text ("请先在武器页设置游戏目录" or the failure), also when the
  // visit only waited for it.
  async function firstVisit() {
    setUpTab();
    let answered;
    if (pending) {
      tellTab(config.tab, config.loadingText, true);
      answered = await pending.catch(() => false);
    } else {
      answered = await loads.load();
    }
    config.showChips(items);
    filterAndRender();
    loads.settle(answered === true);
    firstVisitDone = true;
  }

  // Until a list has answered, a later visit retries, since a failed or folderless first visit
  // leaves the tab empty; afterwards only an import or a rescan loads it again.
  function revisit() {
    if (!firstVisitDone || loads.answered() || loads.running()) return;
    loads.load();
  }

  return {
    name: config.tab,
    // A tab set up at start (weapons): draws the filter bar and the panels and binds the box.
    setUp: setUpTab,
    // For a list handed in (weapons): a new list, as a load's answer gives it.
    show: take,
    count: () => items.length,
    // The items that passed the chips and the search at the last filtering, in list order.
    visible: () => visible,
    // An empty box and search text (the browser may bring a box's text back on a reload).
    clearSearch() {
      const box = document.getElementById(config.searchBox);
      if (box) box.value = '';
      query = '';
    },
    // After a weapons load from the cache: loads the list in the background, unless the tab is
    // set up or a load was started before.
    preload() {
      if (!setUp && !pending) keep(loads.load());
    },
    // After an import or a rescan: loads the list again from the folder the scan stored, when it
    // was asked for (a load started, or the tab set up).
    reload() {
      if (setUp || pending) keep(loads.reload());
    },
    // The tab is shown (`tab:changed`): a tab set up shows the last text of its list first.
    visit() {
      if (!setUp) {
        firstVisit();
        return;
      }
      showTabText(config.tab);
      revisit();
    },
  };
}
