// The page's right-click menu (shared by the weapons, ships and fighters tables) and the
// request that shows a file in the system file manager.
import { invoke } from '../utils/bridge.js';
import { el, styleOnce } from '../utils/dom.js';
import { setStatus, toMessage } from '../utils/messages.js';

const MENU_STYLE = `
.ctx-menu {
  position: fixed;
  z-index: 9999;
  min-width: 180px;
  background: #2a2a2a;
  border: 1px solid #444;
  border-radius: 6px;
  box-shadow: 0 4px 16px rgba(0, 0, 0, .45);
  padding: 4px 0;
  font-size: 13px;
  font-family: inherit;
  color: #e0e0e0;
  -webkit-user-select: none;
  user-select: none;
  opacity: 0;
  transform: scale(.96);
  transition: opacity .12s ease, transform .12s ease;
}
.ctx-menu.show {
  opacity: 1;
  transform: scale(1);
}
.ctx-menu-item {
  display: flex;
  align-items: center;
  gap: 8px;
  padding: 6px 14px;
  cursor: pointer;
  white-space: nowrap;
  transition: background .1s ease;
}
.ctx-menu-item:hover {
  background: #3a3a3a;
}
`;

// The right-click that opened a menu must not close it: dismissal starts this much later.
const DISMISS_DELAY_MS = 50;
const EDGE_GAP = 4;

const addStyleOnce = styleOnce('data-ctx-menu', 'true', MENU_STYLE);
let openMenu = null; // { element, unbind }

function closeContextMenu() {
  if (!openMenu) return;
  const { element, unbind } = openMenu;
  openMenu = null;
  unbind();
  element.remove();
}

// items: [{ label, action }]
function buildMenu(items) {
  const menu = el('div', 'ctx-menu');
  for (const { label, action } of items) {
    const entry = menu.appendChild(el('div', 'ctx-menu-item', label));
    entry.addEventListener('click', () => {
      closeContextMenu();
      action();
    });
  }
  return menu;
}

function place(menu, event, viewWidth, viewHeight) {
  let x = event.clientX;
  let y = event.clientY;
  const width = menu.offsetWidth;
  const height = menu.offsetHeight;
  if (x + width > viewWidth) x = viewWidth - width - EDGE_GAP;
  if (y + height > viewHeight) y = viewHeight - height - EDGE_GAP;
  if (x < 0) x = EDGE_GAP;
  if (y < 0) y = EDGE_GAP;
  menu.style.left = `${x}px`;
  menu.style.top = `${y}px`;
  menu.classList.add('show');
}

function showContextMenu(event, items) {
  event.preventDefault();
  event.stopPropagation();
  addStyleOnce();
  closeContextMenu();

  const menu = buildMenu(items);
  document.body.appendChild(menu);
  const viewWidth = window.innerWidth;
  const viewHeight = window.innerHeight;

  const onClick = () => closeContextMenu();
  const onContextMenu = (e) => {
    if (!menu.contains(e.target)) closeContextMenu();
  };
  const onBlur = () => closeContextMenu();
  let bound = false;
  const timer = setTimeout(() => {
    bound = true;
    document.addEventListener('click', onClick, true);
    document.addEventListener('contextmenu', onContextMenu, true);
    window.addEventListener('blur', onBlur);
  }, DISMISS_DELAY_MS);
  openMenu = {
    element: menu,
    unbind() {
      clearTimeout(timer);
      if (!bound) return;
      document.removeEventListener('click', onClick, true);
      document.removeEventListener('contextmenu', onContextMenu, true);
      window.removeEventListener('blur', onBlur);
    },
  };
  requestAnimationFrame(() => {
    if (menu.isConnected) place(menu, event, viewWidth, viewHeight);
  });
}

// The command's answer when neither a file manager nor the folder's default application
// opened.
const NO_FILE_MANAGER = '打开文件管理器失败: ';

// Asks the program to show the file selected in the file manager. A failure reaches the
// console; when nothing could show the folder, the status line says why.
function revealFile(path) {
  if (!path) return;
  invoke('reveal_file', { path }).catch((error) => {
    console.warn('[ctx-menu] reveal_file failed:', error);
    const text = toMessage(error);
    if (text.startsWith(NO_FILE_MANAGER)) setStatus(`无法打开文件管理器：${text.slice(NO_FILE_MANAGER.length)}`);
  });
}

// The menu of a table row: one entry per file the item has. None: no menu, and the web view
// keeps the event. Returns whether a menu opened.
export function showFileMenu(event, files) {
  const items = files
    .filter(({ path }) => typeof path === 'string' && path !== '')
    .map(({ label, path }) => ({ label, action: () => revealFile(path) }));
  if (items.length === 0) return false;
  showContextMenu(event, items);
  return true;
}
