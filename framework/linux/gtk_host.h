// What the running application offers its plugins, on GTK: the main loop, the workers, the windows.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/core/context.h"
#include "framework/core/host.h"
#include "framework/linux/window_set.h"
#include "framework/linux/worker_pool.h"

namespace fw::gtk {

class GtkHost final : public Host {
public:
    GtkHost(const AppConfig& config, WindowSet& windows);
    // Runs the clean-ups that have not run yet: an application that fails to build still releases
    // what its plugins took.
    ~GtkHost() override;

    const AppConfig& config() const override { return config_; }
    void on_main(std::function<void()> task) override;
    void on_worker(std::function<void()> task) override;
    void emit(const std::string& event, const nlohmann::json& payload) override;
    bool present_window(std::string_view label) override;
    void on_exit(std::function<void()> cleanup) override;

    // The exit clean-ups, newest first; each runs once.
    void run_exit_cleanups();

private:
    const AppConfig& config_;
    WindowSet& windows_;
    std::vector<std::function<void()>> cleanups_;
    WorkerPool workers_;  // last: joined first, while everything its tasks use still exists
};

}  // namespace fw::gtk
