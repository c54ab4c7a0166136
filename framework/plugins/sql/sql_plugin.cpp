// The "sql" plugin: SQLite databases by URL, opened and migrated at their first load, and statements
// run one after another on the plugin's own thread.
#include <exception>
#include <map>
#include <string>
#include <utility>

#include "framework/core/context.h"
#include "framework/plugins/plugins.h"
#include "framework/plugins/sql/database.h"
#include "framework/plugins/sql/database_location.h"
#include "framework/plugins/sql/migrator.h"
#include "framework/plugins/sql/serial_worker.h"

namespace fw {
namespace {

using sql::Database;
using sql::Result;

// Missing arguments, arguments that are not an object, an absent key and a value that is not a
// string all give the same failure, such as "invalid args for command load: `db` must be a text".
// The text is returned as a copy, so it can outlive the call.
Result<std::string> text_argument(const Invocation& call, std::string_view command, const char* name) {
    const nlohmann::json* args = call.json();
    if (args != nullptr && args->is_object()) {
        const auto found = args->find(name);
        if (found != args->end() && found->is_string()) return found->get<std::string>();
    }
    return Failure{"invalid args for command " + std::string(command) + ": `" + name + "` must be a text"};
}

// Without "values" the statement gets an empty list. A value that is present is passed on whatever
// its JSON type, so its shape is not checked here.
nlohmann::json values_argument(const Invocation& call) {
    const nlohmann::json* args = call.json();
    if (args == nullptr || !args->is_object() || !args->contains("values")) return nlohmann::json::array();
    return args->at("values");
}

// The rows as the page receives them, written out here so that each keeps its columns in order.
Reply rows_reply(const std::vector<sql::Row>& rows) {
    nlohmann::ordered_json answer = nlohmann::ordered_json::array();
    for (const sql::Row& row : rows) answer.push_back(row);
    // The indent of -1 writes everything on one line, and "replace" puts U+FFFD for invalid UTF-8,
    // where the default handler would throw. No rows give "[]".
    return Reply::json_text(answer.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
}

// Runs `work` and answers its outcome; an exception becomes a failure text instead of ending the thread.
template <typename Work>
std::function<void()> answering(Work work, Respond respond) {
    // std::function needs a callable that can be copied, so `work` may capture only copyable
    // values.
    return [work = std::move(work), respond = std::move(respond)]() mutable {
        // This text is the answer when something other than a std::exception is thrown, since the
        // last handler leaves it in place.
        Outcome outcome = Failure{"the database operation failed"};
        try {
            outcome = work();
        } catch (const std::exception& error) {
            outcome = Failure{error.what()};
        } catch (...) {
        }
        respond(std::move(outcome));
    };
}

// invoke checks the arguments on the calling thread and posts the rest to worker_, where load and
// run do their work. As tasks keep their order, a select posted after a load finds the database
// that load opened, and open_ needs no lock.
class SqlPlugin final : public Plugin {
public:
    explicit SqlPlugin(std::map<std::string, std::vector<Migration>> migrations) : migrations_(std::move(migrations)) {}

    std::string name() const override { return "sql"; }

    bool invoke(std::string_view command, Invocation call, const Scope&, Host& host, Respond respond) override {
        const bool is_select = command == "select";
        // False leaves `respond` uncalled. For the three known names the answer is true, even when
        // the command fails, because the failure is the reply.
        if (command != "load" && !is_select && command != "execute") return false;

        auto url = text_argument(call, command, "db");
        if (auto* failure = std::get_if<Failure>(&url)) {
            // Answered at once on the calling thread, so this reply can arrive before those of
            // commands still queued.
            respond(*failure);
            return true;
        }
        if (command == "load") {
            // The task may run after invoke has returned, so it holds copies of the URL and the
            // identifier instead of references to the call or the host.
            worker_.post(answering([this, url = std::get<std::string>(url), identifier = host.config().identifier] {
                return load(url, identifier);
            }, std::move(respond)));
            return true;
        }

        auto query = text_argument(call, command, "query");
        if (auto* failure = std::get_if<Failure>(&query)) {
            respond(*failure);
            return true;
        }
        // `is_select` is captured in place of `command`, which is only a view of the caller's
        // text. `this` stays valid because the worker is joined before the other members are
        // destroyed.
        worker_.post(answering([this, is_select, url = std::get<std::string>(url), query = std::get<std::string>(query),
                                values = values_argument(call)] { return run(is_select, url, query, values); },
                               std::move(respond)));
        return true;
    }

private:
    Outcome load(const std::string& url, const std::string& identifier) {
        // A repeated load answers the same URL without opening or migrating again.
        if (open_.contains(url)) return Reply::json(url);
        // Only a URL the application registered can be loaded: any other text could name a file anywhere.
        const auto migrations = migrations_.find(url);
        if (migrations == migrations_.end()) {
            return Failure{"database " + url + " is not registered; only a registered database can be loaded"};
        }

        auto path = sql::database_path(identifier, url);
        if (auto* failure = std::get_if<Failure>(&path)) return *failure;
        auto opened = Database::open(std::get<std::string>(path));
        if (auto* failure = std::get_if<Failure>(&opened)) return *failure;
        Database& database = std::get<Database>(opened);
        // The registered list is copied for the call and stays whole. If a migration fails,
        // `opened` is dropped and open_ is unchanged, so a later load starts over from the
        // beginning.
        if (auto migrated = sql::apply_migrations(database, migrations->second);
            std::holds_alternative<Failure>(migrated)) {
            return std::get<Failure>(migrated);
        }
        // Entered only after the migrations succeeded, so run cannot find a database whose load
        // failed.
        open_.emplace(url, std::move(database));
        return Reply::json(url);
    }

    // The URL must be the same text that was loaded, as it is the key of open_; run does not open
    // a database on demand.
    Outcome run(bool is_select, const std::string& url, const std::string& query, const nlohmann::json& values) {
        const auto found = open_.find(url);
        if (found == open_.end()) return Failure{"database " + url + " not loaded"};
        Database& database = found->second;
        if (is_select) {
            auto rows = database.select(query, values);
            if (auto* failure = std::get_if<Failure>(&rows)) return *failure;
            return rows_reply(std::get<std::vector<sql::Row>>(rows));
        }
        auto result = database.execute(query, values);
        if (auto* failure = std::get_if<Failure>(&result)) return *failure;
        const auto& done = std::get<sql::ExecuteResult>(result);
        // The page gets a pair, not an object: 1 row affected and a last insert id of 7 are
        // answered as [1,7].
        return Reply::json(nlohmann::json::array({done.rows_affected, done.last_insert_id}));
    }

    const std::map<std::string, std::vector<Migration>> migrations_;
    std::map<std::string, Database> open_;  // used on the worker's thread only
    sql::SerialWorker worker_;              // last, so that it has finished before the databases close
};

}  // namespace

// Moves the registered migrations into the plugin, so a builder is good for one build.
std::unique_ptr<Plugin> SqlPluginBuilder::build() { return std::make_unique<SqlPlugin>(std::move(migrations_)); }

}  // namespace fw
