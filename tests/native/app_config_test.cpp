// The compiled-in configuration: identity, the main window, security, packaging, icon and assets.
#include "config/app_config.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace {

// The context is built at the first call and shared by the tests of this program, so it is handed
// out const and no test can change what another sees.
const fw::Context& context() {
    static const fw::Context built = quillbay::build_app_context(quillbay::embedded_asset_table());
    return built;
}

// The version is checked twice, as the text "1.4.0" and as its parsed parts 1, 4 and 0 with no
// pre-release or build text. A new release has to change both sets of expectations.
TEST(AppConfig, Identity) {
    const fw::AppConfig& config = context().config;
    EXPECT_EQ(config.product_name, "Quillbay");
    EXPECT_EQ(config.version, "1.4.0");
    EXPECT_EQ(config.identifier, "com.brimwork.quillbay");
    EXPECT_EQ(config.description, "A local-first Markdown editor");

    const fw::PackageInfo& package = context().package;
    EXPECT_EQ(package.name, "Quillbay");
    EXPECT_EQ(package.authors, "Quillbay");
    EXPECT_EQ(package.description, "A local-first Markdown editor");
    EXPECT_EQ(package.crate_name, "quillbay");
    EXPECT_EQ(package.version.major, 1u);
    EXPECT_EQ(package.version.minor, 4u);
    EXPECT_EQ(package.version.patch, 0u);
    EXPECT_EQ(package.version.pre_release, "");
    EXPECT_EQ(package.version.build, "");
}

TEST(AppConfig, OneMainWindowCentredWithAMinimumAndNoMaximum) {
    const auto& windows = context().config.windows;
    // front() on an empty list is undefined, so the test stops here when the count is wrong.
    ASSERT_EQ(windows.size(), 1u);
    const fw::WindowConfig& main = windows.front();
    EXPECT_EQ(main.label, "main");
    EXPECT_EQ(main.page, "index.html");
    EXPECT_EQ(main.title, "Quillbay");
    EXPECT_EQ(main.width, 1440);
    EXPECT_EQ(main.height, 900);
    EXPECT_EQ(main.min_width, 980);
    EXPECT_EQ(main.min_height, 680);
    // No maximum is expressed by an absent value, not by 0.
    EXPECT_FALSE(main.max_width.has_value());
    EXPECT_FALSE(main.max_height.has_value());
    EXPECT_TRUE(main.create_at_start);
    EXPECT_TRUE(main.centered);
    // The flags are joined into one condition, so a failure tells only that one of the group
    // differs, not which.
    EXPECT_TRUE(main.resizable && main.maximizable && main.minimizable && main.closable);
    EXPECT_TRUE(main.visible && main.focus && main.decorations);
    EXPECT_FALSE(main.fullscreen || main.maximized);
    EXPECT_FALSE(main.always_on_top || main.always_on_bottom || main.skip_taskbar);
    EXPECT_TRUE(main.drag_and_drop);
    EXPECT_FALSE(main.zoom_hotkeys);
}

TEST(AppConfig, NoPolicyAndAnAssetScopeOfEveryPath) {
    const fw::SecurityConfig& security = context().config.security;
    // The policy must be absent; an empty text would still count as a value and fail here.
    EXPECT_FALSE(security.content_security_policy.has_value());
    EXPECT_TRUE(security.asset_protocol_enabled);
    EXPECT_EQ(security.asset_protocol_scope.allow, std::vector<std::string>{"**/*"});
    EXPECT_TRUE(security.asset_protocol_scope.deny.empty());
}

TEST(AppConfig, DevelopmentAndPackagingValues) {
    const fw::AppConfig& config = context().config;
    EXPECT_EQ(config.dev_url, "http://localhost:1420");
    EXPECT_EQ(config.frontend_dist, "../dist");
    EXPECT_EQ(config.bundle_icons,
              (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                                        "icons/icon.icns", "icons/icon.ico"}));
}

// The packaging list names files of the source tree; each must be there and be what its name says.
TEST(AppConfig, PackagingIconsExistWithTheirFormat) {
    // Three steps up from this source file: tests/native, then tests, then the root of the tree.
    // Moving the file to another depth breaks the icon paths.
    const std::filesystem::path root = std::filesystem::path(__FILE__).parent_path().parent_path().parent_path();
    // Gives the first 8 bytes, or an empty string when the file is missing or shorter, because a
    // short read sets the stream's fail state. The empty string matches none of the signatures
    // below, so a missing icon fails the test as well.
    const auto head = [&](const std::string& relative) {
        std::ifstream file(root / relative, std::ios::binary);
        std::string bytes(8, '\0');
        file.read(bytes.data(), 8);
        return file ? bytes : std::string();
    };
    for (const std::string& icon : context().config.bundle_icons) {
        SCOPED_TRACE(icon);
        const std::string magic = head(icon);
        if (icon.ends_with(".png")) {
            // The PNG signature is exactly 8 bytes and holds no NUL, so the whole head can be
            // compared with a plain literal.
            EXPECT_EQ(magic, "\x89PNG\r\n\x1a\n");
        } else if (icon.ends_with(".icns")) {
            EXPECT_EQ(magic.substr(0, 4), "icns");
        } else {
            // The length of 4 is needed because the ICO header begins with a NUL, where a plain
            // literal would end and leave an empty string.
            EXPECT_EQ(magic.substr(0, 4), std::string("\0\0\1\0", 4));
        }
    }
}

TEST(AppConfig, WindowIconIs32By32OpaqueRgba) {
    const fw::Icon& icon = context().window_icon;
    EXPECT_EQ(icon.width, 32);
    EXPECT_EQ(icon.height, 32);
    // 32 x 32 pixels of 4 bytes each make 4096. ASSERT, since the loop and the pixel reads below
    // rely on this size.
    ASSERT_EQ(icon.rgba.size(), 4096u);
    // Alpha is the fourth byte of each pixel, so the offsets are 3, 7, 11 and so on; offset 7 is
    // reported as pixel 7 / 4 = 1. ASSERT stops at the first failure instead of reporting up to
    // 1024.
    for (std::size_t alpha = 3; alpha < icon.rgba.size(); alpha += 4) {
        ASSERT_EQ(icon.rgba[alpha], 255) << "pixel " << alpha / 4;
    }
    // A picture, not a flat fill.
    const auto pixel = [&](std::size_t index) {
        // Copies red, green and blue and leaves alpha out, as the end pointer is exclusive: pixel
        // 1 gives bytes 4 to 6.
        return std::vector<std::uint8_t>(&icon.rgba[index * 4], &icon.rgba[index * 4 + 3]);
    };
    // Index 32 * 16 + 16 = 528 is row 16, column 16, near the centre, compared with the top left
    // corner. An icon with the same colour in both places would fail here even if it were a
    // picture.
    EXPECT_NE(pixel(0), pixel(32 * 16 + 16));
}

TEST(AppConfig, CarriesTheCapabilityAndTheAssets) {
    EXPECT_TRUE(context().authority.allows("plugin:fs|read_text_file", "main", true));
    // Checked with ASSERT because the next line goes through the pointer.
    ASSERT_NE(context().assets, nullptr);
    EXPECT_TRUE(context().assets->get("/index.html").has_value());
}

// An `expected` of nullopt means that the parser must refuse the text.
struct SemverCase {
    const char* text;
    std::optional<fw::SemVer> expected;
};

// Leading zeros are refused in the three numbers and in a numeric pre-release part ("1.4.0-01")
// but allowed in build text ("build.007"). 18446744073709551615 is the largest 64-bit value; one
// more must be refused, not wrapped to 0.
TEST(ParseSemver, FollowsTheGrammar) {
    const SemverCase cases[] = {
        {"1.4.0", fw::SemVer{1, 4, 0, "", ""}},
        {"0.0.0", fw::SemVer{0, 0, 0, "", ""}},
        {"10.20.30", fw::SemVer{10, 20, 30, "", ""}},
        {"1.0.0-rc.1", fw::SemVer{1, 0, 0, "rc.1", ""}},
        {"1.0.0-alpha-beta.0", fw::SemVer{1, 0, 0, "alpha-beta.0", ""}},
        {"1.0.0+build.007", fw::SemVer{1, 0, 0, "", "build.007"}},
        {"1.0.0-x.7+exp.sha-5114f85", fw::SemVer{1, 0, 0, "x.7", "exp.sha-5114f85"}},
        {"18446744073709551615.0.0", fw::SemVer{18446744073709551615ull, 0, 0, "", ""}},
        {"", std::nullopt},
        {"1", std::nullopt},
        {"1.4", std::nullopt},
        {"1.4.0.1", std::nullopt},
        {"01.4.0", std::nullopt},
        {"1.04.0", std::nullopt},
        {"v1.4.0", std::nullopt},
        {"1.4.0 ", std::nullopt},
        {"1..0", std::nullopt},
        {"-1.4.0", std::nullopt},
        {"1.4.0-", std::nullopt},
        {"1.4.0+", std::nullopt},
        {"1.4.0-rc..1", std::nullopt},
        {"1.4.0-01", std::nullopt},
        {"1.4.0-rc_1", std::nullopt},
        {"18446744073709551616.0.0", std::nullopt},
    };
    for (const SemverCase& c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<fw::SemVer> parsed = quillbay::parse_semver(c.text);
        // Once both sides agree on having a value, a parsed result guarantees that `expected` can
        // be read below. A mismatch ends the test, so later rows are not tried.
        ASSERT_EQ(parsed.has_value(), c.expected.has_value());
        if (parsed) {
            EXPECT_EQ(parsed->major, c.expected->major);
            EXPECT_EQ(parsed->minor, c.expected->minor);
            EXPECT_EQ(parsed->patch, c.expected->patch);
            EXPECT_EQ(parsed->pre_release, c.expected->pre_release);
            EXPECT_EQ(parsed->build, c.expected->build);
        }
    }
}

}  // namespace
