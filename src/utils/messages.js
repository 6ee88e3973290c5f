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
export function createLoadStatus() {
  let last = '';
  return {
    // `write` false keeps the text for the first visit without showing it now.
    end(text, write = true) {
      last = text;
      if (write) setStatus(text);
    },
    // The end of a first visit: the count when a list is there, else the load's own text.
    settle(listLoaded, countText) {
      setStatus(listLoaded || last === '' ? countText : last);
    },
  };
}
