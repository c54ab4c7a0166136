#include "framework/linux/scripted_answers.h"

#if QUILLBAY_TEST_HOOKS

#include <string>
#include <string_view>

#include <gtk/gtkunixprint.h>

#include "framework/linux/gobject_ptr.h"
#include "framework/plugins/single_instance/launch.h"

namespace fw::gtk {
namespace {

// GTK's own printer that writes a file; its name is the same in every locale.
constexpr std::string_view file_printer = "Print to File";
// The print dialog lists its printers a moment after it opens; it is looked at this often, this many times.
constexpr guint poll_interval_ms = 50;
constexpr int polls = 600;

// The file named by "--dialog-script=FILE" on the command line; empty without one.
std::string dialog_script_file() {
    constexpr std::string_view flag = "--dialog-script=";
    for (const std::string& argument : this_launch().args) {
        if (argument.starts_with(flag)) return argument.substr(flag.size());
    }
    return {};
}

GtkPrintUnixDialog* shown_print_dialog() {
    GList* windows = gtk_window_list_toplevels();
    GtkPrintUnixDialog* found = nullptr;
    for (GList* item = windows; item != nullptr && found == nullptr; item = item->next) {
        if (GTK_IS_PRINT_UNIX_DIALOG(item->data) && gtk_widget_get_visible(GTK_WIDGET(item->data))) {
            found = GTK_PRINT_UNIX_DIALOG(item->data);
        }
    }
    g_list_free(windows);
    return found;
}

// One print dialog still to answer.
struct PendingDialog {
    bool print = false;  // Print once the file printer is selected; otherwise Cancel
    int polls_left = polls;
};

gboolean answer_shown_dialog(gpointer data) {
    auto& pending = *static_cast<PendingDialog*>(data);
    GtkPrintUnixDialog* dialog = shown_print_dialog();
    if (dialog != nullptr) {
        if (!pending.print) {
            gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
            return G_SOURCE_REMOVE;
        }
        GtkPrinter* printer = gtk_print_unix_dialog_get_selected_printer(dialog);
        if (printer != nullptr && file_printer == gtk_printer_get_name(printer)) {
            gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
            return G_SOURCE_REMOVE;
        }
    }
    if (--pending.polls_left > 0) return G_SOURCE_CONTINUE;
    // Left open, the dialog would wait for a person who never comes.
    if (dialog != nullptr) gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
    g_printerr("scripted print: %s\n", dialog == nullptr ? "no print dialog was shown"
                                                         : "the print dialog never selected the file printer");
    return G_SOURCE_REMOVE;
}

// Prints into `pdf` (an absolute path) as a PDF of A4 pages.
std::optional<Failure> print_to_file(WebKitPrintOperation* operation, const std::string& pdf) {
    GError* error = nullptr;
    const GPtr<char, g_free> uri(g_filename_to_uri(pdf.c_str(), nullptr, &error));
    if (!uri) {
        const GPtr<GError, g_error_free> owned(error);
        return Failure{"the print answer " + pdf + " is no usable file path: " + owned->message};
    }
    const auto settings = adopt(gtk_print_settings_new());
    gtk_print_settings_set_printer(settings.get(), std::string(file_printer).c_str());
    gtk_print_settings_set(settings.get(), GTK_PRINT_SETTINGS_OUTPUT_URI, uri.get());
    gtk_print_settings_set(settings.get(), GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
    webkit_print_operation_set_print_settings(operation, settings.get());

    const auto page_setup = adopt(gtk_page_setup_new());
    const GPtr<GtkPaperSize, gtk_paper_size_free> a4(gtk_paper_size_new(GTK_PAPER_NAME_A4));
    gtk_page_setup_set_paper_size_and_default_margins(page_setup.get(), a4.get());
    webkit_print_operation_set_page_setup(operation, page_setup.get());
    return std::nullopt;
}

gboolean prepare_print_dialog(WebKitWebView*, WebKitPrintOperation* operation, gpointer data) {
    ScriptedDialogs& answers = **static_cast<std::shared_ptr<ScriptedDialogs>*>(data);
    PrintAnswer answer = answers.next_print();
    std::optional<Failure> failure;
    if (auto* unanswered = std::get_if<Failure>(&answer)) {
        failure = std::move(*unanswered);
    } else if (const auto& pdf = std::get<std::optional<std::string>>(answer)) {
        failure = print_to_file(operation, *pdf);
    }
    if (failure) {
        // Handled: no dialog opens, nothing prints, and print() returns.
        g_printerr("scripted print: %s\n", failure->text.c_str());
        return TRUE;
    }
    auto* pending = new PendingDialog{std::get<std::optional<std::string>>(answer).has_value()};
    g_timeout_add_full(G_PRIORITY_DEFAULT, poll_interval_ms, answer_shown_dialog, pending,
                       [](gpointer data) { delete static_cast<PendingDialog*>(data); });
    // Not handled: WebKit goes on to show its own dialog for the frame that asked to print.
    return FALSE;
}

}  // namespace

std::shared_ptr<ScriptedDialogs> scripted_answers() {
    static const std::shared_ptr<ScriptedDialogs> answers = [] {
        std::string script = dialog_script_file();
        return script.empty() ? nullptr : scripted_dialogs(std::move(script));
    }();
    return answers;
}

void answer_print_dialogs(WebKitWebView* view, std::shared_ptr<ScriptedDialogs> answers) {
    // The answers live as long as the view's connection.
    g_signal_connect_data(
        view, "print", G_CALLBACK(prepare_print_dialog), new std::shared_ptr<ScriptedDialogs>(std::move(answers)),
        [](gpointer data, GClosure*) { delete static_cast<std::shared_ptr<ScriptedDialogs>*>(data); }, GConnectFlags{});
}

}  // namespace fw::gtk

#endif
