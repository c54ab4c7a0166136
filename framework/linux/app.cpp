// The application on GTK 3 + WebKitGTK: built from the builder and the context, run until its last
// window is gone.
#include "framework/core/app.h"

#include <exception>
#include <optional>

#include <gtk/gtk.h>

#include "framework/core/path_plugin.h"
#include "framework/linux/automation.h"
#include "framework/linux/gtk_host.h"
#include "framework/linux/web_context.h"
#include "framework/linux/web_view.h"
#include "framework/linux/window_set.h"

namespace fw {
namespace {

class GtkApp final : public App {
public:
    GtkApp(Context context, AppBuilder builder)
        : context_(std::move(context)),
          handler_(std::move(builder.handler())),
          windows_([] { gtk_main_quit(); }),
          host_(context_.config, windows_) {
        // The framework's core plugins come first; the events and windows plugins join paths here.
        plugins_.push_back(path_plugin());
        for (auto& plugin : builder.plugins()) {
            plugins_.push_back(std::move(plugin));
        }
    }

    // Initialises every plugin in order of registration; the first failure ends the build.
    std::optional<Failure> initialize_plugins() {
        for (const auto& plugin : plugins_) {
            try {
                plugin->initialize(host_);
            } catch (const std::exception& error) {
                return Failure{"the plugin " + plugin->name() + " failed to initialise: " + error.what()};
            }
        }
        return std::nullopt;
    }

    int run() override {
        web_context_.emplace(*context_.assets);
        const bool automation = gtk::automation_requested();
        if constexpr (gtk::test_hooks) {
            if (automation && !context_.config.windows.empty()) {
                // The driver drives the first window of the configuration.
                gtk::allow_automation(web_context_->get(), context_.package,
                                      [this, label = context_.config.windows.front().label]() -> WebKitWebView* {
                                          gtk::MainWindow* window = windows_.find(label);
                                          return window == nullptr ? nullptr : window->view();
                                      });
            }
        }

        const std::vector<std::string> scripts = page_scripts();
        for (const WindowConfig& window : context_.config.windows) {
            if (!window.create_at_start) {
                continue;
            }
            WebKitWebView* view = gtk::create_web_view(web_context_->get(), scripts, automation);
            windows_.open(window, context_.window_icon, view);
            gtk::load_page(view, window.page);
        }

        if (!windows_.empty()) {
            gtk_main();
        }
        host_.run_exit_cleanups();
        return 0;
    }

private:
    std::vector<std::string> page_scripts() const {
        std::vector<std::string> scripts;
        for (const auto& plugin : plugins_) {
            for (std::string& script : plugin->page_scripts()) {
                scripts.push_back(std::move(script));
            }
        }
        return scripts;
    }

    // Destroyed bottom-up: the web context, then the host (joining its workers and running any
    // clean-up left), the windows, and the plugins only after no worker can still use them.
    Context context_;
    std::vector<std::unique_ptr<Plugin>> plugins_;
    CommandHandler handler_;  // the application's commands, for the bridge
    gtk::WindowSet windows_;
    gtk::GtkHost host_;
    std::optional<gtk::WebContext> web_context_;
};

}  // namespace

std::variant<std::unique_ptr<App>, Failure> build_app(AppBuilder builder, Context context) {
    // The program name is the application identifier: GTK's window class, the installed icon's name
    // and WebKit's data folders follow it.
    g_set_prgname(context.config.identifier.c_str());
    g_set_application_name(context.config.product_name.c_str());
    if (!gtk_init_check(nullptr, nullptr)) {
        return Failure{"cannot initialise GTK: no display could be opened"};
    }
    gtk_window_set_default_icon_name(context.config.identifier.c_str());
    if (!context.assets) {
        return Failure{"the context carries no web assets"};
    }

    auto app = std::make_unique<GtkApp>(std::move(context), std::move(builder));
    if (auto failure = app->initialize_plugins()) {
        return *std::move(failure);
    }
    return std::unique_ptr<App>(std::move(app));
}

}  // namespace fw
