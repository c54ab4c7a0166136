// The embedded asset table as the framework uses it: look-up by path key, iteration, script hashes.
#pragma once

#include <optional>
#include <string_view>

#include "config/asset_table_record.h"
#include "framework/core/asset_source.h"

namespace quillbay {

// The whole file, or nothing when the stored bytes are not one complete Brotli stream.
std::optional<fw::Bytes> decompress(StoredBytes stored);

// Each get decompresses anew; nothing is cached.
class AssetTableSource final : public fw::AssetSource {
public:
    explicit AssetTableSource(AssetTable table) : table_(table) {}

    std::optional<fw::Bytes> get(std::string_view key) const override;
    void for_each(const std::function<void(std::string_view key, std::span<const std::uint8_t> stored)>& visit)
        const override;
    std::vector<std::string> script_hashes(std::string_view page) const override;

private:
    AssetTable table_;
};

}  // namespace quillbay
