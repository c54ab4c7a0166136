/*
 * Checks how a dispatcher routes one call from the page and that it comes back with one answer. A
 * plugin command first has to pass the grants in the authority and then find its plugin, while an
 * application command goes to a handler function and needs only to come from the application's own
 * page. The fixture builds a new dispatcher for each call from members that live as long as the
 * test, so the run counts and the list of handled names add up across calls. Refusals are
 * therefore checked twice: by the text the page gets and by those records staying empty.
 */
#include <stdexcept>

#include <gtest/gtest.h>

#include "bridge_fixtures.h"
#include "framework/core/dispatcher.h"

namespace fw {
namespace {

using testing::dispatch_once;
using testing::failure_text;
using testing::json_call;
using testing::json_reply;

// Answers "echo" with its arguments and the scope it was handed; "silent" claims the command but
// drops its responder; "twice" answers two times; "throw" throws; anything else is not its command.
class ProbePlugin final : public Plugin {
public:
    std::string name() const override { return "probe"; }
    bool invoke(std::string_view command, Invocation call, const Scope& scope, Host& host, Respond respond) override {
        // Counted before the command is looked at, so even a command the plugin declines leaves a
        // trace. A count of 0 proves that the plugin was never reached.
        ++runs;
        if (command == "echo") {
            // The task owns all it needs: the call is moved in, the scope and the responder are
            // copied. The scope arrives as a reference, which a task run after invoke() has
            // returned could no longer rely on.
            host.on_worker([call = std::move(call), scope, respond] {
                respond(Reply::json({{"args", *call.json()}, {"scope", scope.allow}}));
            });
        } else if (command == "twice") {
            respond(Reply::json(1));
            // Must have no effect, as the first answer already stands.
            respond(Reply::json(2));
        } else if (command == "throw") {
            throw std::runtime_error("probe broke");
        } else if (command != "silent") {
            return false;
        }
        return true;
    }
    int runs = 0;
};

class DispatcherTest : public ::testing::Test {
protected:
    DispatcherTest() {
        handler_ = [this](CommandCall& call) {
            // Notes the name before deciding, so the list also shows commands the handler was
            // offered and declined.
            handled_.push_back(call.name);
            if (call.name != "startup_files") return false;
            call.respond(Reply::json({{"args", call.args}}));
            return true;
        };
    }

    Outcome dispatch(Invocation call) {
        // Built anew for each call, so a handler_ replaced in the middle of a test is used from
        // the next dispatch on.
        const Dispatcher dispatcher(authority_, {&probe_}, handler_);
        return dispatch_once(dispatcher, host_, std::move(call));
    }

    ProbePlugin probe_;
    // `missing` is granted though the probe does not know it, and `ghost` has a grant but no
    // plugin. Both get past the gate, which is how the tests reach the "not found" answers behind
    // it.
    Authority authority_{{{"plugin:probe|echo", {Grant{{"main"}, true}}},
                          {"plugin:probe|silent", {Grant{{"main"}, true}}},
                          {"plugin:probe|twice", {Grant{{"main"}, true}}},
                          {"plugin:probe|throw", {Grant{{"main"}, true}}},
                          {"plugin:probe|missing", {Grant{{"main"}, true}}},
                          {"plugin:ghost|echo", {Grant{{"main"}, true}}}},
                         {{"probe", Scope{{nlohmann::json{{"path", "**"}}}, {}}}}};
    CommandHandler handler_;
    std::vector<std::string> handled_;
    testing::SyncHost host_;
};

TEST_F(DispatcherTest, RunsAGrantedPluginCommandWithItsArgumentsAndScope) {
    const Outcome outcome = dispatch(json_call("plugin:probe|echo", {{"path", "/a.md"}}));
    // The scope comes from the entry under the plugin's name, not from the grant of the single
    // command.
    EXPECT_EQ(json_reply(outcome), (nlohmann::json{{"args", {{"path", "/a.md"}}}, {"scope", {{{"path", "**"}}}}}));
    EXPECT_EQ(host_.worker_tasks, 1);
}

TEST_F(DispatcherTest, RefusesWhatTheGateDoesNotGrantAndRunsNothing) {
    Invocation other_window = json_call("plugin:probe|echo");
    other_window.caller.window_label = "settings";
    Invocation foreign_page = json_call("plugin:probe|echo");
    foreign_page.caller.own_page = false;

    EXPECT_EQ(failure_text(dispatch(json_call("plugin:probe|other"))), "Command plugin:probe|other not allowed by ACL");
    EXPECT_EQ(failure_text(dispatch(std::move(other_window))), "Command plugin:probe|echo not allowed by ACL");
    EXPECT_EQ(failure_text(dispatch(std::move(foreign_page))), "Command plugin:probe|echo not allowed by ACL");
    // A name with the plugin prefix but no command is still judged by the gate and is not passed
    // on as an application command.
    EXPECT_EQ(failure_text(dispatch(json_call("plugin:probe"))), "Command plugin:probe not allowed by ACL");
    EXPECT_EQ(probe_.runs, 0);
    EXPECT_EQ(host_.worker_tasks, 0);
}

TEST_F(DispatcherTest, AnswersNotFoundForAnUnknownPluginOrCommand) {
    // Both calls are granted, so the answer tells of a missing plugin or command. Without a grant
    // the same names would be refused as not allowed, which does not reveal whether they exist.
    EXPECT_EQ(failure_text(dispatch(json_call("plugin:ghost|echo"))), "Command plugin:ghost|echo not found");
    EXPECT_EQ(failure_text(dispatch(json_call("plugin:probe|missing"))), "Command plugin:probe|missing not found");
}

TEST_F(DispatcherTest, HandsApplicationCommandsToTheHandlerWithoutTheGate) {
    // No grant exists for it; the handler still answers, with the page's arguments.
    EXPECT_EQ(json_reply(dispatch(json_call("startup_files", {{"ignored", 1}}))),
              (nlohmann::json{{"args", {{"ignored", 1}}}}));

    Invocation bytes_call = json_call("startup_files");
    // A body of raw bytes has no named arguments. The handler then sees an empty object, not a
    // null or a failure.
    bytes_call.body = Bytes{1, 2, 3};
    EXPECT_EQ(json_reply(dispatch(std::move(bytes_call))), (nlohmann::json{{"args", nlohmann::json::object()}}));

    EXPECT_EQ(failure_text(dispatch(json_call("open_everything"))), "Command open_everything not found");
    // The unknown command was offered to the handler too; its false is what turned into "not
    // found".
    EXPECT_EQ(handled_, (std::vector<std::string>{"startup_files", "startup_files", "open_everything"}));
}

// Skipping the grants does not open application commands to every page: a foreign one is refused
// before the handler hears of the call.
TEST_F(DispatcherTest, RefusesApplicationCommandsFromAnotherPage) {
    Invocation foreign_page = json_call("startup_files");
    foreign_page.caller.own_page = false;
    EXPECT_EQ(failure_text(dispatch(std::move(foreign_page))), "Command startup_files not allowed by ACL");
    EXPECT_TRUE(handled_.empty());
}

// Covers the ways a command can break the rule of one answer: answering twice keeps the first,
// throwing turns the exception's text into the failure, and never answering yields a failure that
// names the command. Without the last, the page would wait forever.
TEST_F(DispatcherTest, AnswersExactlyOnceWhateverTheCommandDoes) {
    EXPECT_EQ(json_reply(dispatch(json_call("plugin:probe|twice"))), 1);
    EXPECT_EQ(failure_text(dispatch(json_call("plugin:probe|throw"))), "probe broke");
    EXPECT_EQ(failure_text(dispatch(json_call("plugin:probe|silent"))), "Command plugin:probe|silent ended without an answer");

    // The handler gets the same treatment as a plugin: an exception becomes an answer and does not
    // leave the dispatcher.
    handler_ = [](CommandCall&) -> bool { throw std::logic_error("handler broke"); };
    EXPECT_EQ(failure_text(dispatch(json_call("startup_files"))), "handler broke");
    handler_ = [](CommandCall& call) {
        call.respond(Reply::json("answered"));
        return false;  // a handler that answers and still says "unhandled" keeps its answer
    };
    EXPECT_EQ(json_reply(dispatch(json_call("startup_files"))), "answered");
}

}  // namespace
}  // namespace fw
