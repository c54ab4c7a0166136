// The embedded web assets as the framework sees them: look-up by path key, iteration, script hashes.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "framework/core/invocation.h"

namespace fw {

class AssetSource {
public:
    virtual ~AssetSource() = default;

    // Decompressed bytes of the file at `key` ("/index.html"), or nothing when the key is absent.
    virtual std::optional<Bytes> get(std::string_view key) const = 0;

    // Every entry in the table's own order: path key and stored (compressed) bytes.
    virtual void for_each(const std::function<void(std::string_view key, std::span<const std::uint8_t> stored)>& visit) const = 0;

    // Hashes of the inline scripts of `page` followed by every script hash ("'sha256-…'").
    virtual std::vector<std::string> script_hashes(std::string_view page) const = 0;
};

}  // namespace fw
