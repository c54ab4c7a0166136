// The migrator against each state a database file can be in: new, behind, up to date, tampered with.
#include <cctype>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bridge_fixtures.h"
#include "framework/plugins/sql/database.h"
#include "framework/plugins/sql/migrator.h"
#include "src/lib/migrations.h"

namespace fw::sql {
namespace {

using fw::testing::TempFolder;

// The shell's own migrations, so that a change to their bytes shows here as a changed checksum.
const std::vector<Migration> all_three = quillbay::schema_migrations();
// These are references into all_three, so they rely on it being defined first and never changing;
// at() throws if a migration is missing instead of reading past the end.
const Migration& schema = all_three.at(0);
const Migration& disk_content = all_three.at(1);
const Migration& no_drafts = all_three.at(2);

// SHA-384 of each migration's text, as computed by sha384sum.
const std::vector<std::string> expected_checksums{
    "79321f1aea68d1ed2d6697373732355788c8215b1720a88f005a64d6a2aa1aab89ca2e3b5a56949efbd1322dfca8c972",
    "71aa2a1e7f831e27d8619a0741ed5cfef29adaa4c9eecf48c37e0e6c7b76251f49faddd65d3b1bc5a0908ba53c930cac",
    "a67fd2e095209f15916ff42ccafb7548cbf2c880fc5af50949d59a02ee03d91bb7ae0aa5541dcb5c34bee4d5c95e9f88",
};

// A failed query is recorded as a test failure with its text, and an empty list comes back, so
// loops over the result simply do nothing.
std::vector<Row> rows(Database& database, const std::string& query) {
    auto result = database.select(query, nlohmann::json::array());
    if (auto* failure = std::get_if<Failure>(&result)) {
        ADD_FAILURE() << query << ": " << failure->text;
        return {};
    }
    return std::get<std::vector<Row>>(result);
}

std::set<std::string> schema_objects(Database& database) {
    std::set<std::string> names;
    // The alias matters: rows are read by column name, and without it the joined expression would
    // not be found under "object".
    for (const Row& row : rows(database, "SELECT type || ' ' || name AS object FROM sqlite_master WHERE name NOT LIKE 'sqlite_%'"))
        names.insert(row["object"].get<std::string>());
    return names;
}

// The checksum blob arrives as an array of numbers, one per byte. Each becomes two lower-case
// digits, high half first: 121 gives 121 >> 4 = 7 and 121 & 15 = 9, so "79", the start of the
// first expected checksum.
std::string hex(const Row& bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    for (const auto& byte : bytes) {
        const int value = byte.get<int>();
        text += digits[value >> 4];
        text += digits[value & 15];
    }
    return text;
}

// Turns the result into a text that is empty on success, so one comparison with
// DatabaseState::failure covers both the succeeding and the failing states.
std::string migrate(Database& database, const std::vector<Migration>& migrations) {
    auto result = apply_migrations(database, migrations);
    const auto* failure = std::get_if<Failure>(&result);
    return failure != nullptr ? failure->text : "";
}

// The failure text after << is read only when the assertion fails, so std::get is never tried on a
// successful result. ASSERT needs a function that returns void, and it leaves only this function,
// not the calling test.
void run(Database& database, const std::string& sql) {
    auto result = database.run_script(sql);
    ASSERT_FALSE(std::holds_alternative<Failure>(result)) << std::get<Failure>(result).text;
}

// The migration is taken by value, so the shared one keeps its bytes. Only the last byte differs
// and the length stays equal, which leaves the checksum as the way to notice the change.
Migration with_last_byte(Migration migration, char byte) {
    migration.sql.back() = byte;
    return migration;
}

// One row of the table-driven test: before prepares the file, registered is then applied, its
// outcome is compared with failure, and after inspects what is left, also when the migration was
// refused.
struct DatabaseState {
    const char* name;
    std::function<void(Database&)> before;  // what an earlier run left in the file
    std::vector<Migration> registered;
    std::string failure;                     // empty: the migration succeeds
    std::function<void(Database&)> after;
};

// GoogleTest finds this overload by the argument's type and prints the short name in place of a
// dump of the struct's bytes.
void PrintTo(const DatabaseState& state, std::ostream* out) { *out << state.name; }

// The migrator's own record table, schema_migrations, is part of this set, next to the objects
// that the three migrations leave.
const std::set<std::string> final_schema{
    "index idx_recent_files_opened_at",
    "table recent_files",
    "table schema_migrations",
    "table settings",
};

// Used after refused runs as well, where it shows that the record still holds the three original
// entries with their original checksums.
void expect_three_recorded(Database& database) {
    const auto record = rows(database, "SELECT * FROM schema_migrations ORDER BY version");
    // The loop uses i on all_three and expected_checksums too, so a wrong count must end the check
    // here.
    ASSERT_EQ(record.size(), 3u);
    for (std::size_t i = 0; i < record.size(); ++i) {
        EXPECT_EQ(record[i]["version"], all_three[i].version);
        EXPECT_EQ(record[i]["description"], all_three[i].description);
        EXPECT_EQ(record[i]["success"], 1);
        EXPECT_EQ(hex(record[i]["checksum"]), expected_checksums[i]) << "migration " << i + 1;
        // Zero is accepted, since a short migration may take less than the clock can show.
        EXPECT_GE(record[i]["execution_time"].get<std::int64_t>(), 0);
        EXPECT_TRUE(record[i]["installed_on"].is_string());
    }
}

// The entries copy all_three and the single migrations during static initialisation, which follows
// the order of definition within a file, so this table has to stay below them.
const std::vector<DatabaseState> states{
    {"new database", [](Database&) {}, all_three, "",
     [](Database& database) {
         EXPECT_EQ(schema_objects(database), final_schema);
         expect_three_recorded(database);
         EXPECT_EQ(rows(database, "PRAGMA journal_mode")[0]["journal_mode"], "wal");
     }},
    {"registered out of order",
     [](Database&) {}, {no_drafts, schema, disk_content}, "",
     [](Database& database) { EXPECT_EQ(schema_objects(database), final_schema); }},
    {"migrations 1 and 2 applied by an earlier version",
     [](Database& database) {
         ASSERT_EQ(migrate(database, {schema, disk_content}), "");
         // One row goes into a table that the third migration drops and one into a table that
         // stays: afterwards drafts must be gone, while the recent_files row must still be there.
         run(database, "INSERT INTO drafts (id, filename, content, disk_content) VALUES (1, 'a.md', 'draft', 'disk');"
                       "INSERT INTO recent_files (path, filename) VALUES ('/a.md', 'a.md');");
     },
     all_three, "",
     [](Database& database) {
         EXPECT_EQ(schema_objects(database), final_schema);
         expect_three_recorded(database);
         EXPECT_EQ(rows(database, "SELECT path FROM recent_files").size(), 1u);
     }},
    {"already up to date",
     [](Database& database) { ASSERT_EQ(migrate(database, all_three), ""); }, all_three, "",
     [](Database& database) { expect_three_recorded(database); }},
    {"one byte of an applied migration changed",
     [](Database& database) { ASSERT_EQ(migrate(database, all_three), ""); },
     {with_last_byte(schema, '\r'), disk_content, no_drafts}, "migration 1 was previously applied but has been modified",
     [](Database& database) { expect_three_recorded(database); }},
    {"a later version recorded",
     [](Database& database) {
         // The file now records four versions, but the run under test registers three, so version
         // 4 has no counterpart and the run is refused.
         ASSERT_EQ(migrate(database, {schema, disk_content, no_drafts, {4, "later", "CREATE TABLE later (x);\n"}}), "");
     },
     all_three, "migration 4 was previously applied but is missing in the resolved migrations",
     [](Database&) {}},
    {"a migration recorded as unfinished",
     [](Database& database) {
         ASSERT_EQ(migrate(database, {schema, disk_content}), "");
         // Only the flag changes; the tables stay as migration 2 left them. That drafts still
         // exists afterwards shows that the third migration did not run.
         run(database, "UPDATE schema_migrations SET success = FALSE WHERE version = 2");
     },
     all_three, "migration 2 is partially applied",
     [](Database& database) { EXPECT_TRUE(schema_objects(database).contains("table drafts")); }},
    {"a failing statement rolls its migration back",
     [](Database& database) { ASSERT_EQ(migrate(database, all_three), ""); },
     {schema, disk_content, no_drafts, {4, "broken", "CREATE TABLE half (x);\nINSERT INTO nowhere VALUES (1);\n"}},
     "while executing migration 4: no such table: nowhere",
     [](Database& database) {
         // The first statement of migration 4 creates the table half and the second fails. The
         // final schema has no "table half", so the earlier statement was undone too, and no
         // fourth record remains.
         EXPECT_EQ(schema_objects(database), final_schema);
         expect_three_recorded(database);
     }},
};

class MigratorStates : public ::testing::TestWithParam<DatabaseState> {};

TEST_P(MigratorStates, MigrateFromState) {
    const DatabaseState& state = GetParam();
    const TempFolder folder;
    // The file lies in a folder made for this test alone. The folder is declared before the
    // database, so it is destroyed after it, once the database object is gone.
    auto opened = Database::open(folder / "quillbay.db");
    ASSERT_TRUE(std::holds_alternative<Database>(opened)) << std::get<Failure>(opened).text;
    Database& database = std::get<Database>(opened);

    state.before(database);
    EXPECT_EQ(migrate(database, state.registered), state.failure);
    state.after(database);
}

INSTANTIATE_TEST_SUITE_P(Migrator, MigratorStates, ::testing::ValuesIn(states),
                         [](const auto& info) {
                             std::string name = info.param.name;
                             for (char& c : name) {
                                 // GoogleTest allows only letters, digits and underscores here, so
                                 // "new database" becomes "new_database". State names must still
                                 // differ after this replacement. The cast is needed because
                                 // isalnum is undefined for negative char values.
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             }
                             return name;
                         });

}  // namespace
}  // namespace fw::sql
