// The game folder the cache meta record names, asked for by the three tabs.
import { invoke } from './bridge.js';

// The stored game folder: a non-empty text, else "" (no meta record, another shape, or a
// rejected call all count as no folder).
export async function fetchCachedGameDir() {
  let meta;
  try {
    meta = await invoke('get_cached_meta');
  } catch {
    return '';
  }
  const dir = meta && typeof meta === 'object' ? meta.game_dir : undefined;
  return typeof dir === 'string' && dir !== '' ? dir : '';
}
