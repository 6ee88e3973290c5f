// The loads of a list tab's list (listTab.js): the page's game folder, the folder command,
// the status texts.
//
// Loads of one list may overlap, as when an import reloads a list whose earlier load still
// runs. The newest load is the one whose answer counts: an older one that answers later
// changes nothing, and whoever waits for it gets the newest one's outcome. Each answered
// command has written the cache for its folder, so a load of another folder calls its command
// only once the call still under way has answered: the last write is the newest folder's.
// A load writes the status line only while the list's own tab is shown (a load in the
// background, or one whose tab was left meanwhile); its texts wait for the tab's next showing.
import { invoke } from './bridge.js';
import { gameDir } from './gameDir.js';
import { createLoadStatus, tellTab, toMessage } from './messages.js';

const NO_GAME_DIR_TEXT = '请先在武器页设置游戏目录';

// `kind`: tab (its name in `tab:changed`), command, loadingText, failurePrefix, consoleTag,
// apply(answer, dir) (takes the list in and draws it), countText().
// load() and reload() resolve true when the newest load's command answered, else false;
// they never reject.
export function createListLoads(kind) {
  const status = createLoadStatus(kind.tab);
  let latest = 0;
  let newest = Promise.resolve(false);
  let running = false;
  let answered = false;
  // The command calls under way: their folder, and their end (never rejects).
  const calls = new Set();

  async function run(id) {
    const current = () => id === latest;
    running = true;
    try {
      tellTab(kind.tab, kind.loadingText, true);
      const dir = await gameDir();
      if (!current()) return newest;
      if (!dir) {
        status.end(NO_GAME_DIR_TEXT);
        return false;
      }
      for (let other = callOfAnother(dir); other; other = callOfAnother(dir)) {
        await other.ended;
        if (!current()) return newest;
      }
      const answer = await called(dir);
      if (!current()) return newest;
      kind.apply(answer, dir);
      answered = true;
      status.end(kind.countText());
      return true;
    } catch (error) {
      if (!current()) return newest;
      console.error(kind.consoleTag, error);
      status.end(`${kind.failurePrefix}${toMessage(error)}`);
      return false;
    } finally {
      if (current()) running = false;
    }
  }

  const callOfAnother = (dir) => [...calls].find((c) => c.dir !== dir);

  function called(dir) {
    const answer = invoke(kind.command, { args: { gameDir: dir } });
    const own = { dir, ended: answer.then(() => {}, () => {}) };
    calls.add(own);
    own.ended.then(() => calls.delete(own));
    return answer;
  }

  function start() {
    latest += 1;
    newest = run(latest);
    return newest;
  }

  return {
    // A load the tab asks for (a visit, or in the background), and one after an import or a
    // rescan: the same load, told apart for whoever watches the page.
    load: start,
    reload: start,
    // Whether a load is running, and whether one has answered in this page life.
    running: () => running,
    answered: () => answered,
    // The end of a first visit, which covered the load's text with its wait text.
    settle: (answeredNow) => status.settle(answeredNow || answered, kind.countText()),
  };
}
