// The page script that opens external link clicks through the opener.
#pragma once

#include <string_view>

namespace fw {

// On a click whose default no one has prevented, made with the primary button and without Meta or
// Alt, on a link (the nearest anchor on the click's path) whose target is "_blank" or that is
// clicked with Ctrl or Shift: an http, https, mailto or tel address is opened through
// plugin:opener|open_url instead of the web view.
extern const std::string_view link_click_script;

}  // namespace fw
