// The web view of a window: our web context, the plugins' page scripts, the page of our own origin.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <webkit2/webkit2.h>

namespace fw::gtk {

// A new view (a floating reference, for its window to take) that runs `page_scripts` in the top frame
// at document start, before the page's own scripts. The automation flag can only be set here.
// `paint_on_cpu`: the drawing path chose the CPU, so the view does not composite through GL either.
WebKitWebView* create_web_view(WebKitWebContext* context, const std::vector<std::string>& page_scripts,
                               bool controlled_by_automation, bool paint_on_cpu);

// Loads `page` ("index.html") of the embedded assets through the page scheme.
void load_page(WebKitWebView* view, std::string_view page);

}  // namespace fw::gtk
