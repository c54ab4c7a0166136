// The end-to-end tests' hook: in the test build, "--automation" lets WebKitWebDriver drive the window.
// The normal build contains none of it and never looks at its arguments for it.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <webkit2/webkit2.h>

#include "framework/core/context.h"

namespace fw::gtk {

#if QUILLBAY_TEST_HOOKS
inline constexpr bool test_hooks = true;
#else
inline constexpr bool test_hooks = false;
#endif

// The process's own arguments as the system passed them (program path first).
std::vector<std::string> process_arguments();

// True when the test build was started with "--automation".
inline bool automation_requested() {
    if constexpr (test_hooks) {
        for (const std::string& argument : process_arguments()) {
            if (argument == "--automation") {
                return true;
            }
        }
    }
    return false;
}

// The text of the file named by "--page-probe=FILE" in the test build, run at document start
// before the page's own scripts (the start-up benchmark times the page with it); empty without one.
std::string page_probe_script();

// Lets a driver take `context` over: sessions are told the application's name and version, and a
// session asking for a browsing context gets `main_view()`, which must have been created as
// controlled by automation.
void allow_automation(WebKitWebContext* context, const PackageInfo& package, std::function<WebKitWebView*()> main_view);

}  // namespace fw::gtk
