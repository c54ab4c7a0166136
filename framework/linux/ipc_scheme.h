// The bridge's transport, page → shell: fetch() POSTs to ipc://localhost/<command, URI-encoded>.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include <webkit2/webkit2.h>

#include "framework/core/dispatcher.h"
#include "framework/core/host.h"

namespace fw::gtk {

struct IpcRoute {
    const Dispatcher& dispatcher;
    Host& host;
    // The label of the window that shows `view`; nothing for a view of no window of ours.
    std::function<std::optional<std::string>(WebKitWebView* view)> window_of;
};

// Serves the scheme on `context`: only our own page, in a window's web view, may call; the call goes to
// the dispatcher and its answer finishes the request on the main thread. Both references of `route`
// must outlive the context.
void register_ipc_scheme(WebKitWebContext* context, IpcRoute route);

}  // namespace fw::gtk
