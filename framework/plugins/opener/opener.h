// The "opener" plugin's parts: the launcher it hands allowed addresses to, and the plugin over one.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "framework/plugins/plugins.h"

namespace fw {

class UrlLauncher {
public:
    virtual ~UrlLauncher() = default;
    // Starts the system's default handler for `url`; answers the system's error description on failure.
    virtual std::optional<std::string> launch(const std::string& url) = 0;
};

// The opener over `launcher` (the system's, or a test's that records instead of launching).
std::unique_ptr<Plugin> opener_plugin(OpenerOptions options, std::shared_ptr<UrlLauncher> launcher);

}  // namespace fw
