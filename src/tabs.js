// Tab switcher. A plain script: it only registers its start, which runs at DOMContentLoaded,
// after main.js (a module) has run and registered its `tab:changed` listener.
(function () {
  'use strict';

  const TABS = [
    ['tab-weapons', 'pane-weapons'],
    ['tab-ships', 'pane-ships'],
    ['tab-fighters', 'pane-fighters'],
    ['tab-hullmods', 'pane-hullmods'],
  ];

  function activate(buttonId) {
    const bar = document.querySelector('.tabs');
    if (bar) {
      for (const button of bar.querySelectorAll('button')) {
        button.classList.toggle('active', button.id === buttonId);
      }
    }
    let tab = null;
    for (const [id, paneId] of TABS) {
      const pane = document.getElementById(paneId);
      if (id === buttonId) tab = id.slice('tab-'.length);
      if (!pane) continue;
      if (id === buttonId) {
        pane.hidden = false;
        pane.classList.add('active');
      } else {
        pane.hidden = true;
        pane.classList.remove('active');
      }
    }
    document.body.setAttribute('data-tab', tab);
    // Synchronous on purpose: listeners have run when the click handler returns.
    window.dispatchEvent(new CustomEvent('tab:changed', { detail: { tab } }));
  }

  // A disabled tab takes no pointer events (and some engines give a disabled button none at
  // all), so its tooltip would never show: while the pointer is over it, the tab bar under the
  // pointer carries the tab's title instead.
  function showDisabledTitles(bar) {
    const over = (event) => [...bar.querySelectorAll('button:disabled[title]')].find((button) => {
      const r = button.getBoundingClientRect();
      return event.clientX >= r.left && event.clientX < r.right && event.clientY >= r.top && event.clientY < r.bottom;
    });
    bar.addEventListener('mousemove', (event) => {
      const button = over(event);
      if (button) bar.title = button.title;
      else bar.removeAttribute('title');
    });
    bar.addEventListener('mouseleave', () => bar.removeAttribute('title'));
  }

  document.addEventListener('DOMContentLoaded', function () {
    const bar = document.querySelector('.tabs');
    if (bar) showDisabledTitles(bar);
    for (const [id] of TABS) {
      const button = document.getElementById(id);
      if (button) button.addEventListener('click', () => activate(id));
    }
    activate('tab-weapons');
  });
})();
