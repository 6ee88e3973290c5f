// Shown texts of a fighter wing, shared by the chips, the table, the details and the rating panel.
import { text } from '../utils/formatters.js';

const ROLE_LABELS = {
  FIGHTER: '战斗机',
  BOMBER: '轰炸机',
  INTERCEPTOR: '截击机',
  SUPPORT: '支援机',
  ASSAULT: '突击机',
};

// The label goes by the upper-cased role; the filter still compares the role as written.
export function roleLabel(role) {
  const raw = text(role);
  const key = raw.toUpperCase();
  return Object.prototype.hasOwnProperty.call(ROLE_LABELS, key) ? ROLE_LABELS[key] : raw;
}

export const fighterDisplayName = (fighter) => text(fighter?.name_cn) || text(fighter?.name);
