// asset-pack [--quality 0-11] <build output folder> <sources folder>: packs the interface's build output
// into the sources of the program's asset table.
#include <charconv>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string_view>
#include <variant>
#include <vector>

#include "tools/asset-pack/packer.h"
#include "tools/asset-pack/table_writer.h"

// Exits with 2 for bad arguments, 1 when packing or writing fails, and 0 on success. Packing runs
// to its end in memory before the sources folder is handed to write_table_sources, so a packing
// failure leaves that folder untouched.
int main(int argc, char** argv) {
    using namespace quillbay::asset_pack;
    PackOptions options;
    std::vector<std::string_view> args(argv + 1, argv + argc);
    if (args.size() == 4 && args[0] == "--quality") {
        const std::string_view level = args[1];
        const auto [end, error] = std::from_chars(level.data(), level.data() + level.size(), options.quality);
        // The whole text must be one number in range: "11" passes, "12" and "-1" fail on range,
        // and "9x" parses as 9 but leaves end short of the end of the text.
        if (error != std::errc{} || end != level.data() + level.size() || options.quality < 0 || options.quality > 11) {
            std::fprintf(stderr, "asset-pack: the quality is a number from 0 to 11\n");
            return 2;
        }
        // Dropping the option and its value leaves the two folders at args[0] and args[1], the
        // same places as without the option.
        args.erase(args.begin(), args.begin() + 2);
    }
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: asset-pack [--quality 0-11] <build output folder> <sources folder>\n");
        return 2;
    }
    const auto started = std::chrono::steady_clock::now();
    auto result = pack_folder(args[0], options);
    if (const auto* failure = std::get_if<PackFailure>(&result)) {
        std::fprintf(stderr, "asset-pack: %s\n", failure->text.c_str());
        return 1;
    }
    const auto& packed = std::get<PackedAssets>(result);
    // An empty result means success here; a held value is the message to print.
    if (const auto failure = write_table_sources(packed, args[1])) {
        std::fprintf(stderr, "asset-pack: %s\n", failure->c_str());
        return 1;
    }
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
    std::printf("asset-pack: %zu files (%zu distinct, %zu scripts), %llu bytes stored as %zu in %.1f s\n",
                packed.entries.size(), packed.distinct_files, packed.script_hashes.size(),
                static_cast<unsigned long long>(packed.uncompressed_bytes), packed.blob.size(), took.count());
    return 0;
}
