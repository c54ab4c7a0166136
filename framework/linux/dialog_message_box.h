// The desktop's message box for one message request.
#pragma once

#include <gtk/gtk.h>

#include "framework/plugins/dialog/dialog.h"

namespace fw::gtk {

// Shows a box for `request`, modal to `parent` (none: to no window), and returns at once. `done` runs on
// the main thread when the user has closed it: true for OK, false for Cancel, Escape or the close button.
void run_message_box(const MessageRequest& request, GtkWindow* parent, DialogBackend::Closed done);

}  // namespace fw::gtk
