// One SQLite connection: opening a file, running scripts, and single statements with bound values.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include "framework/core/invocation.h"

namespace fw::sql {

template <typename T>
using Result = std::variant<T, Failure>;

// A row as an object keyed by column name, in column order.
using Row = nlohmann::ordered_json;

struct ExecuteResult {
    std::int64_t rows_affected = 0;
    std::int64_t last_insert_id = 0;
};

// A prepared statement; finalised when it goes away.
class Statement {
public:
    explicit Statement(sqlite3_stmt* statement) : statement_(statement) {}
    sqlite3_stmt* get() const { return statement_.get(); }

private:
    struct Finalize {
        void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
    };
    std::unique_ptr<sqlite3_stmt, Finalize> statement_;
};

class Database {
public:
    // Opens the database file at `path`. A missing (or empty) file becomes a new database in
    // write-ahead-log mode; an existing one must pass SQLite's integrity check before anything is
    // written to it, so a damaged file is refused and left exactly as it was.
    static Result<Database> open(const std::string& path);

    // Runs `sql`, which may hold several statements, as one script.
    Result<std::monostate> run_script(const std::string& sql);

    // Prepares `sql`, which must hold exactly one statement.
    Result<Statement> prepare(std::string_view sql);

    // One statement with `values` (a JSON array) bound to its "$N" parameters.
    Result<std::vector<Row>> select(std::string_view query, const nlohmann::json& values);
    Result<ExecuteResult> execute(std::string_view query, const nlohmann::json& values);

    // SQLite's description of the connection's last error.
    std::string error_text() const;

    sqlite3* handle() const { return connection_.get(); }

private:
    struct Close {
        void operator()(sqlite3* connection) const { sqlite3_close_v2(connection); }
    };
    explicit Database(sqlite3* connection) : connection_(connection) {}

    Result<Statement> prepare_bound(std::string_view query, const nlohmann::json& values);

    std::unique_ptr<sqlite3, Close> connection_;
};

}  // namespace fw::sql
