#include <gtest/gtest.h>

#include "bridge_fixtures.h"
#include "framework/core/path_plugin.h"

namespace fw {
namespace {

using testing::dispatch_once;
using testing::failure_text;
using testing::json_call;
using testing::json_reply;

struct JoinCase {
    std::vector<std::string> parts;
    const char* joined;
};

TEST(JoinPaths, PutsThePartsTogetherAndNormalisesWithoutTheDisk) {
    const JoinCase cases[] = {
        {{"/docs", "a.md"}, "/docs/a.md"},
        {{"/docs/", "a.md"}, "/docs/a.md"},
        {{"/docs", "../img/x.png"}, "/img/x.png"},
        {{"/docs/sub", "./a_assets"}, "/docs/sub/a_assets"},
        {{"/docs", "/img"}, "/docs/img"},  // a later absolute part is appended, not a replacement
        {{"/docs//deep///", "x"}, "/docs/deep/x"},
        {{"/", ".."}, "/"},  // nothing above the root
        {{"/a", "../../b"}, "/b"},
        {{"a", "../../b"}, "../b"},  // a relative path keeps what it cannot resolve
        {{"..", "x"}, "../x"},
        {{"a", ".."}, "."},
        {{}, "."},
        {{"", ""}, "."},
        {{"", "a.md"}, "a.md"},  // an empty part must not make the path absolute
        {{"/docs", ""}, "/docs"},
        {{"/docs\\sub", "a\\b.md"}, "/docs\\sub/a\\b.md"},  // "\" is an ordinary character
        {{"/文档", "图片 1.png"}, "/文档/图片 1.png"},
        {{"/a", "b", "c.md"}, "/a/b/c.md"},
    };
    for (const JoinCase& c : cases) {
        EXPECT_EQ(join_paths(c.parts), c.joined) << ::testing::PrintToString(c.parts);
    }
}

struct ComponentCase {
    const char* path;
    std::optional<std::string> dirname, basename, extname;
};

TEST(PathComponents, FollowTheLastComponentRules) {
    const std::nullopt_t none = std::nullopt;
    const ComponentCase cases[] = {
        {"/docs/a.md", "/docs", "a.md", "md"},
        {"/docs/a.MD", "/docs", "a.MD", "MD"},  // letter case is the caller's business
        {"/docs/.md", "/docs", ".md", none},    // its only dot is its first character
        {"/docs/..md", "/docs", "..md", "md"},
        {"/docs/.config.json", "/docs", ".config.json", "json"},
        {"/docs/notes.", "/docs", "notes.", ""},  // a trailing dot: the empty extension
        {"/docs/notes", "/docs", "notes", none},
        {"/docs/a.tar.gz", "/docs", "a.tar.gz", "gz"},
        {"/docs/sub.d/file", "/docs/sub.d", "file", none},  // only the last component counts
        {"/docs/a.md/", "/docs", "a.md", "md"},             // trailing separators are ignored
        {"/docs//a.md", "/docs", "a.md", "md"},
        {"/a.md", "/", "a.md", "md"},
        {"/", none, none, none},
        {"///", none, none, none},
        {"", none, none, none},
        {"a.md", ".", "a.md", "md"},  // a bare name lies in the folder it is relative to
        {"sub/a.md", "sub", "a.md", "md"},
        {"/docs/..", "/docs", none, none},  // ".." is kept as written, and names no entry of its own
        {"..", ".", none, none},
        {"/docs/.", "/", "docs", none},  // a trailing "." names the folder itself
        {"/docs/./", "/", "docs", none},
        {"/docs/./a.md", "/docs", "a.md", "md"},
        {"./a.md", ".", "a.md", "md"},
        {"/./a.md", "/", "a.md", "md"},
        {".", none, none, none},
        {"/docs/a\\b.md", "/docs", "a\\b.md", "md"},  // "\" is part of the name
        {"C:\\docs\\a.md", ".", "C:\\docs\\a.md", "md"},
        {"/文档/说明.markdown", "/文档", "说明.markdown", "markdown"},
    };
    for (const ComponentCase& c : cases) {
        EXPECT_EQ(parent_path(c.path), c.dirname) << "dirname of " << c.path;
        EXPECT_EQ(file_name(c.path), c.basename) << "basename of " << c.path;
        EXPECT_EQ(extension(c.path), c.extname) << "extname of " << c.path;
    }
}

class PathCommands : public ::testing::Test {
protected:
    Outcome call(const std::string& command, nlohmann::json args) {
        return dispatch_once(dispatcher_, host_, json_call("plugin:path|" + command, std::move(args)));
    }

private:
    std::unique_ptr<Plugin> plugin_ = path_plugin();
    Authority authority_{{{"plugin:path|join", {Grant{{"main"}, true}}},
                          {"plugin:path|dirname", {Grant{{"main"}, true}}},
                          {"plugin:path|extname", {Grant{{"main"}, true}}},
                          {"plugin:path|basename", {Grant{{"main"}, true}}},
                          {"plugin:path|normalize", {Grant{{"main"}, true}}}},
                         {}};
    Dispatcher dispatcher_{authority_, {plugin_.get()}, nullptr};
    testing::SyncHost host_;
};

TEST_F(PathCommands, AnswerTheRulesAndTheirFailureTexts) {
    EXPECT_EQ(json_reply(call("join", {{"paths", {"/docs", "../img/x.png"}}})), "/img/x.png");
    EXPECT_EQ(json_reply(call("dirname", {{"path", "/docs/a.md"}})), "/docs");
    EXPECT_EQ(json_reply(call("extname", {{"path", "/docs/a.MD"}})), "MD");
    EXPECT_EQ(json_reply(call("basename", {{"path", "/docs/a.md"}})), "a.md");
    EXPECT_EQ(json_reply(call("basename", {{"path", "/docs/a.md"}, {"ext", ".md"}})), "a");

    EXPECT_EQ(failure_text(call("dirname", {{"path", "/"}})), "path does not have a parent");
    EXPECT_EQ(failure_text(call("extname", {{"path", "/docs/.md"}})), "path does not have an extension");
    EXPECT_EQ(failure_text(call("basename", {{"path", "/"}})), "path does not have a basename");
}

TEST_F(PathCommands, RefuseMalformedArgumentsAndLeaveOtherCommandsUnknown) {
    EXPECT_EQ(failure_text(call("dirname", nlohmann::json::object())),
              "invalid args `path` for command `dirname`: missing required key path");
    EXPECT_EQ(failure_text(call("extname", {{"path", 3}})), "invalid args `path` for command `extname`: expected a string");
    EXPECT_EQ(failure_text(call("join", {{"paths", {"/a", 1}}})),
              "invalid args `paths` for command `join`: expected an array of texts");
    // Granted, but never called by the interface, so not provided.
    EXPECT_EQ(failure_text(call("normalize", {{"path", "/a/../b"}})), "Command plugin:path|normalize not found");
}

}  // namespace
}  // namespace fw
