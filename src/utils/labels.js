// Chinese labels of the weapon fields' upper-case keywords, shared by the chips, the table and
// the details panel. A value outside the table shows as its own text.
import { text } from './formatters.js';

export const SLOT_SIZE_LABELS = { SMALL: '小型', MEDIUM: '中型', LARGE: '大型' };
export const WEAPON_TYPE_LABELS = { BALLISTIC: '弹道', ENERGY: '能量', MISSILE: '导弹' };
export const DAMAGE_TYPE_LABELS = {
  HIGH_EXPLOSIVE: '高爆',
  KINETIC: '动能',
  FRAGMENTATION: '破片',
  ENERGY: '能量',
};

export const upper = (value) => text(value).toUpperCase();

function labelFrom(table, value) {
  const key = upper(value);
  return Object.prototype.hasOwnProperty.call(table, key) ? table[key] : text(value);
}

// A keyword's place in `keys` (upper-case, in order), in any letter case; any other value
// comes after all of them.
export function rankIn(keys, value) {
  const rank = keys.indexOf(upper(value));
  return rank === -1 ? keys.length : rank;
}

export const slotSizeLabel = (value) => labelFrom(SLOT_SIZE_LABELS, value);
// From the smallest, as the labels table lists them.
export const slotSizeRank = (value) => rankIn(Object.keys(SLOT_SIZE_LABELS), value);
export const weaponTypeLabel = (value) => labelFrom(WEAPON_TYPE_LABELS, value);
export const damageTypeLabel = (value) => labelFrom(DAMAGE_TYPE_LABELS, value);
