// The text that names an item's origin: its display name, else its source folder name, the
// base game ("vanilla" in any letter case) reading "原版".
import { text } from './formatters.js';

function originText(record, trim) {
  const display = trim ? text(record?.source_display).trim() : text(record?.source_display);
  if (display !== '') return display;
  const source = text(record?.source);
  return source.toLowerCase() === 'vanilla' ? '原版' : source;
}

// The display name as it is: a display name of blanks names its source.
export const sourceText = (record) => originText(record, false);

// The display name trimmed first: one of blanks gives way to the folder name.
export const trimmedSourceText = (record) => originText(record, true);

// The texts of a source chip group: empty ones dropped, each once, in Chinese collation order.
// A text of blanks is a source's name like any other and keeps its chip.
export function sourceChipTexts(items, displayOf) {
  const texts = new Set();
  for (const item of items) {
    const shown = displayOf(item);
    if (shown !== '') texts.add(shown);
  }
  return [...texts].sort((a, b) => a.localeCompare(b, 'zh-Hans-CN'));
}
