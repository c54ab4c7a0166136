/*
 * Lets a WebDriver session drive an existing view, and reads the process's own arguments for test
 * switches. allow_automation ties a Driver record to the context's signal; when a session starts,
 * start_session tells it the name and version and passes the same record to hand_main_view, which
 * supplies the view. The argument functions share no state with this and read /proc afresh on each
 * call.
 */
#include "framework/linux/automation.h"

#if QUILLBAY_TEST_HOOKS

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>

#include "framework/linux/gobject_ptr.h"

namespace fw::gtk {
namespace {

struct Driver {
    std::string name;
    SemVer version;
    // Called at each request, not once up front: GtkApp registers it before its windows are
    // opened.
    std::function<WebKitWebView*()> main_view;
};

WebKitWebView* hand_main_view(WebKitAutomationSession*, gpointer data) {
    return static_cast<Driver*>(data)->main_view();
}

void start_session(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
    const auto& driver = *static_cast<Driver*>(data);
    // The driver compares the name with the capability's browserName.
    const GPtr<WebKitApplicationInfo, webkit_application_info_unref> info(webkit_application_info_new());
    webkit_application_info_set_name(info.get(), driver.name.c_str());
    webkit_application_info_set_version(info.get(), static_cast<guint64>(driver.version.major),
                                        static_cast<guint64>(driver.version.minor),
                                        static_cast<guint64>(driver.version.patch));
    webkit_automation_session_set_application_info(session, info.get());
    // The session's handler borrows the record; the context's connection owns it.
    g_signal_connect(session, "create-web-view", G_CALLBACK(hand_main_view), data);
}

}  // namespace

std::vector<std::string> process_arguments() {
    std::ifstream file("/proc/self/cmdline", std::ios::binary);
    const std::string all{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    std::vector<std::string> arguments;
    std::size_t start = 0;
    // Each argument ends in a NUL: "app\0--x\0" gives "app" and "--x", then start equals the size,
    // so no empty third follows.
    while (start < all.size()) {
        const std::size_t end = all.find('\0', start);
        arguments.push_back(all.substr(start, end - start));
        // Without a final NUL, npos + 1 would wrap to 0 and the loop would never end.
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
    }
    return arguments;
}

std::string page_probe_script() {
    constexpr std::string_view flag = "--page-probe=";
    for (const std::string& argument : process_arguments()) {
        if (argument.starts_with(flag)) {
            // The first match wins; a file that cannot be opened gives the same empty text as no
            // flag.
            std::ifstream file(argument.substr(flag.size()), std::ios::binary);
            return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
        }
    }
    return {};
}

void allow_automation(WebKitWebContext* context, const PackageInfo& package,
                      std::function<WebKitWebView*()> main_view) {
    webkit_web_context_set_automation_allowed(context, TRUE);
    // The driver record lives as long as the context's signal connection.
    auto driver = std::make_unique<Driver>(Driver{package.name, package.version, std::move(main_view)});
    // From release() on, the connection's destroy notifier is what deletes the record.
    g_signal_connect_data(
        context, "automation-started", G_CALLBACK(start_session), driver.release(),
        [](gpointer data, GClosure*) { std::unique_ptr<Driver>(static_cast<Driver*>(data)); }, GConnectFlags{});
}

}  // namespace fw::gtk

#endif
