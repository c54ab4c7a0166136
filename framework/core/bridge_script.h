// The page side of the bridge's transport, run in the top frame before the page's own scripts.
#pragma once

#include <string_view>

namespace fw {

// Defines window.__QUILLBAY_INTERNALS__: invoke (fetch to the ipc scheme), callback registration and
// the entry through which the shell delivers events. Plugins' page scripts and the interface's own
// bridge module are its only users.
extern const std::string_view bridge_script;

}  // namespace fw
