// The capability the interface carries: the commands window "main" may call, and the plugins' scopes.
#pragma once

#include "framework/core/acl.h"

namespace quillbay {

// The resolved capability as the permission gate consults it: every granted command for window
// "main" and our own page only, nothing denied, and the global scopes of the fs and opener plugins.
fw::Authority build_authority();

}  // namespace quillbay
