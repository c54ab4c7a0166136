/*
 * Decides whether an address is in scope by testing the allow list first and the deny list second,
 * so a matching deny entry wins and an empty allow list admits nothing.
 */
#include "framework/plugins/opener/opener_scope.h"

#include <algorithm>
#include <string>

namespace fw {
namespace {

bool any_matches(const std::vector<nlohmann::json>& entries, std::string_view url) {
    return std::any_of(entries.begin(), entries.end(), [url](const nlohmann::json& entry) {
        // An entry without a text under "url" matches nothing, in either list.
        if (!entry.is_object()) return false;
        const auto pattern = entry.find("url");
        return pattern != entry.end() && pattern->is_string() &&
               glob_match(pattern->get_ref<const std::string&>(), url);
    });
}

}  // namespace

bool url_in_scope(const Scope& scope, std::string_view url) {
    return any_matches(scope.allow, url) && !any_matches(scope.deny, url);
}

}  // namespace fw
