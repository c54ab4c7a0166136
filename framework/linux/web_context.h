// The one WebKit context all web views share: its web process sandbox and the page scheme.
#pragma once

#include <webkit2/webkit2.h>

#include "framework/core/asset_source.h"
#include "framework/linux/gobject_ptr.h"

namespace fw::gtk {

class WebContext {
public:
    // `assets` answer the page scheme and must outlive the context.
    explicit WebContext(const AssetSource& assets);

    WebKitWebContext* get() const { return context_.get(); }

private:
    GObjectPtr<WebKitWebContext> context_;
};

}  // namespace fw::gtk
