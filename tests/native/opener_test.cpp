// The "opener" plugin: which addresses reach the launcher, and what the page hears back.
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bridge_fixtures.h"
#include "framework/plugins/opener/opener.h"

namespace fw {
namespace {

using fw::testing::failure_text;
using fw::testing::json_call;
using fw::testing::SyncHost;
using nlohmann::json;

// Takes the place of the system launcher: it notes each address it is given and returns the preset
// error, where an empty optional means that the launch succeeded.
class RecordingLauncher final : public UrlLauncher {
public:
    std::optional<std::string> launch(const std::string& url) override {
        launched.push_back(url);
        return error;
    }
    std::vector<std::string> launched;
    std::optional<std::string> error;
};

// The opener's global scope as the capability grants it.
const Scope granted{{{{"url", "mailto:*"}}, {{"url", "tel:*"}}, {{"url", "http://*"}}, {{"url", "https://*"}}}, {}};

class OpenerTest : public ::testing::Test {
protected:
    // Runs one open_url call and returns its answer. The callback writes to a local vector by
    // reference, so the answer has to arrive before this function returns; the size check catches
    // a missing or a second answer.
    Outcome open(const json& args, const Scope& scope = granted) {
        std::vector<Outcome> answers;
        EXPECT_TRUE(plugin_->invoke("open_url", json_call("plugin:opener|open_url", args), scope, host_,
                                    [&answers](Outcome outcome) { answers.push_back(std::move(outcome)); }));
        EXPECT_EQ(answers.size(), 1u);
        // The placeholder keeps front() off an empty vector, and its text shows up in the caller's
        // failed comparison.
        return answers.empty() ? Outcome{Failure{"<no answer>"}} : answers.front();
    }

    // Must stay above plugin_, whose initialiser uses it, since members are initialised in the
    // order of declaration. Sharing ownership lets a test read launched and set error while the
    // plugin holds the same launcher.
    std::shared_ptr<RecordingLauncher> launcher_ = std::make_shared<RecordingLauncher>();
    std::unique_ptr<Plugin> plugin_ = opener_plugin({}, launcher_);
    SyncHost host_;
};

struct Address {
    std::string url;
    bool opens;
};

// The quotes make an empty address or a leading blank visible in the test output.
void PrintTo(const Address& address, std::ostream* out) { *out << '"' << address.url << '"'; }

class OpenerAddresses : public OpenerTest, public ::testing::WithParamInterface<Address> {};

TEST_P(OpenerAddresses, OpensOnlyAddressesInsideTheScope) {
    const Address& address = GetParam();
    const Outcome outcome = open({{"url", address.url}});
    if (address.opens) {
        EXPECT_EQ(fw::testing::json_reply(outcome), json(nullptr)) << failure_text(outcome);
        EXPECT_EQ(launcher_->launched, std::vector<std::string>{address.url});
        EXPECT_EQ(host_.worker_tasks, 1) << "launching may wait on the system, so it leaves the calling thread";
    } else {
        // The refusal repeats the address unchanged, and the empty list proves that the launcher
        // was not reached.
        EXPECT_EQ(failure_text(outcome), "Not allowed to open url " + address.url);
        EXPECT_TRUE(launcher_->launched.empty());
    }
}

// Patterns match case-sensitively: the page script hands over the parsed address, whose scheme the
// browser has already written in lower case, so an upper-case scheme comes only from a direct call.
INSTANTIATE_TEST_SUITE_P(
    Opener, OpenerAddresses,
    ::testing::Values(Address{"https://example.com/a?b=c#d", true}, Address{"http://example.com", true},
                      Address{"mailto:someone@example.com", true}, Address{"tel:+49301234567", true},
                      Address{"https://", true}, Address{"file:///etc/passwd", false},
                      Address{"javascript:alert(1)", false}, Address{"HTTPS://example.com", false},
                      Address{"https:/example.com", false}, Address{" https://example.com", false},
                      Address{"ftp://example.com", false}, Address{"/usr/bin/xterm", false}, Address{"", false},
                      Address{std::string("https://example.com\0file:///etc/passwd", 38), false}));

TEST_F(OpenerTest, ADeniedEntryOutweighsAnAllowedOne) {
    Scope scope = granted;
    scope.deny.push_back({{"url", "https://blocked.example/*"}});
    EXPECT_EQ(failure_text(open({{"url", "https://blocked.example/x"}}, scope)),
              "Not allowed to open url https://blocked.example/x");
    EXPECT_EQ(fw::testing::json_reply(open({{"url", "https://fine.example/x"}}, scope)), json(nullptr));
    EXPECT_EQ(launcher_->launched, std::vector<std::string>{"https://fine.example/x"});
}

TEST_F(OpenerTest, WithoutAScopeNothingOpens) {
    // A default Scope has neither allowed nor denied entries; an address has to be allowed
    // explicitly, so an empty list refuses it.
    EXPECT_EQ(failure_text(open({{"url", "https://example.com"}}, Scope{})), "Not allowed to open url https://example.com");
    EXPECT_TRUE(launcher_->launched.empty());
}

TEST_F(OpenerTest, ALaunchFailureIsAFailureText) {
    // The address is inside the scope, so the call gets as far as the launcher, whose text is then
    // appended to the plugin's own message.
    launcher_->error = "no application is registered for this address";
    EXPECT_EQ(failure_text(open({{"url", "mailto:x@example.com"}})),
              "failed to open url mailto:x@example.com with error: no application is registered for this address");
}

TEST_F(OpenerTest, RefusesACallWithoutATextAddress) {
    // A missing key, a number in place of a text and an unrelated key all get the same message,
    // and are refused before any launch.
    for (const json& args : {json::object(), json{{"url", 42}}, json{{"with", "firefox"}}}) {
        EXPECT_EQ(failure_text(open(args)), "invalid args for command open_url: `url` must be a text") << args;
    }
    EXPECT_TRUE(launcher_->launched.empty());
}

TEST_F(OpenerTest, RevealingAnItemIsNotAnswered) {
    bool answered = false;
    // For open_url invoke returns true and answers; here it must return false and leave the
    // callback alone, even though a scope is passed.
    EXPECT_FALSE(plugin_->invoke("reveal_item_in_dir", json_call("plugin:opener|reveal_item_in_dir", {{"path", "/tmp"}}),
                                 granted, host_, [&answered](Outcome) { answered = true; }));
    EXPECT_FALSE(answered);
}

TEST_F(OpenerTest, TheLinkScriptIsInstalledOnlyWhenAsked) {
    const auto scripts = plugin_->page_scripts();
    ASSERT_EQ(scripts.size(), 1u);
    EXPECT_NE(scripts.front().find("'plugin:opener|open_url'"), std::string::npos);
    // The fixture's plugin is built with default options and installs one script, so the switch is
    // on unless it is turned off as here.
    EXPECT_TRUE(opener_plugin({.open_links_on_click = false}, launcher_)->page_scripts().empty());
}

}  // namespace
}  // namespace fw
