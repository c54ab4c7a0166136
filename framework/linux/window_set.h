// The application's open windows by label; ends the main loop when the last one is gone.
#pragma once

#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "framework/linux/main_window.h"

namespace fw::gtk {

class WindowSet {
public:
    explicit WindowSet(std::function<void()> on_last_closed) : on_last_closed_(std::move(on_last_closed)) {}

    void open(const WindowConfig& config, const Icon& icon, WebKitWebView* view);

    // Nothing when no open window has that label.
    MainWindow* find(std::string_view label) const;
    bool empty() const { return windows_.empty(); }

private:
    void closed(const MainWindow* window);

    std::vector<std::unique_ptr<MainWindow>> windows_;
    std::function<void()> on_last_closed_;
};

}  // namespace fw::gtk
