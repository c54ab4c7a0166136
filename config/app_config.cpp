/*
 * Gathers the compiled-in literals and the embedded tables into the one framework context the
 * application is built from. build_app_context fills it part by part, and no part reads another's
 * result. Two literals are checked on the way: the version goes through parse_semver and the
 * development address through GLib's URI parser. Either one throws when it is malformed, so a
 * caller gets a complete context or none. parse_semver cuts its text from the right, first the
 * build, then the pre-release, and leaves the three numbers for last.
 */
#include "config/app_config.h"

#include <charconv>
#include <memory>
#include <stdexcept>
#include <string>

#include <glib.h>

#include "config/capability.h"
#include "config/window_icon.h"

namespace quillbay {
namespace {

constexpr std::string_view product_name = "Quillbay";
constexpr std::string_view version = "1.4.0";
constexpr std::string_view identifier = "com.brimwork.quillbay";
constexpr std::string_view description = "A local-first Markdown editor";
constexpr std::string_view dev_server = "http://localhost:1420";

fw::WindowConfig main_window() {
    // The label must stay equal to the window name in build_authority's grant. With another label
    // here no grant would match, and the page's plugin commands would be refused.
    return fw::WindowConfig{
        .label = "main",
        .page = "index.html",
        .title = std::string(product_name),
        .width = 1440,
        .height = 900,
        .min_width = 980,
        .min_height = 680,
        .max_width = std::nullopt,
        .max_height = std::nullopt,
        .create_at_start = true,
        .centered = true,
        .resizable = true,
        .maximizable = true,
        .minimizable = true,
        .closable = true,
        .fullscreen = false,
        .maximized = false,
        .visible = true,
        .decorations = true,
        .focus = true,
        .always_on_top = false,
        .always_on_bottom = false,
        .skip_taskbar = false,
        .drag_and_drop = true,
        .zoom_hotkeys = false,
    };
}

fw::SecurityConfig security() {
    return fw::SecurityConfig{
        .content_security_policy = std::nullopt,
        .asset_protocol_enabled = true,
        .asset_protocol_scope = {.allow = {"**/*"}, .deny = {}},
    };
}

// The address in its normal form; a literal that does not parse stops the configuration.
std::string parsed_url(std::string_view text) {
    GError* raw_error = nullptr;
    const std::unique_ptr<GUri, decltype(&g_uri_unref)> uri(
        g_uri_parse(std::string(text).c_str(), G_URI_FLAGS_NONE, &raw_error), g_uri_unref);
    // Takes ownership only after the parse, because it copies the pointer's value at this moment.
    // Placed before the parse it would hold null, the GError would leak and the message below
    // would be read through null.
    const std::unique_ptr<GError, decltype(&g_error_free)> error(raw_error, g_error_free);
    if (!uri) {
        throw std::runtime_error("invalid development server address " + std::string(text) + ": " + error->message);
    }
    // GLib allocates this string for the caller. The return copies it into a std::string before
    // `normal` frees it.
    const std::unique_ptr<char, decltype(&g_free)> normal(g_uri_to_string(uri.get()), g_free);
    return normal.get();
}

fw::AppConfig app_config() {
    return fw::AppConfig{
        .product_name = std::string(product_name),
        .version = std::string(version),
        .identifier = std::string(identifier),
        .description = std::string(description),
        .windows = {main_window()},
        .security = security(),
        .dev_url = parsed_url(dev_server),
        .frontend_dist = "../dist",
        .bundle_icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns",
                         "icons/icon.ico"},
    };
}

// Turns the version literal into numbers, while app_config passes the same literal on as text.
// "1.4.0" becomes major 1, minor 4, patch 0.
fw::PackageInfo package_info() {
    const std::optional<fw::SemVer> parsed = parse_semver(version);
    if (!parsed) {
        throw std::runtime_error("invalid package version " + std::string(version));
    }
    return fw::PackageInfo{
        .name = std::string(product_name),
        .version = *parsed,
        .authors = "Quillbay",
        .description = std::string(description),
        .crate_name = "quillbay",
    };
}

// Spelled out as ASCII ranges so that the answer doesn't depend on the locale, as std::isalnum
// would.
bool is_identifier_char(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

bool is_digits(std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// "0" or digits without a leading zero, within 64 bits.
std::optional<std::uint64_t> numeric_identifier(std::string_view text) {
    if (!is_digits(text) || (text.size() > 1 && text.front() == '0')) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    // The text is all digits here, so overflow is the failure left to catch: 18446744073709551615
    // is accepted, and one more is out of range.
    const auto [end, status] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (status != std::errc{} || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

// Dot-separated, non-empty identifiers of [0-9A-Za-z-]; in a pre-release a numeric one has no
// leading zero.
bool valid_identifiers(std::string_view text, bool pre_release) {
    std::size_t start = 0;
    for (;;) {
        const std::size_t dot = text.find('.', start);
        const std::string_view part = text.substr(start, dot == std::string_view::npos ? dot : dot - start);
        // Catches empty text, a doubled dot and a trailing dot. For "rc." the second pass starts
        // at the text's end, where substr still answers an empty part.
        if (part.empty()) {
            return false;
        }
        for (const char c : part) {
            if (!is_identifier_char(c)) {
                return false;
            }
        }
        // "alpha.01" fails here, while "alpha.0" and "alpha.0a" pass. Build identifiers skip the
        // test, so "+001" is valid.
        if (pre_release && is_digits(part) && part.size() > 1 && part.front() == '0') {
            return false;
        }
        if (dot == std::string_view::npos) {
            return true;
        }
        start = dot + 1;
    }
}

}  // namespace

std::optional<fw::SemVer> parse_semver(std::string_view text) {
    fw::SemVer parsed;
    // The plus has to be cut off before the hyphen is looked for, since a build may hold hyphens.
    // In "1.0.0+a-b" a search for the hyphen first would leave "1.0.0+a" as the numbers and refuse
    // a valid version.
    if (const std::size_t plus = text.find('+'); plus != std::string_view::npos) {
        const std::string_view build = text.substr(plus + 1);
        if (!valid_identifiers(build, false)) {
            return std::nullopt;
        }
        parsed.build = build;
        text = text.substr(0, plus);
    }
    // The first hyphen splits; later ones belong to the pre-release, so "1.0.0-a-b" gives "a-b".
    if (const std::size_t dash = text.find('-'); dash != std::string_view::npos) {
        const std::string_view pre_release = text.substr(dash + 1);
        if (!valid_identifiers(pre_release, true)) {
            return std::nullopt;
        }
        parsed.pre_release = pre_release;
        text = text.substr(0, dash);
    }
    std::uint64_t* const fields[] = {&parsed.major, &parsed.minor, &parsed.patch};
    for (std::size_t index = 0; index < 3; ++index) {
        const std::size_t dot = text.find('.');
        const bool last = index == 2;
        if (last != (dot == std::string_view::npos)) {
            return std::nullopt;
        }
        const auto number = numeric_identifier(text.substr(0, dot));
        if (!number) {
            return std::nullopt;
        }
        *fields[index] = *number;
        text = last ? std::string_view{} : text.substr(dot + 1);
    }
    return parsed;
}

fw::Context build_app_context(AssetTable assets) {
    fw::Context context;
    context.config = app_config();
    context.package = package_info();
    context.window_icon = fw::Icon{.rgba = window_icon_rgba, .width = window_icon_size, .height = window_icon_size};
    context.authority = build_authority();
    // The source copies the table record, whose spans point at the stored arrays. Those arrays
    // must outlive the context; the caller's `assets` object need not.
    context.assets = std::make_unique<AssetTableSource>(assets);
    return context;
}

}  // namespace quillbay
