#include "framework/core/page_protocol.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

namespace fw {
namespace {

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// "%XX" becomes the byte XX; a "%" without two hex digits after it stays as it is.
std::string percent_decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            const int high = hex_value(text[i + 1]);
            const int low = hex_value(text[i + 2]);
            if (high >= 0 && low >= 0) {
                out += static_cast<char>(high * 16 + low);
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

// Well-formed UTF-8 passes; each maximal ill-formed part (a lead byte with the continuation bytes it
// accepts, or a stray byte) becomes one U+FFFD.
std::string utf8_lossy(std::string_view bytes) {
    constexpr std::string_view replacement = "\xef\xbf\xbd";
    std::string out;
    out.reserve(bytes.size());
    std::size_t at = 0;
    while (at < bytes.size()) {
        const auto lead = static_cast<std::uint8_t>(bytes[at]);
        if (lead < 0x80) {
            out += bytes[at++];
            continue;
        }
        std::size_t length = 0;  // 0: not a lead byte
        std::uint8_t low = 0x80, high = 0xbf;  // the range of the next continuation byte
        if (lead >= 0xc2 && lead <= 0xdf) {
            length = 2;
        } else if (lead >= 0xe0 && lead <= 0xef) {
            length = 3;
            if (lead == 0xe0) low = 0xa0;   // overlong
            if (lead == 0xed) high = 0x9f;  // surrogates
        } else if (lead >= 0xf0 && lead <= 0xf4) {
            length = 4;
            if (lead == 0xf0) low = 0x90;   // overlong
            if (lead == 0xf4) high = 0x8f;  // above U+10FFFF
        }
        std::size_t taken = 1;
        while (taken < length && at + taken < bytes.size()) {
            const auto next = static_cast<std::uint8_t>(bytes[at + taken]);
            if (next < low || next > high) break;
            low = 0x80;
            high = 0xbf;
            ++taken;
        }
        if (length != 0 && taken == length) {
            out.append(bytes.substr(at, length));
        } else {
            out.append(replacement);
        }
        at += taken;
    }
    return out;
}

// "/" followed by the path's non-empty parts joined by "/": "assets//a.js" names "/assets/a.js".
std::string key_of(std::string_view path) {
    std::string key;
    std::size_t at = 0;
    while (at <= path.size()) {
        const std::size_t end = std::min(path.find('/', at), path.size());
        if (end > at) {
            key += '/';
            key.append(path.substr(at, end - at));
        }
        at = end + 1;
    }
    return key.empty() ? "/" : key;
}

std::string lower_extension(std::string_view key) {
    const std::string_view name = key.substr(key.rfind('/') + 1);
    const std::size_t dot = name.rfind('.');
    std::string extension(dot == std::string_view::npos ? std::string_view{} : name.substr(dot));
    for (char& c : extension) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return extension;
}

struct Signature {
    std::string_view magic;
    std::string_view type;
};

using namespace std::string_view_literals;

// Binary files whose first bytes say what they are, whatever their names.
constexpr std::array signatures{
    Signature{"wOFF", "application/font-woff"},
    Signature{"wOF2", "application/font-woff"},
    Signature{"\x00\x01\x00\x00"sv, "application/font-sfnt"},
    Signature{"OTTO", "application/font-sfnt"},
    Signature{"\x89PNG\r\n\x1a\n", "image/png"},
    Signature{"\xff\xd8\xff", "image/jpeg"},
    Signature{"GIF87a", "image/gif"},
    Signature{"GIF89a", "image/gif"},
};

struct NamedType {
    std::string_view extension;
    std::string_view type;
};

constexpr std::array named_types{
    NamedType{".html", "text/html"},
    NamedType{".htm", "text/html"},
    NamedType{".js", "text/javascript"},
    NamedType{".mjs", "text/javascript"},
    NamedType{".css", "text/css"},
    NamedType{".svg", "image/svg+xml"},
    NamedType{".png", "image/png"},
    NamedType{".jpg", "image/jpeg"},
    NamedType{".jpeg", "image/jpeg"},
    NamedType{".gif", "image/gif"},
    NamedType{".webp", "image/webp"},
    NamedType{".ico", "image/x-icon"},
    NamedType{".woff", "application/font-woff"},
    NamedType{".woff2", "application/font-woff"},
    NamedType{".ttf", "application/font-sfnt"},
    NamedType{".otf", "application/font-sfnt"},
    NamedType{".json", "application/json"},
    NamedType{".map", "application/json"},
    NamedType{".webmanifest", "application/manifest+json"},
    NamedType{".txt", "text/plain"},
    NamedType{".wasm", "application/wasm"},
};

// The content decides where it starts with a known signature (fonts, images), otherwise the name does; an
// SVG file, being text, always goes by its name.
std::string_view content_type(std::string_view key, const Bytes& body) {
    const std::string extension = lower_extension(key);
    if (extension != ".svg") {
        const std::string_view content(reinterpret_cast<const char*>(body.data()), body.size());
        for (const Signature& signature : signatures) {
            if (content.starts_with(signature.magic)) {
                return signature.type;
            }
        }
    }
    for (const NamedType& named : named_types) {
        if (extension == named.extension) {
            return named.type;
        }
    }
    return "application/octet-stream";
}

}  // namespace

std::optional<PageResponse> answer_page_request(const AssetSource& assets, std::string_view request_path) {
    if (request_path.ends_with('/')) {
        request_path.remove_suffix(1);
    }
    std::string path = utf8_lossy(percent_decode(request_path));
    if (path.starts_with('/')) {
        path.erase(0, 1);
    }
    if (path.empty()) {
        path = "index.html";
    }
    // A path the table lacks, such as a route of the page, ends at the entry page.
    for (const std::string& candidate : {path, path + ".html", path + "/index.html", std::string("index.html")}) {
        const std::string key = key_of(candidate);
        if (auto body = assets.get(key)) {
            std::string type(content_type(key, *body));
            return PageResponse{std::move(*body), std::move(type)};
        }
    }
    return std::nullopt;
}

}  // namespace fw
