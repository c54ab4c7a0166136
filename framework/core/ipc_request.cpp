/*
 * Translates between the web view's HTTP-like requests and the bridge's own types. On the way in,
 * the path gives the command, the headers and window give the caller, and the body gives the
 * arguments. On the way out, an outcome becomes a response whose status, type and marking header
 * tell the page's invoke how to read it.
 */
#include "framework/core/ipc_request.h"

#include <memory>

#include <glib.h>

#include "framework/core/schemes.h"

namespace fw {
namespace {

// Lets the page read the answer of a cross-origin fetch and see how it is marked.
HttpResponse for_page(int status, std::string content_type, Bytes body) {
    HttpResponse response{status, std::move(content_type), {}, std::move(body)};
    response.headers["access-control-allow-origin"] = std::string(page_origin);
    response.headers["access-control-expose-headers"] = "Quillbay-Answer";
    return response;
}

HttpResponse text_answer(int status, std::string_view text) {
    return for_page(status, "text/plain; charset=utf-8", Bytes(text.begin(), text.end()));
}

// "Application/JSON; charset=UTF-8" → "application/json".
std::string media_type(const Headers& headers) {
    const auto found = headers.find("content-type");
    if (found == headers.end()) return {};
    // Without a semicolon, find gives npos and substr keeps the whole value.
    std::string type = found->second.substr(0, found->second.find(';'));
    const std::size_t first = type.find_first_not_of(" \t");
    const std::size_t last = type.find_last_not_of(" \t");
    type = first == std::string::npos ? std::string{} : type.substr(first, last - first + 1);
    for (char& c : type) c = g_ascii_tolower(c);
    return type;
}

}  // namespace

// Undoes the page's encodeURIComponent: "/plugin%3Afs%7Cread_text_file" gives
// "plugin:fs|read_text_file". A bare "/" gives nothing.
std::optional<std::string> command_from_path(std::string_view uri_path) {
    if (!uri_path.starts_with('/')) return std::nullopt;
    const std::string escaped(uri_path.substr(1));
    // GLib refuses a broken escape and an escaped NUL.
    const std::unique_ptr<char, decltype(&g_free)> raw(g_uri_unescape_string(escaped.c_str(), nullptr), g_free);
    if (!raw) return std::nullopt;
    std::string command(raw.get());
    if (command.empty() || !g_utf8_validate(command.data(), static_cast<gssize>(command.size()), nullptr)) {
        return std::nullopt;
    }
    return command;
}

// A missing Origin header, a foreign origin or an unknown window each leave own_page false, and
// the dispatcher then refuses the call.
Caller identify_caller(const Headers& headers, const std::optional<std::string>& window_label) {
    const auto origin = headers.find("origin");
    const bool own_origin = origin != headers.end() && origin->second == page_origin;
    return Caller{window_label.value_or(""), own_origin && window_label.has_value()};
}

std::variant<Invocation, Failure> build_invocation(std::string command, Caller caller, Headers headers, Bytes body) {
    Invocation call{std::move(command), std::move(caller), {}, {}};
    // Any other type, or none, is read as JSON. An empty body is not valid JSON, which is why the
    // page sends {} for a call without arguments.
    if (media_type(headers) == "application/octet-stream") {
        call.body = std::move(body);
    } else {
        nlohmann::json args = nlohmann::json::parse(body.begin(), body.end(), nullptr, false);
        if (args.is_discarded()) return Failure{"the arguments of " + call.command + " are not valid JSON"};
        if (!args.is_object()) return Failure{"the arguments of " + call.command + " are not a JSON object"};
        call.body = std::move(args);
    }
    // Moved last, since media_type above still reads them.
    call.headers = std::move(headers);
    return call;
}

// Status 400 makes the page's invoke throw the failure's text. Reply::none() travels as the text
// null, which parses back to null.
HttpResponse answer_for(Outcome outcome) {
    if (const auto* failure = std::get_if<Failure>(&outcome)) return text_answer(400, failure->text);
    Reply& reply = std::get<Reply>(outcome);
    if (auto* bytes = std::get_if<Bytes>(&reply.value)) {
        HttpResponse response = for_page(200, "application/octet-stream", std::move(*bytes));
        // The page looks for this mark to return an ArrayBuffer; without it, invoke would parse
        // the bytes as JSON.
        response.headers["quillbay-answer"] = "bytes";
        return response;
    }
    // The text goes out unchecked, so whoever builds a JsonText must supply valid JSON.
    if (auto* written = std::get_if<JsonText>(&reply.value)) {
        return for_page(200, "application/json", Bytes(written->text.begin(), written->text.end()));
    }
    // A name from the disk need not be UTF-8; it reaches the page with U+FFFD rather than failing.
    const std::string text =
        std::get<nlohmann::json>(reply.value).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return for_page(200, "application/json", Bytes(text.begin(), text.end()));
}

// Uses the dispatcher's wording for a refused command, but with status 403 instead of 400.
HttpResponse refusal(std::string_view command) {
    return text_answer(403, "Command " + std::string(command) + " not allowed by ACL");
}

}  // namespace fw
