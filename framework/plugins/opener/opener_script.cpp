#include "framework/plugins/opener/opener_script.h"

namespace fw {

// Listens on the window in the bubbling phase, so that the page's own handlers (which may prevent
// the default) have run first. The bridge object is looked up at click time: it may be defined after
// this script, and a frame without it opens nothing.
const std::string_view link_click_script = R"js((() => {
  'use strict';
  const openable = new Set(['http:', 'https:', 'mailto:', 'tel:']);
  window.addEventListener('click', (event) => {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
    const anchor = event.composedPath().find((node) => node instanceof HTMLAnchorElement);
    if (!anchor || !anchor.href) return;
    if (anchor.target !== '_blank' && !event.ctrlKey && !event.shiftKey) return;
    let address;
    try {
      address = new URL(anchor.href);
    } catch {
      return;
    }
    const internals = window.__QUILLBAY_INTERNALS__;
    if (!openable.has(address.protocol) || !internals) return;
    event.preventDefault();
    internals.invoke('plugin:opener|open_url', { url: address.href }).catch((error) => console.error(error));
  });
})();
)js";

}  // namespace fw
