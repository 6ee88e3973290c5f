// Name search shared by the three tabs, and the behaviour of their search boxes.

const SEARCH_DELAY_MS = 180;

function isSubsequence(name, query) {
  const wanted = [...query];
  let next = 0;
  for (const ch of name) {
    if (ch === wanted[next] && ++next === wanted.length) return true;
  }
  return next === wanted.length;
}

const pieceMatches = (name, piece) => name.includes(piece) || isSubsequence(name, piece);

// Every blank-separated piece of the query must occur in the name, as a substring or else
// with its characters in order (so initials typed in order match).
export function fuzzyMatchName(name, query) {
  const q = String(query ?? '').toLowerCase().trim();
  if (q === '') return true;
  const n = String(name ?? '').toLowerCase();
  return q.split(/\s+/).filter(Boolean).every((piece) => pieceMatches(n, piece));
}

// Typing filters once the user pauses; Escape empties the box and filters at once.
// `onQuery` gets the box's text trimmed.
export function bindSearchBox(input, onQuery) {
  if (!input) return;
  let timer = null;
  input.addEventListener('input', () => {
    clearTimeout(timer);
    timer = setTimeout(() => {
      timer = null;
      onQuery(input.value.trim());
    }, SEARCH_DELAY_MS);
  });
  input.addEventListener('keydown', (event) => {
    if (event.key !== 'Escape') return;
    event.preventDefault();
    clearTimeout(timer);
    timer = null;
    input.value = '';
    onQuery('');
  });
}
