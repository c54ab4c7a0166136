/*
 * Reads or changes a window's full-screen state, or destroys the window, as a plugin call asks.
 * invoke only recognises the command and queues run on the main thread, where the label is
 * resolved to a window and the answer goes back through respond. Looking the window up there, not
 * when the call comes in, means one closed in between is reported as not found.
 */
#include "framework/linux/window_plugin.h"

#include <string>
#include <variant>

#include "framework/core/command_args.h"

namespace fw::gtk {
namespace {

// GDK keeps the state the window manager last reported (its window-state events).
bool is_fullscreen(GtkWindow* window) {
    GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window));
    // No GdkWindow exists before the widget is realized; that counts as not full screen.
    return surface != nullptr && (gdk_window_get_state(surface) & GDK_WINDOW_STATE_FULLSCREEN) != 0;
}

class WindowPlugin final : public Plugin {
public:
    explicit WindowPlugin(WindowLookup find_window) : find_window_(std::move(find_window)) {}

    std::string name() const override { return "window"; }

    bool invoke(std::string_view command, Invocation call, const Scope&, Host& host, Respond respond) override {
        if (command != "is_fullscreen" && command != "set_fullscreen" && command != "destroy") return false;
        // GTK is used from the main thread only.
        host.on_main([this, &host, command = std::string(command), call = std::move(call),
                      respond = std::move(respond)] { run(command, call, host, respond); });
        return true;
    }

private:
    void run(const std::string& command, const Invocation& call, Host& host, const Respond& respond) const {
        auto label = string_arg(call, command, "label");
        if (auto* failure = std::get_if<Failure>(&label)) return respond(*failure);
        GtkWindow* window = find_window_(std::get<std::string>(label));
        if (window == nullptr) return respond(Failure{"window " + std::get<std::string>(label) + " not found"});

        if (command == "is_fullscreen") return respond(Reply::json(is_fullscreen(window)));
        if (command == "set_fullscreen") {
            const nlohmann::json* value = find_arg(call, "value");
            if (value == nullptr || !value->is_boolean()) {
                return respond(invalid_arg(command, "value", "expected a boolean"));
            }
            // GTK only passes a request to the window manager, so the reply may come before
            // is_fullscreen reports the change.
            if (value->get<bool>()) {
                gtk_window_fullscreen(window);
            } else {
                gtk_window_unfullscreen(window);
            }
            return respond(Reply::none());
        }
        // The answer is queued first, so the page hears it before its web view is gone.
        respond(Reply::none());
        // Looks the window up again, because it may have closed before this task runs and a kept
        // pointer would dangle.
        host.on_main([find_window = find_window_, label = std::get<std::string>(label)] {
            if (GtkWindow* still_open = find_window(label)) gtk_widget_destroy(GTK_WIDGET(still_open));
        });
    }

    WindowLookup find_window_;
};

}  // namespace

std::unique_ptr<Plugin> window_plugin(WindowLookup find_window) {
    return std::make_unique<WindowPlugin>(std::move(find_window));
}

}  // namespace fw::gtk
