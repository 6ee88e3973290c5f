// The host bridge: the one global object through which the page reaches the program,
// installed before any script of the page runs. The shell that injects it puts its own
// `transport` in front of this text:
//   transport.invoke(command, body) -> promise of the answer's JSON text, or a rejection;
//     `body` is the JSON text of the argument object, or the raw bytes given instead.
//   transport.dialog(op, optionsJson) -> promise of the dialog's answer as JSON text.
// Rejections reach the page as plain strings, whatever the transport rejected with.

const errorText = (e) =>
  typeof e === 'string' ? e : e && typeof e.message === 'string' ? e.message : String(e);

const parseAnswer = (text) => {
  try {
    return JSON.parse(text);
  } catch (e) {
    throw errorText(e);
  }
};

function invoke(command, args) {
  if (typeof command !== 'string') return Promise.reject('invoke: the command name must be a string');
  let body;
  if (args instanceof ArrayBuffer || ArrayBuffer.isView(args)) {
    body = args;
  } else {
    try {
      body = JSON.stringify(args === undefined ? {} : args);
    } catch (e) {
      return Promise.reject(errorText(e));
    }
    if (body === undefined) return Promise.reject('invoke: the arguments cannot be sent as JSON');
  }
  try {
    return transport.invoke(command, body).then(parseAnswer, (e) => Promise.reject(errorText(e)));
  } catch (e) {
    return Promise.reject(errorText(e));
  }
}

function dialogCall(op, options) {
  let json;
  try {
    json = JSON.stringify(options === undefined || options === null ? {} : options);
  } catch (e) {
    return Promise.reject(errorText(e));
  }
  try {
    return transport.dialog(op, json).then(parseAnswer, (e) => Promise.reject(errorText(e)));
  } catch (e) {
    return Promise.reject(errorText(e));
  }
}

// The text dialogs take the message first and, like their options, a title given as a string.
const textDialog = (op) => (message, options) =>
  dialogCall(op, {
    ...(typeof options === 'string' ? { title: options } : options || {}),
    message: String(message),
  });

// The page is granted nothing of the file manager: it reveals files through `reveal_file`.
const denied = (name) => () => Promise.reject(`fileManager.${name} not allowed`);

if (!Object.prototype.hasOwnProperty.call(window, '__HULLSCOPE__')) {
  Object.defineProperty(window, '__HULLSCOPE__', {
    value: Object.freeze({
      core: Object.freeze({ invoke }),
      dialog: Object.freeze({
        open: (options) => dialogCall('open', options),
        save: (options) => dialogCall('save', options),
        message: textDialog('message'),
        ask: textDialog('ask'),
        confirm: textDialog('confirm'),
      }),
      fileManager: Object.freeze({
        revealItemInDir: denied('revealItemInDir'),
        openPath: denied('openPath'),
        openUrl: denied('openUrl'),
      }),
    }),
    enumerable: false,
    writable: false,
    configurable: false,
  });
}
