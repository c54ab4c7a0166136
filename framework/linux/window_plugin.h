// The core "window" plugin: full screen and destroy, for the window named by the call's `label`.
#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include <gtk/gtk.h>

#include "framework/core/plugin.h"

namespace fw::gtk {

// The open window with that label; null when there is none. Called on the main thread.
using WindowLookup = std::function<GtkWindow*(std::string_view label)>;

// Commands is_fullscreen {label} → boolean, set_fullscreen {label, value}, destroy {label}: the window is
// destroyed at once, without a close request.
std::unique_ptr<Plugin> window_plugin(WindowLookup find_window);

}  // namespace fw::gtk
