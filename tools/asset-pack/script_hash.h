// The content-security hash of a script: "'sha256-" + Base64 of the SHA-256 digest of its bytes + "'".
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace quillbay::asset_pack {

std::string script_hash(std::span<const std::uint8_t> script);

}  // namespace quillbay::asset_pack
