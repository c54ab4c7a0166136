// The embedded asset table: the key hash, the perfect-hash placement and look-up, packing a folder, and the
// table built into this program against the build output it was packed from.
#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include <glib.h>
#include <gtest/gtest.h>

#include "config/asset_table.h"
#include "config/perfect_hash.h"
#include "tools/asset-pack/map_builder.h"
#include "tools/asset-pack/packer.h"

namespace {

using namespace quillbay;
namespace fs = std::filesystem;

fw::Bytes bytes_of(std::string_view text) { return fw::Bytes(text.begin(), text.end()); }

// Prints the low byte of a word first, and the first word before the second. A first word of
// 0xbea58827b2bc7ee7 becomes "e77ebcb22788a5be", the first half of the 1-3 vector below.
std::string hex_of(const Hash128& hash) {
    std::string out;
    for (const std::uint64_t word : {hash.first, hash.second}) {
        for (int i = 0; i < 8; ++i) {  // little-endian, as the reference prints its output bytes
            // Two digits and the terminating zero that snprintf adds.
            char pair[3];
            std::snprintf(pair, sizeof pair, "%02x", static_cast<unsigned>((word >> (8 * i)) & 0xff));
            out += pair;
        }
    }
    return out;
}

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const fs::path& path, std::string_view bytes) {
    // An ofstream does not create folders, so the parents must exist before it opens the file.
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Builds a Content-Security-Policy source expression. The single quotes are part of the value, and
// the 32 digest bytes become 44 base64 characters between the prefix and the closing quote.
std::string sha256_script_hash(std::string_view bytes) {
    struct ChecksumFree {
        void operator()(GChecksum* checksum) const { g_checksum_free(checksum); }
    };
    const std::unique_ptr<GChecksum, ChecksumFree> checksum(g_checksum_new(G_CHECKSUM_SHA256));
    g_checksum_update(checksum.get(), reinterpret_cast<const guchar*>(bytes.data()),
                      static_cast<gssize>(bytes.size()));
    std::array<guint8, 32> digest{};
    // g_checksum_get_digest reads the buffer's capacity from this variable and writes the digest's
    // length back, so it must be set before the call.
    gsize size = digest.size();
    g_checksum_get_digest(checksum.get(), digest.data(), &size);
    gchar* base64 = g_base64_encode(digest.data(), size);
    std::string hash = "'sha256-" + std::string(base64) + "'";
    // GLib allocated the text, and the string above has already copied it, so it can be released
    // here.
    g_free(base64);
    return hash;
}

// Every file under `folder` by its path key.
std::map<std::string, std::string> files_under(const fs::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file()) {
            // Forms the key the table uses: the path relative to the folder, with forward slashes
            // and one in front. The file assets/a.js under the folder becomes "/assets/a.js".
            files["/" + entry.path().lexically_relative(folder).generic_string()] = read_file(entry.path());
        }
    }
    return files;
}

// A multiset, because two scripts with the same bytes must count twice. A set would fold them into
// one and hide a hash that was left out.
std::multiset<std::string> expected_script_hashes(const std::map<std::string, std::string>& files) {
    std::multiset<std::string> hashes;
    for (const auto& [key, bytes] : files) {
        if (key.ends_with(".js")) {
            hashes.insert(sha256_script_hash(bytes));
        }
    }
    return hashes;
}

std::multiset<std::string> actual_script_hashes(const AssetTable& table) {
    std::multiset<std::string> hashes;
    for (const CspHash& hash : table.script_hashes) {
        // The check sits in the collecting loop, so a hash of another kind fails the calling test
        // even if its value matches.
        EXPECT_EQ(hash.kind, CspHashKind::script);
        hashes.emplace(hash.value);
    }
    return hashes;
}

// ---- SipHash ------------------------------------------------------------------------------------------

struct SipVector {
    SipRounds rounds;
    std::size_t length;  // of the message 00 01 02 …
    std::string_view expected;
};

TEST(SipHash128, MatchesTheReferenceVectors) {
    // Key 00 01 … 0f. SipHash-2-4 shares every step with 1-3 but the round counts, and its published
    // vectors cover the partial last word of every length and whole-word messages.
    const SipVector vectors[] = {
        {sip_1_3, 0, "e77ebcb22788a5befd62db6add303001"},
        {{2, 4}, 0, "a3817f04ba25a8e66df67214c7550293"},
        {{2, 4}, 1, "da87c1d86b99af44347659119b22fc45"},
        {{2, 4}, 2, "8177228da4a45dc7fca38bdef60affe4"},
        {{2, 4}, 3, "9c70b60c5267a94e5f33b6b02985ed51"},
        {{2, 4}, 4, "f88164c12d9c8faf7d0f6e7c7bcd5579"},
        {{2, 4}, 5, "1368875980776f8854527a07690e9627"},
        {{2, 4}, 6, "14eeca338b208613485ea0308fd7a15e"},
        {{2, 4}, 7, "a1f1ebbed8dbc153c0b84aa61ff08239"},
        {{2, 4}, 8, "3b62a9ba6258f5610f83e264f31497b4"},
        {{2, 4}, 15, "5493e99933b0a8117e08ec0f97cfc3d9"},
        {{2, 4}, 16, "6ee2a4ca67b054bbfd3315bf85230577"},
        {{2, 4}, 17, "473d06e8738db89854c066c47ae47740"},
        {{2, 4}, 63, "5150d1772f50834a503e069a973fbd7c"},
    };
    std::array<std::uint8_t, 64> message{};
    for (std::size_t i = 0; i < message.size(); ++i) {
        message[i] = static_cast<std::uint8_t>(i);
    }
    // The key bytes 00 to 0f read as two little-endian words: byte 00 is the lowest of k0 and byte
    // 08 the lowest of k1.
    const std::uint64_t k0 = 0x0706050403020100ULL, k1 = 0x0f0e0d0c0b0a0908ULL;
    for (const SipVector& v : vectors) {
        SCOPED_TRACE(testing::Message() << "SipHash-" << v.rounds.compression << "-" << v.rounds.finalization
                                        << ", length " << v.length);
        EXPECT_EQ(hex_of(siphash_128(v.rounds, k0, k1, std::span(message).first(v.length))), v.expected);
    }
}

TEST(SipHash128, KeyHashesComeFromTheHashUnderTheMapKey) {
    const std::string_view key = "/index.html";
    // The map key is the second word of the SipHash key and the first word is zero. The key's
    // characters go in without a terminating zero.
    const Hash128 h = siphash_128(sip_1_3, 0, 0x1234, std::span(reinterpret_cast<const std::uint8_t*>(key.data()),
                                                                 key.size()));
    const KeyHashes parts = key_hashes(0x1234, key);
    // The 128 bits are cut into 32-bit parts: g is the upper half of the first word, f1 its lower
    // half and f2 the lower half of the second. A first word of 0x1111111122222222 gives g =
    // 0x11111111 and f1 = 0x22222222.
    EXPECT_EQ(parts.g, static_cast<std::uint32_t>(h.first >> 32));
    EXPECT_EQ(parts.f1, static_cast<std::uint32_t>(h.first));
    EXPECT_EQ(parts.f2, static_cast<std::uint32_t>(h.second));
    // The two map keys differ in one bit, which must be enough to give the same text another hash.
    EXPECT_NE(key_hashes(0x1235, key).f1, parts.f1);
}

TEST(PerfectHashMap, SlotArithmeticWrapsAt32Bits) {
    const KeyHashes hashes{0, 0xffffffffu, 7};
    // 5 + 0xffffffff * 3 + 7 wraps to 9 (mod 2^32); 9 mod 4 is 1.
    EXPECT_EQ(displaced_slot(hashes, Displacement{3, 5}, 4), 1u);
}

// ---- Placement and look-up ------------------------------------------------------------------------------

std::vector<std::string> generated_keys(std::size_t count) {
    std::vector<std::string> keys;
    // The standard fixes the sequence of mt19937 for a given seed, so the same keys come out on
    // each run. The index in the name keeps them distinct whatever the random part is, which
    // place_keys depends on.
    std::mt19937 random(7);
    for (std::size_t i = 0; i < count; ++i) {
        keys.push_back("/assets/chunk-" + std::to_string(i) + "-" + std::to_string(random()) + ".js");
    }
    return keys;
}

// Rebuilds a map from a placement. The value stored with a key is its index in `keys`, so a
// look-up shows which key it landed on and not just that it found something. The entries sit in
// the caller's storage and so outlive this call.
PerfectHashMap<std::size_t> map_of(const asset_pack::PlacedKeys& placed, const std::vector<std::string>& keys,
                                   std::vector<PerfectHashMap<std::size_t>::Entry>& storage) {
    // Slots are filled out of order, so the storage needs its full size before the loop.
    storage.assign(keys.size(), {});
    for (std::size_t i = 0; i < keys.size(); ++i) {
        storage[placed.slots[i]] = {keys[i], i};
    }
    return PerfectHashMap<std::size_t>{placed.hash_key, placed.displacements, storage};
}

TEST(PerfectHashMap, FindsEveryPlacedKeyAndNothingElse) {
    // The sets cover a single key, the empty key, and raw bytes. The explicit length 4 keeps the
    // "b" behind the embedded zero; as "/a" is in the same set, a comparison that stopped at the
    // zero would mix the two up.
    const std::vector<std::vector<std::string>> key_sets = {
        {"/index.html"},
        {"", "/"},
        {std::string("/a\0b", 4), "/a", "/a\xff", "/\xc3\xbc.txt"},
        generated_keys(128),
        generated_keys(1000),
    };
    for (const auto& keys : key_sets) {
        SCOPED_TRACE(testing::Message() << keys.size() << " keys");
        const auto placed = asset_pack::place_keys(keys);
        // The lines below dereference the optional, so the test has to stop here if no placement
        // was found.
        ASSERT_TRUE(placed.has_value());
        // One displacement pair serves five keys, rounded up: 1 key needs 1 pair, 2 keys need 1,
        // and 1000 need 200.
        EXPECT_EQ(placed->displacements.size(), (keys.size() + 4) / 5);  // 128 keys: 26 pairs
        std::set<std::size_t> slots(placed->slots.begin(), placed->slots.end());
        // A set drops repeats, so equal sizes mean that no two keys were given the same slot.
        EXPECT_EQ(slots.size(), keys.size());
        std::vector<PerfectHashMap<std::size_t>::Entry> storage;
        const auto map = map_of(*placed, keys, storage);
        const std::set<std::string> present(keys.begin(), keys.end());
        for (std::size_t i = 0; i < keys.size(); ++i) {
            const std::size_t* found = map.find(keys[i]);
            ASSERT_NE(found, nullptr) << keys[i];
            EXPECT_EQ(*found, i);
            // A perfect hash leads an unknown key to some occupied slot too, so find has to
            // compare the whole key there. These neighbours are longer, cut in half, shifted by
            // one, or longer by a zero byte.
            for (const std::string& near : {keys[i] + "x", keys[i].substr(0, keys[i].size() / 2), "x" + keys[i],
                                            keys[i] + std::string(1, '\0')}) {
                // A neighbour can be a key of the set itself: half of "/" is "", and half of the
                // four-byte "/a\0b" is "/a".
                if (!present.contains(near)) {
                    EXPECT_EQ(map.find(near), nullptr) << near;
                }
            }
        }
    }
}

TEST(PerfectHashMap, EmptyMapHasNothing) {
    const auto placed = asset_pack::place_keys(std::vector<std::string>{});
    ASSERT_TRUE(placed.has_value());
    EXPECT_TRUE(placed->displacements.empty());
    const PerfectHashMap<int> empty{};
    // With no entries there is no slot to compute, and a remainder by zero would be undefined. The
    // look-up must therefore return before the slot arithmetic, even for the empty key.
    EXPECT_EQ(empty.find(""), nullptr);
    EXPECT_EQ(empty.find("/index.html"), nullptr);
}

TEST(PerfectHashMap, RepeatedKeyIsRefused) {
    // Equal keys hash alike under any hash key, so no displacement can part them. The answer is an
    // empty optional.
    EXPECT_FALSE(asset_pack::place_keys(std::vector<std::string>{"/a", "/b", "/a"}).has_value());
}

// The placement must depend on the keys alone, so that packing the same files again gives the same
// table. Both the chosen hash key and the slots are compared, since slots mean nothing without
// their key.
TEST(PerfectHashMap, SameKeysGiveTheSameMap) {
    const auto keys = generated_keys(300);
    const auto first = asset_pack::place_keys(keys);
    const auto second = asset_pack::place_keys(keys);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->hash_key, second->hash_key);
    EXPECT_EQ(first->slots, second->slots);
}

// ---- Packing a folder -----------------------------------------------------------------------------------

class TempFolder {
public:
    TempFolder() {
        std::string pattern = (fs::temp_directory_path() / "asset-table-test-XXXXXX").string();
        // mkdtemp overwrites the six X's in place, so it needs a writable buffer and not a
        // literal.
        path_ = mkdtemp(pattern.data());
    }
    ~TempFolder() {
        std::error_code ignored;
        // The overload with an error code does not throw on a file system error, which would end
        // the program if it left a destructor.
        fs::remove_all(path_, ignored);
    }
    // A copy would remove the folder while the other object still uses it.
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// A packed folder seen through the run-time record, as the generated source would present it.
struct PackedView {
    // The entries below hold views into this blob, so the view object has to outlive the tables
    // and sources made from it. It is filled in the initializer list, before the constructor body
    // takes those views.
    asset_pack::PackedAssets packed;
    std::vector<AssetMap::Entry> entries;
    std::vector<CspHash> scripts;

    explicit PackedView(asset_pack::PackedAssets from) : packed(std::move(from)) {
        for (const auto& entry : packed.entries) {
            // Offset and size select one file's compressed bytes inside the common blob. Entries
            // of identical files may name the same stretch.
            entries.push_back({entry.key, StoredBytes(packed.blob).subspan(entry.offset, entry.size)});
        }
        for (const auto& hash : packed.script_hashes) {
            scripts.push_back({CspHashKind::script, hash});
        }
    }
    AssetTable table() const { return {AssetMap{packed.hash_key, packed.displacements, entries}, scripts, {}}; }
};

// Makes text with much repetition, from 50 function names and 9 return values, under a fixed seed.
// Whole lines are added, so the result reaches `size` and may run past it by part of a line.
std::string compressible_text(std::size_t size) {
    std::string text;
    std::mt19937 random(3);
    while (text.size() < size) {
        text += "function f" + std::to_string(random() % 50) + "() { return " + std::to_string(random() % 9) + "; }\n";
    }
    return text;
}

class PackedFolder : public testing::Test {
protected:
    // This is SetUp and not a constructor because ASSERT_TRUE returns from the function it stands
    // in, which a constructor does not allow.
    void SetUp() override {
        std::string binary(4096, '\0');
        std::mt19937 random(11);
        for (char& c : binary) {
            // The narrowing keeps the low byte of each random number, which gives content that
            // hardly compresses, unlike the scripts.
            c = static_cast<char>(random());
        }
        files_ = {
            {"/index.html", "<!doctype html><title>x</title>"},
            {"/assets/index-A1.js", "console.log('main');\n"},
            {"/assets/copy-B2.js", "console.log('main');\n"},  // identical to the main script
            {"/assets/deep/er/chunk-C3.js", compressible_text(300'000)},
            {"/assets/index-D4.css", "body { margin: 0 }\n"},
            {"/assets/font-E5.woff2", "wOF2" + binary},
            {"/empty.txt", ""},
            {"/with space \xc3\xbc.svg", "<svg xmlns='http://www.w3.org/2000/svg'/>"},
        };
        for (const auto& [key, bytes] : files_) {
            // The slash has to go: joining a path with an absolute one discards the left side, so
            // "/index.html" would be written at the file system's root instead of inside the
            // folder.
            write_file(folder_.path() / key.substr(1), bytes);
        }
        auto result = asset_pack::pack_folder(folder_.path(), asset_pack::PackOptions{.quality = 5});
        // The message is evaluated only when the assertion fails. On success std::get for
        // PackFailure would throw, since the variant then holds the other type.
        ASSERT_TRUE(std::holds_alternative<asset_pack::PackedAssets>(result))
            << std::get<asset_pack::PackFailure>(result).text;
        view_ = std::make_unique<PackedView>(std::get<asset_pack::PackedAssets>(std::move(result)));
    }

    TempFolder folder_;
    std::map<std::string, std::string> files_;
    std::unique_ptr<PackedView> view_;
};

TEST_F(PackedFolder, EveryFileComesBackWhole) {
    const AssetTableSource source(view_->table());
    // Equal counts here and a hit for each file below together rule out surplus entries.
    EXPECT_EQ(view_->entries.size(), files_.size());
    for (const auto& [key, bytes] : files_) {
        const auto got = source.get(key);
        ASSERT_TRUE(got.has_value()) << key;
        EXPECT_TRUE(*got == bytes_of(bytes)) << key;
    }
}

TEST_F(PackedFolder, KeysOutsideTheFolderAreAbsent) {
    const AssetTableSource source(view_->table());
    // Keys are matched byte for byte. Letter case, a doubled or trailing slash and a lost leading
    // slash all make another key, a folder is no entry, and "/" does not fall back to
    // "/index.html".
    for (const std::string_view key : {"", "/", "index.html", "/index.html/", "/INDEX.HTML", "/assets",
                                       "/assets/", "/assets/deep", "/missing.js", "//index.html"}) {
        EXPECT_FALSE(source.get(key).has_value()) << key;
    }
}

TEST_F(PackedFolder, IdenticalFilesShareStoredBytesAndOthersDoNot) {
    // Eight files with seven different contents, as the copy repeats the main script.
    EXPECT_EQ(view_->packed.distinct_files, files_.size() - 1);
    std::map<std::string_view, StoredBytes> stored;
    AssetTableSource(view_->table()).for_each([&](std::string_view key, StoredBytes bytes) { stored[key] = bytes; });
    ASSERT_EQ(stored.size(), files_.size());
    // Compares all pairs, so it catches both a lost sharing and two different files that point at
    // the same bytes.
    for (const auto& [a, a_bytes] : files_) {
        for (const auto& [b, b_bytes] : files_) {
            const bool shared = stored[a].data() == stored[b].data() && stored[a].size() == stored[b].size();
            EXPECT_EQ(shared, a_bytes == b_bytes) << a << " and " << b;
        }
    }
    // Counts shared bytes once by leaving the copy out. If the sum equals the blob's length, the
    // blob holds no gaps and no second copy.
    std::size_t stored_total = 0;
    for (const auto& [key, bytes] : stored) {
        if (key != "/assets/copy-B2.js") {
            stored_total += bytes.size();
        }
    }
    EXPECT_EQ(stored_total, view_->packed.blob.size());
}

TEST_F(PackedFolder, OneScriptHashForEachScriptFile) {
    const AssetTable table = view_->table();
    EXPECT_EQ(actual_script_hashes(table), expected_script_hashes(files_));
    EXPECT_EQ(table.script_hashes.size(), 3u);  // the identical copy counts as a script of its own
    // No page has inline scripts, so any page gets exactly the script hashes.
    const auto hashes = AssetTableSource(table).script_hashes("/index.html");
    EXPECT_EQ(std::multiset<std::string>(hashes.begin(), hashes.end()), expected_script_hashes(files_));
}

TEST_F(PackedFolder, IterationVisitsEachEntryOnceInTableOrder) {
    std::vector<std::string> visited;
    AssetTableSource(view_->table()).for_each([&](std::string_view key, StoredBytes) { visited.emplace_back(key); });
    std::vector<std::string> table_order;
    for (const auto& entry : view_->entries) {
        table_order.emplace_back(entry.key);
    }
    // Comparing vectors checks order and number at once, so a skipped or repeated entry fails as
    // well.
    EXPECT_EQ(visited, table_order);
}

TEST(PackFolder, AMissingFolderFails) {
    const TempFolder folder;
    const auto result = asset_pack::pack_folder(folder.path() / "absent", {});
    ASSERT_TRUE(std::holds_alternative<asset_pack::PackFailure>(result));
    // The failure text has to name the folder, or the reader of a failed pack could not tell which
    // path was wrong.
    EXPECT_NE(std::get<asset_pack::PackFailure>(result).text.find("absent"), std::string::npos);
}

// A folder without files is a success, unlike an absent one, and the resulting table must still
// answer look-ups.
TEST(PackFolder, AnEmptyFolderGivesAnEmptyTable) {
    const TempFolder folder;
    auto result = asset_pack::pack_folder(folder.path(), {});
    ASSERT_TRUE(std::holds_alternative<asset_pack::PackedAssets>(result));
    const PackedView view(std::get<asset_pack::PackedAssets>(std::move(result)));
    EXPECT_TRUE(view.entries.empty());
    EXPECT_FALSE(AssetTableSource(view.table()).get("/index.html").has_value());
}

TEST(Decompress, DamagedStoredBytesGiveNothing) {
    TempFolder folder;
    write_file(folder.path() / "a.txt", compressible_text(10'000));
    auto result = asset_pack::pack_folder(folder.path(), asset_pack::PackOptions{.quality = 5});
    ASSERT_TRUE(std::holds_alternative<asset_pack::PackedAssets>(result));
    // The folder holds one file, so the blob is exactly that file's compressed stream and can be
    // damaged as a whole.
    const fw::Bytes stored = std::get<asset_pack::PackedAssets>(result).blob;
    // Shows that the intact bytes decompress, so the refusals below are due to the damage.
    ASSERT_TRUE(decompress(stored).has_value());
    EXPECT_FALSE(decompress(StoredBytes(stored).first(stored.size() / 2)).has_value());  // truncated
    fw::Bytes trailing = stored;
    // One byte after a complete stream is refused too: the input must end where the stream ends.
    trailing.push_back(0);
    EXPECT_FALSE(decompress(trailing).has_value());
    EXPECT_FALSE(decompress(bytes_of("not brotli at all")).has_value());
}

// ---- The table built into this program ------------------------------------------------------------------

TEST(EmbeddedAssetTable, HoldsEveryFileOfTheBuildOutputWhole) {
    const auto files = files_under(QUILLBAY_DIST_DIR);
    // With no files the loop below would have nothing to compare and the test would pass without
    // checking anything.
    ASSERT_FALSE(files.empty());
    ASSERT_TRUE(files.contains("/index.html"));
    const AssetTable table = embedded_asset_table();
    const AssetTableSource source(table);
    EXPECT_EQ(table.assets.entries.size(), files.size());
    for (const auto& [key, bytes] : files) {
        const auto got = source.get(key);
        ASSERT_TRUE(got.has_value()) << key;
        EXPECT_TRUE(*got == bytes_of(bytes)) << key;
    }
}

TEST(EmbeddedAssetTable, HasOneScriptHashForEachScriptFile) {
    const auto files = files_under(QUILLBAY_DIST_DIR);
    const AssetTable table = embedded_asset_table();
    EXPECT_EQ(actual_script_hashes(table), expected_script_hashes(files));
    // There are no hashes for single pages. A map without entries has no displacement pairs
    // either, just as place_keys gives none for zero keys.
    EXPECT_TRUE(table.page_hashes.entries.empty());
    EXPECT_TRUE(table.page_hashes.displacements.empty());
}

TEST(EmbeddedAssetTable, StoredBytesAreSharedExactlyByIdenticalFiles) {
    const auto files = files_under(QUILLBAY_DIST_DIR);
    std::map<std::string, StoredBytes> stored;
    AssetTableSource(embedded_asset_table()).for_each([&](std::string_view key, StoredBytes bytes) {
        stored[std::string(key)] = bytes;
    });
    ASSERT_EQ(stored.size(), files.size());
    std::map<std::string_view, const std::uint8_t*> stored_of_content;
    for (const auto& [key, bytes] : files) {
        // The first file with a given content records where its bytes are stored; try_emplace
        // leaves that record alone for later ones, which must then point to the same place. The
        // map's keys are views into `files`, which stays unchanged meanwhile.
        const auto [it, added] = stored_of_content.try_emplace(bytes, stored.at(key).data());
        EXPECT_EQ(it->second, stored.at(key).data()) << key << " does not share its identical file's bytes";
    }
    std::set<const std::uint8_t*> distinct_stored;
    for (const auto& [key, bytes] : stored) {
        distinct_stored.insert(bytes.data());
    }
    // The loop above shows that equal contents share. Equal counts add the reverse: three files
    // with two contents must give two addresses, so different contents do not start at the same
    // one.
    EXPECT_EQ(distinct_stored.size(), stored_of_content.size());
}

TEST(EmbeddedAssetTable, LacksEveryKeyOutsideTheBuildOutput) {
    const AssetTableSource source(embedded_asset_table());
    // "/../index.html" is looked up as written, without being reduced to "/index.html".
    for (const std::string_view key : {"", "/", "index.html", "/index.html/", "/assets", "/assets/missing.js",
                                       "/../index.html"}) {
        EXPECT_FALSE(source.get(key).has_value()) << key;
    }
}

}  // namespace
