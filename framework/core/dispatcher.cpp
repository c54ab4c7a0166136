#include "framework/core/dispatcher.h"

#include <atomic>
#include <exception>
#include <string_view>
#include <utility>

namespace fw {
namespace {

constexpr std::string_view plugin_prefix = "plugin:";

Failure not_allowed(const std::string& id) { return {"Command " + id + " not allowed by ACL"}; }
Failure not_found(const std::string& name) { return {"Command " + name + " not found"}; }

// Holds the transport's responder so that the page hears about its call exactly once: a second
// answer is dropped, and when the last copy goes away unanswered (a command that lost its responder,
// a worker task that died) the call is answered with `unanswered` instead of hanging forever.
class OnceResponder {
public:
    OnceResponder(Respond respond, std::string unanswered)
        : respond_(std::move(respond)), unanswered_(std::move(unanswered)) {}
    OnceResponder(const OnceResponder&) = delete;
    OnceResponder& operator=(const OnceResponder&) = delete;

    ~OnceResponder() {
        if (answered_.exchange(true)) return;
        try {
            respond_(Failure{unanswered_});
        } catch (...) {
            // Nothing is left to tell; a destructor must not throw.
        }
    }

    void answer(Outcome outcome) {
        if (!answered_.exchange(true)) respond_(std::move(outcome));
    }

private:
    std::atomic<bool> answered_ = false;
    Respond respond_;
    std::string unanswered_;
};

Plugin* find_plugin(const std::vector<Plugin*>& plugins, std::string_view name) {
    for (Plugin* plugin : plugins) {
        if (plugin != nullptr && plugin->name() == name) return plugin;
    }
    return nullptr;
}

void dispatch_plugin_command(const Authority& authority, const std::vector<Plugin*>& plugins, Invocation call,
                             Host& host, const Respond& answer) {
    const std::string id = call.command;
    if (!authority.allows(id, call.caller.window_label, call.caller.own_page)) return answer(not_allowed(id));

    const std::string_view rest = std::string_view(id).substr(plugin_prefix.size());
    const std::size_t bar = rest.find('|');
    Plugin* plugin = bar == std::string_view::npos ? nullptr : find_plugin(plugins, rest.substr(0, bar));
    if (plugin == nullptr) return answer(not_found(id));

    const std::string plugin_name(rest.substr(0, bar));
    const std::string command(rest.substr(bar + 1));
    if (!plugin->invoke(command, std::move(call), authority.scope(plugin_name), host, answer)) answer(not_found(id));
}

void dispatch_app_command(const CommandHandler& handler, Invocation call, const Respond& answer) {
    const nlohmann::json* json = call.json();
    CommandCall command{call.command, json != nullptr ? *json : nlohmann::json::object(), answer};
    if (!handler || !handler(command)) answer(not_found(call.command));
}

}  // namespace

Dispatcher::Dispatcher(const Authority& authority, std::vector<Plugin*> plugins, CommandHandler handler)
    : authority_(authority), plugins_(std::move(plugins)), handler_(std::move(handler)) {}

void Dispatcher::dispatch(Invocation call, Host& host, Respond respond) const {
    const std::string id = call.command;
    auto once = std::make_shared<OnceResponder>(std::move(respond), "Command " + id + " ended without an answer");
    const Respond answer = [once](Outcome outcome) { once->answer(std::move(outcome)); };

    try {
        // Only our own page may use the bridge at all, application commands included.
        if (!call.caller.own_page) return answer(not_allowed(id));
        if (id.starts_with(plugin_prefix)) {
            dispatch_plugin_command(authority_, plugins_, std::move(call), host, answer);
        } else {
            dispatch_app_command(handler_, std::move(call), answer);
        }
    } catch (const std::exception& error) {
        answer(Failure{error.what()});
    } catch (...) {
        answer(Failure{"Command " + id + " failed"});
    }
}

}  // namespace fw
