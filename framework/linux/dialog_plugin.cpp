// The "dialog" plugin on Linux: GTK's file chooser and message box, modal to the calling window. The
// test build started with "--dialog-script=FILE" answers from that file instead (scripted_answers.h).
#include <gtk/gtk.h>

#include "framework/linux/automation.h"
#include "framework/linux/dialog_chooser.h"
#include "framework/linux/dialog_message_box.h"
#include "framework/linux/scripted_answers.h"

namespace fw {
namespace {

// The open top-level window whose role is `label`: each window of the configuration carries its label
// as its role. None when no such window is open.
GtkWindow* window_labelled(const std::string& label) {
    GList* windows = gtk_window_list_toplevels();
    GtkWindow* found = nullptr;
    for (GList* item = windows; item != nullptr && found == nullptr; item = item->next) {
        GtkWindow* window = GTK_WINDOW(item->data);
        const char* role = gtk_window_get_role(window);
        if (role != nullptr && label == role) found = window;
    }
    g_list_free(windows);
    return found;
}

class DesktopDialogs final : public DialogBackend {
public:
    void choose(const FileDialogRequest& request, const std::string& window_label, Chosen done) override {
        gtk::run_chooser(gtk::make_chooser(request, window_labelled(window_label)), std::move(done));
    }

    void show_message(const MessageRequest& request, const std::string& window_label, Closed done) override {
        gtk::run_message_box(request, window_labelled(window_label), std::move(done));
    }
};

}  // namespace

std::unique_ptr<Plugin> dialog_plugin() {
    // Only the test build looks for the script; the normal build never reads its arguments for it.
    if constexpr (gtk::test_hooks) {
        if (auto answers = gtk::scripted_answers()) return dialog_plugin(std::move(answers));
    }
    return dialog_plugin(std::make_shared<DesktopDialogs>());
}

}  // namespace fw
