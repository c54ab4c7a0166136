/*
 * Registers a scheme on a web context and answers its requests with local files. The request
 * callback hands the work to a host worker, which builds the answer from path, headers and scope
 * and passes it on to be finished on the main thread.
 */
#include "framework/linux/asset_scheme.h"

#include <memory>
#include <string>

#include "framework/core/asset_protocol.h"
#include "framework/core/schemes.h"
#include "framework/linux/scheme_request.h"

namespace fw::gtk {
namespace {

struct AssetRoute {
    Host& host;
    AssetProtocolScope scope;
};

void on_request(WebKitURISchemeRequest* raw_request, gpointer data) {
    const AssetRoute& route = *static_cast<const AssetRoute*>(data);
    // The captures are evaluated here, before the worker starts, so the worker itself reads no
    // path or header from the WebKit request.
    route.host.on_worker([&route, request = hold(raw_request),
                          path = std::string(webkit_uri_scheme_request_get_path(raw_request)),
                          headers = request_headers(raw_request)] {
        finish_on_main(route.host, request, answer_asset_request(path, headers, route.scope));
    });
}

}  // namespace

void register_asset_scheme(WebKitWebContext* context, Host& host, AssetProtocolScope scope) {
    const std::string scheme(asset_scheme);
    // The context takes over the released route and frees it through the last callback.
    webkit_web_context_register_uri_scheme(
        context, scheme.c_str(), on_request, std::make_unique<AssetRoute>(AssetRoute{host, std::move(scope)}).release(),
        [](gpointer data) { std::unique_ptr<AssetRoute>(static_cast<AssetRoute*>(data)); });
    // fetch() from the page is a CORS request; the answers carry the page origin's permission.
    webkit_security_manager_register_uri_scheme_as_cors_enabled(webkit_web_context_get_security_manager(context),
                                                                scheme.c_str());
}

}  // namespace fw::gtk
