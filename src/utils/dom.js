// Elements built from text nodes: a data text never acts as markup.
export function el(tag, className, text) {
  const node = document.createElement(tag);
  if (className) node.className = className;
  if (text !== undefined) node.textContent = text;
  return node;
}

// A function that adds, at its first call, a style element with the attribute and the rules.
export function styleOnce(attribute, value, css) {
  let added = false;
  return () => {
    if (added) return;
    added = true;
    const style = document.createElement('style');
    style.setAttribute(attribute, value);
    style.textContent = css;
    document.head.appendChild(style);
  };
}

// The page's key/value table (`kv-table`) of [label, value] rows; a value is a text or an
// element. A label sits in a `th`, unless `labelTag` names another cell; `labelClass` and
// `valueClass` name the two cells' classes.
export function kvTable(rows, { labelTag = 'th', labelClass = '', valueClass = '' } = {}) {
  const table = el('table', 'kv-table');
  const tbody = table.appendChild(el('tbody'));
  for (const [label, value] of rows) {
    const td = el('td', valueClass);
    if (value instanceof Node) td.appendChild(value);
    else td.textContent = value;
    tbody.appendChild(el('tr')).append(el(labelTag, labelClass, label), td);
  }
  return table;
}
