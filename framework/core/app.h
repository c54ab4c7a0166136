// The application builder: plugins in order, the application's own command handler, then build and run.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "framework/core/context.h"
#include "framework/core/invocation.h"
#include "framework/core/plugin.h"

namespace fw {

// An application command (one without "plugin:") as the command handler receives it.
struct CommandCall {
    std::string name;
    nlohmann::json args;
    Respond respond;  // call once when the handler answers true
};

// Answers true when it handled (and answered) the command; false leaves it unhandled.
using CommandHandler = std::function<bool(CommandCall&)>;

class App {
public:
    virtual ~App() = default;
    // Runs the main loop until the last window is gone; answers the process's exit code.
    virtual int run() = 0;
};

class AppBuilder {
public:
    AppBuilder& plugin(std::unique_ptr<Plugin> plugin) {
        plugins_.push_back(std::move(plugin));
        return *this;
    }
    AppBuilder& invoke_handler(CommandHandler handler) {
        handler_ = std::move(handler);
        return *this;
    }

    std::vector<std::unique_ptr<Plugin>>& plugins() { return plugins_; }
    CommandHandler& handler() { return handler_; }

private:
    std::vector<std::unique_ptr<Plugin>> plugins_;
    CommandHandler handler_ = [](CommandCall&) { return false; };
};

// The builder with its default command handler, which leaves every command unhandled.
inline AppBuilder default_builder() { return AppBuilder{}; }

// Builds the application: registers the core plugins, then initialises the given plugins in
// order. A failure (a plugin's initialisation, the display) comes back as a text.
std::variant<std::unique_ptr<App>, Failure> build_app(AppBuilder builder, Context context);

}  // namespace fw
