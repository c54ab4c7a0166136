/*
 * Turns the row a SQLite statement stands on into a JSON object. read_row walks the columns and
 * hands each to column_value, which picks the JSON type from the type SQLite reports for that
 * value, not from the column's declared type. Text values and column names pass through valid_utf8
 * on the way. The statement is only read here, so stepping it is the caller's part.
 */
#include "framework/plugins/sql/row_conversion.h"

#include <memory>
#include <string>
#include <string_view>

#include <glib.h>

namespace fw::sql {
namespace {

// GLib counts NUL as invalid, but it is a character like any other in a TEXT value: each run between
// NULs is repaired on its own.
std::string valid_utf8(std::string_view text) {
    // The bytes "a", NUL, 0xFF, "b" form two runs: "a" is kept, 0xFF "b" becomes U+FFFD "b", and
    // the NUL is put back between them.
    std::string valid;
    for (std::size_t start = 0;;) {
        const std::size_t end = text.find('\0', start);
        const std::string_view run = text.substr(start, end == std::string_view::npos ? end : end - start);
        if (g_utf8_validate_len(run.data(), run.size(), nullptr)) {
            valid.append(run);
        } else {
            const std::unique_ptr<gchar, decltype(&g_free)> repaired(
                g_utf8_make_valid(run.data(), static_cast<gssize>(run.size())), g_free);
            // Appending up to the terminator loses nothing, as a run holds no NUL.
            valid.append(repaired.get());
        }
        if (end == std::string_view::npos) return valid;
        valid.push_back('\0');
        start = end + 1;
    }
}

Row column_value(sqlite3_stmt* statement, int column) {
    switch (sqlite3_column_type(statement, column)) {
    case SQLITE_INTEGER:
        return sqlite3_column_int64(statement, column);
    case SQLITE_FLOAT:
        return sqlite3_column_double(statement, column);
    case SQLITE_TEXT: {
        // The text is fetched before its size: sqlite3_column_text may convert the value to UTF-8,
        // and sqlite3_column_bytes then counts the converted bytes.
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
        return valid_utf8({text, static_cast<std::size_t>(sqlite3_column_bytes(statement, column))});
    }
    case SQLITE_BLOB: {
        const auto* bytes = static_cast<const unsigned char*>(sqlite3_column_blob(statement, column));
        // An empty BLOB may come with a null pointer; its size of 0 keeps the loop from reading
        // it, and the answer is [].
        const int size = sqlite3_column_bytes(statement, column);
        Row array = Row::array();
        for (int i = 0; i < size; ++i) array.push_back(bytes[i]);
        return array;
    }
    default:
        return nullptr;
    }
}

}  // namespace

Row read_row(sqlite3_stmt* statement) {
    Row row = Row::object();
    const int columns = sqlite3_column_count(statement);
    for (int column = 0; column < columns; ++column) {
        const char* name = sqlite3_column_name(statement, column);
        // Columns that share a name share a key, and the later value wins: "SELECT 1 AS a, 2 AS a"
        // gives {"a":2}.
        row[name != nullptr ? valid_utf8(name) : ""] = column_value(statement, column);
    }
    return row;
}

}  // namespace fw::sql
