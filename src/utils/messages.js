// The status line (one for all tabs; each text replaces the one before) and error texts.
export function setStatus(text) {
  const status = document.getElementById('status');
  if (status) status.textContent = text;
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
