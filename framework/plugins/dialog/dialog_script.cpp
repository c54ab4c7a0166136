#include "framework/plugins/dialog/dialog_script.h"

namespace fw {

// alert and confirm are synchronous, and confirm's caller needs a boolean, not a promise (a promise
// is always truthy: `if (confirm(...))` would go ahead whatever the user answered). So the box is asked
// for with a synchronous request on the bridge's own transport: the page waits until the box is closed,
// while the shell's main loop runs on. Anything but an answer of OK, a failed call included, is false.
const std::string_view alert_confirm_script = R"js((() => {
  'use strict';
  const ask = (message, buttons) => {
    const request = new XMLHttpRequest();
    try {
      request.open('POST', 'ipc://localhost/' + encodeURIComponent('plugin:dialog|message'), false);
      request.setRequestHeader('Content-Type', 'application/json');
      request.send(JSON.stringify({ message: message === undefined ? '' : String(message), buttons }));
    } catch {
      return false;
    }
    return request.status === 200 && request.responseText === 'true';
  };
  window.alert = function alert(message) {
    ask(message, 'Ok');
  };
  window.confirm = function confirm(message) {
    return ask(message, 'OkCancel');
  };
})();
)js";

}  // namespace fw
