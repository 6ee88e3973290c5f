// The rows of the weapons export, header first: the weapons table's columns with its labels
// and the texts its rows show, then the rating panel's eight dimension scores and the comment.
import { formatScore } from '../utils/formatters.js';
import { COMMENT_LABEL, SCORE_DIMENSIONS } from './weaponRatingPanel.js';
import { columnLabels, columnTexts } from './weaponTable.js';

function scoreTexts(score) {
  const s = score || {};
  return [...SCORE_DIMENSIONS.map(([, key]) => formatScore(s[key])), typeof s.comment === 'string' ? s.comment : ''];
}

export function exportRows(items) {
  const header = [...columnLabels(), ...SCORE_DIMENSIONS.map(([label]) => label), COMMENT_LABEL];
  return [header, ...items.map((item) => [...columnTexts(item), ...scoreTexts(item.score)])];
}
