#include "src/lib/markdown_paths.h"

#include <sys/stat.h>

#include <cstdint>

namespace quillbay {
namespace {

bool is_valid_utf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<std::uint8_t>(text[i]);
        std::size_t length = 0;
        std::uint32_t min = 0;
        std::uint32_t code = 0;
        if (lead < 0x80) {
            ++i;
            continue;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2, min = 0x80, code = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3, min = 0x800, code = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4, min = 0x10000, code = lead & 0x07;
        } else {
            return false;
        }
        if (text.size() - i < length) return false;
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<std::uint8_t>(text[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            code = (code << 6) | (next & 0x3F);
        }
        // Overlong forms, UTF-16 surrogates and values past U+10FFFF are not UTF-8.
        if (code < min || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) return false;
        i += length;
    }
    return true;
}

// Text that names exactly one path: UTF-8, and no NUL byte, which the system would take as its end.
bool is_path_text(std::string_view text) {
    return text.find('\0') == std::string_view::npos && is_valid_utf8(text);
}

// The text after the last dot of the last component, separators at the end ignored; nothing for
// "..", for a component without a dot or whose only dot is its first character.
std::optional<std::string_view> extension_of(std::string_view path) {
    const auto end = path.find_last_not_of('/');
    if (end == std::string_view::npos) return std::nullopt;
    path = path.substr(0, end + 1);
    const auto slash = path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    if (name == "..") return std::nullopt;
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return std::nullopt;
    return name.substr(dot + 1);
}

bool is_markdown_extension(std::string_view extension) {
    std::string folded(extension);
    for (char& c : folded) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return folded == "md" || folded == "markdown";
}

std::string join(std::string_view base, std::string_view arg) {
    std::string joined(base);
    if (!joined.empty() && joined.back() != '/') joined += '/';
    joined += arg;
    return joined;
}

}  // namespace

std::optional<std::string> resolve_markdown_arg(std::string_view arg, std::string_view base) {
    const auto extension = extension_of(arg);
    if (!extension || !is_markdown_extension(*extension)) return std::nullopt;
    if (!is_path_text(arg)) return std::nullopt;

    const bool absolute = !arg.empty() && arg.front() == '/';
    if (!absolute && !is_path_text(base)) return std::nullopt;
    std::string path = absolute ? std::string(arg) : join(base, arg);

    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return std::nullopt;
    return path;
}

std::vector<std::string> collect_markdown_paths(const std::vector<std::string>& args, std::string_view base) {
    std::vector<std::string> paths;
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (auto path = resolve_markdown_arg(args[i], base)) paths.push_back(std::move(*path));
    }
    return paths;
}

}  // namespace quillbay
