#include "framework/linux/navigation_policy.h"

#include <string>
#include <string_view>

#include "framework/core/schemes.h"
#include "framework/linux/gobject_ptr.h"

namespace fw::gtk {
namespace {

bool is_own_page(const char* uri) {
    const GPtr<GUri, g_uri_unref> parsed(g_uri_parse(uri, G_URI_FLAGS_NONE, nullptr));
    if (!parsed) return false;
    const char* scheme = g_uri_get_scheme(parsed.get());
    const char* host = g_uri_get_host(parsed.get());
    return scheme != nullptr && host != nullptr && page_scheme == scheme && std::string_view(host) == "localhost" &&
           g_uri_get_port(parsed.get()) == -1 && g_uri_get_userinfo(parsed.get()) == nullptr;
}

// Content a frame of our page makes for itself (a printing frame, a document written into a blank one).
bool is_page_made(const char* uri) {
    const std::string_view address(uri);
    return address == "about:blank" || address == "about:srcdoc" || address.starts_with("blob:") ||
           address.starts_with("data:");
}

const char* navigation_uri(WebKitPolicyDecision* decision) {
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    return webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
}

gboolean decide(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
    switch (type) {
        case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
            webkit_policy_decision_ignore(decision);
            return TRUE;
        case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
            // WebKitGTK tells a frame's navigation from the top frame's only once the answer arrives;
            // here every frame may show our page or content it makes itself.
            const char* uri = navigation_uri(decision);
            if (is_own_page(uri) || is_page_made(uri)) return FALSE;
            webkit_policy_decision_ignore(decision);
            return TRUE;
        }
        case WEBKIT_POLICY_DECISION_TYPE_RESPONSE: {
            // The top frame itself shows nothing but our page.
            auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
            if (!webkit_response_policy_decision_is_main_frame_main_resource(response)) return FALSE;
            if (is_own_page(webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(response)))) {
                return FALSE;
            }
            webkit_policy_decision_ignore(decision);
            return TRUE;
        }
    }
    return FALSE;
}

// window.open() asks for a view without a policy decision first.
GtkWidget* no_new_view(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

}  // namespace

void keep_on_own_page(WebKitWebView* view) {
    g_signal_connect(view, "decide-policy", G_CALLBACK(decide), nullptr);
    g_signal_connect(view, "create", G_CALLBACK(no_new_view), nullptr);
}

}  // namespace fw::gtk
