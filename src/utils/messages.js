// The status line (one for all tabs; each text replaces the one before) and error texts.
// The line shortens a long text with an ellipsis; under the pointer, a shortened text shows
// whole as the line's tooltip (a text that fits shows none).
let tooltipOn = null;

function fitTooltip(status) {
  if (status.scrollWidth > status.clientWidth) status.title = status.textContent;
  else status.removeAttribute('title');
}

export function setStatus(text) {
  const status = document.getElementById('status');
  if (!status) return;
  status.textContent = text;
  if (tooltipOn === status) return;
  tooltipOn = status;
  status.addEventListener('mouseenter', () => fitTooltip(status));
}

// The last text of each tab's list, which the line shows again when the tab is shown.
const tabTexts = new Map();

// A text of the tab's list; `quiet` (the ships and fighters loads, which run while their tab
// may be hidden) shows it only while the tab is shown.
export function tellTab(tab, text, quiet = false) {
  tabTexts.set(tab, text);
  if (!quiet || document.body.getAttribute('data-tab') === tab) setStatus(text);
}

export function showTabText(tab) {
  const text = tabTexts.get(tab);
  if (text !== undefined && text !== document.getElementById('status')?.textContent) setStatus(text);
}

// A rejection value as text.
export function toMessage(error) {
  if (!error) return 'Unknown error';
  if (typeof error === 'string') return error;
  if (typeof error === 'object' && typeof error.message === 'string') return error.message;
  try {
    const json = JSON.stringify(error);
    if (json !== undefined) return json;
  } catch {
    // circular or otherwise not JSON: fall through to the default text form
  }
  return String(error);
}

// The closing status of one list's loads. A first visit that only waited for an earlier load
// covered that load's text with its wait text, so it writes the load's own text again.
export function createLoadStatus(tab) {
  let last = '';
  return {
    end(text) {
      last = text;
      tellTab(tab, text, true);
    },
    // The end of a first visit: the count when a list is there, else the load's own text.
    settle(listLoaded, countText) {
      tellTab(tab, listLoaded || last === '' ? countText : last, true);
    },
  };
}
