// Files dragged onto the web view, told to its page as the framework's four drag events.
#pragma once

#include <memory>
#include <string>

#include <webkit2/webkit2.h>

#include "framework/core/event_hub.h"

namespace fw::gtk {

// A drag that carries local files (text/uri-list) belongs to us, not to WebKit: the page of `hub` gets
// enter {paths, position}, over {position}, drop {paths, position} and leave (null), sent to web view
// `label`, with positions in physical pixels of the view. WebKit never sees the paths, so it never
// opens a dropped file. Any other drag (text, a web link) is WebKit's as before.
void receive_file_drops(WebKitWebView* view, std::string label, std::shared_ptr<EventHub> hub);

}  // namespace fw::gtk
