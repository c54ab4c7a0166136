/*
 * Owns the open windows, finds them by label and, through the callback given to each, removes one
 * that closes and reports when none is left.
 */
#include "framework/linux/window_set.h"

#include <algorithm>

namespace fw::gtk {

void WindowSet::open(const WindowConfig& config, const Icon& icon, WebKitWebView* view) {
    windows_.push_back(
        std::make_unique<MainWindow>(config, icon, view, [this](MainWindow& window) { closed(&window); }));
}

MainWindow* WindowSet::find(std::string_view label) const {
    const auto found =
        std::find_if(windows_.begin(), windows_.end(),
                     [label](const std::unique_ptr<MainWindow>& window) { return window->label() == label; });
    return found == windows_.end() ? nullptr : found->get();
}

void WindowSet::closed(const MainWindow* window) {
    // Deletes the MainWindow whose callback is running, so that window must not touch itself after
    // the callback returns.
    std::erase_if(windows_, [window](const std::unique_ptr<MainWindow>& open) { return open.get() == window; });
    if (windows_.empty()) {
        on_last_closed_();
    }
}

}  // namespace fw::gtk
