/*
 * Answers four commands about paths by working on their text alone. Each command reads its
 * arguments from the call, runs one of the path rules and turns the result into a reply, or into a
 * failure where the rule finds nothing. Joining ends in normalisation, while the parent, name and
 * extension rules cut a tail that names nothing and keep the rest as written.
 */
#include "framework/core/path_plugin.h"

#include "framework/core/command_args.h"

namespace fw {
namespace {

constexpr char separator = '/';

// Trailing separators and "." components name nothing of their own: "/docs/./" is "/docs".
std::string_view without_trailing_nothing(std::string_view path) {
    // Each round strips the separators, then at most one final dot, which can bare more
    // separators: "/docs/./" becomes "/docs/.", then "/docs/", then "/docs". A name such as "a."
    // keeps its dot, since only "/." or a lone "." counts.
    while (true) {
        while (!path.empty() && path.back() == separator) path.remove_suffix(1);
        if (path == ".") return {};
        if (!path.ends_with("/.")) return path;
        path.remove_suffix(1);
    }
}

// The last component as written, or empty when the path has none ("", "/", ".").
std::string_view last_component(std::string_view path) {
    const std::string_view trimmed = without_trailing_nothing(path);
    const std::size_t cut = trimmed.rfind(separator);
    return cut == std::string_view::npos ? trimmed : trimmed.substr(cut + 1);
}

}  // namespace

std::string normalize_path(std::string_view path) {
    // Read before the loop, which eats `path` from the front until it is empty.
    const bool absolute = !path.empty() && path.front() == separator;
    std::vector<std::string_view> kept;
    while (!path.empty()) {
        const std::size_t cut = path.find(separator);
        const std::string_view part = path.substr(0, cut);
        path = cut == std::string_view::npos ? std::string_view{} : path.substr(cut + 1);

        if (part.empty() || part == ".") continue;
        if (part == "..") {
            // A kept ".." cannot be cancelled by the next one, as the folder it leaves is unknown:
            // "../../a" keeps both, while "a/../../b" gives "../b".
            if (!kept.empty() && kept.back() != "..") {
                kept.pop_back();
                continue;
            }
            if (absolute) continue;  // nothing lies above the root
        }
        kept.push_back(part);
    }

    std::string result = absolute ? "/" : "";
    for (std::size_t i = 0; i < kept.size(); ++i) {
        if (i > 0) result += separator;
        result += kept[i];
    }
    return result.empty() ? "." : result;
}

std::string join_paths(const std::vector<std::string>& parts) {
    // "/a", "b/" and "../c" build "/a/b/../c/", which normalises to "/a/c"; an empty list ends as
    // ".".
    std::string joined;
    for (const std::string& part : parts) {
        // An empty part must not add a separator of its own: it would turn a relative result absolute.
        if (part.empty()) continue;
        joined += part;
        if (part.back() != separator) joined += separator;
    }
    return normalize_path(joined);
}

// A bare name ("a.md") lies in the folder it is relative to, so its parent is "."; joining that
// parent with another name then stays relative instead of becoming an absolute path.
std::optional<std::string> parent_path(std::string_view path) {
    const std::string_view trimmed = without_trailing_nothing(path);
    if (trimmed.empty()) return std::nullopt;
    const std::size_t cut = trimmed.rfind(separator);
    // The cut can leave another tail that names nothing, so the head is trimmed again: "/a/./b" is
    // cut to "/a/." and gives "/a".
    const std::string_view head = cut == std::string_view::npos ? std::string_view{}
                                                                : without_trailing_nothing(trimmed.substr(0, cut));
    if (!head.empty()) return std::string(head);
    // Reached by "a" and "./a", which give ".", and by "/a", which gives "/". Reading the front is
    // valid because a non-empty `trimmed` implies a non-empty `path`.
    return path.front() == separator ? "/" : ".";
}

std::optional<std::string> file_name(std::string_view path) {
    const std::string_view name = last_component(path);
    if (name.empty() || name == "..") return std::nullopt;
    return std::string(name);
}

std::optional<std::string> extension(std::string_view path) {
    const std::string_view name = last_component(path);
    // Without this test ".." would pass the one below, its last dot being at 1, and answer an
    // empty extension.
    if (name == "..") return std::nullopt;
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return std::nullopt;
    return std::string(name.substr(dot + 1));
}

namespace {

Outcome answer_or(std::optional<std::string> value, const char* failure) {
    if (!value) return Failure{failure};
    return Reply::json(std::move(*value));
}

Outcome join_command(const Invocation& call) {
    const nlohmann::json* paths = find_arg(call, "paths");
    if (paths == nullptr) return invalid_arg("join", "paths", "missing required key paths");
    if (!paths->is_array()) return invalid_arg("join", "paths", "expected an array of texts");
    std::vector<std::string> parts;
    // One element that is no text fails the whole call; an empty array is accepted and joins to
    // ".".
    for (const nlohmann::json& part : *paths) {
        if (!part.is_string()) return invalid_arg("join", "paths", "expected an array of texts");
        parts.push_back(part.get<std::string>());
    }
    return Reply::json(join_paths(parts));
}

Outcome basename_command(const Invocation& call) {
    auto path = string_arg(call, "basename", "path");
    if (auto* failure = std::get_if<Failure>(&path)) return *failure;
    std::optional<std::string> name = file_name(std::get<std::string>(path));
    // The optional suffix to strip, as in "basename a.md .md".
    const nlohmann::json* suffix = find_arg(call, "ext");
    // An "ext" that is no text is ignored, not refused. A name equal to the suffix is cut to "",
    // which still counts as an answer, since only a missing value fails.
    if (name && suffix != nullptr && suffix->is_string()) {
        const std::string& ext = suffix->get_ref<const std::string&>();
        if (name->ends_with(ext)) name->resize(name->size() - ext.size());
    }
    return answer_or(std::move(name), "path does not have a basename");
}

// The rule is a template argument, so one body serves each command that needs only a path;
// `failure` is the answer when the rule finds nothing.
template <auto rule>
Outcome single_path_command(const Invocation& call, const char* command, const char* failure) {
    auto path = string_arg(call, command, "path");
    if (auto* invalid = std::get_if<Failure>(&path)) return *invalid;
    return answer_or(rule(std::get<std::string>(path)), failure);
}

class PathPlugin final : public Plugin {
public:
    std::string name() const override { return "path"; }

    // The rules are pure and quick, so they answer at once on the calling thread.
    bool invoke(std::string_view command, Invocation call, const Scope&, Host&, Respond respond) override {
        if (command == "join") {
            respond(join_command(call));
        } else if (command == "dirname") {
            respond(single_path_command<parent_path>(call, "dirname", "path does not have a parent"));
        } else if (command == "extname") {
            respond(single_path_command<extension>(call, "extname", "path does not have an extension"));
        } else if (command == "basename") {
            respond(basename_command(call));
        } else {
            return false;
        }
        return true;
    }
};

}  // namespace

std::unique_ptr<Plugin> path_plugin() { return std::make_unique<PathPlugin>(); }

}  // namespace fw
