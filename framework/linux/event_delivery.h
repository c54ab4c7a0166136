// The event hub of a web view's page: delivery through the page's injected object, and the end of
// every listener when the page goes away.
#pragma once

#include <memory>

#include <webkit2/webkit2.h>

#include "framework/core/event_hub.h"

namespace fw::gtk {

// Gives `view` its hub, which lives as long as the view. Its listeners end when a new page commits or
// the web process ends: their callbacks were in the page that is gone.
std::shared_ptr<EventHub> attach_event_hub(WebKitWebView* view);

// The hub `attach_event_hub` gave `view`; null for a view without one.
std::shared_ptr<EventHub> event_hub_of(WebKitWebView* view);

}  // namespace fw::gtk
