// The opener's launcher on Linux: the desktop's default handler for the address's scheme, started
// by GIO directly, never through a shell.
#include <gio/gio.h>

#include "framework/plugins/opener/opener.h"

namespace fw {
namespace {

class DefaultHandlerLauncher final : public UrlLauncher {
public:
    std::optional<std::string> launch(const std::string& url) override {
        GError* raw = nullptr;
        if (g_app_info_launch_default_for_uri(url.c_str(), nullptr, &raw)) return std::nullopt;
        const std::unique_ptr<GError, decltype(&g_error_free)> error(raw, g_error_free);
        return std::string(error ? error->message : "no handler could be started");
    }
};

}  // namespace

std::unique_ptr<Plugin> opener_plugin(OpenerOptions options) {
    return opener_plugin(options, std::make_shared<DefaultHandlerLauncher>());
}

}  // namespace fw
