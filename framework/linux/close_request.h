// The window's close request, held back while the page listens for it.
#pragma once

#include <memory>
#include <string>

#include <gtk/gtk.h>

#include "framework/core/event_hub.h"

namespace fw::gtk {

// While the page of `hub` listens for the close request of window `label`, a close of `window` by the
// user (title bar, Alt+F4, the window manager) does not close it: the page gets the event and decides.
// Without such a listener the window closes at once, so a page that is gone never keeps it open.
void hold_close_requests(GtkWindow* window, std::string label, std::shared_ptr<EventHub> hub);

}  // namespace fw::gtk
