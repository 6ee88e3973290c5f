// Elements built from text nodes: a data text never acts as markup.
export function el(tag, className, text) {
  const node = document.createElement(tag);
  if (className) node.className = className;
  if (text !== undefined) node.textContent = text;
  return node;
}

// A `kv-table` of [label, value] rows; a value is a text or an element.
export function kvTable(rows) {
  const table = el('table', 'kv-table');
  const tbody = table.appendChild(el('tbody'));
  for (const [label, value] of rows) {
    const tr = tbody.appendChild(el('tr'));
    const td = el('td');
    if (typeof value === 'string') td.textContent = value;
    else td.appendChild(value);
    tr.append(el('th', '', label), td);
  }
  return table;
}
