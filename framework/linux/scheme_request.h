// What a custom-scheme request of the web view carries, as plain values.
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <webkit2/webkit2.h>

#include "framework/core/asset_protocol.h"
#include "framework/core/host.h"
#include "framework/core/invocation.h"
#include "framework/linux/gobject_ptr.h"

namespace fw::gtk {

// A request held while its answer is made elsewhere; shared, since tasks travel as copyable functions.
using HeldRequest = std::shared_ptr<GObjectPtr<WebKitURISchemeRequest>>;

HeldRequest hold(WebKitURISchemeRequest* request);

// Finishes `request` with `response` on the main thread, from any thread. The page may have gone away
// meanwhile (a reload): the reference keeps the request valid, and WebKit drops the late answer.
void finish_on_main(Host& host, HeldRequest request, HttpResponse response);

// The request's headers, names lower-case; a repeated header's values joined by ", ".
Headers request_headers(WebKitURISchemeRequest* request);

// Reads the request's whole body without blocking the main loop and hands it to `done` on the main
// thread: empty when the request has none, nothing when reading failed. Call on the main thread.
void read_request_body(WebKitURISchemeRequest* request, std::function<void(std::optional<Bytes>)> done);

}  // namespace fw::gtk
