/*
 * Gives the page a script that turns a command call into a POST to the ipc scheme, and the HTTP
 * answer back into a value or a thrown text. Callbacks stay in a map inside the page; the native
 * side knows them only by number and reaches them by running a script that calls deliver.
 */
#include "framework/core/bridge_script.h"

namespace fw {

// The early return keeps the first callback map when the script runs twice in one page.
// Content-Type is assigned last, so it replaces a caller's header of that name: the native side
// picks the body's form by it. A view sends just its own window of the buffer, not the whole
// buffer.
const std::string_view bridge_script = R"js((() => {
  'use strict';
  if (window.__QUILLBAY_INTERNALS__) return;
  const callbacks = new Map();
  let nextCallback = 1;

  const asText = (error) => (typeof error === 'string' ? error : String(error && error.message ? error.message : error));

  // A raw body travels as bytes (never a Blob: WebKit's custom-scheme body reader crashes on one).
  const encodeBody = (args) => {
    if (args instanceof ArrayBuffer) return { body: new Uint8Array(args), type: 'application/octet-stream' };
    if (ArrayBuffer.isView(args)) {
      return { body: new Uint8Array(args.buffer, args.byteOffset, args.byteLength), type: 'application/octet-stream' };
    }
    return { body: JSON.stringify(args === undefined ? {} : args), type: 'application/json' };
  };

  const invoke = async (command, args, options) => {
    const { body, type } = encodeBody(args);
    const headers = Object.assign({}, options && options.headers, { 'Content-Type': type });
    let response;
    try {
      response = await fetch('ipc://localhost/' + encodeURIComponent(command), { method: 'POST', body, headers });
    } catch (error) {
      throw asText(error);
    }
    if (!response.ok) throw await response.text();
    if (response.headers.get('Quillbay-Answer') === 'bytes') return response.arrayBuffer();
    const text = await response.text();
    return text === '' ? null : JSON.parse(text);
  };

  const registerCallback = (callback) => {
    const id = nextCallback++;
    callbacks.set(id, callback);
    return id;
  };

  Object.defineProperty(window, '__QUILLBAY_INTERNALS__', {
    value: Object.freeze({
      invoke,
      registerCallback,
      unregisterCallback: (id) => callbacks.delete(id),
      // The shell calls this with a listener's callback id and the event record.
      deliver: (id, event) => {
        const callback = callbacks.get(id);
        if (callback) callback(event);
      },
    }),
  });
})();
)js";

}  // namespace fw
