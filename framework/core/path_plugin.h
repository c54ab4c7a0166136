// The core "path" plugin and the path rules behind it. "/" is the only separator on this platform;
// "\" is an ordinary character of a file name. Nothing here consults the disk.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/core/plugin.h"

namespace fw {

// "." parts dropped, a ".." part removes the part before it (at the root it stays at the root; at the
// start of a relative path it is kept), doubled and trailing separators collapse. Empty → ".".
std::string normalize_path(std::string_view path);

// Each non-empty part followed by "/" unless it ends in one, then normalised. A later absolute part
// is appended like any other; empty parts add nothing.
std::string join_paths(const std::vector<std::string>& parts);

// In the rules below, trailing separators and trailing "." components are ignored ("/docs/./" is
// "/docs"); ".." is kept as written.

// The path without its last component; "." for a bare relative name; nothing for "", "/" and ".".
std::optional<std::string> parent_path(std::string_view path);

// The last component; nothing when there is none or it is "..".
std::optional<std::string> file_name(std::string_view path);

// The text after the last dot of the last component; nothing when that component has no dot, starts
// with its only dot, or is ".."; "" for a name ending in a dot.
std::optional<std::string> extension(std::string_view path);

// Commands join, dirname, extname and basename.
std::unique_ptr<Plugin> path_plugin();

}  // namespace fw
