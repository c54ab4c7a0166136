// The page origin, quillbay://localhost/…, answered from the embedded assets.
#pragma once

#include <webkit2/webkit2.h>

#include "framework/core/asset_source.h"

namespace fw::gtk {

// Registers the page scheme on `context` as secure and CORS-enabled. `assets` must outlive the context.
void register_page_scheme(WebKitWebContext* context, const AssetSource& assets);

}  // namespace fw::gtk
