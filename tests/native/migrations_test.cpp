// The three schema migrations: their exact bytes (the SQL plugin records a checksum of each) and the
// schema they leave behind.
#include "src/lib/migrations.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <memory>
#include <set>
#include <string>

namespace {

// GLib returns the hex digest in memory the caller must free, so the unique_ptr owns it and g_free
// releases it after the return has copied it into a string. The length is passed explicitly, so
// each byte of the text counts.
std::string sha384_hex(const std::string& text) {
    const std::unique_ptr<char, decltype(&g_free)> digest(
        g_compute_checksum_for_data(G_CHECKSUM_SHA384, reinterpret_cast<const guchar*>(text.data()), text.size()),
        g_free);
    return digest.get();
}

struct Expected {
    std::int64_t version;
    const char* description;
    std::size_t bytes;
    // sha384sum over the texts built separately from the schema's published lines.
    const char* sha384;
};

const Expected expected[] = {
    {1, "create_quillbay_schema", 594,
     "79321f1aea68d1ed2d6697373732355788c8215b1720a88f005a64d6a2aa1aab89ca2e3b5a56949efbd1322dfca8c972"},
    {2, "track_last_disk_content", 69,
     "71aa2a1e7f831e27d8619a0741ed5cfef29adaa4c9eecf48c37e0e6c7b76251f49faddd65d3b1bc5a0908ba53c930cac"},
    {3, "remove_local_drafts", 29,
     "a67fd2e095209f15916ff42ccafb7548cbf2c880fc5af50949d59a02ee03d91bb7ae0aa5541dcb5c34bee4d5c95e9f88"},
};

TEST(SchemaMigrations, AreTheThreeFixedTextsInOrder) {
    const auto migrations = quillbay::schema_migrations();
    // This stops the test when the counts differ, because the loop indexes the expected table with
    // the same i and a fourth migration would read past its end.
    ASSERT_EQ(migrations.size(), std::size(expected));
    for (std::size_t i = 0; i < migrations.size(); ++i) {
        SCOPED_TRACE(expected[i].description);
        const fw::Migration& migration = migrations[i];
        EXPECT_EQ(migration.version, expected[i].version);
        EXPECT_EQ(migration.description, expected[i].description);
        EXPECT_EQ(migration.kind, fw::Migration::Kind::up);
        // The checksum alone would catch each difference, but only as two unlike digests. The size
        // and the next three checks name a cause: bytes added or lost, CRLF line ends, a byte
        // order mark, or a missing final newline.
        EXPECT_EQ(migration.sql.size(), expected[i].bytes);
        EXPECT_EQ(migration.sql.find('\r'), std::string::npos);
        EXPECT_FALSE(migration.sql.starts_with("\xef\xbb\xbf"));
        EXPECT_TRUE(migration.sql.ends_with(";\n"));
        EXPECT_EQ(sha384_hex(migration.sql), expected[i].sha384);
    }
    EXPECT_TRUE(migrations[0].sql.ends_with(");\n"));
}

// Each test gets its own in-memory database, which starts empty and vanishes on close, so the
// tests can run in any order.
class MigratedSchema : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(sqlite3_open(":memory:", &db_), SQLITE_OK); }
    void TearDown() override { sqlite3_close(db_); }

    void exec(const std::string& sql) {
        char* error = nullptr;
        const int status = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error);
        // The error pointer stays null on success, and a std::string must not be built from null.
        // The text is copied before sqlite3_free releases it; freeing null does nothing.
        const std::string message = error ? error : "";
        sqlite3_free(error);
        ASSERT_EQ(status, SQLITE_OK) << message;
    }

    std::set<std::string> schema_objects() {
        std::set<std::string> names;
        sqlite3_stmt* statement = nullptr;
        // The filter leaves out SQLite's internal objects, such as the automatic indexes behind a
        // primary key, so the result holds just what the migrations name, in the form "table
        // settings".
        sqlite3_prepare_v2(db_, "SELECT type || ' ' || name FROM sqlite_master WHERE name NOT LIKE 'sqlite_%'", -1,
                           &statement, nullptr);
        while (sqlite3_step(statement) == SQLITE_ROW) {
            // SQLite's text pointer is valid only until the next step or finalize; the set keeps
            // its own copy.
            names.insert(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
        }
        sqlite3_finalize(statement);
        return names;
    }

    sqlite3* db_ = nullptr;
};

TEST_F(MigratedSchema, AllThreeLeaveOnlyRecentFilesAndSettings) {
    for (const fw::Migration& migration : quillbay::schema_migrations()) {
        exec(migration.sql);
    }
    EXPECT_EQ(schema_objects(),
              (std::set<std::string>{"table recent_files", "index idx_recent_files_opened_at", "table settings"}));
    // Naming only these columns also shows that whatever other columns the two tables have can be
    // left out of an insert.
    exec("INSERT INTO settings (key, value) VALUES ('theme', 'dark')");
    exec("INSERT INTO recent_files (path, filename) VALUES ('/notes/a.md', 'a.md')");
}

TEST_F(MigratedSchema, TheThirdDropsDraftsKeptByAnEarlierVersion) {
    const auto migrations = quillbay::schema_migrations();
    exec(migrations[0].sql);
    exec(migrations[1].sql);
    // The row has to go in between the second and third migrations, while drafts still exists, so
    // that the drop is tried on a table with content.
    exec("INSERT INTO drafts (id, filename, content, disk_content) VALUES (1, 'a.md', 'text', 'disk')");
    exec(migrations[2].sql);
    EXPECT_EQ(schema_objects().count("table drafts"), 0u);
}

}  // namespace
