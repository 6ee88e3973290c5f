// Shown texts of ship fields, shared by the ships table, details and filter.
import { text } from '../utils/formatters.js';
import { upper } from '../utils/labels.js';

export const HULL_SIZE_LABELS = {
  FRIGATE: '护卫舰',
  DESTROYER: '驱逐舰',
  CRUISER: '巡洋舰',
  CAPITAL_SHIP: '主力舰',
};

const SHIELD_LABELS = {
  FRONT: '正面护盾',
  OMNI: '全向护盾',
  PHASE: '相位',
  NONE: '无护盾',
};

export const hullSizeKey = (ship) => upper(ship?.hull_size);

export const hullSizeLabel = (ship) => HULL_SIZE_LABELS[hullSizeKey(ship)] ?? text(ship?.hull_size);

export const shieldLabel = (ship) => SHIELD_LABELS[upper(ship?.shield_type)] ?? text(ship?.shield_type);
