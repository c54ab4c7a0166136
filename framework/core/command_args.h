// Reading a command's named JSON arguments, with one wording for every argument error.
#pragma once

#include <string>
#include <string_view>
#include <variant>

#include "framework/core/invocation.h"

namespace fw {

inline Failure invalid_arg(std::string_view command, std::string_view key, std::string_view problem) {
    return {"invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: " +
            std::string(problem)};
}

// The argument `key` of a JSON call; null when the call has no such member or carries raw bytes.
inline const nlohmann::json* find_arg(const Invocation& call, std::string_view key) {
    const nlohmann::json* args = call.json();
    if (args == nullptr || !args->is_object()) return nullptr;
    const auto found = args->find(key);
    return found == args->end() ? nullptr : &*found;
}

inline std::variant<std::string, Failure> string_arg(const Invocation& call, std::string_view command,
                                                     std::string_view key) {
    const nlohmann::json* value = find_arg(call, key);
    if (value == nullptr) return invalid_arg(command, key, "missing required key " + std::string(key));
    if (!value->is_string()) return invalid_arg(command, key, "expected a string");
    return value->get<std::string>();
}

}  // namespace fw
