/*
 * Turns a launch into one length-prefixed frame and back. The encoder works out the full size
 * before it writes, so the header can announce the body's length up front and an oversized launch
 * fails with no output. The header check alone tells a receiver how long the whole frame is; the
 * decoder repeats that check and then walks the body with a bounds-checked cursor. A frame is
 * accepted only if its strings use up the body exactly.
 */
#include "framework/plugins/single_instance/handover_message.h"

#include <algorithm>
#include <array>
#include <string>

namespace fw {
namespace {

constexpr std::array<std::uint8_t, 4> magic = {'Q', 'B', 'H', 'O'};
constexpr std::uint32_t version = 1;

// Writes the most significant byte first; the cast keeps the low 8 bits of each shift, so 300
// becomes 0, 0, 1, 44.
void put_u32(Bytes& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// The caller must make sure that four bytes exist from `at` on.
std::uint32_t get_u32(std::span<const std::uint8_t> in, std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) value = (value << 8) | in[at + i];
    return value;
}

// Reads the body's strings, refusing any length that runs past the body.
class BodyReader {
public:
    explicit BodyReader(std::span<const std::uint8_t> body) : body_(body) {}

    bool u32(std::uint32_t& value) {
        if (body_.size() - at_ < 4) return false;
        value = get_u32(body_, at_);
        at_ += 4;
        return true;
    }
    bool string(std::string& value) {
        std::uint32_t length = 0;
        // Compares the length with what is left instead of adding it to at_, so a huge length
        // cannot overflow the sum.
        if (!u32(length) || body_.size() - at_ < length) return false;
        value.assign(reinterpret_cast<const char*>(body_.data() + at_), length);
        at_ += length;
        return true;
    }
    std::size_t remaining() const { return body_.size() - at_; }

private:
    std::span<const std::uint8_t> body_;
    // Never passes body_.size(), because each read checks what is left before moving it; the
    // subtractions above therefore cannot wrap.
    std::size_t at_ = 0;
};

}  // namespace

std::variant<Bytes, Failure> encode_handover(const Launch& launch) {
    // Header, string count, then length and bytes of the directory. With cwd "/a" and one argument
    // "x" the size is 12 + 4 + 4 + 2 + 4 + 1 = 27, and the header announces 15.
    std::size_t size = handover_header_size + 4 + 4 + launch.cwd.size();
    for (const auto& arg : launch.args) size += 4 + arg.size();
    if (size > handover_max_frame_size) {
        return Failure{"the command line is too long to hand over (" + std::to_string(size) + " bytes)"};
    }

    Bytes out;
    out.reserve(size);
    out.insert(out.end(), magic.begin(), magic.end());
    put_u32(out, version);
    put_u32(out, static_cast<std::uint32_t>(size - handover_header_size));
    put_u32(out, static_cast<std::uint32_t>(1 + launch.args.size()));
    auto put_string = [&out](const std::string& s) {
        put_u32(out, static_cast<std::uint32_t>(s.size()));
        out.insert(out.end(), s.begin(), s.end());
    };
    put_string(launch.cwd);
    for (const auto& arg : launch.args) put_string(arg);
    return out;
}

std::variant<std::size_t, Failure> handover_frame_size(std::span<const std::uint8_t, handover_header_size> header) {
    if (!std::equal(magic.begin(), magic.end(), header.begin())) return Failure{"not a hand-over message"};
    if (get_u32(header, 4) != version) return Failure{"unknown hand-over message version"};
    const std::size_t size = handover_header_size + get_u32(header, 8);
    if (size > handover_max_frame_size) return Failure{"hand-over message too large"};
    return size;
}

std::variant<Launch, Failure> decode_handover(std::span<const std::uint8_t> frame) {
    if (frame.size() < handover_header_size) return Failure{"truncated hand-over message"};
    auto size = handover_frame_size(frame.first<handover_header_size>());
    if (auto* failure = std::get_if<Failure>(&size)) return *failure;
    if (std::get<std::size_t>(size) != frame.size()) return Failure{"hand-over message length does not match its header"};

    BodyReader body(frame.subspan(handover_header_size));
    std::uint32_t count = 0;
    // Every string costs at least its 4-byte length, which bounds the count before anything is reserved.
    if (!body.u32(count) || count == 0 || count > body.remaining() / 4) {
        return Failure{"hand-over message has an impossible string count"};
    }
    Launch launch;
    // The count includes the working directory, so 3 strings mean 2 arguments; a count of 0, which
    // would wrap here, was refused above.
    launch.args.resize(count - 1);
    if (!body.string(launch.cwd)) return Failure{"truncated hand-over message"};
    for (auto& arg : launch.args) {
        if (!body.string(arg)) return Failure{"truncated hand-over message"};
    }
    if (body.remaining() != 0) return Failure{"hand-over message has bytes after its last string"};
    return launch;
}

}  // namespace fw
