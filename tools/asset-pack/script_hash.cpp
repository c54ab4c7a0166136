/*
 * Computes a script's SHA-256 digest and writes it in Base64 as a quoted source text, the form a
 * Content Security Policy uses to allow a script; two deleters let unique_ptr release what GLib
 * allocates.
 */
#include "tools/asset-pack/script_hash.h"

#include <array>
#include <memory>

#include <glib.h>

namespace quillbay::asset_pack {
namespace {

struct ChecksumFree {
    void operator()(GChecksum* checksum) const { g_checksum_free(checksum); }
};
struct GFree {
    void operator()(gchar* text) const { g_free(text); }
};

}  // namespace

std::string script_hash(std::span<const std::uint8_t> script) {
    const std::unique_ptr<GChecksum, ChecksumFree> checksum(g_checksum_new(G_CHECKSUM_SHA256));
    g_checksum_update(checksum.get(), script.data(), static_cast<gssize>(script.size()));
    std::array<guint8, 32> digest{};
    // Goes in as the room in digest and comes back as the bytes written, which sets how much is
    // encoded.
    gsize digest_size = digest.size();
    g_checksum_get_digest(checksum.get(), digest.data(), &digest_size);
    const std::unique_ptr<gchar, GFree> base64(g_base64_encode(digest.data(), digest_size));
    return "'sha256-" + std::string(base64.get()) + "'";
}

}  // namespace quillbay::asset_pack
