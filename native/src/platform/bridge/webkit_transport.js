// Transport of the desktop shell: WebKit script messages with a reply. The shell answers a
// command with its JSON text, or with an error message, which WebKit turns into an Error.
const transport = (() => {
  const handlers = window.webkit.messageHandlers;
  const invokeHandler = handlers.hullscopeInvoke;
  const dialogHandler = handlers.hullscopeDialog;
  return {
    invoke(command, body) {
      // No command takes raw bytes; the shell only needs to know they were sent.
      return typeof body === 'string'
        ? invokeHandler.postMessage({ command, args: body })
        : invokeHandler.postMessage({ command, raw: true });
    },
    dialog(op, options) {
      if (!dialogHandler) return Promise.reject(`dialog.${op} not allowed`);
      return dialogHandler.postMessage({ op, options });
    },
  };
})();
