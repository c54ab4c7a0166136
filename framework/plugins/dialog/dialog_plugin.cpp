// The "dialog" plugin: open, save and message, each shown by the backend on the main thread and
// answered when the user has closed it.
#include <utility>

#include "framework/core/context.h"
#include "framework/plugins/dialog/dialog.h"
#include "framework/plugins/dialog/dialog_script.h"

namespace fw {
namespace {

// Parses in the thread that calls invoke, shows on the main thread and answers from the backend's
// callback. Each step moves `respond` on to the next, so a call is answered once, by whichever
// branch ends it.
class DialogPlugin final : public Plugin {
public:
    explicit DialogPlugin(std::shared_ptr<DialogBackend> backend) : backend_(std::move(backend)) {}

    std::string name() const override { return "dialog"; }

    std::vector<std::string> page_scripts() const override { return {std::string(alert_confirm_script)}; }

    // True means that the command is known and `respond` is taken care of, a refused argument
    // included; false leaves `respond` uncalled for an unknown command.
    bool invoke(std::string_view command, Invocation call, const Scope&, Host& host, Respond respond) override {
        if (command == "open" || command == "save") {
            auto request = command == "open" ? parse_open_options(call) : parse_save_options(call);
            if (auto* failure = std::get_if<Failure>(&request)) {
                respond(std::move(*failure));
            } else {
                choose(host, std::get<FileDialogRequest>(std::move(request)), call.caller.window_label,
                       std::move(respond));
            }
            return true;
        }
        if (command == "message") {
            auto request = parse_message_args(call);
            if (auto* failure = std::get_if<Failure>(&request)) {
                respond(std::move(*failure));
            } else {
                auto& message = std::get<MessageRequest>(request);
                // Filled in here because the parser sees only the call, not the host's
                // configuration; a title given as empty text gets the product name too.
                if (message.title.empty()) message.title = host.config().product_name;
                show_message(host, std::move(message), call.caller.window_label, std::move(respond));
            }
            return true;
        }
        return false;
    }

private:
    // Dialogs are GTK's, and GTK belongs to the main thread; the user takes as long as they like there
    // without holding up any worker.
    void choose(Host& host, FileDialogRequest request, std::string window, Respond respond) const {
        // The closure owns what it needs, a share of the backend included, and does not touch
        // `this`, so it does not depend on invoke still running. It is mutable so that `respond`
        // can be moved out of it.
        host.on_main([backend = backend_, request = std::move(request), window = std::move(window),
                      respond = std::move(respond)]() mutable {
            // The callback copies the request instead of moving it: the backend is handed the same
            // object by reference, and chosen_answer later needs its `multiple`.
            backend->choose(request, window, [request, respond = std::move(respond)](auto chosen) {
                if (auto* failure = std::get_if<Failure>(&chosen)) return respond(std::move(*failure));
                auto answer = chosen_answer(request, std::get<std::vector<std::string>>(chosen));
                // A dialog that closed normally can still end in a failure, when a path is not
                // UTF-8.
                if (auto* failure = std::get_if<Failure>(&answer)) return respond(std::move(*failure));
                respond(Reply::json(std::get<nlohmann::json>(std::move(answer))));
            });
        });
    }

    void show_message(Host& host, MessageRequest request, std::string window, Respond respond) const {
        host.on_main([backend = backend_, request = std::move(request), window = std::move(window),
                      respond = std::move(respond)]() mutable {
            backend->show_message(request, window, [respond = std::move(respond)](std::variant<bool, Failure> closed) {
                if (auto* failure = std::get_if<Failure>(&closed)) return respond(std::move(*failure));
                // Cancel is an ordinary answer, false, and not a failure.
                respond(Reply::json(std::get<bool>(closed)));
            });
        });
    }

    std::shared_ptr<DialogBackend> backend_;
};

}  // namespace

std::unique_ptr<Plugin> dialog_plugin(std::shared_ptr<DialogBackend> backend) {
    return std::make_unique<DialogPlugin>(std::move(backend));
}

}  // namespace fw
