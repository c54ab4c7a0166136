/*
 * Searches for a perfect hash over a fixed set of keys by trial. place_keys draws candidate hash
 * keys from a fixed sequence and hands each to place_with, which sorts the keys into buckets and
 * seeks one displacement pair per bucket that sends its members to free slots. A bucket without
 * such a pair fails the whole candidate, and the next one starts afresh. There are as many slots
 * as keys, so a finished placement leaves no gaps.
 */
#include "tools/asset-pack/map_builder.h"

#include <algorithm>
#include <numeric>
#include <string_view>
#include <unordered_set>

namespace quillbay::asset_pack {
namespace {

// About five keys share a displacement pair: few pairs, and each bucket still places quickly.
constexpr std::size_t keys_per_bucket = 5;
constexpr int hash_key_attempts = 1000;

// splitmix64: a fixed sequence of candidate hash keys, so a build is reproducible.
std::uint64_t next_candidate(std::uint64_t& state) {
    std::uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

std::optional<PlacedKeys> place_with(std::uint64_t hash_key, std::span<const std::string> keys) {
    const std::size_t slot_count = keys.size();
    // Rounds up, so leftover keys get a bucket: 10 keys make 2 buckets, 11 make 3.
    const std::size_t bucket_count = (slot_count + keys_per_bucket - 1) / keys_per_bucket;

    std::vector<KeyHashes> hashes;
    hashes.reserve(slot_count);
    std::vector<std::vector<std::size_t>> buckets(bucket_count);
    for (std::size_t i = 0; i < slot_count; ++i) {
        hashes.push_back(key_hashes(hash_key, keys[i]));
        buckets[hashes.back().g % bucket_count].push_back(i);
    }

    // Fullest buckets first, while most slots are still free.
    std::vector<std::size_t> order(bucket_count);
    std::iota(order.begin(), order.end(), 0);
    // Stable, so buckets of equal size keep their index order and the outcome does not hang on the
    // library's sort.
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return buckets[a].size() > buckets[b].size(); });

    PlacedKeys placed{hash_key, std::vector<Displacement>(bucket_count, Displacement{0, 0}),
                      std::vector<std::size_t>(slot_count)};
    std::vector<bool> taken(slot_count, false);
    std::vector<std::size_t> trial;
    const auto fits = [&](const std::vector<std::size_t>& members, Displacement pair) {
        trial.clear();
        for (std::size_t key : members) {
            const std::size_t slot = displaced_slot(hashes[key], pair, slot_count);
            // A slot may be held by an earlier bucket (taken) or by a member of this same bucket
            // (trial); taken is updated only once the whole bucket fits.
            if (taken[slot] || std::find(trial.begin(), trial.end(), slot) != trial.end()) {
                return false;
            }
            trial.push_back(slot);
        }
        return true;
    };

    for (std::size_t bucket : order) {
        const std::vector<std::size_t>& members = buckets[bucket];
        if (members.empty()) {
            break;  // sorted: every later bucket is empty too
        }
        bool done = false;
        for (std::uint32_t d1 = 0; d1 < slot_count && !done; ++d1) {
            for (std::uint32_t d2 = 0; d2 < slot_count && !done; ++d2) {
                if (fits(members, Displacement{d1, d2})) {
                    placed.displacements[bucket] = Displacement{d1, d2};
                    for (std::size_t i = 0; i < members.size(); ++i) {
                        taken[trial[i]] = true;
                        // trial still holds the slots of the call to fits that just succeeded, in
                        // the order of members, so index i matches in both.
                        placed.slots[members[i]] = trial[i];
                    }
                    done = true;
                }
            }
        }
        if (!done) {
            return std::nullopt;
        }
    }
    return placed;
}

}  // namespace

std::optional<PlacedKeys> place_keys(std::span<const std::string> keys) {
    if (keys.empty()) {
        return PlacedKeys{};
    }
    // Equal keys hash alike under every hash key and so always collide; checking first spares the
    // full run of attempts.
    const std::unordered_set<std::string_view> distinct(keys.begin(), keys.end());
    if (distinct.size() != keys.size()) {
        return std::nullopt;
    }
    std::uint64_t sequence = 0;
    for (int attempt = 0; attempt < hash_key_attempts; ++attempt) {
        if (auto placed = place_with(next_candidate(sequence), keys)) {
            return placed;
        }
    }
    return std::nullopt;
}

}  // namespace quillbay::asset_pack
