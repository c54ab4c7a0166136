// Writes a packed table as program sources: the compressed bytes as one blob file, and a small C++ file
// that includes the blob with the assembler's .incbin and defines the map, the entries and the hashes.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "tools/asset-pack/packer.h"

namespace quillbay::asset_pack {

inline constexpr std::string_view blob_file_name = "asset_blob.bin";
inline constexpr std::string_view source_file_name = "asset_table_data.cpp";

// The text of the failure, or nothing when both files are written.
std::optional<std::string> write_table_sources(const PackedAssets& packed, const std::filesystem::path& folder);

}  // namespace quillbay::asset_pack
