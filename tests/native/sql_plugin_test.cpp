// The "sql" plugin through its commands, on a configuration folder of the test's own.
#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "bridge_fixtures.h"
#include "framework/plugins/plugins.h"
#include "framework/plugins/sql/database.h"

namespace fw {
namespace {

using fw::testing::failure_text;
using fw::testing::json_call;
using fw::testing::json_reply;
using fw::testing::read_bytes;
using fw::testing::TempFolder;
using fw::testing::write_bytes;
using nlohmann::json;

// Serves as the key the migrations are registered under, as the `db` argument of each command and
// as the name in the failure texts. The part after the colon is the file's name in the
// application's folder.
constexpr const char* url = "sqlite:quillbay.db";

// GLib reads XDG_CONFIG_HOME once per process, so every test of this suite shares one folder and
// starts by emptying the application's folder inside it.
const TempFolder& config_home() {
    // A function-local static is created on first use and lives until the process ends, so the
    // path stays the same for all tests.
    static const TempFolder folder;
    return folder;
}

// The last part has to equal the identifier that ConfigHost gives. Otherwise the tests would empty
// and inspect a different folder from the one the plugin uses.
std::filesystem::path app_folder() { return config_home().path() / "com.brimwork.quillbay"; }
std::string database_file() { return (app_folder() / "quillbay.db").string(); }

// The plugin needs little more than the identifier from its host. Tasks run at once on the calling
// thread, so when an answer arrives on another thread, that thread is the plugin's own.
class ConfigHost final : public Host {
public:
    ConfigHost() { config_.identifier = "com.brimwork.quillbay"; }
    const AppConfig& config() const override { return config_; }
    void on_main(std::function<void()> task) override { task(); }
    void on_worker(std::function<void()> task) override { task(); }
    void emit(const std::string&, const json&) override {}
    bool present_window(std::string_view) override { return false; }
    void on_exit(std::function<void()>) override {}

private:
    AppConfig config_;
};

// The tables are created without IF NOT EXISTS, so applying the migration to the same file a
// second time would fail instead of passing unnoticed.
const std::vector<Migration> tables{{1, "create_tables",
                                     "CREATE TABLE recent_files (\n"
                                     "  path TEXT PRIMARY KEY,\n"
                                     "  filename TEXT NOT NULL,\n"
                                     "  opened_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP\n"
                                     ");\n"
                                     "CREATE TABLE settings (\n"
                                     "  key TEXT PRIMARY KEY,\n"
                                     "  value TEXT NOT NULL,\n"
                                     "  updated_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP\n"
                                     ");\n"}};

// The statements of the settings and recent-files service, character for character.
constexpr const char* add_recent_file =
    "INSERT INTO recent_files (path, filename, opened_at) VALUES ($1, $2, CURRENT_TIMESTAMP)\n"
    "     ON CONFLICT(path) DO UPDATE SET filename = $2, opened_at = CURRENT_TIMESTAMP";
// `$2` stands in two places but is one parameter, so two values are bound and not three.
constexpr const char* save_setting =
    "INSERT INTO settings (key, value, updated_at) VALUES ($1, $2, CURRENT_TIMESTAMP)\n"
    "     ON CONFLICT(key) DO UPDATE SET value = $2, updated_at = CURRENT_TIMESTAMP";

// An outcome together with the thread that its callback ran on, which is what the threading test
// compares.
struct Answer {
    Outcome outcome;
    std::thread::id thread;
};

class SqlPluginTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Set before a plugin asks for the configuration folder, since GLib keeps the first value
        // it reads.
        ASSERT_EQ(::setenv("XDG_CONFIG_HOME", config_home().path().c_str(), 1), 0);
        // Removing a folder that does not exist is no error, so this also works for the first
        // test.
        std::filesystem::remove_all(app_folder());
    }

    // Each plugin built stands for another run of the application. Two of them in one test share
    // the database file but not what the first has already loaded.
    std::unique_ptr<Plugin> build(std::vector<Migration> migrations = tables, std::string for_url = url) {
        return SqlPluginBuilder().add_migrations(std::move(for_url), std::move(migrations)).build();
    }

    // The answer, which the plugin gives from its own thread; a missing answer fails the test.
    Answer call(Plugin& plugin, const std::string& command, json args) {
        // Shared with the callback, so the promise is still there if the answer comes after the
        // wait below has given up. A promise on this stack would be gone by then.
        auto answered = std::make_shared<std::promise<Answer>>();
        auto answer = answered->get_future();
        const bool handled = plugin.invoke(command, json_call("plugin:sql|" + command, std::move(args)), Scope{}, host_,
                                           [answered](Outcome outcome) {
                                               answered->set_value({std::move(outcome), std::this_thread::get_id()});
                                           });
        EXPECT_TRUE(handled) << command;
        // An unhandled command is not waited for, because nobody would answer it and the test
        // would lose the full 30 seconds.
        if (!handled || answer.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
            ADD_FAILURE() << command << " was not answered";
            // A failure with a text of its own lets the caller's comparison fail in the ordinary
            // way instead of throwing or hanging.
            return {Failure{"<no answer>"}, {}};
        }
        return answer.get();
    }

    Outcome load(Plugin& plugin, const std::string& which = url) { return call(plugin, "load", {{"db", which}}).outcome; }
    // The values are free-form JSON and not a list type, so tests can also pass something that is
    // not a list.
    Outcome select(Plugin& plugin, const std::string& query, json values = json::array()) {
        return call(plugin, "select", {{"db", url}, {"query", query}, {"values", std::move(values)}}).outcome;
    }
    Outcome execute(Plugin& plugin, const std::string& query, json values = json::array()) {
        return call(plugin, "execute", {{"db", url}, {"query", query}, {"values", std::move(values)}}).outcome;
    }

    ConfigHost host_;
};

TEST_F(SqlPluginTest, FirstLoadCreatesAWriteAheadLogDatabaseInTheConfigurationFolder) {
    const auto plugin = build();
    EXPECT_EQ(json_reply(load(*plugin)), json(url));

    struct stat folder {};
    ASSERT_EQ(::stat(app_folder().c_str(), &folder), 0);
    // Only the permission bits are compared. The folder was removed in SetUp, so these are the
    // ones it got when the plugin created it.
    EXPECT_EQ(folder.st_mode & 0777, 0700u);
    ASSERT_TRUE(std::filesystem::is_regular_file(database_file()));
    // The mode is asked through the plugin's own connection, so this shows what its statements
    // really run under.
    EXPECT_EQ(json_reply(select(*plugin, "PRAGMA journal_mode")), json::parse(R"([{"journal_mode": "wal"}])"));
    // The record of the migration is an ordinary table in the same database. SQLite has no boolean
    // type, so `success` comes back as the number 1.
    EXPECT_EQ(json_reply(select(*plugin, "SELECT version, description, success FROM schema_migrations")),
              json::parse(R"([{"version": 1, "description": "create_tables", "success": 1}])"));
}

TEST_F(SqlPluginTest, ALaterLoadInTheSameRunAnswersWithoutMigratingAgain) {
    const auto plugin = build();
    ASSERT_EQ(json_reply(load(*plugin)), json(url));
    // Tampering with the record shows whether the second load validates it again.
    ASSERT_TRUE(json_reply(execute(*plugin, "UPDATE schema_migrations SET checksum = x'00'")));
    // This succeeds although the stored checksum no longer fits, so the plugin must have answered
    // from what it had already loaded.
    EXPECT_EQ(json_reply(load(*plugin)), json(url));

    // A new plugin on the same file has loaded nothing yet, so it compares the checksum and meets
    // the tampered record.
    const auto next_run = build();
    EXPECT_EQ(failure_text(load(*next_run)), "migration 1 was previously applied but has been modified");
    // A load that failed leaves the database not loaded, so statements are refused just as if load
    // had never been called.
    EXPECT_EQ(failure_text(select(*next_run, "SELECT 1")), "database sqlite:quillbay.db not loaded");
}

TEST_F(SqlPluginTest, RefusesWhatItCannotOrMayNotOpen) {
    const auto plugin = build();
    // Nothing has been loaded in this test yet. Statements do not open the database by themselves.
    EXPECT_EQ(failure_text(select(*plugin, "SELECT 1")), "database sqlite:quillbay.db not loaded");
    EXPECT_EQ(failure_text(execute(*plugin, "SELECT 1")), "database sqlite:quillbay.db not loaded");
    EXPECT_EQ(failure_text(load(*plugin, "sqlite:/etc/passwd")),
              "database sqlite:/etc/passwd is not registered; only a registered database can be loaded");
    EXPECT_EQ(failure_text(call(*plugin, "load", json::object()).outcome),
              "invalid args for command load: `db` must be a text");
    // The database is still not loaded here, yet the answer is about the missing `query`: the
    // arguments are checked before the database is looked up.
    EXPECT_EQ(failure_text(call(*plugin, "select", {{"db", url}}).outcome),
              "invalid args for command select: `query` must be a text");

    // This address is registered, so the check above lets it through. It is refused for its path,
    // which would lead one level up, out of the application's folder.
    const auto escaping = build(tables, "sqlite:../escape.db");
    EXPECT_EQ(failure_text(load(*escaping, "sqlite:../escape.db")), "database sqlite:../escape.db does not name a file");
    // Looks where the path would have led. The refusal has to come before the file is created.
    EXPECT_FALSE(std::filesystem::exists(config_home().path() / "escape.db"));
}

TEST_F(SqlPluginTest, CloseAndOtherCommandsAreNotThePluginsToAnswer) {
    const auto plugin = build();
    for (const char* command : {"close", "drop"}) {
        bool answered = false;
        // A false return tells the caller that the command is not the plugin's. The callback must
        // then stay untouched, or the command could be answered twice.
        EXPECT_FALSE(plugin->invoke(command, json_call(std::string("plugin:sql|") + command, {{"db", url}}), Scope{},
                                    host_, [&answered](Outcome) { answered = true; }));
        EXPECT_FALSE(answered);
    }
}

struct UnusableFile {
    const char* name;
    std::function<void(const std::string& path)> make;
    std::string reason;  // how the failure text's error part begins
};

// Without this the framework would print the parameter as raw bytes in its messages. It has to
// stay in the type's own namespace to be found.
void PrintTo(const UnusableFile& file, std::ostream* out) { *out << file.name; }

class SqlPluginUnusableFile : public SqlPluginTest, public ::testing::WithParamInterface<UnusableFile> {};

// Neither a file of other bytes nor a damaged database is repaired, replaced or deleted.
TEST_P(SqlPluginUnusableFile, IsRefusedAndLeftAsItWas) {
    // SetUp removed the folder and the plugin has not run yet, so the test has to create it before
    // it can put a file there.
    std::filesystem::create_directories(app_folder());
    GetParam().make(database_file());
    // Taken before the load, so that any write by the plugin, even one that leaves a valid file,
    // shows up in the comparison below.
    const std::string before = read_bytes(database_file());
    const auto plugin = build();

    const std::string prefix = "failed to open database at path: " + database_file() + " with error: ";
    // Only the part up to the end of `reason` is compared, because the rest of the error text may
    // go into details that the test does not fix.
    EXPECT_EQ(failure_text(load(*plugin)).substr(0, prefix.size() + GetParam().reason.size()), prefix + GetParam().reason);
    EXPECT_EQ(read_bytes(database_file()), before);
    // The folder may hold the one file and nothing else: no journal or log beside it and no copy
    // put aside.
    EXPECT_EQ(fw::testing::names_in(app_folder()), std::vector<std::string>{"quillbay.db"});
    EXPECT_EQ(failure_text(select(*plugin, "SELECT 1")), "database sqlite:quillbay.db not loaded");
}

// A database of a few pages, then `damage` done to its bytes.
void make_database(const std::string& path, const std::function<void(std::string&)>& damage) {
    {
        // The block ends the life of the database object before the file is read, so that the
        // damage is done to a file no connection is using.
        auto opened = sql::Database::open(path);
        auto& database = std::get<sql::Database>(opened);
        // With this journal mode the content ends up in the main file and not in a log beside it,
        // where the damage would miss it. A failed ASSERT leaves only this helper, which must
        // return void for that, and not the test that called it.
        ASSERT_TRUE(std::holds_alternative<std::monostate>(database.run_script("PRAGMA journal_mode=DELETE")));
        // 500 rows of 100 digits come to at least 50000 bytes, more than twelve pages of 4096. The
        // table therefore needs leaf pages besides its root.
        ASSERT_TRUE(std::holds_alternative<std::monostate>(database.run_script(
            "CREATE TABLE filler (x TEXT); WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 500) "
            "INSERT INTO filler SELECT printf('%0100d', i) FROM n;")));
    }
    std::string bytes = read_bytes(path);
    // The furthest damage starts at the third page, so the file has to reach beyond three pages
    // for it to hit table content.
    ASSERT_GT(bytes.size(), 3u * 4096u);
    damage(bytes);
    write_bytes(path, bytes);
}

// SQLite counts pages from 1, so page n starts at (n - 1) * 4096: page 2 at byte 4096 and page 3
// at 8192.
constexpr std::size_t page_size = 4096;

INSTANTIATE_TEST_SUITE_P(
    SqlPlugin, SqlPluginUnusableFile,
    ::testing::Values(
        UnusableFile{"other_bytes", [](const std::string& path) { write_bytes(path, std::string(5000, '\x5A') + "garbage"); },
                     "file is not a database"},
        UnusableFile{"damaged_table_root",
                     [](const std::string& path) {
                         make_database(path, [](std::string& bytes) {
                             // Page 1 holds the schema, so the first table created has its root on
                             // page 2. Filling the start of that page destroys its header and
                             // leaves the file itself recognisable as a database.
                             std::fill_n(bytes.begin() + page_size, 64, '\xAA');
                         });
                     },
                     "database disk image is malformed"},
        // A leaf page whose cell count no longer fits its content: only the integrity check finds it.
        UnusableFile{"damaged_leaf_page",
                     [](const std::string& path) {
                         make_database(path, [](std::string& bytes) {
                             // The length 8 is given because the text contains zero bytes; without
                             // it the string would end at the first one. Eight bytes replace
                             // eight, so the file keeps its size. They go to byte 8192, the page 3
                             // named in the expected text, whose trailing space keeps it from also
                             // matching page 30.
                             bytes.replace(2 * page_size, 8, std::string("\x0d\x00\x00\x00\x05\x0f\x00\x00", 8));
                         });
                     },
                     "the database is damaged: On tree page 3 "}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SqlPluginTest, TheServicesUpsertsBindARepeatedParameterToOneValue) {
    const auto plugin = build();
    ASSERT_EQ(json_reply(load(*plugin)), json(url));

    // The answer to execute is a pair: the number of rows changed, then the id of the last
    // inserted row.
    EXPECT_EQ(json_reply(execute(*plugin, add_recent_file, {"/docs/a.md", "a.md"})), json::array({1, 1}));
    // The same path again runs into the primary key, so the statement takes its update branch. The
    // select below then finds one row with the new name and not two.
    EXPECT_TRUE(json_reply(execute(*plugin, add_recent_file, {"/docs/a.md", "renamed.md"})));
    EXPECT_EQ(json_reply(select(*plugin, "SELECT path, filename FROM recent_files")),
              json::parse(R"([{"path": "/docs/a.md", "filename": "renamed.md"}])"));

    // The value is itself a JSON text, quotes included. It has to be stored and returned as plain
    // text, without being parsed on the way.
    EXPECT_TRUE(json_reply(execute(*plugin, save_setting, {"layout", "\"edit\""})));
    EXPECT_TRUE(json_reply(execute(*plugin, save_setting, {"layout", "\"preview\""})));
    EXPECT_EQ(json_reply(select(*plugin, "SELECT key, value FROM settings")),
              json::parse(R"([{"key": "layout", "value": "\"preview\""}])"));

    // "$N" names its value wherever it stands, not by the order of first appearance.
    EXPECT_EQ(json_reply(select(*plugin, "SELECT $2 AS second, $1 AS first, $2 AS again", {"one", "two"})),
              json::parse(R"([{"second": "two", "first": "one", "again": "two"}])"));
}

TEST_F(SqlPluginTest, ValuesAndColumnsConvertByType) {
    const auto plugin = build();
    ASSERT_EQ(json_reply(load(*plugin)), json(url));
    // 9007199254740993 is 2^53 + 1, which a double cannot hold: a detour through one would return
    // ...992. The blob x'00ff10' becomes the byte values 0, 255 and 16. The byte ff is not valid
    // UTF-8 and is replaced, since JSON text must be valid. The text with a zero byte inside comes
    // back whole only if its length is used and not its terminator. True arrives as 1.
    EXPECT_EQ(json_reply(select(*plugin,
                                "SELECT $1 AS text, $2 AS integer, $3 AS real, $4 AS flag, $5 AS absent, "
                                "x'00ff10' AS blob, NULL AS null_column, CAST(x'61ff62' AS TEXT) AS broken_text, "
                                "CAST(x'610062' AS TEXT) AS with_nul",
                                {"żółw", 9007199254740993, 2.5, true, nullptr})),
              json::parse(R"([{"text": "żółw", "integer": 9007199254740993, "real": 2.5, "flag": 1, "absent": null,
                               "blob": [0, 255, 16], "null_column": null, "broken_text": "a\ufffdb",
                               "with_nul": "a\u0000b"}])"));
    // One statement inserts two rows, so the count is 2, and the second row has the id 2.
    EXPECT_EQ(json_reply(execute(*plugin, "INSERT INTO settings (key, value) VALUES ('a', '1'), ('b', '2')")),
              json::array({2, 2}));
    // Creating a table changes no rows, hence the 0. The id stays at 2 because SQLite keeps the
    // last one of the connection until another insert.
    EXPECT_EQ(json_reply(execute(*plugin, "CREATE TABLE later (x)")), json::array({0, 2}));
}

TEST_F(SqlPluginTest, RowsReachThePageWithTheirColumnsInOrder) {
    const auto plugin = build();
    ASSERT_EQ(json_reply(load(*plugin)), json(url));
    const Outcome rows = select(*plugin, "SELECT 1 AS zeta, 2 AS alpha, 3 AS mid", json::array());
    // The written text is examined itself, because a plain json object sorts its keys and would
    // hide the order.
    const auto* written = std::get_if<JsonText>(&std::get<Reply>(rows).value);
    ASSERT_NE(written, nullptr);
    // ordered_json keeps the keys as they stand in the text. Sorted by name they would read alpha,
    // mid, zeta, so the columns were chosen to make a lost order visible.
    const auto parsed = nlohmann::ordered_json::parse(written->text);
    std::vector<std::string> names;
    for (const auto& [name, value] : parsed.at(0).items()) names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{"zeta", "alpha", "mid"}));
}

TEST_F(SqlPluginTest, FailuresReachThePageAsTexts) {
    const auto plugin = build();
    ASSERT_EQ(json_reply(load(*plugin)), json(url));
    // Paired by position with `texts` below: the loop reads both with one index, so a case must be
    // added at the same place in each list.
    const std::vector<std::pair<std::string, json>> calls{
        {"SELECT * FROM missing_table", json::array()},
        {"INSERT INTO settings (key) VALUES ($1)", json::array({"k"})},
        {"SELEC 1", json::array()},
        {"SELECT 1; SELECT 2", json::array()},
        {"SELECT $1, $2", json::array({"only one"})},
        {"SELECT :name", json::array({"x"})},
        {"SELECT $1", json::array({json::object()})},
        {"SELECT $1", "not a list"},
        {"  -- nothing but a comment", json::array()},
    };
    const std::vector<std::string> texts{
        "no such table: missing_table",
        "NOT NULL constraint failed: settings.value",
        "near \"SELEC\": syntax error",
        "query holds more than one statement",
        "no value given for parameter $2",
        "unsupported parameter :name: parameters are written $1, $2, ...",
        "the value of parameter $1 is neither a text, a number, a boolean nor null",
        "values must be a list",
        "query holds no statement",
    };
    for (std::size_t i = 0; i < calls.size(); ++i) {
        // All cases go through execute, the selects too, so that one command covers both SQLite's
        // own errors and the plugin's checks.
        EXPECT_EQ(failure_text(execute(*plugin, calls[i].first, calls[i].second)), texts[i]) << calls[i].first;
    }
    // The failed insert must not have left a row behind, and the connection must still work after
    // all these errors.
    EXPECT_EQ(json_reply(select(*plugin, "SELECT count(*) AS n FROM settings")), json::parse(R"([{"n": 0}])"));
}

TEST_F(SqlPluginTest, StatementsRunInOrderOnOneThreadOfThePlugin) {
    const auto plugin = build();
    ASSERT_EQ(json_reply(load(*plugin)), json(url));

    // Issued without waiting, answered in order, all from one thread that is not the caller's.
    std::vector<std::future<Answer>> answers;
    for (int i = 0; i < 20; ++i) {
        // The loop goes on before the answer comes, so the promise is kept alive by the callback's
        // copy of the pointer. The vector holds only the future.
        auto answered = std::make_shared<std::promise<Answer>>();
        answers.push_back(answered->get_future());
        // All twenty calls write the same key, so the value that remains tells which statement ran
        // last.
        plugin->invoke("execute",
                       json_call("plugin:sql|execute", {{"db", url},
                                                        {"query", save_setting},
                                                        {"values", {"counter", std::to_string(i)}}}),
                       Scope{}, host_, [answered](Outcome outcome) {
                           answered->set_value({std::move(outcome), std::this_thread::get_id()});
                       });
    }
    std::thread::id worker;
    for (auto& answer : answers) {
        ASSERT_EQ(answer.wait_for(std::chrono::seconds(30)), std::future_status::ready);
        const Answer got = answer.get();
        EXPECT_TRUE(json_reply(got.outcome)) << failure_text(got.outcome);
        // A default id belongs to no thread and marks that nothing has been seen yet. The first
        // answer sets the thread that the others are compared with.
        if (worker == std::thread::id{}) worker = got.thread;
        EXPECT_EQ(got.thread, worker);
    }
    EXPECT_NE(worker, std::this_thread::get_id());
    // The futures are waited for in the order of the calls, which by itself does not prove that
    // the statements ran in that order. The remaining 19 shows that the last one issued was also
    // the last to run.
    EXPECT_EQ(json_reply(select(*plugin, "SELECT value FROM settings WHERE key = $1", {"counter"})),
              json::parse(R"([{"value": "19"}])"));
}

}  // namespace
}  // namespace fw
