/*
 * Builds a native file chooser from a request and turns its response into one call of the
 * callback. make_chooser only configures; run_chooser moves chooser and callback into a heap
 * object whose pointer travels as the signal's user data. on_response takes that object back,
 * calls the callback and frees it. Nothing blocks in between: the main loop delivers the response.
 */
#include "framework/linux/dialog_chooser.h"

#include <memory>
#include <string>
#include <utility>

namespace fw::gtk {
namespace {

GtkFileChooserAction action_for(FileDialogRequest::Kind kind) {
    switch (kind) {
        case FileDialogRequest::Kind::open_folder: return GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER;
        case FileDialogRequest::Kind::save_file: return GTK_FILE_CHOOSER_ACTION_SAVE;
        case FileDialogRequest::Kind::open_file: break;
    }
    return GTK_FILE_CHOOSER_ACTION_OPEN;
}

void add_filter(GtkFileChooser* chooser, const DialogFilter& filter) {
    GtkFileFilter* gtk_filter = gtk_file_filter_new();  // floating: the chooser takes it
    gtk_file_filter_set_name(gtk_filter, filter.name.c_str());
    for (const std::string& extension : filter.extensions) {
        gtk_file_filter_add_pattern(gtk_filter, extension_pattern(extension).c_str());
    }
    gtk_file_chooser_add_filter(chooser, gtk_filter);
}

// A chosen file without a local path (a network location the desktop offers) cannot be opened by path.
std::variant<std::vector<std::string>, Failure> chosen_paths(GtkFileChooser* chooser) {
    // One file without a path fails the whole choice: if the first file has a path and the second
    // has none, the result is the Failure, not a list of one.
    std::vector<std::string> paths;
    GSList* files = gtk_file_chooser_get_files(chooser);
    // The caller owns both the list and the file references in it, so both are freed here, on the
    // early return too.
    const std::unique_ptr<GSList, void (*)(GSList*)> owned(files, [](GSList* list) { g_slist_free_full(list, g_object_unref); });
    for (GSList* item = files; item != nullptr; item = item->next) {
        GFile* file = G_FILE(item->data);
        const GPtr<char, g_free> path(g_file_get_path(file));
        if (!path) {
            const GPtr<char, g_free> uri(g_file_get_uri(file));
            return Failure{"the chosen file has no local path: " + std::string(uri ? uri.get() : "")};
        }
        paths.emplace_back(path.get());
    }
    return paths;
}

// Lives from the show until the answer: holds the chooser's one reference and the callback.
struct OpenChooser {
    GObjectPtr<GtkFileChooserNative> chooser;
    DialogBackend::Chosen done;
};

void on_response(GtkNativeDialog*, gint response, gpointer data) {
    // Takes back the ownership that run_chooser released to the signal.
    std::unique_ptr<OpenChooser> open(static_cast<OpenChooser*>(data));
    // Without this, a further response would reach a handler whose data is already freed.
    g_signal_handlers_disconnect_by_data(open->chooser.get(), data);
    const DialogBackend::Chosen done = std::move(open->done);
    if (response == GTK_RESPONSE_ACCEPT) {
        done(chosen_paths(GTK_FILE_CHOOSER(open->chooser.get())));
    } else {
        // Every response other than accept ends here. An empty list means cancelled, which the
        // receiver can tell from a Failure.
        done(std::vector<std::string>{});
    }
    // GTK lets a response handler drop the last reference of its chooser.
}

}  // namespace

GObjectPtr<GtkFileChooserNative> make_chooser(const FileDialogRequest& request, GtkWindow* parent) {
    // A title and button labels of GTK's own, translated for the user's language.
    auto native = adopt(gtk_file_chooser_native_new(nullptr, parent, action_for(request.kind), nullptr, nullptr));
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(native.get());
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(native.get()), TRUE);
    if (request.kind == FileDialogRequest::Kind::save_file) {
        gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
        // GTK takes a proposed name only for a chooser that saves, and multiple selection only for
        // one that opens, hence the two branches.
        if (!request.name.empty()) gtk_file_chooser_set_current_name(chooser, request.name.c_str());
    } else {
        gtk_file_chooser_set_select_multiple(chooser, request.multiple);
    }
    if (!request.folder.empty()) gtk_file_chooser_set_current_folder(chooser, request.folder.c_str());
    for (const DialogFilter& filter : request.filters) add_filter(chooser, filter);
    return native;
}

void run_chooser(GObjectPtr<GtkFileChooserNative> chooser, DialogBackend::Chosen done) {
    // Taken before the move on the next line, which leaves `chooser` empty.
    GtkNativeDialog* dialog = GTK_NATIVE_DIALOG(chooser.get());
    auto open = std::make_unique<OpenChooser>(OpenChooser{std::move(chooser), std::move(done)});
    // From here on_response owns the object. It holds the reference that keeps the dialog alive
    // while the user decides.
    g_signal_connect(dialog, "response", G_CALLBACK(on_response), open.release());
    gtk_native_dialog_show(dialog);
}

}  // namespace fw::gtk
