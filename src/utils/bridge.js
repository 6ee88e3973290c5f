// The page reaches the program only through the host bridge that the shell injects before
// any page script: `core.invoke` for commands, `dialog.open` for the folder dialog and
// `dialog.save` for the export's file dialog.
const bridge = () => window.__HULLSCOPE__;

export function invoke(command, args) {
  const core = bridge()?.core;
  if (!core) return Promise.reject('the host bridge is missing');
  return core.invoke(command, args);
}

function dialogCall(op, options) {
  const dialog = bridge()?.dialog;
  if (!dialog) return Promise.reject('the host bridge is missing');
  return dialog[op](options);
}

export const openDialog = (options) => dialogCall('open', options);
export const saveDialog = (options) => dialogCall('save', options);
