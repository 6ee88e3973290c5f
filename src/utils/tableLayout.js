// What the three tables share of their layout: a height that follows the centre pane, and
// column borders dragged with the mouse.

function fitHeight(scroll) {
  const pane = scroll.closest('.pane-center');
  if (!pane || !scroll.isConnected) return;
  const height = Math.round(pane.getBoundingClientRect().bottom - scroll.getBoundingClientRect().top);
  scroll.style.height = `${Math.max(100, height)}px`;
}

// One keeper per table: each call fits the given scroll area now, at the next frame, on window
// resizes and when its centre pane changes size, and drops the watchers of the previous call,
// so only the table on show is refitted. `onWindowResize` runs on window resizes as well.
export function createHeightKeeper() {
  let observer = null;
  let onResize = null;
  return function keepHeight(scroll, onWindowResize) {
    observer?.disconnect();
    observer = null;
    if (onResize) window.removeEventListener('resize', onResize);
    const fit = () => fitHeight(scroll);
    onResize = () => {
      fit();
      if (onWindowResize) onWindowResize();
    };
    fit();
    requestAnimationFrame(fit);
    window.addEventListener('resize', onResize);
    const pane = scroll.closest('.pane-center');
    if (pane && typeof ResizeObserver === 'function') {
      observer = new ResizeObserver(fit);
      observer.observe(pane);
    }
  };
}

// The release of a drag may still produce a click on a header cell, not always in the same
// task; a header click this soon after a release is not a sort request.
const RELEASE_CLICK_MS = 200;
let lastRelease = -Infinity;

export const isDragRelease = () => performance.now() - lastRelease < RELEASE_CLICK_MS;

// From a mousedown on a resize handle: the column follows the mouse, never below `min`;
// `onWidth` gets every new width. The page shows the resize cursor until the release.
export function startColumnDrag(event, startWidth, min, onWidth) {
  event.preventDefault();
  event.stopPropagation();
  const startX = event.clientX;
  lastRelease = Infinity;
  document.body.classList.add('col-resize-active');
  const onMove = (e) => onWidth(Math.max(min, startWidth + (e.clientX - startX)));
  const onUp = () => {
    document.removeEventListener('mousemove', onMove);
    document.removeEventListener('mouseup', onUp);
    document.body.classList.remove('col-resize-active');
    lastRelease = performance.now();
  };
  document.addEventListener('mousemove', onMove);
  document.addEventListener('mouseup', onUp);
}
