/*
 * Brings a database up to date with a list of migrations, using the schema_migrations table as the
 * record of what was applied. The table is created if needed and read whole, and nothing is
 * applied if it marks a version as unfinished or holds one that the list lacks. The up migrations
 * are then visited by ascending version: those without a record are applied, the others have their
 * checksum compared. Each migration commits on its own, so a failure ends the run but leaves the
 * earlier ones in place.
 */
#include "framework/plugins/sql/migrator.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include <glib.h>

namespace fw::sql {
namespace {

constexpr const char* create_record = R"sql(CREATE TABLE IF NOT EXISTS schema_migrations (
  version BIGINT PRIMARY KEY,
  description TEXT NOT NULL,
  installed_on TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP,
  success BOOLEAN NOT NULL,
  checksum BLOB NOT NULL,
  execution_time BIGINT NOT NULL
);)sql";

using Checksum = Bytes;

// Hashes the exact bytes of the script, so even a changed blank or comment gives a different
// checksum.
Checksum sha384(std::string_view text) {
    const std::unique_ptr<GChecksum, decltype(&g_checksum_free)> sum(g_checksum_new(G_CHECKSUM_SHA384),
                                                                    g_checksum_free);
    g_checksum_update(sum.get(), reinterpret_cast<const guchar*>(text.data()), static_cast<gssize>(text.size()));
    Checksum digest(g_checksum_type_get_length(G_CHECKSUM_SHA384));
    gsize length = digest.size();
    g_checksum_get_digest(sum.get(), digest.data(), &length);
    digest.resize(length);
    return digest;
}

std::string migration_text(std::int64_t version) { return "migration " + std::to_string(version); }

// Applied versions with their recorded checksums; the versions whose application did not finish.
struct Record {
    std::map<std::int64_t, Checksum> applied;
    // The lowest such version, since the rows arrive in version order and only the first is kept.
    std::optional<std::int64_t> partial;
};

Result<Record> read_record(Database& database) {
    auto prepared = database.prepare("SELECT version, checksum, success FROM schema_migrations ORDER BY version");
    if (auto* failure = std::get_if<Failure>(&prepared)) return *failure;
    sqlite3_stmt* statement = std::get<Statement>(prepared).get();
    Record record;
    int step;
    while ((step = sqlite3_step(statement)) == SQLITE_ROW) {
        const std::int64_t version = sqlite3_column_int64(statement, 0);
        const auto* bytes = static_cast<const std::uint8_t*>(sqlite3_column_blob(statement, 1));
        // The blob's memory belongs to SQLite and lasts only until the next step, so the bytes are
        // copied out.
        record.applied[version] = Checksum(bytes, bytes + sqlite3_column_bytes(statement, 1));
        if (sqlite3_column_int(statement, 2) == 0 && !record.partial) record.partial = version;
    }
    if (step != SQLITE_DONE) return Failure{database.error_text()};
    return record;
}

// Runs one statement of the record with its parameters bound by the caller.
template <typename Bind>
Result<std::monostate> write_record(Database& database, std::string_view sql, Bind bind) {
    auto prepared = database.prepare(sql);
    if (auto* failure = std::get_if<Failure>(&prepared)) return *failure;
    sqlite3_stmt* statement = std::get<Statement>(prepared).get();
    bind(statement);
    // The record's INSERT and UPDATE return no rows, so the first step must already report
    // SQLITE_DONE.
    if (sqlite3_step(statement) != SQLITE_DONE) return Failure{database.error_text()};
    return std::monostate{};
}

// The script and its record in one transaction; the time it took is written after the commit.
Result<std::monostate> apply(Database& database, const Migration& migration, const Checksum& checksum) {
    // Taken before BEGIN, so the recorded time includes any wait for the write lock.
    const auto started = std::chrono::steady_clock::now();
    const auto failed = [&](const Failure& failure) -> Result<std::monostate> {
        // The failure carries its own copy of the error text, so the rollback cannot replace the
        // message that is reported.
        database.run_script("ROLLBACK");  // may report that SQLite already rolled back; nothing to add
        return Failure{"while executing " + migration_text(migration.version) + ": " + failure.text};
    };

    // IMMEDIATE takes the write lock at once, so a competing writer is met here and not halfway
    // through the script.
    if (auto begun = database.run_script("BEGIN IMMEDIATE"); std::holds_alternative<Failure>(begun)) {
        return failed(std::get<Failure>(begun));
    }
    // The script runs inside this transaction and must not manage its own: SQLite refuses a nested
    // BEGIN, and a COMMIT would end the transaction before the record is written.
    if (auto ran = database.run_script(migration.sql); std::holds_alternative<Failure>(ran)) {
        return failed(std::get<Failure>(ran));
    }
    // The row can say TRUE straight away because it commits together with the script or not at
    // all. The -1 stands until the measured time replaces it.
    auto inserted = write_record(
        database,
        "INSERT INTO schema_migrations (version, description, success, checksum, execution_time) "
        "VALUES (?1, ?2, TRUE, ?3, -1)",
        [&](sqlite3_stmt* statement) {
            sqlite3_bind_int64(statement, 1, migration.version);
            sqlite3_bind_text64(statement, 2, migration.description.data(), migration.description.size(),
                                SQLITE_TRANSIENT, SQLITE_UTF8);
            sqlite3_bind_blob64(statement, 3, checksum.data(), checksum.size(), SQLITE_TRANSIENT);
        });
    if (auto* failure = std::get_if<Failure>(&inserted)) return failed(*failure);
    if (auto committed = database.run_script("COMMIT"); std::holds_alternative<Failure>(committed)) {
        return failed(std::get<Failure>(committed));
    }

    const std::int64_t elapsed =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - started).count();
    auto timed = write_record(database, "UPDATE schema_migrations SET execution_time = ?1 WHERE version = ?2",
                              [&](sqlite3_stmt* statement) {
                                  sqlite3_bind_int64(statement, 1, elapsed);
                                  sqlite3_bind_int64(statement, 2, migration.version);
                              });
    // By now the migration is committed, so there is nothing to roll back: the caller gets a
    // failure, but the next run finds the version recorded and does not apply it again.
    if (auto* failure = std::get_if<Failure>(&timed)) {
        return Failure{"while executing " + migration_text(migration.version) + ": " + failure->text};
    }
    return std::monostate{};
}

}  // namespace

Result<std::monostate> apply_migrations(Database& database, std::vector<Migration> migrations) {
    // Down migrations go first, so a recorded version that is listed only as a down migration
    // counts as missing below.
    std::erase_if(migrations, [](const Migration& migration) { return migration.kind != Migration::Kind::up; });
    std::stable_sort(migrations.begin(), migrations.end(),
                     [](const Migration& a, const Migration& b) { return a.version < b.version; });

    if (auto created = database.run_script(create_record); std::holds_alternative<Failure>(created)) {
        return Failure{"failed to create the migration record: " + std::get<Failure>(created).text};
    }
    auto read = read_record(database);
    if (auto* failure = std::get_if<Failure>(&read)) {
        return Failure{"failed to read the migration record: " + failure->text};
    }
    const Record& record = std::get<Record>(read);

    if (record.partial) return Failure{migration_text(*record.partial) + " is partially applied"};
    for (const auto& [version, checksum] : record.applied) {
        const bool known = std::any_of(migrations.begin(), migrations.end(),
                                       [version = version](const Migration& m) { return m.version == version; });
        if (!known) {
            return Failure{migration_text(version) + " was previously applied but is missing in the resolved migrations"};
        }
    }

    // With versions 1 and 3 recorded and 1, 2, 3 listed, 1 is compared, 2 is applied although it
    // is lower than 3, and then 3 is compared.
    for (const Migration& migration : migrations) {
        const Checksum checksum = sha384(migration.sql);
        // The record is not refreshed during the loop. If a new version is listed twice, the
        // second entry is attempted too, fails at the latest on the primary key, and is rolled
        // back.
        const auto recorded = record.applied.find(migration.version);
        if (recorded == record.applied.end()) {
            if (auto applied = apply(database, migration, checksum); std::holds_alternative<Failure>(applied)) {
                return applied;
            }
        } else if (recorded->second != checksum) {
            // Found only when the loop gets here, so new migrations with lower versions may
            // already have been applied, and they stay.
            return Failure{migration_text(migration.version) + " was previously applied but has been modified"};
        }
    }
    return std::monostate{};
}

}  // namespace fw::sql
