// The permission gate's data: which commands the capability grants to which window, and each plugin's scope.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace fw {

struct Grant {
    std::vector<std::string> windows;  // glob patterns matched against the calling window's label
    bool local_page_only = true;       // only the page served from the embedded assets may call
};

// A plugin's global scope: entries are JSON objects such as {"path": "**"} or {"url": "https://*"}.
struct Scope {
    std::vector<nlohmann::json> allow;
    std::vector<nlohmann::json> deny;
};

class Authority {
public:
    Authority() = default;
    Authority(std::map<std::string, std::vector<Grant>> allowed, std::map<std::string, Scope> scopes)
        : allowed_(std::move(allowed)), scopes_(std::move(scopes)) {}

    // True when `command` ("plugin:fs|exists") is granted to `window_label` for our own page.
    bool allows(std::string_view command, std::string_view window_label, bool own_page) const;

    // The global scope of `plugin` ("fs"); an empty scope when it has none.
    const Scope& scope(std::string_view plugin) const;

    const std::map<std::string, std::vector<Grant>>& allowed() const { return allowed_; }

private:
    std::map<std::string, std::vector<Grant>> allowed_;
    std::map<std::string, Scope> scopes_;
};

// Glob match where "*" stands for any run of characters, "/" included, and "?" for one character.
bool glob_match(std::string_view pattern, std::string_view text);

}  // namespace fw
