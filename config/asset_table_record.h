// The `AssetTable` record: the interface's files as the program stores them, Brotli-compressed and indexed
// by a perfect-hash map from path key ("/index.html") to the stored bytes, with the scripts' hashes.
// Kept apart from the framework's headers so that the generated table source compiles quickly.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "config/perfect_hash.h"

namespace quillbay {

// Compressed bytes stored in the program; two identical files refer to the same bytes.
using StoredBytes = std::span<const std::uint8_t>;

enum class CspHashKind { script };

struct CspHash {
    CspHashKind kind;
    std::string_view value;  // "'sha256-<Base64 of the digest>'"
};

using AssetMap = PerfectHashMap<StoredBytes>;
using PageHashMap = PerfectHashMap<std::span<const CspHash>>;  // page path key → its inline scripts' hashes

// Refers to what the program stores; copying it copies no file.
struct AssetTable {
    AssetMap assets;
    std::span<const CspHash> script_hashes;  // one for each script file
    PageHashMap page_hashes;
};

// The table packed from the interface's build output when the program was built.
AssetTable embedded_asset_table();

}  // namespace quillbay
