// Everything the application is built from: configuration, package information, icon, permissions, assets.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "framework/core/acl.h"
#include "framework/core/asset_source.h"

namespace fw {

struct WindowConfig {
    std::string label;
    std::string page;  // path of the page inside the embedded assets
    std::string title;
    int width = 800;
    int height = 600;
    std::optional<int> min_width, min_height;
    std::optional<int> max_width, max_height;
    bool create_at_start = true;
    bool centered = true;
    bool resizable = true;
    bool maximizable = true;
    bool minimizable = true;
    bool closable = true;
    bool fullscreen = false;
    bool maximized = false;
    bool visible = true;
    bool decorations = true;
    bool focus = true;
    bool always_on_top = false;
    bool always_on_bottom = false;
    bool skip_taskbar = false;
    bool drag_and_drop = true;  // files dropped on the web view reach the page as drag events
    bool zoom_hotkeys = false;
};

struct AssetProtocolScope {
    std::vector<std::string> allow;  // path glob patterns; "**/*" is every path
    std::vector<std::string> deny;
};

struct SecurityConfig {
    std::optional<std::string> content_security_policy;  // none: no policy header is added
    bool asset_protocol_enabled = true;
    AssetProtocolScope asset_protocol_scope;
};

struct AppConfig {
    std::string product_name;
    std::string version;
    std::string identifier;
    std::string description;
    std::vector<WindowConfig> windows;
    SecurityConfig security;
    std::string dev_url;     // development server address, parsed at build time
    std::string frontend_dist;
    std::vector<std::string> bundle_icons;
};

struct SemVer {
    std::uint64_t major = 0, minor = 0, patch = 0;
    std::string pre_release, build;
};

struct PackageInfo {
    std::string name;
    SemVer version;
    std::string authors;
    std::string description;
    std::string crate_name;
};

// Raw RGBA pixels stored in the program; referred to, never copied.
struct Icon {
    std::span<const std::uint8_t> rgba;
    int width = 0;
    int height = 0;
};

struct Context {
    AppConfig config;
    PackageInfo package;
    Icon window_icon;
    Authority authority;
    std::unique_ptr<AssetSource> assets;
};

}  // namespace fw
