// The dialog plugin's page script: the page's alert and confirm become the shell's native boxes.
#pragma once

#include <string_view>

namespace fw {

// alert(message) shows an information box with OK; confirm(message) a box with OK and Cancel and
// answers true only for OK. Both wait for the user, as the web view's own boxes do.
extern const std::string_view alert_confirm_script;

}  // namespace fw
