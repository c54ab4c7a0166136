// The ipc transport's requests and answers without a web view: the command in the path, the caller
// check, bodies into invocations, outcomes into answers.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "framework/core/ipc_request.h"

namespace fw {
namespace {

using nlohmann::json;

// Copies by length, so NULs and bytes that are not UTF-8 reach the comparison unchanged.
std::string text_of(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }
Bytes bytes_of(std::string_view text) { return Bytes(text.begin(), text.end()); }

TEST(CommandFromPathTest, DecodesTheUriComponentOfTheCommand) {
    struct Case {
        std::string path;
        std::optional<std::string> command;
    };
    // The leading slash is required and dropped, and the rest is decoded as one component:
    // "/a%2Fb" gives "a/b", not two path segments. Characters that arrive unescaped are accepted
    // as they are. A broken name yields no command rather than a partly decoded one.
    const std::vector<Case> cases = {
        {"/plugin%3Afs%7Cread_text_file", "plugin:fs|read_text_file"},
        {"/plugin:fs|read_text_file", "plugin:fs|read_text_file"},
        {"/startup_files", "startup_files"},
        {"/caf%C3%A9%20%E6%96%87", "café 文"},
        {"/a%2Fb", "a/b"},
        {"/", std::nullopt},                 // no name
        {"", std::nullopt},                  // no path
        {"startup_files", std::nullopt},     // not a path
        {"/bad%zzescape", std::nullopt},     // broken escape
        {"/trailing%4", std::nullopt},       // cut escape
        {"/nul%00byte", std::nullopt},       // a NUL would cut the name short
        {"/latin1%E9", std::nullopt},        // not UTF-8
    };
    for (const Case& c : cases) EXPECT_EQ(command_from_path(c.path), c.command) << c.path;
}

TEST(IdentifyCallerTest, OnlyOurOriginInAWindowsViewIsOurPage) {
    struct Case {
        std::optional<std::string> origin;
        std::optional<std::string> window;
        bool own_page;
    };
    // Both conditions must hold: the origin equals ours exactly, and the view belongs to a window.
    // A port, a longer host or other letter case makes it a different origin, so neither a prefix
    // nor a case-insensitive comparison would do.
    const std::vector<Case> cases = {
        {"quillbay://localhost", "main", true},
        {"quillbay://localhost", std::nullopt, false},  // a view of no window of ours
        {std::nullopt, "main", false},                  // <img src="ipc://…">, a navigation
        {"null", "main", false},                        // a sandboxed or data: frame
        {"quillbay://localhost:1", "main", false},
        {"quillbay://localhost.evil", "main", false},
        {"https://example.com", "main", false},
        {"QUILLBAY://LOCALHOST", "main", false},
    };
    for (const Case& c : cases) {
        Headers headers;
        // An absent header and the text "null" are separate cases: browsers send the latter for
        // opaque origins.
        if (c.origin) headers["origin"] = *c.origin;
        const Caller caller = identify_caller(headers, c.window);
        EXPECT_EQ(caller.own_page, c.own_page) << c.origin.value_or("(none)") << " " << c.window.value_or("(none)");
        // The label is reported even for a foreign page, so it says nothing about trust; own_page
        // has to be checked as well. Without a window it is empty.
        EXPECT_EQ(caller.window_label, c.window.value_or(""));
    }
}

TEST(BuildInvocationTest, AJsonBodyBecomesTheNamedArguments) {
    const Headers headers{{"content-type", "application/json"}, {"origin", "quillbay://localhost"}};
    auto built =
        build_invocation("plugin:fs|exists", Caller{"main", true}, headers, bytes_of(R"({"path":"/a b/c.md"})"));
    ASSERT_TRUE(std::holds_alternative<Invocation>(built));
    const Invocation& call = std::get<Invocation>(built);
    EXPECT_EQ(call.command, "plugin:fs|exists");
    EXPECT_EQ(call.caller.window_label, "main");
    EXPECT_TRUE(call.caller.own_page);
    // Stops the test before the pointer is dereferenced; json() is null when the body was not
    // taken as JSON.
    ASSERT_NE(call.json(), nullptr);
    // The extra parentheses keep the macro from splitting the braced value at its comma.
    EXPECT_EQ(*call.json(), (json{{"path", "/a b/c.md"}}));
    EXPECT_EQ(call.headers.at("origin"), "quillbay://localhost");
}

TEST(BuildInvocationTest, AnOctetStreamBodyStaysBytesWithItsHeaders) {
    // A NUL, a brace and bytes that are not UTF-8: none of them may end the body early or make it
    // look like JSON.
    const Bytes body = {0x00, 0xff, '{', 0x80};
    // Letter case, parameters after the semicolon and surrounding spaces must not change how the
    // body is read.
    for (const std::string type :
         {"application/octet-stream", "Application/Octet-Stream; x=y", " application/octet-stream "}) {
        const Headers headers{{"content-type", type}, {"path", "%2Ftmp%2Fa%20b.png"}};
        auto built = build_invocation("plugin:fs|write_file", Caller{"main", true}, headers, body);
        ASSERT_TRUE(std::holds_alternative<Invocation>(built)) << type;
        const Invocation& call = std::get<Invocation>(built);
        ASSERT_NE(call.bytes(), nullptr) << type;
        EXPECT_EQ(*call.bytes(), body);
        // The header is passed on still encoded; decoding the path is left to the command.
        EXPECT_EQ(call.headers.at("path"), "%2Ftmp%2Fa%20b.png");
    }
    // An empty file write: WebKit hands over no body at all, which is zero bytes, not a failure.
    auto empty = build_invocation("plugin:fs|write_text_file", Caller{"main", true},
                                  {{"content-type", "application/octet-stream"}}, {});
    ASSERT_TRUE(std::holds_alternative<Invocation>(empty));
    // An empty body is therefore judged by its content type: zero bytes here, but a failure when
    // declared as JSON, as the next test shows.
    ASSERT_NE(std::get<Invocation>(empty).bytes(), nullptr);
    EXPECT_TRUE(std::get<Invocation>(empty).bytes()->empty());
}

TEST(BuildInvocationTest, ABodyThatIsNoJsonObjectIsAFailure) {
    // The first two do not parse. The next three are valid JSON but no object, so they hold no
    // named arguments. The last is an object whose string is not UTF-8.
    const std::vector<std::string> bodies = {"", "{", "[1,2]", "\"text\"", "null", "{\"a\":\"\xff\"}"};
    for (const std::string& body : bodies) {
        auto built = build_invocation("plugin:fs|exists", Caller{"main", true}, {{"content-type", "application/json"}},
                                      bytes_of(body));
        ASSERT_TRUE(std::holds_alternative<Failure>(built)) << body;
        // Only the command's name is required in the text, leaving the parser's wording free to
        // change.
        EXPECT_NE(std::get<Failure>(built).text.find("plugin:fs|exists"), std::string::npos);
    }
}

TEST(AnswerForTest, JsonBytesAndFailuresAreMarkedForThePage) {
    struct Case {
        Outcome outcome;
        int status;
        std::string content_type;
        // The expected value of the quillbay-answer header, or nothing where the header must be
        // absent.
        std::optional<std::string> marked;
        std::string body;
    };
    // A reply without a value still sends "null", so the page can parse it as JSON. A byte that is
    // not UTF-8 becomes U+FFFD. An empty bytes reply keeps its mark, which is what tells it from
    // an empty text.
    const std::vector<Case> cases = {
        {Reply::json(json{{"a", 1}}), 200, "application/json", std::nullopt, R"({"a":1})"},
        {Reply::none(), 200, "application/json", std::nullopt, "null"},
        {Reply::json(json::array({std::string("bad\xff")})), 200, "application/json", std::nullopt,
         "[\"bad\xEF\xBF\xBD\"]"},
        {Reply::bytes(Bytes{0, 1, 2}), 200, "application/octet-stream", "bytes", std::string("\0\1\2", 3)},
        {Reply::bytes(Bytes{}), 200, "application/octet-stream", "bytes", ""},
        {Failure{"missing file path"}, 400, "text/plain; charset=utf-8", std::nullopt, "missing file path"},
    };
    for (const Case& c : cases) {
        const HttpResponse response = answer_for(c.outcome);
        EXPECT_EQ(response.status, c.status) << c.body;
        EXPECT_EQ(response.content_type, c.content_type) << c.body;
        EXPECT_EQ(text_of(response.body), c.body);
        // Failures need this header as much as successes: without it the browser would hide the
        // error text from the page.
        EXPECT_EQ(response.headers.at("access-control-allow-origin"), "quillbay://localhost");
        // A script can read a custom header of a cross-origin answer only if it is listed here, so
        // without it the page would not see the mark.
        EXPECT_EQ(response.headers.at("access-control-expose-headers"), "Quillbay-Answer");
        const auto marked = response.headers.find("quillbay-answer");
        EXPECT_EQ(marked == response.headers.end() ? std::nullopt : std::optional(marked->second), c.marked) << c.body;
    }
}

TEST(RefusalTest, NamesTheCommandThatDidNotRun) {
    const HttpResponse response = refusal("plugin:fs|read_file");
    // Any error status will do; the page's message is in the body, which is compared exactly.
    EXPECT_GE(response.status, 400);
    EXPECT_EQ(text_of(response.body), "Command plugin:fs|read_file not allowed by ACL");
    EXPECT_EQ(response.headers.at("access-control-allow-origin"), "quillbay://localhost");
}

}  // namespace
}  // namespace fw
