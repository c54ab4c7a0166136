// Hands work to the thread that runs the GTK main loop.
#pragma once

#include <functional>

namespace fw::gtk {

// Queues `task` on the default main context, from any thread. It runs after the work in progress
// there, never inside the caller, so a task posted from the main thread cannot re-enter it.
void post_to_main(std::function<void()> task);

}  // namespace fw::gtk
