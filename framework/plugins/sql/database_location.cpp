/*
 * Maps a database URL to a path after checking that the file name and the identifier are each a
 * single path component, which keeps the result directly inside the application's folder. The
 * folder is created here, the database file is not.
 */
#include "framework/plugins/sql/database_location.h"

#include <cerrno>

#include <glib.h>
#include <glib/gstdio.h>

namespace fw::sql {
namespace {

constexpr std::string_view scheme = "sqlite:";
constexpr int folder_mode = 0700;

bool is_plain_name(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

}  // namespace

Result<std::string> database_path(std::string_view identifier, std::string_view url) {
    // "sqlite:app.db" gives "app.db"; a URL without the prefix gives an empty name, which the next
    // check refuses.
    const std::string_view file = url.substr(0, scheme.size()) == scheme ? url.substr(scheme.size()) : "";
    if (!is_plain_name(file)) return Failure{"database " + std::string(url) + " does not name a file"};
    if (!is_plain_name(identifier)) return Failure{"the application identifier cannot name a folder"};

    const std::string folder = std::string(g_get_user_config_dir()) + "/" + std::string(identifier);
    if (g_mkdir_with_parents(folder.c_str(), folder_mode) != 0) {
        // Saved first, because building the message may change errno.
        const int error = errno;
        return Failure{"failed to create directory at path: " + folder + " with error: " + g_strerror(error)};
    }
    return folder + "/" + std::string(file);
}

}  // namespace fw::sql
