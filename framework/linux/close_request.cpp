/*
 * Asks the hub at each delete-event whether the page is listening at that moment, so a listener
 * added or removed later counts from the next close on.
 */
#include "framework/linux/close_request.h"

#include "framework/linux/object_data.h"

namespace fw::gtk {
namespace {

struct CloseRequest {
    std::string label;
    std::shared_ptr<EventHub> hub;
};

gboolean close_requested(GtkWidget*, GdkEvent*, gpointer data) {
    const auto& request = *static_cast<const CloseRequest*>(data);
    const EventTarget window = EventTarget::window(request.label);
    // FALSE lets GTK's default handler go on and destroy the window. TRUE stops it, so the window
    // stays open after the event is sent.
    if (!request.hub->has_listener(close_requested_event, window)) return FALSE;
    request.hub->emit(close_requested_event, window, nullptr);
    return TRUE;
}

}  // namespace

void hold_close_requests(GtkWindow* window, std::string label, std::shared_ptr<EventHub> hub) {
    auto& kept = keep_with(window, "fw-close-request",
                           std::make_unique<CloseRequest>(CloseRequest{std::move(label), std::move(hub)}));
    g_signal_connect(window, "delete-event", G_CALLBACK(close_requested), &kept);
}

}  // namespace fw::gtk
