// The hand-over frame: every byte of a path survives; short, oversized and inconsistent frames are refused.
#include <gtest/gtest.h>

#include <functional>

#include "framework/plugins/single_instance/handover_message.h"

namespace fw {
namespace {

// For launches expected to fit a frame. If encoding fails, the expectation is recorded and
// std::get then throws, which ends the test.
Bytes encoded(const Launch& launch) {
    auto frame = encode_handover(launch);
    EXPECT_TRUE(std::holds_alternative<Bytes>(frame));
    return std::get<Bytes>(frame);
}

// std::string compares by length and bytes, so differences after a NUL count too.
bool same(const Launch& a, const Launch& b) { return a.cwd == b.cwd && a.args == b.args; }

// A view, not a copy: the frame must outlive it and hold at least handover_header_size bytes.
std::span<const std::uint8_t, handover_header_size> header_of(const Bytes& frame) {
    return std::span<const std::uint8_t, handover_header_size>(frame.data(), handover_header_size);
}

// Writes the most significant byte first, as the frame's numbers are stored: 5 becomes 00 00 00
// 05. The frame must already reach at + 4.
void put_u32_at(Bytes& frame, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) frame[at + i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
}

TEST(HandoverMessage, RoundTripKeepsEveryByte) {
    // Separators inside names, empty strings, an empty argument list, NULs and invalid UTF-8 all
    // have to survive, since a string is delimited by its length and not by a special byte.
    const std::vector<Launch> launches = {
        {"/home/u/work", {"/usr/bin/quillbay", "notes.md"}},
        {"/tmp/a|b", {"/usr/bin/quillbay", "x|y.md", "line\nbreak.md", "tab\there.md"}},
        {"", {"/usr/bin/quillbay", ""}},
        {"/", {}},
        {"/w", {"prog", std::string("nul\0inside.md", 14), "\xff\xfe.md", "caf\xc3\xa9.md"}},
    };
    for (const auto& launch : launches) {
        const Bytes frame = encoded(launch);
        // The size includes the header and is known from the header alone, before the body is
        // looked at.
        auto size = handover_frame_size(header_of(frame));
        ASSERT_TRUE(std::holds_alternative<std::size_t>(size));
        EXPECT_EQ(std::get<std::size_t>(size), frame.size());
        auto decoded = decode_handover(frame);
        ASSERT_TRUE(std::holds_alternative<Launch>(decoded)) << std::get<Failure>(decoded).text;
        EXPECT_TRUE(same(std::get<Launch>(decoded), launch)) << launch.cwd;
    }
}

TEST(HandoverMessage, EveryShorterPrefixIsRefused) {
    const Bytes frame = encoded({"/tmp/a|b", {"prog", "x|y.md", ""}});
    // The cuts fall in the header, in length fields and inside strings. The last string is empty,
    // so even the final four bytes, its length, are needed.
    for (std::size_t length = 0; length < frame.size(); ++length) {
        EXPECT_TRUE(std::holds_alternative<Failure>(decode_handover(std::span(frame).first(length)))) << length;
    }
}

TEST(HandoverMessage, InconsistentFramesAreRefused) {
    // The frame has 38 bytes: 12 of header, 4 of count, then 6, 8 and 8 for the strings with their
    // lengths. The working directory counts as a string, so the count is 3 and the body size at
    // offset 8 is 26.
    const Bytes good = encoded({"/w", {"prog", "a.md"}});
    // Body: count at 12, then "/w" (length at 16), "prog" (length at 22), "a.md" (length at 30).
    struct Case {
        const char* what;
        std::function<void(Bytes&)> spoil;
    };
    const std::vector<Case> cases = {
        {"wrong magic", [](Bytes& f) { f[0] = 'X'; }},
        {"unknown version", [](Bytes& f) { put_u32_at(f, 4, 2); }},
        {"no strings at all", [](Bytes& f) { put_u32_at(f, 12, 0); }},
        {"more strings than the body holds", [](Bytes& f) { put_u32_at(f, 12, 4); }},
        {"a count too large to be true", [](Bytes& f) { put_u32_at(f, 12, 0xFFFFFFFF); }},
        {"fewer strings than the body holds", [](Bytes& f) { put_u32_at(f, 12, 2); }},
        {"a string running past the body", [](Bytes& f) { put_u32_at(f, 30, 5); }},
        {"a string length near 2^32", [](Bytes& f) { put_u32_at(f, 16, 0xFFFFFFF0); }},
        {"a byte after the last string", [](Bytes& f) {
             // The body size is raised to 27 to match the added byte, so that the leftover byte is
             // the only inconsistency. The next case leaves the size at 26 instead.
             f.push_back(0);
             put_u32_at(f, 8, static_cast<std::uint32_t>(f.size() - handover_header_size));
         }},
        {"a body longer than the header says", [](Bytes& f) { f.push_back(0); }},
    };
    for (const auto& c : cases) {
        // Each case spoils a fresh copy, so faults do not add up.
        Bytes frame = good;
        c.spoil(frame);
        EXPECT_TRUE(std::holds_alternative<Failure>(decode_handover(frame))) << c.what;
    }
}

TEST(HandoverMessage, OversizedFramesAreRefusedFromTheHeaderAlone) {
    Bytes frame = encoded({"/w", {"prog"}});
    put_u32_at(frame, 8, static_cast<std::uint32_t>(handover_max_frame_size));  // one byte over with the header
    EXPECT_TRUE(std::holds_alternative<Failure>(handover_frame_size(header_of(frame))));
    // The field counts the body alone, so the header's size is subtracted to land on the limit.
    // The real frame stays tiny: only the announced size is judged.
    put_u32_at(frame, 8, static_cast<std::uint32_t>(handover_max_frame_size - handover_header_size));
    EXPECT_TRUE(std::holds_alternative<std::size_t>(handover_frame_size(header_of(frame)))) << "exactly the limit";

    // The one string fills the whole limit, leaving no room for the header and lengths, so the
    // sending side must refuse it as well.
    const std::string huge(handover_max_frame_size, 'a');
    EXPECT_TRUE(std::holds_alternative<Failure>(encode_handover({"/w", {"prog", huge}})));
}

}  // namespace
}  // namespace fw
