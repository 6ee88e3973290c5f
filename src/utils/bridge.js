// The page reaches the program only through the host bridge that the shell injects before
// any page script: `core.invoke` for commands and `dialog.open` for the folder dialog.
const bridge = () => window.__HULLSCOPE__;

export function invoke(command, args) {
  const core = bridge()?.core;
  if (!core) return Promise.reject('the host bridge is missing');
  return core.invoke(command, args);
}

export function openDialog(options) {
  const dialog = bridge()?.dialog;
  if (!dialog) return Promise.reject('the host bridge is missing');
  return dialog.open(options);
}
