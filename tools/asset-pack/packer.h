// Packs a build-output folder: every file under it, Brotli-compressed, identical files stored once,
// indexed by a perfect-hash map from path key ("/" + its path inside the folder), with the hashes of the
// scripts (".js").
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <variant>
#include <vector>

#include "config/perfect_hash.h"

namespace quillbay::asset_pack {

struct PackedEntry {
    std::string key;
    std::size_t offset = 0;  // of its compressed bytes in the blob
    std::size_t size = 0;
};

struct PackedAssets {
    std::vector<std::uint8_t> blob;  // each distinct file's compressed bytes, back to back
    std::uint64_t hash_key = 0;
    std::vector<Displacement> displacements;
    std::vector<PackedEntry> entries;        // in slot order
    std::vector<std::string> script_hashes;  // one for each script file, in path-key order
    std::size_t distinct_files = 0;
    std::uint64_t uncompressed_bytes = 0;
};

struct PackOptions {
    int quality = 10;      // Brotli quality, 0 to 11
    int window_bits = 24;  // Brotli window, 10 to 24
};

struct PackFailure {
    std::string text;
};

std::variant<PackedAssets, PackFailure> pack_folder(const std::filesystem::path& folder, const PackOptions& options);

}  // namespace quillbay::asset_pack
