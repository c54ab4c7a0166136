// The URI schemes the web view serves: the page itself, the bridge's calls, and local files.
#pragma once

#include <string_view>

namespace fw {

inline constexpr std::string_view page_scheme = "quillbay";
inline constexpr std::string_view page_origin = "quillbay://localhost";
inline constexpr std::string_view ipc_scheme = "ipc";      // ipc://localhost/<command, URI-encoded>
inline constexpr std::string_view asset_scheme = "asset";  // asset://localhost/<path, URI-encoded>

}  // namespace fw
