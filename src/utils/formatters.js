// Number texts of the page.

// Scores: one decimal; "-" for anything that is not a finite number (null counts as 0).
export function formatScore(value) {
  const n = Number(value);
  return Number.isFinite(n) ? n.toFixed(1) : '-';
}

// General helpers: the empty text for anything that is not a finite number.
export function fmtInt(value) {
  const n = Number(value);
  return Number.isFinite(n) ? String(Math.round(n)) : '';
}

export function fmtFloat(value, digits = 1) {
  const n = Number(value);
  return Number.isFinite(n) ? n.toFixed(digits) : '';
}
