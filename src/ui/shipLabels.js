// Shown texts of ship fields, shared by the ships table, details and filter.
import { text } from '../utils/formatters.js';
import { rankIn, upper } from '../utils/labels.js';

// The hull sizes, smallest first, with their labels.
export const HULL_SIZES = [
  ['FRIGATE', '护卫舰'],
  ['DESTROYER', '驱逐舰'],
  ['CRUISER', '巡洋舰'],
  ['CAPITAL_SHIP', '主力舰'],
];
const HULL_SIZE_LABELS = Object.fromEntries(HULL_SIZES);
const HULL_SIZE_KEYS = HULL_SIZES.map(([key]) => key);

const SHIELD_LABELS = {
  FRONT: '正面护盾',
  OMNI: '全向护盾',
  PHASE: '相位',
  NONE: '无护盾',
};

export const hullSizeKey = (ship) => upper(ship?.hull_size);

export const hullSizeLabel = (ship) => HULL_SIZE_LABELS[hullSizeKey(ship)] ?? text(ship?.hull_size);

// The size's place from the smallest; any other size comes after all four.
export const hullSizeRank = (ship) => rankIn(HULL_SIZE_KEYS, ship?.hull_size);

export const shieldLabel = (ship) => SHIELD_LABELS[upper(ship?.shield_type)] ?? text(ship?.shield_type);
