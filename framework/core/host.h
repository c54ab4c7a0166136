// What the running application offers its plugins and the shell's own code.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace fw {

struct AppConfig;

class Host {
public:
    virtual ~Host() = default;

    virtual const AppConfig& config() const = 0;

    // Runs `task` on the main loop's thread, after the current work there.
    virtual void on_main(std::function<void()> task) = 0;
    // Runs `task` on a worker thread of the asynchronous run-time.
    virtual void on_worker(std::function<void()> task) = 0;

    // Sends `event` with `payload` to every listener of that name, whatever its target.
    virtual void emit(const std::string& event, const nlohmann::json& payload) = 0;

    // Restores, shows and focuses the window; false when no window has that label.
    virtual bool present_window(std::string_view label) = 0;

    // Registers work to run when the application exits, in reverse order of registration.
    virtual void on_exit(std::function<void()> cleanup) = 0;
};

}  // namespace fw
