/*
 * Turns a web view request into plain headers and bytes, and keeps it alive until an answer
 * finishes it. The body is read by two functions in turn: read_more starts one asynchronous read,
 * and body_read takes its result, then either starts the next or calls `done`. A single BodyRead
 * passes between them, so one read at most is pending per body.
 */
#include "framework/linux/scheme_request.h"

#include <memory>
#include <string>

#include <libsoup/soup.h>

#include "framework/linux/scheme_response.h"

namespace fw::gtk {
namespace {

// The body grows in large steps straight into the vector the invocation will own.
constexpr std::size_t read_step = 1 << 20;

// The size of `bytes` is the space allotted; only the first `filled` bytes hold data.
struct BodyRead {
    GObjectPtr<GInputStream> source;
    Bytes bytes;
    std::size_t filled = 0;
    std::function<void(std::optional<Bytes>)> done;
};

void read_more(std::unique_ptr<BodyRead> read);

void body_read(GObject* source, GAsyncResult* result, gpointer data) {
    // Takes back the ownership that read_more released, so the state and its stream are freed on
    // every return.
    std::unique_ptr<BodyRead> read(static_cast<BodyRead*>(data));
    GError* raw_error = nullptr;
    const gssize size = g_input_stream_read_finish(G_INPUT_STREAM(source), result, &raw_error);
    const GPtr<GError, g_error_free> error(raw_error);
    if (size < 0) return read->done(std::nullopt);
    if (size == 0) {
        read->bytes.resize(read->filled);
        return read->done(std::move(read->bytes));
    }
    read->filled += static_cast<std::size_t>(size);
    read_more(std::move(read));
}

void read_more(std::unique_ptr<BodyRead> read) {
    // Keeps the room above zero, since a read of 0 bytes means the end of the stream. After a
    // first read of 300000 bytes, the next has 748576 left of the 1048576.
    if (read->filled == read->bytes.size()) read->bytes.resize(read->bytes.size() + read_step);
    GInputStream* source = read->source.get();
    std::uint8_t* free_space = read->bytes.data() + read->filled;
    const std::size_t room = read->bytes.size() - read->filled;
    // The pointers and the room are worked out beforehand because release() empties `read`, and
    // the order in which arguments are evaluated is not fixed.
    g_input_stream_read_async(source, free_space, room, G_PRIORITY_DEFAULT, nullptr, body_read, read.release());
}

}  // namespace

HeldRequest hold(WebKitURISchemeRequest* request) {
    return std::make_shared<GObjectPtr<WebKitURISchemeRequest>>(retain(request));
}

void finish_on_main(Host& host, HeldRequest request, HttpResponse response) {
    host.on_main([request = std::move(request), response = std::move(response)]() mutable {
        finish_scheme_request(request->get(), std::move(response));
    });
}

Headers request_headers(WebKitURISchemeRequest* request) {
    Headers headers;
    SoupMessageHeaders* soup = webkit_uri_scheme_request_get_http_headers(request);
    if (soup == nullptr) return headers;
    SoupMessageHeadersIter iter;
    soup_message_headers_iter_init(&iter, soup);
    const char* name = nullptr;
    const char* value = nullptr;
    while (soup_message_headers_iter_next(&iter, &name, &value)) {
        const GPtr<char, g_free> lower(g_ascii_strdown(name, -1));
        auto [entry, added] = headers.try_emplace(lower.get(), value);
        if (!added) entry->second += std::string(", ") + value;
    }
    return headers;
}

void read_request_body(WebKitURISchemeRequest* request, std::function<void(std::optional<Bytes>)> done) {
    // WebKit gives no stream for an empty body.
    auto body = adopt(webkit_uri_scheme_request_get_http_body(request));
    if (!body) return done(Bytes{});

    // The stream is pollable, so GIO reads it on the main loop, in turns, without a thread.
    read_more(std::make_unique<BodyRead>(BodyRead{std::move(body), {}, 0, std::move(done)}));
}

}  // namespace fw::gtk
