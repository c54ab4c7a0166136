// The "opener" plugin: open_url within the opener's scope, through a launcher; the link-click script.
#include <string>
#include <utility>

#include "framework/plugins/opener/opener.h"
#include "framework/plugins/opener/opener_scope.h"
#include "framework/plugins/opener/opener_script.h"

namespace fw {
namespace {

std::optional<std::string> url_argument(const Invocation& call) {
    const nlohmann::json* args = call.json();
    if (args == nullptr || !args->is_object()) return std::nullopt;
    const auto url = args->find("url");
    if (url == args->end() || !url->is_string()) return std::nullopt;
    return url->get<std::string>();
}

class OpenerPlugin final : public Plugin {
public:
    OpenerPlugin(OpenerOptions options, std::shared_ptr<UrlLauncher> launcher)
        : options_(options), launcher_(std::move(launcher)) {}

    std::string name() const override { return "opener"; }

    std::vector<std::string> page_scripts() const override {
        if (!options_.open_links_on_click) return {};
        return {std::string(link_click_script)};
    }

    bool invoke(std::string_view command, Invocation call, const Scope& scope, Host& host, Respond respond) override {
        if (command != "open_url") return false;
        std::optional<std::string> url = url_argument(call);
        if (!url) {
            respond(Failure{"invalid args for command open_url: `url` must be a text"});
            return true;
        }
        std::string address = std::move(*url);
        // The launcher sees the address up to its first NUL, so only an address without one is the
        // address that was checked.
        if (address.find('\0') != std::string::npos || !url_in_scope(scope, address)) {
            respond(Failure{"Not allowed to open url " + address});
            return true;
        }
        // Starting a handler may wait on the system (desktop database, D-Bus): off the main thread.
        host.on_worker([launcher = launcher_, address = std::move(address), respond = std::move(respond)] {
            if (auto error = launcher->launch(address)) {
                respond(Failure{"failed to open url " + address + " with error: " + *error});
            } else {
                respond(Reply::none());
            }
        });
        return true;
    }

private:
    OpenerOptions options_;
    std::shared_ptr<UrlLauncher> launcher_;
};

}  // namespace

std::unique_ptr<Plugin> opener_plugin(OpenerOptions options, std::shared_ptr<UrlLauncher> launcher) {
    return std::make_unique<OpenerPlugin>(options, std::move(launcher));
}

}  // namespace fw
