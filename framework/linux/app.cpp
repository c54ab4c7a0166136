// The application on GTK 3 + WebKitGTK: built from the builder and the context, run until its last
// window is gone.
#include "framework/core/app.h"

#include <exception>
#include <optional>

#include <gtk/gtk.h>

#include "framework/core/bridge_script.h"
#include "framework/core/dispatcher.h"
#include "framework/core/event_plugin.h"
#include "framework/core/path_plugin.h"
#include "framework/linux/asset_scheme.h"
#include "framework/linux/automation.h"
#include "framework/linux/drawing_path.h"
#include "framework/linux/event_delivery.h"
#include "framework/linux/gtk_host.h"
#include "framework/linux/ipc_scheme.h"
#include "framework/linux/page_bridge.h"
#include "framework/linux/scripted_answers.h"
#include "framework/linux/web_context.h"
#include "framework/linux/web_view.h"
#include "framework/linux/window_plugin.h"
#include "framework/linux/window_set.h"
#include "framework/linux/write_check_gate.h"

namespace fw {
namespace {

class GtkApp final : public App {
public:
    GtkApp(Context context, AppBuilder builder)
        : context_(std::move(context)),
          handler_(std::move(builder.handler())),
          windows_([] { gtk_main_quit(); }),
          host_(context_.config, windows_) {
        // The framework's core plugins come first.
        plugins_.push_back(path_plugin());
        plugins_.push_back(event_plugin([this](std::string_view label) -> std::shared_ptr<EventHub> {
            gtk::MainWindow* window = windows_.find(label);
            return window == nullptr ? nullptr : gtk::event_hub_of(window->view());
        }));
        plugins_.push_back(gtk::window_plugin([this](std::string_view label) -> GtkWindow* {
            gtk::MainWindow* window = windows_.find(label);
            return window == nullptr ? nullptr : window->window();
        }));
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
        drawing_path_ = gtk::apply_drawing_path();
        web_context_.emplace(*context_.assets);
        connect_bridge(web_context_->get());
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
            gtk::install_write_check_gate();
        }

        const std::vector<std::string> scripts = page_scripts();
        for (const WindowConfig& window : context_.config.windows) {
            if (!window.create_at_start) {
                continue;
            }
            WebKitWebView* view = gtk::create_web_view(web_context_->get(), scripts, automation,
                                                         drawing_path_ == gtk::DrawingPath::cpu);
            if constexpr (gtk::test_hooks) {
                if (auto answers = gtk::scripted_answers()) gtk::answer_print_dialogs(view, std::move(answers));
            }
            windows_.open(window, context_.window_icon, view);
            gtk::connect_page_bridge(windows_.find(window.label)->window(), view, window);
            gtk::load_page(view, window.page);
        }

        if (!windows_.empty()) {
            gtk_main();
        }
        host_.run_exit_cleanups();
        return 0;
    }

private:
    // The bridge's calls and the asset protocol, served on the context every view shares.
    void connect_bridge(WebKitWebContext* context) {
        std::vector<Plugin*> plugins;
        for (const auto& plugin : plugins_) {
            plugins.push_back(plugin.get());
        }
        dispatcher_.emplace(context_.authority, std::move(plugins), handler_);
        gtk::register_ipc_scheme(context, gtk::IpcRoute{*dispatcher_, host_, [this](WebKitWebView* view) {
                                                            return window_label_of(view);
                                                        }});
        if (context_.config.security.asset_protocol_enabled) {
            gtk::register_asset_scheme(context, host_, context_.config.security.asset_protocol_scope);
        }
    }

    std::optional<std::string> window_label_of(WebKitWebView* view) const {
        for (const WindowConfig& config : context_.config.windows) {
            const gtk::MainWindow* window = windows_.find(config.label);
            if (window != nullptr && view != nullptr && window->view() == view) {
                return config.label;
            }
        }
        return std::nullopt;
    }

    std::vector<std::string> page_scripts() const {
        // The bridge's own object first: the plugins' scripts build on it.
        std::vector<std::string> scripts{std::string(bridge_script)};
        for (const auto& plugin : plugins_) {
            for (std::string& script : plugin->page_scripts()) {
                scripts.push_back(std::move(script));
            }
        }
        if constexpr (gtk::test_hooks) {
            // Lets the end-to-end suites see how the views draw.
            scripts.push_back("window.__QUILLBAY_DRAWING_PATH__ = '" + std::string(gtk::drawing_path_name(drawing_path_)) + "';");
            if (std::string probe = gtk::page_probe_script(); !probe.empty()) scripts.push_back(std::move(probe));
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
    std::optional<Dispatcher> dispatcher_;  // the bridge's router, over plugins_ and handler_
    gtk::DrawingPath drawing_path_ = gtk::DrawingPath::as_user_chose;  // decided before the web context
    std::optional<gtk::WebContext> web_context_;
};

}  // namespace

std::variant<std::unique_ptr<App>, Failure> build_app(AppBuilder builder, Context context) {
    // The program name is the application identifier: GTK's window class, the installed icon's name
    // and WebKit's data folders follow it.
    g_set_prgname(context.config.identifier.c_str());
    g_set_application_name(context.config.product_name.c_str());
    if (!context.assets) {
        return Failure{"the context carries no web assets"};
    }
    const std::string icon_name = context.config.identifier;

    // The plugins come first: a later launch hands its files over and ends there, so it needs no
    // display of its own (a terminal without one can still pass files to the running window).
    auto app = std::make_unique<GtkApp>(std::move(context), std::move(builder));
    if (auto failure = app->initialize_plugins()) {
        return *std::move(failure);
    }
    if (!gtk_init_check(nullptr, nullptr)) {
        return Failure{"cannot initialise GTK: no display could be opened"};
    }
    gtk_window_set_default_icon_name(icon_name.c_str());
    return std::unique_ptr<App>(std::move(app));
}

}  // namespace fw
