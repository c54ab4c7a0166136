// The desktop's file chooser for one open or save request.
#pragma once

#include <gtk/gtk.h>

#include "framework/linux/gobject_ptr.h"
#include "framework/plugins/dialog/dialog.h"

namespace fw::gtk {

// A chooser set up for `request`, modal to `parent` (none: to no window): the action, the filters,
// multiple selection, the starting folder and proposed name, and for saving the question before an
// existing file is replaced.
GObjectPtr<GtkFileChooserNative> make_chooser(const FileDialogRequest& request, GtkWindow* parent);

// Shows `chooser` and returns at once. `done` runs on the main thread when the user has closed it: with
// the chosen paths for an accepted choice, with none for a cancel (a button, Escape, the window's close).
void run_chooser(GObjectPtr<GtkFileChooserNative> chooser, DialogBackend::Chosen done);

}  // namespace fw::gtk
