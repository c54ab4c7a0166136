// Places keys into a minimal perfect-hash map (hash, displace and compress): picks the map's hash key
// and one displacement pair per bucket so that every key lands in a slot of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "config/perfect_hash.h"

namespace quillbay::asset_pack {

struct PlacedKeys {
    std::uint64_t hash_key = 0;
    std::vector<Displacement> displacements;  // none for no keys
    std::vector<std::size_t> slots;           // slots[i] is the slot of keys[i]
};

// Deterministic: the same keys give the same map. Nothing when a key repeats, as no map holds it twice.
std::optional<PlacedKeys> place_keys(std::span<const std::string> keys);

}  // namespace quillbay::asset_pack
