/*
 * Pins down the rules of glob_match and Authority with small fixed inputs. The glob test runs a
 * table of pattern and text pairs. Both authority tests build the same grants through
 * sample_authority, then ask about commands, windows, page kinds and plugin scopes.
 */
#include <gtest/gtest.h>

#include "framework/core/acl.h"

namespace fw {
namespace {

struct GlobCase {
    const char* pattern;
    const char* text;
    bool matches;
};

// In the last row the star must take all but the final three characters. A matcher that gave up
// when "aa" is followed by another "a" instead of "b" would wrongly answer false.
TEST(GlobMatch, FollowsTheStarAndQuestionMarkRules) {
    const GlobCase cases[] = {
        {"main", "main", true},
        {"main", "main2", false},
        {"main", "mai", false},
        {"main", "", false},
        {"", "", true},
        {"*", "", true},
        {"**", "/any/depth/.hidden/file", true},
        {"**/*", "/home/me/.config/a.png", true},
        {"**/*", "a.png", false},  // no separator to match
        {"https://*", "https://example.com/a?b", true},
        {"https://*", "http://example.com", false},
        {"mailto:*", "mailto:", true},
        {"file:*", "files:x", false},
        {"/docs/*.md", "/docs/sub/a.md", true},  // "*" crosses "/"
        {"/docs/*.md", "/docs/a.mdx", false},
        {"a?c", "abc", true},
        {"a?c", "ac", false},
        {"*a*b*c*", "xxaxxbxxcxx", true},
        {"*a*b*c*", "xxaxxcxxbxx", false},
        {"*aab", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaab", true},  // back-tracking after a partial match
    };
    for (const GlobCase& c : cases) {
        // EXPECT lets the remaining rows run after a mismatch, and the message names the pair,
        // since all rows share this line.
        EXPECT_EQ(glob_match(c.pattern, c.text), c.matches) << c.pattern << " ~ " << c.text;
    }
}

// A grant joins window label patterns with a flag: true limits it to our own page, false admits
// other pages too. read_dir has its matching grant second, so a lookup that stopped at the first
// would fail the test. Only "fs" is given a scope.
Authority sample_authority() {
    return Authority(
        {
            {"plugin:fs|exists", {Grant{{"main"}, true}}},
            {"plugin:fs|read_dir", {Grant{{"other"}, true}, Grant{{"ma*"}, true}}},
            {"plugin:opener|open_url", {Grant{{"main"}, false}}},
        },
        {{"fs", Scope{{nlohmann::json{{"path", "**"}}}, {}}}});
}

TEST(Authority, AllowsAGrantedCommandOnlyForAMatchingWindowAndPageKind) {
    const Authority authority = sample_authority();
    EXPECT_TRUE(authority.allows("plugin:fs|exists", "main", true));
    EXPECT_FALSE(authority.allows("plugin:fs|exists", "main", false)) << "a local-page grant needs our own page";
    EXPECT_FALSE(authority.allows("plugin:fs|exists", "settings", true));
    EXPECT_FALSE(authority.allows("plugin:fs|read", "main", true)) << "not granted at all";
    // "exist" is the start of the granted "exists": a command name must match as a whole.
    EXPECT_FALSE(authority.allows("plugin:fs|exist", "main", true));
    EXPECT_TRUE(authority.allows("plugin:fs|read_dir", "main", true)) << "the second grant's glob matches";
    EXPECT_TRUE(authority.allows("plugin:opener|open_url", "main", false)) << "a grant for any page";
}

TEST(Authority, AnswersThePluginsScopeOrAnEmptyOne) {
    const Authority authority = sample_authority();
    // ASSERT, because the next line reads element 0, which an empty list does not have.
    ASSERT_EQ(authority.scope("fs").allow.size(), 1u);
    EXPECT_EQ(authority.scope("fs").allow[0]["path"], "**");
    EXPECT_TRUE(authority.scope("opener").allow.empty());
    EXPECT_TRUE(authority.scope("opener").deny.empty());
}

}  // namespace
}  // namespace fw
