// The message a later launch sends to the running instance, and the running instance's answer.
//
// A frame is a 12-byte header — the magic "QBHO", the format version and the length of the body —
// followed by the body: the count of strings, then each string as its byte length and its bytes.
// The first string is the working directory, the rest are the arguments. Integers are 32-bit
// big-endian. Lengths, not separators, delimit the strings, so any byte of a path survives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <variant>

#include "framework/core/invocation.h"
#include "framework/plugins/single_instance/launch.h"

namespace fw {

inline constexpr std::size_t handover_header_size = 12;
// Far above any real command line; a larger frame is refused before it is read.
inline constexpr std::size_t handover_max_frame_size = std::size_t{1} << 20;
// The one byte the running instance answers once it has handled a frame.
inline constexpr std::uint8_t handover_ack = 0x06;

// Fails when the launch does not fit in handover_max_frame_size.
std::variant<Bytes, Failure> encode_handover(const Launch& launch);

// The size of the whole frame that `header` starts. Fails when the header is not one of ours
// or announces a frame larger than handover_max_frame_size.
std::variant<std::size_t, Failure> handover_frame_size(std::span<const std::uint8_t, handover_header_size> header);

// Decodes exactly one whole frame; fails on a short, oversized or inconsistent one.
std::variant<Launch, Failure> decode_handover(std::span<const std::uint8_t> frame);

}  // namespace fw
