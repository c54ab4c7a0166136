// Keeps the web view on our own page: no navigation away from it, no new windows.
#pragma once

#include <webkit2/webkit2.h>

namespace fw::gtk {

// Refuses every navigation to an address outside our page origin (the page opens links through the
// opener instead), except the blank, source-document, blob and data frames the page builds itself;
// refuses every new window.
void keep_on_own_page(WebKitWebView* view);

}  // namespace fw::gtk
