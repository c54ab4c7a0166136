/*
 * Binds a JSON array to a prepared statement by walking SQLite's parameter indexes, which start at
 * 1, and working out which array element each one takes. The parameter's name decides the
 * position, and the element's JSON type decides the bind call. The first parameter that cannot be
 * served ends the walk with a failure that names it; those before it stay bound, so the statement
 * should not be stepped after a failure. Array elements that no parameter refers to are ignored.
 */
#include "framework/plugins/sql/bound_values.h"

#include <charconv>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

namespace fw::sql {
namespace {

// The position in `values` that a parameter takes, or none for a name that is not "$N" (or ":N",
// "@N", "?N"). An anonymous "?" is its own index.
std::optional<std::size_t> value_position(sqlite3_stmt* statement, int index) {
    const char* name = sqlite3_bind_parameter_name(statement, index);
    if (name == nullptr) return static_cast<std::size_t>(index - 1);
    // Drops the one-character prefix: "$3" parses to 3 and gives position 2, while "$0", "$1a" and
    // "$name" give none.
    const std::string_view digits = std::string_view(name).substr(1);
    std::size_t number = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    if (error != std::errc{} || end != digits.data() + digits.size() || number == 0) return std::nullopt;
    return number - 1;
}

std::string parameter_label(sqlite3_stmt* statement, int index) {
    const char* name = sqlite3_bind_parameter_name(statement, index);
    return name != nullptr ? std::string(name) : "?" + std::to_string(index);
}

int bind_one(sqlite3_stmt* statement, int index, const nlohmann::json& value) {
    using Type = nlohmann::json::value_t;
    switch (value.type()) {
    case Type::null:
        return sqlite3_bind_null(statement, index);
    case Type::boolean:
        return sqlite3_bind_int(statement, index, value.get<bool>() ? 1 : 0);
    case Type::number_integer:
        return sqlite3_bind_int64(statement, index, value.get<std::int64_t>());
    // The JSON parser stores non-negative integers as unsigned, so ordinary ids arrive here.
    // SQLite's integers end at 9223372036854775807; a larger number is bound as a double and may
    // lose its low digits.
    case Type::number_unsigned: {
        const auto number = value.get<std::uint64_t>();
        if (number <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            return sqlite3_bind_int64(statement, index, static_cast<std::int64_t>(number));
        }
        return sqlite3_bind_double(statement, index, static_cast<double>(number));
    }
    case Type::number_float:
        return sqlite3_bind_double(statement, index, value.get<double>());
    case Type::string: {
        const auto& text = value.get_ref<const std::string&>();
        // SQLITE_TRANSIENT makes SQLite take its own copy, so the statement does not depend on the
        // JSON value staying alive.
        return sqlite3_bind_text64(statement, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    }
    default:
        // Arrays and objects end here; bind_values turns this code into a message of its own.
        return SQLITE_MISMATCH;
    }
}

}  // namespace

std::optional<Failure> bind_values(sqlite3_stmt* statement, const nlohmann::json& values) {
    if (!values.is_array()) return Failure{"values must be a list"};
    const int count = sqlite3_bind_parameter_count(statement);
    for (int index = 1; index <= count; ++index) {
        const std::optional<std::size_t> position = value_position(statement, index);
        const std::string label = parameter_label(statement, index);
        if (!position) return Failure{"unsupported parameter " + label + ": parameters are written $1, $2, ..."};
        if (*position >= values.size()) return Failure{"no value given for parameter " + label};
        const int result = bind_one(statement, index, values[*position]);
        if (result == SQLITE_MISMATCH) {
            return Failure{"the value of parameter " + label + " is neither a text, a number, a boolean nor null"};
        }
        if (result != SQLITE_OK) return Failure{"failed to bind parameter " + label + ": " + sqlite3_errstr(result)};
    }
    return std::nullopt;
}

}  // namespace fw::sql
