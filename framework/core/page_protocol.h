// Answers the page origin's requests from the embedded assets.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "framework/core/asset_source.h"

namespace fw {

struct PageResponse {
    Bytes body;
    std::string content_type;
};

// `request_path` is the URI's path as requested (still percent-encoded). A path the table lacks falls
// back to path + ".html", path + "/index.html", then "index.html"; nothing only when even that is absent.
std::optional<PageResponse> answer_page_request(const AssetSource& assets, std::string_view request_path);

}  // namespace fw
