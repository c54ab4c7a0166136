#include "framework/linux/ipc_scheme.h"

#include <memory>
#include <string>
#include <variant>

#include "framework/core/ipc_request.h"
#include "framework/core/schemes.h"
#include "framework/linux/scheme_request.h"
#include "framework/linux/scheme_response.h"

namespace fw::gtk {
namespace {

// On the main thread, once the body is in.
void call(const IpcRoute& route, const HeldRequest& request, std::string command, Caller caller, Headers headers,
          std::optional<Bytes> body) {
    if (!body) return finish_scheme_request(request->get(), answer_for(Failure{"the request body could not be read"}));
    auto invocation = build_invocation(std::move(command), std::move(caller), std::move(headers), std::move(*body));
    if (auto* failure = std::get_if<Failure>(&invocation)) {
        return finish_scheme_request(request->get(), answer_for(std::move(*failure)));
    }
    // The answer becomes bytes on the thread that gives it; only the finish needs the main loop.
    Host& host = route.host;
    route.dispatcher.dispatch(std::get<Invocation>(std::move(invocation)), host, [&host, request](Outcome outcome) {
        finish_on_main(host, request, answer_for(std::move(outcome)));
    });
}

void on_request(WebKitURISchemeRequest* raw_request, gpointer data) {
    const IpcRoute& route = *static_cast<const IpcRoute*>(data);
    const std::string method = webkit_uri_scheme_request_get_http_method(raw_request);
    const std::string path = webkit_uri_scheme_request_get_path(raw_request);
    std::optional<std::string> command = command_from_path(path);
    Headers headers = request_headers(raw_request);
    WebKitWebView* view = webkit_uri_scheme_request_get_web_view(raw_request);
    const Caller caller = identify_caller(headers, route.window_of(view));

    // Nothing of a request that is not our page's own call is read or run.
    if (!caller.own_page) return finish_scheme_request(raw_request, refusal(command.value_or(path)));
    if (!command) return finish_scheme_request(raw_request, answer_for(Failure{"no command named " + path}));
    if (method != "POST") return finish_scheme_request(raw_request, answer_for(Failure{"calls are POST requests"}));

    read_request_body(raw_request, [&route, request = hold(raw_request), command = std::move(*command), caller,
                                    headers = std::move(headers)](std::optional<Bytes> body) mutable {
        call(route, request, std::move(command), caller, std::move(headers), std::move(body));
    });
}

}  // namespace

void register_ipc_scheme(WebKitWebContext* context, IpcRoute route) {
    const std::string scheme(ipc_scheme);
    webkit_web_context_register_uri_scheme(
        context, scheme.c_str(), on_request, std::make_unique<IpcRoute>(std::move(route)).release(),
        [](gpointer data) { std::unique_ptr<IpcRoute>(static_cast<IpcRoute*>(data)); });
    // The page's own origin differs from the scheme's, so its fetch() is a CORS request.
    webkit_security_manager_register_uri_scheme_as_cors_enabled(webkit_web_context_get_security_manager(context),
                                                                scheme.c_str());
}

}  // namespace fw::gtk
