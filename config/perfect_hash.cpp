/*
 * Computes a keyed SipHash with 128-bit output and cuts it into the three numbers from which
 * displaced_slot gets a slot. The message passes through the state in 8-byte words, and two
 * finalization passes then give one half of the result each. Stored tables were placed by this
 * same hash, so a change to a constant, a rotation or the cut makes look-ups miss until the tables
 * are built again.
 */
#include "config/perfect_hash.h"

#include <bit>

namespace quillbay {
namespace {

struct SipState {
    std::uint64_t v0, v1, v2, v3;

    void round() {
        v0 += v1;
        v1 = std::rotl(v1, 13);
        v1 ^= v0;
        v0 = std::rotl(v0, 32);
        v2 += v3;
        v3 = std::rotl(v3, 16);
        v3 ^= v2;
        v0 += v3;
        v3 = std::rotl(v3, 21);
        v3 ^= v0;
        v2 += v1;
        v1 = std::rotl(v1, 17);
        v1 ^= v2;
        v2 = std::rotl(v2, 32);
    }

    void rounds(int count) {
        for (int i = 0; i < count; ++i) {
            round();
        }
    }

    void absorb(std::uint64_t word, int compression) {
        v3 ^= word;
        rounds(compression);
        v0 ^= word;
    }

    std::uint64_t folded() const { return v0 ^ v1 ^ v2 ^ v3; }
};

// Puts the first byte lowest whatever the machine's byte order: 01 02 gives 0x0201. `count` is at
// most 8, and 0 gives 0.
std::uint64_t load_le(const std::uint8_t* bytes, std::size_t count) {
    std::uint64_t word = 0;
    for (std::size_t i = 0; i < count; ++i) {
        word |= std::uint64_t{bytes[i]} << (8 * i);
    }
    return word;
}

}  // namespace

Hash128 siphash_128(SipRounds rounds, std::uint64_t k0, std::uint64_t k1, std::span<const std::uint8_t> message) {
    SipState state{k0 ^ 0x736f6d6570736575ULL, k1 ^ 0x646f72616e646f6dULL, k0 ^ 0x6c7967656e657261ULL,
                   k1 ^ 0x7465646279746573ULL};
    state.v1 ^= 0xee;  // the 128-bit variant

    // For 11 bytes this is 8: one full word, then a last word with 3 bytes and the length 11 on
    // top.
    const std::size_t whole = message.size() / 8 * 8;
    for (std::size_t at = 0; at < whole; at += 8) {
        state.absorb(load_le(message.data() + at, 8), rounds.compression);
    }
    // The last word carries the remaining bytes and, in its top byte, the length modulo 256.
    const std::uint64_t last = load_le(message.data() + whole, message.size() - whole) |
                               (std::uint64_t{message.size() & 0xff} << 56);
    state.absorb(last, rounds.compression);

    state.v2 ^= 0xee;
    state.rounds(rounds.finalization);
    Hash128 out;
    out.first = state.folded();
    // The second half continues from the state that gave the first, so the two can't be swapped.
    state.v1 ^= 0xdd;
    state.rounds(rounds.finalization);
    out.second = state.folded();
    return out;
}

KeyHashes key_hashes(std::uint64_t map_key, std::string_view key) {
    const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(key.data()), key.size());
    const Hash128 h = siphash_128(sip_1_3, 0, map_key, bytes);
    return KeyHashes{
        .g = static_cast<std::uint32_t>(h.first >> 32),
        .f1 = static_cast<std::uint32_t>(h.first),
        .f2 = static_cast<std::uint32_t>(h.second),
    };
}

}  // namespace quillbay
