/*
 * Answers the web view's page requests from the asset source. Registration hands the source's
 * address to WebKit as handler data, and each request has its path looked up there. A page that is
 * found goes out with status 200, and a missing one finishes the request with an error.
 */
#include "framework/linux/page_scheme.h"

#include <string>

#include "framework/core/page_protocol.h"
#include "framework/core/schemes.h"
#include "framework/linux/gobject_ptr.h"
#include "framework/linux/scheme_response.h"

namespace fw::gtk {
namespace {

void answer(WebKitURISchemeRequest* request, gpointer data) {
    const auto& assets = *static_cast<const AssetSource*>(data);
    auto page = answer_page_request(assets, webkit_uri_scheme_request_get_path(request));
    if (!page) {
        // Only when even the entry page is missing from the table.
        const GPtr<GError, g_error_free> error(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no such page"));
        webkit_uri_scheme_request_finish_error(request, error.get());
        return;
    }
    finish_scheme_request(request, HttpResponse{.status = 200,
                                                .content_type = std::move(page->content_type),
                                                .headers = {},
                                                .body = std::move(page->body)});
}

}  // namespace

void register_page_scheme(WebKitWebContext* context, const AssetSource& assets) {
    const std::string scheme(page_scheme);
    // The const_cast only fits the gpointer parameter, and answer() reads the source back as
    // const. The null destroy notifier leaves ownership with the caller.
    webkit_web_context_register_uri_scheme(context, scheme.c_str(), answer, const_cast<AssetSource*>(&assets), nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

}  // namespace fw::gtk
