// The perfect-hash maps of the embedded tables: the key hash and the slot rule, shared by the build tool
// that places the keys and the program that looks them up, so both always agree.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace quillbay {

struct Hash128 {
    std::uint64_t first = 0;
    std::uint64_t second = 0;
};

struct SipRounds {
    int compression;
    int finalization;
};

inline constexpr SipRounds sip_1_3{1, 3};

// SipHash with 128-bit output; `k0`, `k1` are the key's two little-endian words.
Hash128 siphash_128(SipRounds rounds, std::uint64_t k0, std::uint64_t k1, std::span<const std::uint8_t> message);

// The three numbers a key contributes to its slot.
struct KeyHashes {
    std::uint32_t g;   // picks the displacement pair
    std::uint32_t f1;
    std::uint32_t f2;
};

// SipHash-1-3-128 of the key's bytes under the key words (0, map_key).
KeyHashes key_hashes(std::uint64_t map_key, std::string_view key);

struct Displacement {
    std::uint32_t d1;
    std::uint32_t d2;
};

// The slot of a key: d2 + f1 * d1 + f2 in wrapping 32-bit arithmetic, modulo the number of slots.
inline std::size_t displaced_slot(const KeyHashes& hashes, Displacement pair, std::size_t slots) {
    const std::uint32_t mixed = pair.d2 + hashes.f1 * pair.d1 + hashes.f2;
    return mixed % slots;
}

// A read-only map whose entries sit exactly in their keys' slots. The arrays it refers to are stored in
// the program; the map owns nothing.
template <typename Value>
struct PerfectHashMap {
    struct Entry {
        std::string_view key;
        Value value;
    };

    std::uint64_t hash_key = 0;
    std::span<const Displacement> displacements;
    std::span<const Entry> entries;

    // One hash, one probe, one comparison; no allocation.
    const Value* find(std::string_view key) const {
        if (entries.empty() || displacements.empty()) {
            return nullptr;
        }
        const KeyHashes hashes = key_hashes(hash_key, key);
        const Entry& entry = entries[displaced_slot(hashes, displacements[hashes.g % displacements.size()],
                                                    entries.size())];
        return entry.key == key ? &entry.value : nullptr;
    }
};

}  // namespace quillbay
