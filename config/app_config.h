// The application's compiled-in configuration: identity, the window, security, packaging, permissions.
#pragma once

#include <optional>
#include <string_view>

#include "config/asset_table.h"
#include "framework/core/context.h"

namespace quillbay {

// Everything the application is built from, with `assets` kept in a heap object of its own. Reads
// nothing from disk or the environment. Throws std::runtime_error only when one of its own literals
// (the version, the development address) does not parse.
fw::Context build_app_context(AssetTable assets);

// A semantic version by the Semantic Versioning 2.0.0 grammar; nothing when `text` is not one.
std::optional<fw::SemVer> parse_semver(std::string_view text);

}  // namespace quillbay
