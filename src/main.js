// Entry module of the page. A module runs once the document is parsed and before
// DOMContentLoaded, so the switcher's first `tab:changed` ("weapons") finds this listener.
// The views and the command calls are wired in here as they arrive.

function onTabChanged(event) {
  const tab = event.detail ? event.detail.tab : undefined;
  // Nothing is set up per tab yet; the weapons and hull-mod tabs never need anything here.
  void tab;
}

window.addEventListener('tab:changed', onTabChanged);
