/*
 * Connects one window and its web view to the page; the event hub is attached first because file
 * drops and close requests are both handed it.
 */
#include "framework/linux/page_bridge.h"

#include "framework/linux/close_request.h"
#include "framework/linux/drop_target.h"
#include "framework/linux/event_delivery.h"
#include "framework/linux/navigation_policy.h"

namespace fw::gtk {

void connect_page_bridge(GtkWindow* window, WebKitWebView* view, const WindowConfig& config) {
    const auto hub = attach_event_hub(view);
    keep_on_own_page(view);
    if (config.drag_and_drop) receive_file_drops(view, config.label, hub);
    hold_close_requests(window, config.label, hub);
}

}  // namespace fw::gtk
