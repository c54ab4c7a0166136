#include "framework/linux/scheme_response.h"

#include <memory>

#include <libsoup/soup.h>

#include "framework/linux/gobject_ptr.h"

namespace fw::gtk {
namespace {

// The body's vector stays where it is; GBytes frees it when WebKit has read the stream.
GPtr<GBytes, g_bytes_unref> bytes_taking(Bytes body) {
    auto owned = std::make_unique<Bytes>(std::move(body));
    const std::uint8_t* data = owned->data();
    const std::size_t size = owned->size();
    return GPtr<GBytes, g_bytes_unref>(g_bytes_new_with_free_func(
        data, size, [](gpointer vector) { std::unique_ptr<Bytes>(static_cast<Bytes*>(vector)); }, owned.release()));
}

}  // namespace

void finish_scheme_request(WebKitURISchemeRequest* request, HttpResponse response) {
    const auto body = bytes_taking(std::move(response.body));
    const auto stream = adopt(g_memory_input_stream_new_from_bytes(body.get()));
    const auto answer =
        adopt(webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(g_bytes_get_size(body.get()))));
    webkit_uri_scheme_response_set_status(answer.get(), static_cast<guint>(response.status), nullptr);

    // The headers replace whatever content type was set before them, so they go first and the
    // content type last; the header copy keeps fetch() and the network panel consistent.
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    for (const auto& [name, value] : response.headers) {
        soup_message_headers_append(headers, name.c_str(), value.c_str());
    }
    if (!response.content_type.empty()) {
        soup_message_headers_replace(headers, "Content-Type", response.content_type.c_str());
    }
    webkit_uri_scheme_response_set_http_headers(answer.get(), headers);  // takes the headers over
    if (!response.content_type.empty()) {
        webkit_uri_scheme_response_set_content_type(answer.get(), response.content_type.c_str());
    }
    webkit_uri_scheme_request_finish_with_response(request, answer.get());
}

}  // namespace fw::gtk
