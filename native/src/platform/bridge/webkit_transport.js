// Transport of the desktop shell: WebKit script messages with a reply. The shell sends every
// reply as the reply's error message, a plain string that needs no JavaScript value in the
// shell, so each call's promise is rejected with an Error whose message starts with a tag: an
// answer's JSON text or an error's text follows. A message without a tag is WebKit's own.
const transport = (() => {
  const handlers = window.webkit.messageHandlers;
  const invokeHandler = handlers.hullscopeInvoke;
  const dialogHandler = handlers.hullscopeDialog;
  const answerTag = '\u0001';
  const errorTag = '\u0002';
  const unpack = (e) => {
    const text = e && typeof e.message === 'string' ? e.message : '';
    if (text[0] === answerTag) return text.slice(1);
    throw text[0] === errorTag ? text.slice(1) : e;
  };
  return {
    invoke(command, body) {
      // No command takes raw bytes; the shell only needs to know they were sent.
      const sent =
        typeof body === 'string'
          ? invokeHandler.postMessage({ command, args: body })
          : invokeHandler.postMessage({ command, raw: true });
      return sent.then(undefined, unpack);
    },
    dialog(op, options) {
      if (!dialogHandler) return Promise.reject(`dialog.${op} not allowed`);
      return dialogHandler.postMessage({ op, options }).then(undefined, unpack);
    },
  };
})();
