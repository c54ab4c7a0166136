#include "framework/plugins/sql/database.h"

#include <climits>
#include <filesystem>
#include <system_error>

#include "framework/plugins/sql/bound_values.h"
#include "framework/plugins/sql/row_conversion.h"

namespace fw::sql {
namespace {

// Another connection to the file (a tool, a process being started) may hold the write lock for a
// moment: wait for it rather than fail at once.
constexpr int busy_timeout_ms = 5000;

// A missing or empty file is a new database. Any other outcome (even a failing look-up) counts as an
// existing file, which is only read until it has passed the check.
bool is_new_file(const std::string& path) {
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    return error ? error == std::errc::no_such_file_or_directory : size == 0;
}

std::string cannot_open(const std::string& path, const std::string& reason) {
    return "failed to open database at path: " + path + " with error: " + reason;
}

// The first column of every row of `sql`, as texts.
Result<std::vector<std::string>> first_column(Database& database, std::string_view sql) {
    auto prepared = database.prepare(sql);
    if (auto* failure = std::get_if<Failure>(&prepared)) return *failure;
    sqlite3_stmt* statement = std::get<Statement>(prepared).get();
    std::vector<std::string> texts;
    int step;
    while ((step = sqlite3_step(statement)) == SQLITE_ROW) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        texts.emplace_back(text != nullptr ? text : "");
    }
    if (step != SQLITE_DONE) return Failure{database.error_text()};
    return texts;
}

// The integrity check's first finding, without the line that names the schema it was found in.
std::string first_finding(const std::vector<std::string>& findings) {
    if (findings.empty()) return "";
    std::string_view text = findings.front();
    if (text.starts_with("*** in database")) {
        const std::size_t end = text.find('\n');
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    }
    return std::string(text.substr(0, text.find('\n')));
}

}  // namespace

Result<Database> Database::open(const std::string& path) {
    const bool fresh = is_new_file(path);
    sqlite3* raw = nullptr;
    const int opened = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    Database database(raw);
    if (opened != SQLITE_OK) {
        return Failure{cannot_open(path, raw != nullptr ? database.error_text() : sqlite3_errstr(opened))};
    }
    sqlite3_busy_timeout(raw, busy_timeout_ms);

    if (fresh) {
        auto mode = first_column(database, "PRAGMA journal_mode=WAL");
        if (auto* failure = std::get_if<Failure>(&mode)) return Failure{cannot_open(path, failure->text)};
        const auto& rows = std::get<std::vector<std::string>>(mode);
        if (rows.empty() || rows.front() != "wal") return Failure{cannot_open(path, "write-ahead log is not available")};
        return database;
    }

    // Reading alone: a file that is not a database, or a damaged one, is refused before any write.
    auto check = first_column(database, "PRAGMA quick_check");
    if (auto* failure = std::get_if<Failure>(&check)) return Failure{cannot_open(path, failure->text)};
    const auto& findings = std::get<std::vector<std::string>>(check);
    if (findings.empty() || findings.front() != "ok") {
        return Failure{cannot_open(path, "the database is damaged: " + first_finding(findings))};
    }
    return database;
}

std::string Database::error_text() const { return sqlite3_errmsg(connection_.get()); }

Result<std::monostate> Database::run_script(const std::string& sql) {
    char* message = nullptr;
    if (sqlite3_exec(connection_.get(), sql.c_str(), nullptr, nullptr, &message) == SQLITE_OK) return std::monostate{};
    const std::unique_ptr<char, decltype(&sqlite3_free)> owned(message, sqlite3_free);
    return Failure{owned ? std::string(owned.get()) : error_text()};
}

Result<Statement> Database::prepare(std::string_view sql) {
    if (sql.size() > static_cast<std::size_t>(INT_MAX)) return Failure{"query is too long"};
    sqlite3_stmt* raw = nullptr;
    const char* tail = nullptr;
    if (sqlite3_prepare_v2(connection_.get(), sql.data(), static_cast<int>(sql.size()), &raw, &tail) != SQLITE_OK) {
        return Failure{error_text()};
    }
    Statement statement(raw);
    if (raw == nullptr) return Failure{"query holds no statement"};

    // Only blanks and comments may follow: a second statement would otherwise be dropped unseen.
    const std::string_view rest = sql.substr(static_cast<std::size_t>(tail - sql.data()));
    sqlite3_stmt* next = nullptr;
    const int result = sqlite3_prepare_v2(connection_.get(), rest.data(), static_cast<int>(rest.size()), &next, nullptr);
    const Statement second(next);
    if (result != SQLITE_OK) return Failure{error_text()};
    if (next != nullptr) return Failure{"query holds more than one statement"};
    return statement;
}

Result<Statement> Database::prepare_bound(std::string_view query, const nlohmann::json& values) {
    auto prepared = prepare(query);
    if (auto* statement = std::get_if<Statement>(&prepared)) {
        if (auto failure = bind_values(statement->get(), values)) return *failure;
    }
    return prepared;
}

Result<std::vector<Row>> Database::select(std::string_view query, const nlohmann::json& values) {
    auto prepared = prepare_bound(query, values);
    if (auto* failure = std::get_if<Failure>(&prepared)) return *failure;
    sqlite3_stmt* statement = std::get<Statement>(prepared).get();
    std::vector<Row> rows;
    int step;
    while ((step = sqlite3_step(statement)) == SQLITE_ROW) rows.push_back(read_row(statement));
    if (step != SQLITE_DONE) return Failure{error_text()};
    return rows;
}

Result<ExecuteResult> Database::execute(std::string_view query, const nlohmann::json& values) {
    auto prepared = prepare_bound(query, values);
    if (auto* failure = std::get_if<Failure>(&prepared)) return *failure;
    sqlite3_stmt* statement = std::get<Statement>(prepared).get();
    // The difference of the connection's total counts the changes of this statement alone, also for
    // statements (CREATE, PRAGMA) after which sqlite3_changes would still report an earlier one.
    const sqlite3_int64 before = sqlite3_total_changes64(connection_.get());
    int step;
    while ((step = sqlite3_step(statement)) == SQLITE_ROW) {
    }
    if (step != SQLITE_DONE) return Failure{error_text()};
    return ExecuteResult{sqlite3_total_changes64(connection_.get()) - before, sqlite3_last_insert_rowid(connection_.get())};
}

}  // namespace fw::sql
