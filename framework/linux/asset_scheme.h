// The asset protocol on the web view: asset://localhost/<local path, URI-encoded>.
#pragma once

#include <webkit2/webkit2.h>

#include "framework/core/context.h"
#include "framework/core/host.h"

namespace fw::gtk {

// Serves local files within `scope`; the file is read on a worker and the request finished on the main
// thread. `host` must outlive the context.
void register_asset_scheme(WebKitWebContext* context, Host& host, AssetProtocolScope scope);

}  // namespace fw::gtk
