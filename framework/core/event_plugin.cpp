/*
 * Connects the page's listen and unlisten commands to the event hub of the window that called. The
 * plugin picks a function by command name, moves the call to the main thread, looks up the hub
 * there and answers with what the function returns. Arguments are checked before the hub is
 * touched, so a refused call changes no listener.
 */
#include "framework/core/event_plugin.h"

#include <optional>
#include <string>
#include <variant>

#include "framework/core/command_args.h"

namespace fw {
namespace {

// Accepts 5, but refuses -1 and 5.0. The sign is tested only for numbers stored as signed: reading
// a large unsigned value as int64 could make it look negative.
std::variant<std::uint64_t, Failure> id_arg(const Invocation& call, std::string_view command, std::string_view key) {
    const nlohmann::json* value = find_arg(call, key);
    if (value == nullptr) return invalid_arg(command, key, "missing required key " + std::string(key));
    if (!value->is_number_integer() || (!value->is_number_unsigned() && value->get<std::int64_t>() < 0)) {
        return invalid_arg(command, key, "expected a non-negative integer");
    }
    return value->get<std::uint64_t>();
}

Outcome listen(EventHub& hub, const Invocation& call) {
    auto event = string_arg(call, "listen", "event");
    if (auto* failure = std::get_if<Failure>(&event)) return *failure;
    // A missing target means Any, but one that is present and malformed, even a JSON null, is an
    // error rather than a broadcast listener.
    const nlohmann::json* target_json = find_arg(call, "target");
    const std::optional<EventTarget> target =
        target_json == nullptr ? std::optional(EventTarget::any()) : parse_event_target(*target_json);
    if (!target) return invalid_arg("listen", "target", "expected {kind: \"Any\"} or {kind, label}");
    const auto handler = id_arg(call, "listen", "handler");
    if (auto* failure = std::get_if<Failure>(&handler)) return *failure;

    return Reply::json(hub.listen(std::get<std::string>(std::move(event)), *target, std::get<std::uint64_t>(handler)));
}

Outcome unlisten(EventHub& hub, const Invocation& call) {
    const auto event = string_arg(call, "unlisten", "event");
    if (auto* failure = std::get_if<Failure>(&event)) return *failure;
    const auto id = id_arg(call, "unlisten", "eventId");
    if (auto* failure = std::get_if<Failure>(&id)) return *failure;
    hub.unlisten(std::get<std::string>(event), std::get<std::uint64_t>(id));
    return Reply::none();
}

class EventPlugin final : public Plugin {
public:
    explicit EventPlugin(EventHubLookup hub_of) : hub_of_(std::move(hub_of)) {}

    std::string name() const override { return "event"; }

    bool invoke(std::string_view command, Invocation call, const Scope&, Host& host, Respond respond) override {
        using Run = Outcome (*)(EventHub&, const Invocation&);
        Run run = command == "listen" ? listen : command == "unlisten" ? unlisten : nullptr;
        // False must come before `respond` is used or moved: the dispatcher then answers that the
        // command was not found.
        if (run == nullptr) return false;
        // The hub lives on the main thread, beside the web view whose page it serves.
        host.on_main([this, run, call = std::move(call), respond = std::move(respond)] {
            // The label comes from the caller record, not from the arguments, so a page reaches
            // its own window's hub. The shared pointer keeps the hub alive until the command has
            // finished.
            const std::shared_ptr<EventHub> hub = hub_of_(call.caller.window_label);
            if (!hub) return respond(Failure{"window " + call.caller.window_label + " has no web view"});
            respond(run(*hub, call));
        });
        return true;
    }

private:
    EventHubLookup hub_of_;
};

}  // namespace

std::unique_ptr<Plugin> event_plugin(EventHubLookup hub_of) { return std::make_unique<EventPlugin>(std::move(hub_of)); }

}  // namespace fw
