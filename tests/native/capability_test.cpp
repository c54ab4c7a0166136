// The capability window "main" carries: which commands pass the gate, and the plugins' scopes.
#include "config/capability.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

// Built once during static initialisation, before any test runs, and const, so the three tests
// read the same grants and can run in any order.
const fw::Authority authority = quillbay::build_authority();

TEST(Capability, GrantsEachPluginItsCommandsForMainOnly) {
    // Commands expected per plugin, keyed by the name between "plugin:" and the bar. Granting or
    // withdrawing one command changes its plugin's number here and the total checked at the end.
    const std::map<std::string, std::size_t> per_plugin = {
        {"app", 8},  {"dialog", 3},    {"event", 4}, {"fs", 15},   {"image", 5},   {"menu", 22},   {"opener", 2},
        {"path", 8}, {"resources", 1}, {"sql", 4},   {"tray", 12}, {"webview", 4}, {"window", 30},
    };
    std::map<std::string, std::size_t> counted;
    for (const auto& [command, grants] : authority.allowed()) {
        ASSERT_TRUE(command.starts_with("plugin:")) << command;
        // The bar must be found before the cut below: with npos the rest of the command would be
        // counted as a plugin name.
        const std::size_t bar = command.find('|');
        ASSERT_NE(bar, std::string::npos) << command;
        // "plugin:" is 7 characters long, so in "plugin:fs|read_file" the bar is at 9 and
        // substr(7, 2) gives "fs".
        ++counted[command.substr(7, bar - 7)];
        // Without this, a command with an empty grant list would skip the loop below and pass
        // unchecked.
        ASSERT_FALSE(grants.empty()) << command;
        for (const fw::Grant& grant : grants) {
            // Compares the whole list, so a grant that names a second window beside "main" fails
            // too.
            EXPECT_EQ(grant.windows, std::vector<std::string>{"main"}) << command;
            EXPECT_TRUE(grant.local_page_only) << command;
        }
    }
    // Map equality works both ways: a plugin missing from either side fails, as does a differing
    // count.
    EXPECT_EQ(counted, per_plugin);
    EXPECT_EQ(authority.allowed().size(), 118u);
}

// One call put to the gate and the answer expected; own_page is false when the call comes from a
// page other than the application's own.
struct GateCase {
    const char* command;
    const char* window;
    bool own_page;
    bool allowed;
};

TEST(Capability, GateAnswersTheInterfacesCallsAndRefusesTheRest) {
    // The last refusals each change one thing about the allowed "plugin:fs|read_text_file" row:
    // the window, the page or the name. "mainx" rules out matching windows by prefix, and the
    // trailing space rules out trimming names.
    const GateCase cases[] = {
        // what the interface calls
        {"plugin:fs|read_text_file", "main", true, true},
        {"plugin:fs|read_file", "main", true, true},
        {"plugin:fs|write_text_file", "main", true, true},
        {"plugin:fs|write_file", "main", true, true},
        {"plugin:fs|read_dir", "main", true, true},
        {"plugin:fs|exists", "main", true, true},
        {"plugin:fs|file_stamp", "main", true, true},
        {"plugin:fs|mkdir", "main", true, true},
        {"plugin:fs|copy_file", "main", true, true},
        {"plugin:path|join", "main", true, true},
        {"plugin:path|dirname", "main", true, true},
        {"plugin:path|extname", "main", true, true},
        {"plugin:path|basename", "main", true, true},
        {"plugin:dialog|open", "main", true, true},
        {"plugin:dialog|save", "main", true, true},
        {"plugin:sql|load", "main", true, true},
        {"plugin:sql|select", "main", true, true},
        {"plugin:sql|execute", "main", true, true},
        {"plugin:opener|open_url", "main", true, true},
        {"plugin:window|is_fullscreen", "main", true, true},
        {"plugin:window|set_fullscreen", "main", true, true},
        {"plugin:window|destroy", "main", true, true},
        {"plugin:window|internal_toggle_maximize", "main", true, true},
        {"plugin:event|listen", "main", true, true},
        {"plugin:event|unlisten", "main", true, true},
        // the commands that change the window, but for the three above
        {"plugin:window|maximize", "main", true, false},
        {"plugin:window|minimize", "main", true, false},
        {"plugin:window|set_size", "main", true, false},
        {"plugin:window|set_position", "main", true, false},
        {"plugin:window|set_title", "main", true, false},
        {"plugin:window|hide", "main", true, false},
        {"plugin:window|close", "main", true, false},
        // the fs handle commands
        {"plugin:fs|read", "main", true, false},
        {"plugin:fs|seek", "main", true, false},
        {"plugin:fs|fstat", "main", true, false},
        {"plugin:fs|ftruncate", "main", true, false},
        {"plugin:fs|remove", "main", true, false},
        // another window, another page, a look-alike name
        {"plugin:fs|read_text_file", "settings", true, false},
        {"plugin:fs|read_text_file", "mainx", true, false},
        {"plugin:fs|read_text_file", "main", false, false},
        {"plugin:fs|read_text_file ", "main", true, false},
        {"startup_files", "main", true, false},  // answered without the gate, never through it
    };
    for (const GateCase& c : cases) {
        // EXPECT rather than ASSERT, so one wrong row does not hide the others; the message names
        // the row that failed.
        EXPECT_EQ(authority.allows(c.command, c.window, c.own_page), c.allowed)
            << c.command << " from " << c.window << (c.own_page ? "" : " (other page)");
    }
}

TEST(Capability, ScopesAllowEveryPathAndFourKindsOfAddress) {
    const fw::Scope& fs = authority.scope("fs");
    EXPECT_EQ(fs.allow, (std::vector<nlohmann::json>{{{"path", "**"}}}));
    EXPECT_TRUE(fs.deny.empty());

    const fw::Scope& opener = authority.scope("opener");
    EXPECT_TRUE(opener.deny.empty());
    std::vector<std::string> patterns;
    for (const nlohmann::json& entry : opener.allow) {
        // at() throws when an entry has no "url", so an entry of another shape fails the test
        // instead of being skipped.
        patterns.push_back(entry.at("url").get<std::string>());
    }
    EXPECT_EQ(patterns, (std::vector<std::string>{"mailto:*", "tel:*", "http://*", "https://*"}));

    // Looks at the allow patterns alone, which is enough because the deny list was found empty
    // above.
    const auto opener_allows = [&](const std::string& url) {
        for (const std::string& pattern : patterns) {
            if (fw::glob_match(pattern, url)) {
                return true;
            }
        }
        return false;
    };
    EXPECT_TRUE(opener_allows("https://example.com/a/b?c=d#e"));
    EXPECT_TRUE(opener_allows("http://localhost:1420/"));
    EXPECT_TRUE(opener_allows("mailto:someone@example.com"));
    EXPECT_TRUE(opener_allows("tel:+441234"));
    EXPECT_FALSE(opener_allows("file:///etc/passwd"));
    EXPECT_FALSE(opener_allows("javascript:alert(1)"));
    EXPECT_FALSE(opener_allows("ftp://example.com"));

    // Both lists are expected to be empty although the gate lets the sql commands through: a
    // command's grant and its plugin's scope are separate.
    EXPECT_TRUE(authority.scope("sql").allow.empty());
    EXPECT_TRUE(authority.scope("sql").deny.empty());
}

}  // namespace
