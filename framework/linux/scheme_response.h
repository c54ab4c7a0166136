// Finishes a custom-scheme request of the web view with a status, headers and a body.
#pragma once

#include <webkit2/webkit2.h>

#include "framework/core/asset_protocol.h"

namespace fw::gtk {

// Call on the main thread. The body is handed over without a copy.
void finish_scheme_request(WebKitURISchemeRequest* request, HttpResponse response);

}  // namespace fw::gtk
