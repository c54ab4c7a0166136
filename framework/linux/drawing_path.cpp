/*
 * Collects what the environment and /dev/dri say about graphics, picks a drawing path from it and
 * makes the CPU choice effective through an environment variable. apply_drawing_path does the
 * reading and writing; choose_drawing_path sees only the facts it is given, so it can be tried
 * with made-up ones.
 */
#include "framework/linux/drawing_path.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <memory>

namespace fw::gtk {
namespace {

// WebKit's own variables that choose between drawing with the CPU and through OpenGL.
constexpr std::array<const char*, 3> webkit_drawing_variables = {
    "WEBKIT_SKIA_ENABLE_CPU_RENDERING", "WEBKIT_DISABLE_COMPOSITING_MODE", "WEBKIT_FORCE_COMPOSITING_MODE"};

// The lambda takes unsigned char because std::tolower is undefined for negative char values.
std::string lower(std::string_view text) {
    std::string lowered(text);
    std::transform(lowered.begin(), lowered.end(), lowered.begin(), [](unsigned char c) { return std::tolower(c); });
    return lowered;
}

struct CloseFolder {
    void operator()(DIR* folder) const { ::closedir(folder); }
};

bool has_usable_render_node() {
    const std::unique_ptr<DIR, CloseFolder> folder(::opendir("/dev/dri"));
    // A missing or unreadable folder counts as no render node. The deleter is not run for a null
    // pointer, so closedir never gets one.
    if (!folder) return false;
    while (const dirent* entry = ::readdir(folder.get())) {
        if (std::string_view(entry->d_name).starts_with("renderD") &&
            ::faccessat(::dirfd(folder.get()), entry->d_name, R_OK | W_OK, 0) == 0) {
            return true;
        }
    }
    return false;
}

// Mesa's variables that force a renderer: LIBGL_ALWAYS_SOFTWARE picks its default software one.
std::string renderer_from_environment() {
    if (const char* driver = std::getenv("GALLIUM_DRIVER"); driver != nullptr && *driver != '\0') return driver;
    // Empty, "0" and "false" in any case mean off; "1" or "yes" gives llvmpipe.
    if (const char* software = std::getenv("LIBGL_ALWAYS_SOFTWARE");
        software != nullptr && *software != '\0' && std::string_view(software) != "0" && lower(software) != "false") {
        return "llvmpipe";
    }
    return {};
}

}  // namespace

bool is_software_renderer(std::string_view renderer) {
    const std::string name = lower(renderer);
    // Matched as substrings, so "LLVMpipe (256 bits)" counts too. The short "swr" must be the
    // whole name, as it could occur inside another.
    return name.find("llvmpipe") != std::string::npos || name.find("softpipe") != std::string::npos ||
           name.find("swrast") != std::string::npos || name == "swr";
}

DrawingPath choose_drawing_path(const GraphicsFacts& facts) {
    if (facts.user_chose) return DrawingPath::as_user_chose;
    // An unknown renderer is empty and not a software one: with a render node it leads to the
    // hardware, without one to the CPU.
    if (!facts.render_node || is_software_renderer(facts.renderer)) return DrawingPath::cpu;
    return DrawingPath::graphics_hardware;
}

std::string_view drawing_path_name(DrawingPath path) {
    switch (path) {
        case DrawingPath::as_user_chose: return "as-user-chose";
        case DrawingPath::graphics_hardware: return "graphics-hardware";
        case DrawingPath::cpu: return "cpu";
    }
    return "as-user-chose";
}

DrawingPath apply_drawing_path() {
    GraphicsFacts facts;
    // Being set is enough, even to an empty value or "0". After a CPU result, a second call would
    // find the variable set below and answer as_user_chose.
    facts.user_chose = std::any_of(webkit_drawing_variables.begin(), webkit_drawing_variables.end(),
                                   [](const char* name) { return std::getenv(name) != nullptr; });
    facts.render_node = has_usable_render_node();
    facts.renderer = renderer_from_environment();
    const DrawingPath path = choose_drawing_path(facts);
    // Read by this process's WebKit and inherited by every web process it starts.
    if (path == DrawingPath::cpu) ::setenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1", 1);
    return path;
}

}  // namespace fw::gtk
