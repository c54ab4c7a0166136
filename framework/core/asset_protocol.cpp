/*
 * Answers a page's request for a local image with the whole file or one byte range of it.
 * answer_asset_request decodes the path and checks its form, the scope and the extension before it
 * touches the disk; then it fits the range header to the file's size and reads that span. Every
 * response, refusals included, is built by answer, which names page_origin as the allowed origin
 * so that the page can read it.
 */
#include "framework/core/asset_protocol.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <system_error>
#include <variant>

#include <glib.h>

#include "framework/core/acl.h"
#include "framework/core/path_plugin.h"
#include "framework/core/schemes.h"

namespace fw {
namespace {

// Only the image types the interface shows are served: the protocol can name any local path, so
// it must not hand a page the bytes of arbitrary files.
std::optional<std::string> image_content_type(std::string_view path) {
    std::optional<std::string> ext = extension(path);
    if (!ext) return std::nullopt;
    // Lower-cased so that "PHOTO.PNG" finds "png"; the GLib function handles ASCII only and
    // ignores the locale.
    std::transform(ext->begin(), ext->end(), ext->begin(), [](unsigned char c) { return g_ascii_tolower(c); });
    static const std::pair<std::string_view, std::string_view> types[] = {
        {"png", "image/png"},   {"jpg", "image/jpeg"}, {"jpeg", "image/jpeg"},    {"gif", "image/gif"},
        {"webp", "image/webp"}, {"bmp", "image/bmp"},  {"svg", "image/svg+xml"}, {"avif", "image/avif"},
        {"ico", "image/x-icon"},
    };
    for (const auto& [known, type] : types) {
        if (*ext == known) return std::string(type);
    }
    return std::nullopt;
}

HttpResponse answer(int status, std::string content_type, Bytes body) {
    HttpResponse response{status, std::move(content_type), {}, std::move(body)};
    response.headers["access-control-allow-origin"] = std::string(page_origin);
    return response;
}

HttpResponse text_answer(int status, std::string_view text) {
    return answer(status, "text/plain; charset=utf-8", Bytes(text.begin(), text.end()));
}

// Compares whole segments: "/a/../b" climbs, "/a/..b" doesn't. The scope is matched against the
// path's text, so a ".." could fit a pattern for one folder and still lead to a file in another.
bool climbs(std::string_view path) {
    while (!path.empty()) {
        const std::size_t cut = path.find('/');
        if (path.substr(0, cut) == "..") return true;
        path = cut == std::string_view::npos ? std::string_view{} : path.substr(cut + 1);
    }
    return false;
}

// A deny pattern wins over any allow pattern, and an empty allow list refuses every path.
bool in_scope(const AssetProtocolScope& scope, std::string_view path) {
    const auto any_matches = [path](const std::vector<std::string>& patterns) {
        return std::any_of(patterns.begin(), patterns.end(),
                           [path](const std::string& pattern) { return glob_match(pattern, path); });
    };
    return any_matches(scope.allow) && !any_matches(scope.deny);
}

struct ByteRange {
    std::uintmax_t first, last;  // inclusive
};
// The range asked for holds no byte of the file; it is answered with 416.
struct Unsatisfiable {};
struct WholeFile {};  // no range asked, or one we do not honour (several ranges, bad syntax)

// The whole text must be digits and fit the type. "12x", "-1", empty text and an overflowing
// number give nothing, which requested_range treats as if no range had been asked.
std::optional<std::uintmax_t> parse_number(std::string_view text) {
    std::uintmax_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// One range of "bytes=first-last", "bytes=first-" or "bytes=-suffix_length".
std::variant<WholeFile, ByteRange, Unsatisfiable> requested_range(const Headers& headers, std::uintmax_t size) {
    const auto header = headers.find("range");
    if (header == headers.end()) return WholeFile{};
    std::string_view range = trimmed(header->second);
    constexpr std::string_view unit = "bytes=";
    if (range.size() < unit.size() || g_ascii_strncasecmp(range.data(), unit.data(), unit.size()) != 0) return WholeFile{};
    range = trimmed(range.substr(unit.size()));
    const std::size_t dash = range.find('-');
    if (dash == std::string_view::npos || range.find(',') != std::string_view::npos) return WholeFile{};

    const std::string_view first_text = trimmed(range.substr(0, dash));
    const std::string_view last_text = trimmed(range.substr(dash + 1));
    // No first number means the last bytes of the file. With a size of 1000, "bytes=-200" gives
    // 800 to 999.
    if (first_text.empty()) {
        const auto suffix = parse_number(last_text);
        if (!suffix) return WholeFile{};
        // An empty file has to leave here, since size - 1 below would wrap around.
        if (*suffix == 0 || size == 0) return Unsatisfiable{};
        // The min keeps the subtraction from wrapping when the suffix is longer than the file:
        // 5000 of 1000 bytes gives 0 to 999.
        return ByteRange{size - std::min(*suffix, size), size - 1};
    }
    const auto first = parse_number(first_text);
    if (!first) return WholeFile{};
    // The default for an open end: with a size of 1000, "bytes=900-" gives 900 to 999. For an
    // empty file the 0 avoids a wrap-around, and the check against the size below then refuses any
    // first.
    std::uintmax_t last = size == 0 ? 0 : size - 1;
    if (!last_text.empty()) {
        const auto asked_last = parse_number(last_text);
        // A reversed range such as "900-100" counts as bad syntax and gets the whole file, not a
        // 416.
        if (!asked_last || *asked_last < *first) return WholeFile{};
        // An end beyond the file is cut back, so "900-5000" of 1000 bytes gives 900 to 999.
        last = std::min(last, *asked_last);
    }
    if (*first >= size) return Unsatisfiable{};
    return ByteRange{*first, last};
}

// Gives exactly `count` bytes or nothing, so the body can't disagree with the content-range header
// built from the same numbers. A count of 0, from an empty file, gives an empty body.
std::optional<Bytes> read_span(const std::string& path, std::uintmax_t first, std::uintmax_t count) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return std::nullopt;
    Bytes bytes(count);
    file.seekg(static_cast<std::streamoff>(first));
    file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(count));
    if (static_cast<std::uintmax_t>(file.gcount()) != count) return std::nullopt;  // changed under us
    return bytes;
}

}  // namespace

HttpResponse answer_asset_request(std::string_view uri_path, const Headers& request_headers,
                                  const AssetProtocolScope& scope) {
    // The URI's path is "/" followed by the whole local path, encoded as one URI component.
    if (uri_path.starts_with('/')) uri_path.remove_prefix(1);
    const std::string encoded(uri_path);
    // Decoding comes before the checks, so climbs and in_scope see "%2e%2e" as ".." and "%2F" as a
    // slash. GLib answers null for a broken escape and for an encoded zero byte, which would
    // otherwise cut the C string short.
    const std::unique_ptr<char, decltype(&g_free)> decoded(g_uri_unescape_segment(encoded.c_str(), nullptr, nullptr),
                                                           &g_free);
    if (!decoded) return text_answer(400, "bad path encoding");
    const std::string path = decoded.get();

    // A relative path would depend on the shell's working folder: it names nothing the page can mean.
    if (!path.starts_with('/') || climbs(path) || !in_scope(scope, path)) return text_answer(403, "forbidden");
    // Checked before the disk is touched, so a path with another extension gets the same 403
    // whether or not the file exists.
    std::optional<std::string> content_type = image_content_type(path);
    if (!content_type) return text_answer(403, "forbidden");

    // The overloads taking an error code report a failure here instead of throwing. The file can
    // still vanish between the two calls, hence the second check.
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) return text_answer(404, "not found");
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error) return text_answer(404, "not found");

    const auto range = requested_range(request_headers, size);
    if (std::holds_alternative<Unsatisfiable>(range)) {
        HttpResponse refused = text_answer(416, "range not satisfiable");
        // With no range to name, the star stands in its place and the page still learns the size.
        refused.headers["content-range"] = "bytes */" + std::to_string(size);
        return refused;
    }
    const auto* part = std::get_if<ByteRange>(&range);
    const std::uintmax_t first = part != nullptr ? part->first : 0;
    // Both ends are inclusive, hence the 1: bytes 800 to 999 are 200 bytes.
    const std::uintmax_t count = part != nullptr ? part->last - part->first + 1 : size;

    std::optional<Bytes> body = read_span(path, first, count);
    if (!body) return text_answer(404, "not readable");
    HttpResponse response = answer(part != nullptr ? 206 : 200, std::move(*content_type), std::move(*body));
    response.headers["accept-ranges"] = "bytes";
    // Sent with a 206 only, for example "bytes 800-999/1000".
    if (part != nullptr) {
        response.headers["content-range"] =
            "bytes " + std::to_string(part->first) + "-" + std::to_string(part->last) + "/" + std::to_string(size);
    }
    return response;
}

}  // namespace fw
