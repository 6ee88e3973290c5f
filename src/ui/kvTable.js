// Key-value tables of the weapon panels; the caller escapes data texts (labels are fixed).
export function kvTableHtml(rows) {
  const body = rows.map(([label, value]) => `<tr><th>${label}</th><td>${value}</td></tr>`).join('');
  return `<table class="kv-table"><tbody>${body}</tbody></table>`;
}
