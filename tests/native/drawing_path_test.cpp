#include <gtest/gtest.h>

#include "framework/linux/drawing_path.h"

namespace fw::gtk {
namespace {

TEST(DrawingPath, DrawsWithTheCpuOnlyWhereOpenGlWouldBeASoftwareRasterizer) {
    struct Case {
        bool user_chose;
        bool render_node;
        const char* renderer;
        DrawingPath expected;
    };
    const Case cases[] = {
        // No usable render node: Mesa could only rasterize in software.
        {false, false, "", DrawingPath::cpu},
        {false, false, "llvmpipe", DrawingPath::cpu},
        {false, false, "AMD Radeon RX 6600 (radeonsi, navi23, LLVM 19.1.7, DRM 3.61)", DrawingPath::cpu},
        // A render node, but Mesa is told to use a software renderer.
        {false, true, "llvmpipe", DrawingPath::cpu},
        {false, true, "llvmpipe (LLVM 19.1.7, 256 bits)", DrawingPath::cpu},
        {false, true, "softpipe", DrawingPath::cpu},
        {false, true, "SWRAST", DrawingPath::cpu},
        // Real graphics hardware: nothing changes.
        {false, true, "", DrawingPath::graphics_hardware},
        {false, true, "Mesa Intel(R) UHD Graphics 620 (KBL GT2)", DrawingPath::graphics_hardware},
        {false, true, "radeonsi", DrawingPath::graphics_hardware},
        // The user's own WebKit variable wins whatever is found.
        {true, false, "", DrawingPath::as_user_chose},
        {true, false, "llvmpipe", DrawingPath::as_user_chose},
        {true, true, "softpipe", DrawingPath::as_user_chose},
        {true, true, "radeonsi", DrawingPath::as_user_chose},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(choose_drawing_path({c.user_chose, c.render_node, c.renderer}), c.expected)
            << "user chose " << c.user_chose << ", render node " << c.render_node << ", renderer \"" << c.renderer << '"';
    }
}

}  // namespace
}  // namespace fw::gtk
