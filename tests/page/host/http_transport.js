// Transport of the page test host: plain HTTP to the host that served the page.
//   POST /invoke/<command>  body: the argument object as JSON (or raw bytes)
//     200: the answer's JSON text; any other status: the error text.
//   POST /dialog/<op>       body: the options as JSON; 200: the answer's JSON text.
const transport = (() => {
  const post = async (path, body, type) => {
    const response = await fetch(path, { method: 'POST', headers: { 'Content-Type': type }, body });
    const text = await response.text();
    if (response.status !== 200) throw text;
    return text;
  };
  return {
    invoke(command, body) {
      const raw = typeof body !== 'string';
      return post(`/invoke/${encodeURIComponent(command)}`, body,
                  raw ? 'application/octet-stream' : 'application/json');
    },
    dialog(op, options) {
      return post(`/dialog/${encodeURIComponent(op)}`, options, 'application/json');
    },
  };
})();
