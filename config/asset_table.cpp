/*
 * Serves the embedded files by path key and lists the script hashes that apply to a page. A get
 * finds the stored bytes through the perfect-hash map and passes them to decompress, so an empty
 * result can mean an unknown key as well as a failed decompression. for_each, by contrast, hands
 * out the bytes still compressed.
 */
#include "config/asset_table.h"

#include <algorithm>
#include <memory>

#include <brotli/decode.h>

namespace quillbay {
namespace {

struct DecoderFree {
    void operator()(BrotliDecoderState* state) const { BrotliDecoderDestroyInstance(state); }
};

}  // namespace

std::optional<fw::Bytes> decompress(StoredBytes stored) {
    const std::unique_ptr<BrotliDecoderState, DecoderFree> decoder(
        BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
    if (!decoder) {
        return std::nullopt;
    }
    // Text compresses to a fraction of its size, so the buffer starts at the stored size and doubles.
    fw::Bytes out(std::max<std::size_t>(stored.size(), 1));
    std::size_t produced = 0;
    std::size_t available_in = stored.size();
    const std::uint8_t* next_in = stored.data();
    for (;;) {
        std::size_t available_out = out.size() - produced;
        // Worked out anew on each pass, because the resize below may move the buffer. `produced`
        // carries the write position across, while next_in and available_in keep the decoder's
        // place in the input.
        std::uint8_t* next_out = out.data() + produced;
        const BrotliDecoderResult result = BrotliDecoderDecompressStream(
            decoder.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
        produced = out.size() - available_out;
        switch (result) {
        case BROTLI_DECODER_RESULT_SUCCESS:
            if (available_in != 0) {
                return std::nullopt;  // bytes after the end of the stream
            }
            out.resize(produced);
            return out;
        case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
            // The buffer starts with at least one byte, so doubling makes it grow even for empty
            // input. With 100 stored bytes it goes 100, 200, 400.
            out.resize(out.size() * 2);
            break;
        case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:  // truncated
        case BROTLI_DECODER_RESULT_ERROR:
            return std::nullopt;
        }
    }
}

std::optional<fw::Bytes> AssetTableSource::get(std::string_view key) const {
    const StoredBytes* stored = table_.assets.find(key);
    if (stored == nullptr) {
        return std::nullopt;
    }
    return decompress(*stored);
}

void AssetTableSource::for_each(
    const std::function<void(std::string_view key, std::span<const std::uint8_t> stored)>& visit) const {
    for (const AssetMap::Entry& entry : table_.assets.entries) {
        visit(entry.key, entry.value);
    }
}

std::vector<std::string> AssetTableSource::script_hashes(std::string_view page) const {
    std::vector<std::string> hashes;
    // A page without an entry has no inline scripts to add; the hashes of the script files below
    // are listed for any page.
    if (const auto* inline_hashes = table_.page_hashes.find(page)) {
        for (const CspHash& hash : *inline_hashes) {
            hashes.emplace_back(hash.value);
        }
    }
    for (const CspHash& hash : table_.script_hashes) {
        hashes.emplace_back(hash.value);
    }
    return hashes;
}

}  // namespace quillbay
