// Texts of the page's values.

// Scores: one decimal; "-" for anything that is not a finite number (null counts as 0).
export function formatScore(value) {
  const n = Number(value);
  return Number.isFinite(n) ? n.toFixed(1) : '-';
}

// Missing and null read as the empty text; numbers in their shortest form.
export const text = (value) => String(value ?? '');
