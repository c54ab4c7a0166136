// Which addresses the opener may open.
#pragma once

#include <string_view>

#include "framework/core/acl.h"

namespace fw {

// True when `url` matches the "url" glob of an allowed entry of `scope` and of no denied entry.
bool url_in_scope(const Scope& scope, std::string_view url);

}  // namespace fw
