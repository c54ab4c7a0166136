// How the web views draw. WebKitGTK draws through OpenGL by default; where the only OpenGL is a
// software rasterizer (a virtual machine, a remote desktop, Xvfb), that spreads every frame over all
// cores and stalls frames for up to seconds, so there the web processes draw with the CPU instead.
// The decision is a pure function of what start-up finds; applying it is separate.
#pragma once

#include <string>
#include <string_view>

namespace fw::gtk {

enum class DrawingPath {
    as_user_chose,  // the environment already holds WebKit's own choice: leave it alone
    graphics_hardware,
    cpu,
};

struct GraphicsFacts {
    bool user_chose = false;   // one of WebKit's drawing variables is set
    bool render_node = false;  // a render node under /dev/dri that this process may open
    // The OpenGL renderer as far as it is known without creating a context: the one Mesa is told
    // to use through its own variables, or empty.
    std::string renderer;
};

DrawingPath choose_drawing_path(const GraphicsFacts& facts);

// Whether the renderer name is one of Mesa's software rasterizers.
bool is_software_renderer(std::string_view renderer);

// "cpu", "graphics-hardware" or "as-user-chose", as the test build reports it.
std::string_view drawing_path_name(DrawingPath path);

// Looks at the environment and /dev/dri (no OpenGL context: that would cost visible start-up time),
// decides, and for the CPU path sets WebKit's variable so the web processes inherit it. Must run
// before the web context and its first web process exist. Answers what it chose.
DrawingPath apply_drawing_path();

}  // namespace fw::gtk
