#include "framework/linux/web_view.h"

#include "framework/core/schemes.h"
#include "framework/linux/gobject_ptr.h"

namespace fw::gtk {

WebKitWebView* create_web_view(WebKitWebContext* context, const std::vector<std::string>& page_scripts,
                               bool controlled_by_automation) {
    const auto content = adopt(webkit_user_content_manager_new());
    for (const std::string& source : page_scripts) {
        const GPtr<WebKitUserScript, webkit_user_script_unref> script(
            webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
        webkit_user_content_manager_add_script(content.get(), script.get());
    }
    // WebKitGTK binds no zoom keys of its own, so the configuration's "zoom hot keys off" needs nothing.
    return WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                        content.get(), "is-controlled-by-automation",
                                        static_cast<gboolean>(controlled_by_automation), nullptr));
}

void load_page(WebKitWebView* view, std::string_view page) {
    const std::string uri = std::string(page_origin) + "/" + std::string(page);
    webkit_web_view_load_uri(view, uri.c_str());
}

}  // namespace fw::gtk
