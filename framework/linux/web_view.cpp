#include "framework/linux/web_view.h"

#include "framework/core/schemes.h"
#include "framework/linux/gobject_ptr.h"

namespace fw::gtk {
namespace {

// A page whose web process died shows nothing and answers nothing; start it afresh so the window
// works again. An end the shell asked for itself is left alone.
void restart_dead_page(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer) {
    if (reason != WEBKIT_WEB_PROCESS_TERMINATED_BY_API) webkit_web_view_reload(view);
}

}  // namespace

WebKitWebView* create_web_view(WebKitWebContext* context, const std::vector<std::string>& page_scripts,
                               bool controlled_by_automation, bool paint_on_cpu) {
    const auto content = adopt(webkit_user_content_manager_new());
    for (const std::string& source : page_scripts) {
        const GPtr<WebKitUserScript, webkit_user_script_unref> script(
            webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
        webkit_user_content_manager_add_script(content.get(), script.get());
    }
    // WebKitGTK binds no zoom keys of its own, so the configuration's "zoom hot keys off" needs nothing.
    WebKitWebView* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                                       "user-content-manager", content.get(),
                                                       "is-controlled-by-automation",
                                                       static_cast<gboolean>(controlled_by_automation), nullptr));
    // The page draws text and flat boxes, which the web process paints on the CPU quickly. Where GL
    // itself runs on the CPU (llvmpipe), compositing through it costs far more: measured here, it kept
    // the web process busy on up to 15 threads for several seconds after every start. With real
    // graphics hardware the view keeps WebKit's own policy.
    if (paint_on_cpu) {
        webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(view),
                                                         WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    }
    g_signal_connect(view, "web-process-terminated", G_CALLBACK(restart_dead_page), nullptr);
    return view;
}

void load_page(WebKitWebView* view, std::string_view page) {
    const std::string uri = std::string(page_origin) + "/" + std::string(page);
    webkit_web_view_load_uri(view, uri.c_str());
}

}  // namespace fw::gtk
