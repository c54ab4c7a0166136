#include "framework/linux/event_delivery.h"

#include <string>

#include "framework/linux/gobject_ptr.h"
#include "framework/linux/object_data.h"

namespace fw::gtk {
namespace {

constexpr const char* hub_key = "fw-event-hub";

// A reference that does not keep the view alive: the hub may outlive its view by a moment.
class WeakView {
public:
    explicit WeakView(WebKitWebView* view) { g_weak_ref_init(&ref_, view); }
    ~WeakView() { g_weak_ref_clear(&ref_); }
    WeakView(const WeakView&) = delete;
    WeakView& operator=(const WeakView&) = delete;

    GObjectPtr<WebKitWebView> get() { return adopt(static_cast<WebKitWebView*>(g_weak_ref_get(&ref_))); }

private:
    GWeakRef ref_;
};

void run_in_page(WeakView& weak, const std::string& script) {
    const auto view = weak.get();
    if (!view) return;
    // The page's own world, where the injected object lives; the result is of no interest.
    webkit_web_view_evaluate_javascript(view.get(), script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                        nullptr, nullptr, nullptr, nullptr);
}

void page_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer hub) {
    // Only at commit is the old page gone: a navigation that starts and then fails leaves it running.
    if (event == WEBKIT_LOAD_COMMITTED) static_cast<std::shared_ptr<EventHub>*>(hub)->get()->clear();
}

void web_process_ended(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer hub) {
    static_cast<std::shared_ptr<EventHub>*>(hub)->get()->clear();
}

}  // namespace

std::shared_ptr<EventHub> attach_event_hub(WebKitWebView* view) {
    auto weak = std::make_shared<WeakView>(view);
    auto hub = std::make_shared<EventHub>([weak](const std::string& script) { run_in_page(*weak, script); },
                                          std::set<std::string, std::less<>>{std::string(open_files_event)});
    auto& kept = keep_with(view, hub_key, std::make_unique<std::shared_ptr<EventHub>>(hub));
    g_signal_connect(view, "load-changed", G_CALLBACK(page_load_changed), &kept);
    g_signal_connect(view, "web-process-terminated", G_CALLBACK(web_process_ended), &kept);
    return hub;
}

std::shared_ptr<EventHub> event_hub_of(WebKitWebView* view) {
    const auto* kept = kept_with<std::shared_ptr<EventHub>>(view, hub_key);
    return kept == nullptr ? nullptr : *kept;
}

}  // namespace fw::gtk
