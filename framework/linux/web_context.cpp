#include "framework/linux/web_context.h"

#include "framework/linux/page_scheme.h"

namespace fw::gtk {

WebContext::WebContext(const AssetSource& assets) : context_(adopt(webkit_web_context_new())) {
    // WebKitGTK 4.1 leaves the sandbox off; it can only be turned on before the first web process.
    webkit_web_context_set_sandbox_enabled(context_.get(), TRUE);
    register_page_scheme(context_.get(), assets);
}

}  // namespace fw::gtk
