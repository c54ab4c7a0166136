// Answers asset:// requests: local files the page shows as images, by percent-encoded absolute path.
#pragma once

#include <string>
#include <string_view>

#include "framework/core/context.h"
#include "framework/core/invocation.h"

namespace fw {

struct HttpResponse {
    int status = 200;
    std::string content_type;
    Headers headers;  // besides the content type, with lower-case names ("access-control-allow-origin")
    Bytes body;
};

// Reads the file; call it off the main thread. `uri_path` is the URI's path as requested, still
// percent-encoded ("/%2Fhome%2Fme%2Fa.png"); it is decoded exactly once here. `request_headers` has
// lower-case names (for "range"). Only image files are served; everything else is refused with 403.
HttpResponse answer_asset_request(std::string_view uri_path, const Headers& request_headers,
                                  const AssetProtocolScope& scope);

}  // namespace fw
