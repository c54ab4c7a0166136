// The default window icon as the program stores it.
#pragma once

#include <array>
#include <cstdint>

namespace quillbay {

inline constexpr int window_icon_size = 32;

// 32 × 32 pixels, four bytes each (red, green, blue, alpha), rows from the top; every pixel opaque.
// Generated from icons/quillbay.svg by scripts/make-icons.
extern const std::array<std::uint8_t, window_icon_size * window_icon_size * 4> window_icon_rgba;

}  // namespace quillbay
