// The text that names an item's origin: its display name, else its source folder name, the
// base game ("vanilla" in any letter case) reading "原版".
import { text } from './formatters.js';

function mapSource(source) {
  const name = text(source);
  return name.toLowerCase() === 'vanilla' ? '原版' : name;
}

// As tables and panels show it (ships, fighter wings and the weapons table).
export function sourceDisplay(record) {
  const display = record?.source_display;
  if (typeof display === 'string' && display !== '') return display;
  return mapSource(record?.source);
}

// As the weapons chips and filtering compare it: the display name trimmed.
export function getSourceDisplay(weapon) {
  const display = String(weapon?.source_display ?? '').trim();
  return display !== '' ? display : mapSource(weapon?.source);
}

// The texts of a source chip group: empty ones dropped, each once, in Chinese collation order.
// A text of blanks is a source's name like any other and keeps its chip.
export function sourceChipTexts(items, displayOf) {
  const texts = new Set();
  for (const item of items) {
    const text = displayOf(item);
    if (text !== '') texts.add(text);
  }
  return [...texts].sort((a, b) => a.localeCompare(b, 'zh-Hans-CN'));
}
