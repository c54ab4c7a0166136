/*
 * Turns a folder into one blob of compressed bytes plus the index that finds each file in it.
 * pack_folder reads the files into memory in key order, gives each distinct content a number,
 * compresses the distinct contents on several threads, and joins the results in that numbering.
 * Only then does place_keys assign each key its slot, where the file's entry is stored with the
 * offset and size of its content. The string views used along the way point into the file list,
 * which pack_folder keeps until it returns.
 */
#include "tools/asset-pack/packer.h"

#include <algorithm>
#include <atomic>
#include <fstream>
#include <iterator>
#include <map>
#include <numeric>
#include <optional>
#include <string_view>
#include <thread>

#include <brotli/encode.h>

#include "tools/asset-pack/map_builder.h"
#include "tools/asset-pack/script_hash.h"

namespace quillbay::asset_pack {
namespace {

namespace fs = std::filesystem;

struct SourceFile {
    std::string key;
    std::string bytes;
};

std::span<const std::uint8_t> as_bytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// An empty file gives an empty string, while nothing means that it could not be opened or read.
std::optional<std::string> read_whole(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) {
        return std::nullopt;
    }
    return bytes;
}

// Every regular file under the folder, sorted by path key so that a build is reproducible.
std::variant<std::vector<SourceFile>, PackFailure> read_folder(const fs::path& folder) {
    std::error_code error;
    if (!fs::is_directory(folder, error)) {
        return PackFailure{"not a folder: " + folder.string()};
    }
    std::vector<SourceFile> files;
    // The error-code overloads report failures without throwing; a failure to open or advance ends
    // the loop, and the check after it tells that from a normal end.
    for (auto it = fs::recursive_directory_iterator(folder, error); !error && it != fs::recursive_directory_iterator();
         it.increment(error)) {
        if (!it->is_regular_file(error)) {
            continue;
        }
        auto bytes = read_whole(it->path());
        if (!bytes) {
            return PackFailure{"cannot read " + it->path().string()};
        }
        // With folder "dist", the file "dist/js/app.js" gets the key "/js/app.js"; generic_string
        // keeps the slashes forward on every platform.
        files.push_back({"/" + it->path().lexically_relative(folder).generic_string(), std::move(*bytes)});
    }
    if (error) {
        return PackFailure{"cannot list " + folder.string() + ": " + error.message()};
    }
    std::sort(files.begin(), files.end(), [](const SourceFile& a, const SourceFile& b) { return a.key < b.key; });
    return files;
}

std::optional<std::vector<std::uint8_t>> compress(std::string_view bytes, const PackOptions& options) {
    std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(bytes.size()));
    // Goes in as the room in out and comes back as the bytes written, to which out is then cut.
    std::size_t out_size = out.size();
    if (!BrotliEncoderCompress(options.quality, options.window_bits, BROTLI_MODE_GENERIC, bytes.size(),
                               as_bytes(bytes).data(), &out_size, out.data())) {
        return std::nullopt;
    }
    out.resize(out_size);
    return out;
}

// Compresses on every core, largest file first, as the largest file bounds the whole run.
std::optional<std::vector<std::vector<std::uint8_t>>> compress_all(const std::vector<std::string_view>& contents,
                                                                   const PackOptions& options) {
    std::vector<std::size_t> order(contents.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(),
              [&](std::size_t a, std::size_t b) { return contents[a].size() > contents[b].size(); });

    std::vector<std::vector<std::uint8_t>> compressed(contents.size());
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    const auto work = [&] {
        for (std::size_t at = next++; at < order.size(); at = next++) {
            auto out = compress(contents[order[at]], options);
            if (!out) {
                failed = true;
                return;
            }
            // No lock is needed: the vector has its full size before any thread starts, and the
            // atomic counter gives each position to one worker only.
            compressed[order[at]] = std::move(*out);
        }
    };
    // hardware_concurrency may answer 0 and contents may be empty, yet both bounds stay at 1 or
    // more. With 8 cores and 3 contents there are 3 workers: two threads and the caller.
    const std::size_t workers =
        std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, std::max<std::size_t>(contents.size(), 1));
    {
        // Each jthread joins when pool goes out of scope, so failed and compressed are read only
        // after all workers are done.
        std::vector<std::jthread> pool;
        for (std::size_t i = 1; i < workers; ++i) {
            pool.emplace_back(work);
        }
        work();
    }
    if (failed) {
        return std::nullopt;
    }
    return compressed;
}

bool is_script(std::string_view key) { return key.ends_with(".js"); }

}  // namespace

std::variant<PackedAssets, PackFailure> pack_folder(const fs::path& folder, const PackOptions& options) {
    auto listing = read_folder(folder);
    if (auto* failure = std::get_if<PackFailure>(&listing)) {
        return *failure;
    }
    const auto& files = std::get<std::vector<SourceFile>>(listing);

    PackedAssets packed;
    // Identical files share one compressed copy.
    std::map<std::string_view, std::size_t> distinct_of_content;
    std::vector<std::string_view> distinct_contents;
    std::vector<std::size_t> distinct_of_file;
    std::vector<std::string> keys;
    for (const SourceFile& file : files) {
        // try_emplace keeps the first number for a repeated content: contents A, B, A yield 0, 1,
        // 0 in distinct_of_file.
        const auto [it, added] = distinct_of_content.try_emplace(file.bytes, distinct_contents.size());
        if (added) {
            distinct_contents.push_back(file.bytes);
        }
        distinct_of_file.push_back(it->second);
        keys.push_back(file.key);
        packed.uncompressed_bytes += file.bytes.size();
        if (is_script(file.key)) {
            packed.script_hashes.push_back(script_hash(as_bytes(file.bytes)));
        }
    }
    packed.distinct_files = distinct_contents.size();

    auto compressed = compress_all(distinct_contents, options);
    if (!compressed) {
        return PackFailure{"Brotli compression failed"};
    }
    std::vector<std::size_t> offsets;
    for (const auto& bytes : *compressed) {
        // Taken before the append: sizes 100 and 40 give offsets 0 and 100.
        offsets.push_back(packed.blob.size());
        packed.blob.insert(packed.blob.end(), bytes.begin(), bytes.end());
    }

    auto placed = place_keys(keys);
    if (!placed) {
        return PackFailure{"no perfect-hash map places these paths"};
    }
    packed.hash_key = placed->hash_key;
    packed.displacements = std::move(placed->displacements);
    packed.entries.resize(files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        const std::size_t distinct = distinct_of_file[i];
        // Files with the same content keep entries of their own, with equal offset and size.
        packed.entries[placed->slots[i]] = PackedEntry{keys[i], offsets[distinct], (*compressed)[distinct].size()};
    }
    return packed;
}

}  // namespace quillbay::asset_pack
