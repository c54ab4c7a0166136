#include "config/capability.h"

#include <string>
#include <string_view>
#include <vector>

namespace quillbay {
namespace {

struct PluginGrants {
    std::string_view plugin;
    std::vector<std::string_view> commands;
};

// What the default sets of the framework's own groups, the window's destroy and set-full-screen
// permissions, the default sets of dialog, fs, opener and sql, the fs permissions for reading,
// listing, testing, taking a file's stamp, creating folders, writing and copying, and sql's execute resolve to. Everything
// else is refused: the fs handle commands (read, seek, fstat, …) and the window commands that change
// the window, but for destroy, set_fullscreen and internal_toggle_maximize.
std::vector<PluginGrants> granted_commands() {
    return {
        {"app",
         {"bundle_type", "identifier", "name", "register_listener", "remove_listener", "supports_multiple_windows",
          "version", "framework_version"}},
        {"dialog", {"message", "open", "save"}},
        {"event", {"emit", "emit_to", "listen", "unlisten"}},
        // The two scope- entries come from the fs plugin's own tables and name no command the page calls.
        {"fs",
         {"copy_file", "exists", "file_stamp", "mkdir", "open", "read_dir", "read_file", "read_text_file", "read_text_file_lines",
          "read_text_file_lines_next", "scope-app-index", "scope-app-recursive", "write", "write_file",
          "write_text_file"}},
        {"image", {"from_bytes", "from_path", "new", "rgba", "size"}},
        {"menu",
         {"append", "create_default", "get", "insert", "is_checked", "is_enabled", "items", "new", "popup", "prepend",
          "remove", "remove_at", "set_accelerator", "set_as_app_menu", "set_as_help_menu_for_nsapp",
          "set_as_window_menu", "set_as_windows_menu_for_nsapp", "set_checked", "set_enabled", "set_icon", "set_text",
          "text"}},
        {"opener", {"open_url", "reveal_item_in_dir"}},
        {"path",
         {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve", "resolve_directory"}},
        {"resources", {"close"}},
        {"sql", {"close", "execute", "load", "select"}},
        {"tray",
         {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_icon_with_as_template",
          "set_menu", "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip", "set_visible"}},
        {"webview", {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"}},
        {"window",
         {"activity_name", "available_monitors", "current_monitor", "cursor_position", "destroy", "get_all_windows",
          "inner_position", "inner_size", "internal_toggle_maximize", "is_always_on_top", "is_closable", "is_decorated",
          "is_enabled", "is_focused", "is_fullscreen", "is_maximizable", "is_maximized", "is_minimizable",
          "is_minimized", "is_resizable", "is_visible", "monitor_from_point", "outer_position", "outer_size",
          "primary_monitor", "scale_factor", "scene_identifier", "set_fullscreen", "theme", "title"}},
    };
}

std::map<std::string, fw::Scope> global_scopes() {
    using nlohmann::json;
    return {
        {"fs", fw::Scope{.allow = {json{{"path", "**"}}}, .deny = {}}},
        {"opener", fw::Scope{.allow = {json{{"url", "mailto:*"}}, json{{"url", "tel:*"}}, json{{"url", "http://*"}},
                                       json{{"url", "https://*"}}},
                             .deny = {}}},
    };
}

}  // namespace

fw::Authority build_authority() {
    // The one window of the application; its label holds no wildcard, so only "main" matches.
    const fw::Grant main_window_grant{.windows = {"main"}, .local_page_only = true};
    std::map<std::string, std::vector<fw::Grant>> allowed;
    for (const PluginGrants& group : granted_commands()) {
        for (const std::string_view command : group.commands) {
            std::string identifier = "plugin:" + std::string(group.plugin) + "|" + std::string(command);
            allowed[std::move(identifier)].push_back(main_window_grant);
        }
    }
    return fw::Authority(std::move(allowed), global_scopes());
}

}  // namespace quillbay
