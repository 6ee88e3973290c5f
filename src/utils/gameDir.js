// The game folder of the page: the folder of the last import, or, until one, the folder the
// cache meta record names. Every load, reload, rescan and sprite request uses it. The meta
// record is asked only while the page knows no folder: a background load of an earlier folder
// may write the meta record after an import, and must not lead the page back there.
import { invoke } from './bridge.js';

let pageDir = '';

// The stored game folder: a non-empty text, else "" (no meta record, another shape, or a
// rejected call all count as no folder).
async function fetchCachedGameDir() {
  let meta;
  try {
    meta = await invoke('get_cached_meta');
  } catch {
    return '';
  }
  const dir = meta && typeof meta === 'object' ? meta.game_dir : undefined;
  return typeof dir === 'string' && dir !== '' ? dir : '';
}

// The page's folder; without one, the meta record's, which becomes the page's ("" when none).
export async function gameDir() {
  if (pageDir !== '') return pageDir;
  const stored = await fetchCachedGameDir();
  if (pageDir === '') pageDir = stored;
  return pageDir;
}

// An import's folder ("" once the cache is cleared: the meta record is gone with it).
export function setGameDir(dir) {
  pageDir = dir;
}
