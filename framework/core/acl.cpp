/*
 * Decides whether a window may call a command and finds a plugin's scope, both by look-up in maps
 * fixed at construction. A command without an entry is refused; with one, a single matching grant
 * is enough. glob_match serves the window labels here and the asset protocol's paths.
 */
#include "framework/core/acl.h"

namespace fw {

bool Authority::allows(std::string_view command, std::string_view window_label, bool own_page) const {
    const auto found = allowed_.find(std::string(command));
    if (found == allowed_.end()) return false;
    for (const Grant& grant : found->second) {
        if (grant.local_page_only && !own_page) continue;
        for (const std::string& pattern : grant.windows) {
            if (glob_match(pattern, window_label)) return true;
        }
    }
    return false;
}

const Scope& Authority::scope(std::string_view plugin) const {
    // Static, so that the returned reference stays valid after the call.
    static const Scope none;
    const auto found = scopes_.find(std::string(plugin));
    return found == scopes_.end() ? none : found->second;
}

// Iterative matching with one back-tracking point: on a mismatch after a "*", the star swallows one
// more character and matching resumes. Linear in practice, never exponential.
bool glob_match(std::string_view pattern, std::string_view text) {
    std::size_t p = 0, t = 0;
    std::size_t star = std::string_view::npos, star_text = 0;
    while (t < text.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || (pattern[p] != '*' && pattern[p] == text[t]))) {
            ++p;
            ++t;
        } else if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            star_text = t;
        } else if (star != std::string_view::npos) {
            // With "a*c" and "abcc" the star first takes "b"; the pattern then ends with one "c"
            // left over, so the star takes "bc" and the match succeeds.
            p = star + 1;
            t = ++star_text;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

}  // namespace fw
