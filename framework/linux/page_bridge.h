// What the bridge needs of one window and its web view, connected in one place.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "framework/core/context.h"

namespace fw::gtk {

// Gives `view` its event hub, keeps it on our page, sends its file drops to the page (when `config`
// allows drops) and holds `window`'s close request while the page listens for it. Call before the
// page loads.
void connect_page_bridge(GtkWindow* window, WebKitWebView* view, const WindowConfig& config);

}  // namespace fw::gtk
