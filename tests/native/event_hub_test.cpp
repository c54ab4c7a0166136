// The event hub: which listeners an event reaches, the scripts that reach them, the end of a page, and
// the hand-over broadcast that waits for the page's first listener.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "framework/core/event_hub.h"
#include "framework/core/event_plugin.h"
#include "tests/native/bridge_fixtures.h"

namespace fw {
namespace {

using nlohmann::json;

// A hub whose page is a list of delivered records, read back from the scripts it was given.
class HubFixture : public ::testing::Test {
protected:
    struct Delivered {
        std::uint64_t handler;
        json record;
    };

    // The hub takes a function that runs a script in the page and the list of events whose unheard
    // broadcasts are to wait. `delivered` is declared after the hub, so the function may be called
    // only once the fixture is complete, and construction alone must not deliver anything.
    EventHub hub{[this](const std::string& script) { delivered.push_back(parse(script)); },
                 {std::string(open_files_event)}};
    std::vector<Delivered> delivered;

    // Takes a delivery script apart again, which also pins its exact form: the prefix, the
    // callback number, ", ", the record and a closing parenthesis.
    static Delivered parse(const std::string& script) {
        const std::string prefix = "window.__QUILLBAY_INTERNALS__.deliver(";
        EXPECT_EQ(script.substr(0, prefix.size()), prefix) << script;
        EXPECT_EQ(script.back(), ')') << script;
        // Only the first separator after the prefix counts, so commas inside the JSON do no harm.
        const std::size_t comma = script.find(", ", prefix.size());
        return {std::stoull(script.substr(prefix.size(), comma - prefix.size())),
                json::parse(script.substr(comma + 2, script.size() - comma - 3))};
    }

    // The callback numbers in order of delivery, so comparing the list checks the order as well as
    // who was reached.
    std::vector<std::uint64_t> handlers() const {
        std::vector<std::uint64_t> ids;
        for (const Delivered& d : delivered) ids.push_back(d.handler);
        return ids;
    }
};

TEST(EventTargetTest, ParsesThePageTargetsAndNothingElse) {
    // An empty `kind` marks an input that must be refused. Kinds are matched by exact case, so
    // "any" fails, and a window needs a label that is a text.
    struct Case {
        json input;
        std::optional<EventTarget::Kind> kind;
        std::string label;
    };
    const std::vector<Case> cases = {
        {{{"kind", "Any"}}, EventTarget::Kind::any, ""},
        {{{"kind", "Window"}, {"label", "main"}}, EventTarget::Kind::window, "main"},
        {{{"kind", "Webview"}, {"label", "main"}}, EventTarget::Kind::webview, "main"},
        {{{"kind", "Window"}}, std::nullopt, ""},
        {{{"kind", "Window"}, {"label", 3}}, std::nullopt, ""},
        {{{"kind", "App"}, {"label", "main"}}, std::nullopt, ""},
        {{{"kind", "any"}}, std::nullopt, ""},
        {"Any", std::nullopt, ""},
        {json::object(), std::nullopt, ""},
    };
    for (const Case& c : cases) {
        const auto parsed = parse_event_target(c.input);
        // Stops the test on a mismatch, because the lines below read both optionals.
        ASSERT_EQ(parsed.has_value(), c.kind.has_value()) << c.input;
        if (parsed) {
            EXPECT_EQ(parsed->kind, *c.kind) << c.input;
            EXPECT_EQ(parsed->label, c.label) << c.input;
        }
    }
}

// "Any" on either side matches everything. Otherwise kind and label must both be equal, so a
// window and a web view that share the label "main" do not hear each other's events.
TEST(EventTargetTest, MatchesListenersToWhatAnEventIsSentTo) {
    const auto any = EventTarget::any();
    const auto main_window = EventTarget::window("main");
    const auto main_view = EventTarget::webview("main");
    const auto other_window = EventTarget::window("other");
    struct Case {
        EventTarget listener, sent_to;
        bool reaches;
    };
    const std::vector<Case> cases = {
        {any, any, true},
        {any, main_window, true},
        {any, main_view, true},
        {main_window, any, true},  // a broadcast reaches every listener
        {main_window, main_window, true},
        {main_window, other_window, false},
        {main_window, main_view, false},  // same label, other kind
        {main_view, main_window, false},
        {main_view, main_view, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(target_matches(c.listener, c.sent_to), c.reaches)
            << static_cast<int>(c.listener.kind) << c.listener.label << " <- " << static_cast<int>(c.sent_to.kind)
            << c.sent_to.label;
    }
}

TEST(DeliveryScriptTest, SplicesOnlyJsonIntoTheScript) {
    // The 12 is the page's callback number and the 3 is the listener's id; the two are easily
    // swapped. The quote and the newline in the path must come out escaped, or they would end the
    // string literal in the middle of the script.
    const std::string script = delivery_script(12, "open-markdown-files", 3, json::array({"/a \")\n</script>", "/b"}));
    EXPECT_EQ(script,
              "window.__QUILLBAY_INTERNALS__.deliver(12, "
              "{\"event\":\"open-markdown-files\",\"id\":3,\"payload\":[\"/a \\\")\\n</script>\",\"/b\"]})");
}

// The JSON library throws on invalid UTF-8 when it writes text in its default mode. The script
// must instead carry the replacement character U+FFFD, the bytes EF BF BD, so that one odd file
// name does not cost the page the whole event.
TEST(DeliveryScriptTest, APathThatIsNotUtf8StillReachesThePage) {
    const std::string script = delivery_script(1, "e", 1, json::array({std::string("/bad\xff.md")}));
    EXPECT_NE(script.find("/bad\xEF\xBF\xBD.md"), std::string::npos) << script;
}

TEST_F(HubFixture, AnEventReachesEachMatchingListenerWithItsOwnIdAndCallback) {
    const auto close_id = hub.listen(std::string(close_requested_event), EventTarget::window("main"), 7);
    const auto any_id = hub.listen(std::string(close_requested_event), EventTarget::any(), 8);
    hub.listen(std::string(close_requested_event), EventTarget::window("other"), 9);
    hub.listen(std::string(drag_drop_event), EventTarget::window("main"), 10);
    EXPECT_NE(close_id, any_id);

    // Four listeners, two reached: 9 waits for another window and 10 for another event. The return
    // value counts the listeners reached.
    EXPECT_EQ(hub.emit(close_requested_event, EventTarget::window("main"), nullptr), 2u);
    ASSERT_EQ(handlers(), (std::vector<std::uint64_t>{7, 8}));
    // The record holds the listener's own id and the call around it holds the callback number, so
    // two listeners to one event get two different records.
    EXPECT_EQ(delivered[0].record, (json{{"event", close_requested_event}, {"id", close_id}, {"payload", nullptr}}));
    EXPECT_EQ(delivered[1].record["id"], any_id);
}

TEST_F(HubFixture, UnlistenEndsOneListenerOnly) {
    const auto first = hub.listen("e", EventTarget::any(), 1);
    hub.listen("e", EventTarget::any(), 2);
    // An id is honoured only together with its event's name. The emit that follows reaches both
    // listeners, which shows that neither of these calls removed one.
    hub.unlisten("other-event", first);  // the id belongs to "e": nothing happens
    hub.unlisten("e", 999);              // unknown: nothing happens
    hub.emit("e", EventTarget::any(), 1);
    EXPECT_EQ(handlers(), (std::vector<std::uint64_t>{1, 2}));

    hub.unlisten("e", first);
    delivered.clear();
    hub.emit("e", EventTarget::any(), 2);
    EXPECT_EQ(handlers(), (std::vector<std::uint64_t>{2}));
}

TEST_F(HubFixture, AGonePageTakesEveryListenerWithItAndIdsAreNotReused) {
    const auto old_id = hub.listen(std::string(close_requested_event), EventTarget::window("main"), 1);
    ASSERT_TRUE(hub.has_listener(close_requested_event, EventTarget::window("main")));
    // What happens when the page goes away: its callbacks no longer exist, so no script may be
    // sent to them.
    hub.clear();
    EXPECT_FALSE(hub.has_listener(close_requested_event, EventTarget::window("main")));
    EXPECT_EQ(hub.emit(close_requested_event, EventTarget::window("main"), nullptr), 0u);
    EXPECT_TRUE(delivered.empty());

    // The new page's callbacks count from 1 again; its listener ids never meet the old page's.
    const auto new_id = hub.listen(std::string(close_requested_event), EventTarget::window("main"), 1);
    // Because ids keep growing, an id left over from the old page cannot name a listener of the
    // new one.
    EXPECT_GT(new_id, old_id);
}

// The question uses the same matching as emit(): a window target does not find a listener on the
// web view of the same label. A caller can thus know beforehand whether an event would be heard.
TEST_F(HubFixture, HasListenerAsksTheWayAnEmitWouldReach) {
    hub.listen(std::string(drag_drop_event), EventTarget::webview("main"), 1);
    EXPECT_TRUE(hub.has_listener(drag_drop_event, EventTarget::webview("main")));
    EXPECT_FALSE(hub.has_listener(drag_drop_event, EventTarget::window("main")));
    EXPECT_FALSE(hub.has_listener(close_requested_event, EventTarget::webview("main")));
}

TEST_F(HubFixture, HandedOverFilesWaitForTheFirstListenerAndReachItOnce) {
    // This event is on the hub's waiting list, so broadcasts sent before the page listens are kept
    // in order. "other" is not on it and is lost at once.
    hub.emit(open_files_event, EventTarget::any(), json::array({"/one.md"}));
    hub.emit(open_files_event, EventTarget::any(), json::array({"/two.md"}));
    hub.emit("other", EventTarget::any(), 1);  // not held: nobody hears it, ever
    EXPECT_TRUE(delivered.empty());

    // A page that went away before listening loses nothing that waits.
    hub.clear();
    // Listening to another event must not release the waiting ones.
    hub.listen("other", EventTarget::any(), 5);
    const auto first = hub.listen(std::string(open_files_event), EventTarget::any(), 6);
    // Both broadcasts are delivered from within listen(), oldest first, and carry the id that this
    // call returns.
    ASSERT_EQ(handlers(), (std::vector<std::uint64_t>{6, 6}));
    EXPECT_EQ(delivered[0].record["payload"], json::array({"/one.md"}));
    EXPECT_EQ(delivered[1].record["payload"], json::array({"/two.md"}));
    EXPECT_EQ(delivered[1].record["id"], first);

    delivered.clear();
    // The queue was emptied by the first listener, so a second one gets nothing old; from here on
    // both hear new broadcasts directly.
    hub.listen(std::string(open_files_event), EventTarget::any(), 7);
    EXPECT_TRUE(delivered.empty());
    hub.emit(open_files_event, EventTarget::any(), json::array({"/three.md"}));
    EXPECT_EQ(handlers(), (std::vector<std::uint64_t>{6, 7}));
}

// A broadcast that was heard is finished. The page that comes after clear() does not get it again,
// so callback 2 stays silent and the list still shows only the delivery to 1.
TEST_F(HubFixture, OnlyABroadcastThatNobodyHearsWaits) {
    hub.listen(std::string(open_files_event), EventTarget::any(), 1);
    hub.emit(open_files_event, EventTarget::any(), json::array({"/heard.md"}));
    hub.clear();
    hub.listen(std::string(open_files_event), EventTarget::any(), 2);
    EXPECT_EQ(handlers(), (std::vector<std::uint64_t>{1}));
}

// The "event" plugin on a hub: listen and unlisten as the page calls them.
class EventPluginTest : public HubFixture {
protected:
    // Built with an empty owner, this pointer refers to the fixture's hub but never deletes it.
    // The hub belongs to the base class and so outlives the plugin declared here.
    std::shared_ptr<EventHub> shared{std::shared_ptr<EventHub>{}, &hub};  // not owned
    // The plugin finds the hub by the label of the calling window. A null pointer stands for a
    // window that has no web view.
    std::unique_ptr<Plugin> plugin = event_plugin([this](std::string_view label) {
        return label == "main" ? shared : nullptr;
    });
    testing::SyncHost host;

    Outcome call(std::string command, json args, std::string window = "main") {
        Invocation invocation{"plugin:event|" + command, Caller{std::move(window), true}, {}, std::move(args)};
        std::optional<Outcome> answer;
        // The answer is written through a reference to a local, so it has to arrive before
        // invoke() returns; the host must run its tasks in place.
        EXPECT_TRUE(plugin->invoke(command, std::move(invocation), Scope{}, host,
                                   [&](Outcome outcome) { answer = std::move(outcome); }));
        EXPECT_TRUE(answer.has_value());
        return answer.value_or(Failure{"no answer"});
    }
};

TEST_F(EventPluginTest, ListenAnswersTheIdThatUnlistenTakes) {
    const Outcome listened = call("listen", {{"event", "e"}, {"target", {{"kind", "Any"}}}, {"handler", 4}});
    ASSERT_TRUE(std::holds_alternative<Reply>(listened));
    const json id = std::get<json>(std::get<Reply>(listened).value);
    // The id goes back into `unlisten` exactly as the page received it, so the plugin has to
    // accept the very form it answers with.
    ASSERT_TRUE(id.is_number_unsigned());
    EXPECT_EQ(host.main_tasks, 1);  // the hub is used on the main thread

    hub.emit("e", EventTarget::any(), "x");
    EXPECT_EQ(handlers(), (std::vector<std::uint64_t>{4}));

    const Outcome removed = call("unlisten", {{"event", "e"}, {"eventId", id}});
    ASSERT_TRUE(std::holds_alternative<Reply>(removed));
    // Unlisten has nothing to report, yet it must still answer, and null is the successful answer.
    EXPECT_TRUE(std::get<json>(std::get<Reply>(removed).value).is_null());
    EXPECT_FALSE(hub.has_listener("e", EventTarget::any()));
}

TEST_F(EventPluginTest, RefusesBadArgumentsWithATextAndRegistersNothing) {
    // One fault per call: a missing event name, an unknown target kind, a callback number that is
    // negative, a text or a fraction, and an unlisten without an id. The number must be refused
    // and not converted, as 1.5 cut to 1 would call some other callback.
    const std::vector<std::pair<std::string, json>> cases = {
        {"listen", {{"target", {{"kind", "Any"}}}, {"handler", 1}}},
        {"listen", {{"event", "e"}, {"target", {{"kind", "Nowhere"}}}, {"handler", 1}}},
        {"listen", {{"event", "e"}, {"target", {{"kind", "Any"}}}, {"handler", -1}}},
        {"listen", {{"event", "e"}, {"target", {{"kind", "Any"}}}, {"handler", "1"}}},
        {"listen", {{"event", "e"}, {"target", {{"kind", "Any"}}}, {"handler", 1.5}}},
        {"unlisten", {{"event", "e"}}},
    };
    for (const auto& [command, args] : cases) {
        const Outcome outcome = call(command, args);
        ASSERT_TRUE(std::holds_alternative<Failure>(outcome)) << args;
        EXPECT_NE(std::get<Failure>(outcome).text.find("invalid args"), std::string::npos) << args;
    }
    // Asking with "Any" matches a listener on whatever target, so this one check covers all the
    // refused listens.
    EXPECT_FALSE(hub.has_listener("e", EventTarget::any()));
}

TEST_F(EventPluginTest, AWindowWithoutAWebViewGetsAFailureAndOtherCommandsAreNotFound) {
    // The label "other" makes the lookup return null. The plugin must answer with a failure and
    // not use the pointer.
    const Outcome outcome = call("listen", {{"event", "e"}, {"target", {{"kind", "Any"}}}, {"handler", 1}}, "other");
    ASSERT_TRUE(std::holds_alternative<Failure>(outcome));
    EXPECT_EQ(std::get<Failure>(outcome).text, "window other has no web view");

    // Built by hand because call() expects each command to be claimed. The page may listen through
    // this plugin, but `emit` is declined.
    Invocation emit{"plugin:event|emit", Caller{"main", true}, {}, json{{"event", "e"}}};
    EXPECT_FALSE(plugin->invoke("emit", std::move(emit), Scope{}, host, [](Outcome) {}));
}

}  // namespace
}  // namespace fw
