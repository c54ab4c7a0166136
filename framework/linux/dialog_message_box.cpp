/*
 * Shows a message box without blocking and keeps the callback on the box itself. When the user
 * responds, the handler finds the callback there, closes the box and passes on the answer as a
 * bool.
 */
#include "framework/linux/dialog_message_box.h"

#include <memory>
#include <utility>

#include "framework/linux/object_data.h"

namespace fw::gtk {
namespace {

GtkMessageType type_for(MessageRequest::Kind kind) {
    switch (kind) {
        case MessageRequest::Kind::warning: return GTK_MESSAGE_WARNING;
        case MessageRequest::Kind::error: return GTK_MESSAGE_ERROR;
        case MessageRequest::Kind::info: break;
    }
    return GTK_MESSAGE_INFO;
}

constexpr const char* done_key = "quillbay-message-done";

void on_response(GtkDialog* box, gint response, gpointer) {
    auto* done = kept_with<DialogBackend::Closed>(box, done_key);
    if (done == nullptr || !*done) return;
    // Moved out before the box is destroyed, so the callback no longer depends on data kept with
    // the box.
    const DialogBackend::Closed answer = std::move(*done);
    *done = nullptr;  // a box answers once, however many responses follow
    gtk_widget_destroy(GTK_WIDGET(box));
    // Called last, when the box is already gone, so the callback may open another one. Cancel and
    // GTK's delete-event response both compare unequal to OK and give false.
    answer(response == GTK_RESPONSE_OK);
}

}  // namespace

void run_message_box(const MessageRequest& request, GtkWindow* parent, DialogBackend::Closed done) {
    const bool confirm = request.buttons == MessageRequest::Buttons::ok_cancel;
    // The message is shown as plain text, never as markup.
    GtkWidget* box = gtk_message_dialog_new(parent, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                            type_for(request.kind), confirm ? GTK_BUTTONS_OK_CANCEL : GTK_BUTTONS_OK,
                                            "%s", request.message.c_str());
    gtk_window_set_title(GTK_WINDOW(box), request.title.c_str());
    gtk_dialog_set_default_response(GTK_DIALOG(box), GTK_RESPONSE_OK);
    // Stored before the signal is connected and the box shown, so a response finds it.
    keep_with(box, done_key, std::make_unique<DialogBackend::Closed>(std::move(done)));
    g_signal_connect(box, "response", G_CALLBACK(on_response), nullptr);
    gtk_widget_show(box);
}

}  // namespace fw::gtk
