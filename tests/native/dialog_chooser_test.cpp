// The desktop's dialogs themselves, on a display of the suite's own (Xvfb): how the chooser is set up for
// each request, and what each way of closing it or the message box answers.
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "bridge_fixtures.h"
#include "framework/linux/dialog_chooser.h"
#include "framework/linux/dialog_message_box.h"
#include "xvfb_display.h"

namespace fw::gtk {
namespace {

using fw::testing::TempFolder;
using fw::testing::write_bytes;

// Drives GTK's file choosers and message boxes as a user would and checks both their settings and
// their answers. A test passes a request and an action to run or ask, which start the dialog, wait
// until its window is mapped, hand that window to the action, and wait again until the callback
// has stored an answer. The actions are a button click, an Escape key or a delete event. The
// display is registered as a global environment during static initialization, so it is set up
// before the first test; GoogleTest owns the object, and the variable exists to make the call
// happen.
const auto* const display = ::testing::AddGlobalTestEnvironment(new fw::testing::XvfbDisplay);

// A shown top-level window of type `type`: the chooser's window (GTK's own dialog stands in for
// the desktop's when no portal serves it) or a message box.
GtkWindow* shown_window_of(GType type) {
    // Stays null if no such window appears, which run and ask both check before they go on.
    GtkWindow* found = nullptr;
    fw::testing::spin_until([&] {
        GList* windows = gtk_window_list_toplevels();
        for (GList* item = windows; item != nullptr; item = item->next) {
            // A dialog is listed among the top-levels before it is on screen, so the type alone is
            // not enough: the window must be mapped before it can take events. The type check also
            // passes over the fixture's parent window.
            if (G_TYPE_CHECK_INSTANCE_TYPE(item->data, type) && gtk_widget_get_mapped(GTK_WIDGET(item->data))) {
                found = GTK_WINDOW(item->data);
            }
        }
        // The list belongs to the caller but the windows in it do not, so only the list is freed.
        g_list_free(windows);
        return found != nullptr;
    });
    return found;
}

// What the user's click on the dialog's button for `response` does.
void click(GtkWindow* dialog, GtkResponseType response) {
    GtkWidget* button = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), response);
    // A failed ASSERT leaves this function only, not the test. The dialog then stays open, and the
    // wait in run or ask reports the missing answer.
    ASSERT_NE(button, nullptr) << "no button for response " << response;
    gtk_button_clicked(GTK_BUTTON(button));
}

using Event = GPtr<GdkEvent, gdk_event_free>;

// A press of Escape as the window receives it from the display, focus handling and key bindings included.
void press_escape(GtkWindow* window) {
    // A widget has no GdkWindow until it is realized, so this works only on a window that has been
    // shown.
    GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window));
    ASSERT_NE(surface, nullptr);
    GdkDisplay* screen = gdk_window_get_display(surface);
    GdkKeymapKey* raw_keys = nullptr;
    gint count = 0;
    // The keycode for Escape depends on the display's keymap, so it is looked up rather than
    // fixed. Success means at least one entry, which makes the use of the first one below valid.
    ASSERT_TRUE(gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(screen), GDK_KEY_Escape, &raw_keys, &count));
    const GPtr<GdkKeymapKey, g_free> keys(raw_keys);
    for (const GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE}) {
        const Event event(gdk_event_new(type));
        event->key.window = GDK_WINDOW(g_object_ref(surface));  // the event's own reference
        event->key.send_event = TRUE;
        event->key.time = GDK_CURRENT_TIME;
        event->key.keyval = GDK_KEY_Escape;
        // GTK matches key bindings by keycode and group, so the keyval alone would not trigger the
        // dialog's Escape binding.
        event->key.hardware_keycode = static_cast<guint16>(keys.get()[0].keycode);
        event->key.group = static_cast<guint8>(keys.get()[0].group);
        // A new event carries no device, and GTK consults the device's grabs when it routes a key,
        // so the seat's keyboard is filled in.
        gdk_event_set_device(event.get(), gdk_seat_get_keyboard(gdk_display_get_default_seat(screen)));
        gtk_main_do_event(event.get());
    }
}

// What the window manager sends when the user closes the window from its title bar.
void close_window(GtkWindow* window) {
    const Event event(gdk_event_new(GDK_DELETE));
    // Freeing the event drops a reference to its window, so the event must be given one of its
    // own.
    event->any.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(GTK_WIDGET(window))));
    event->any.send_event = TRUE;
    // GtkDialog turns a delete event into the response GTK_RESPONSE_DELETE_EVENT, so this closes a
    // dialog with another code than the Cancel button does.
    gtk_main_do_event(event.get());
}

// Sets the kind alone; the other fields keep their defaults, so each test states only what matters
// to it.
FileDialogRequest request_of(FileDialogRequest::Kind kind) {
    FileDialogRequest request;
    request.kind = kind;
    return request;
}

// Gives each test a shown parent window for its dialogs and a scratch folder of its own. The
// folder is a member, so it is removed after TearDown, when the test object is destroyed.
class DesktopDialogs : public ::testing::Test {
protected:
    void SetUp() override {
        parent_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
        gtk_widget_show(GTK_WIDGET(parent_));
    }
    void TearDown() override { gtk_widget_destroy(GTK_WIDGET(parent_)); }

    // Shows a chooser for `request`, lets `act` close its window, and answers what `done` received.
    std::variant<std::vector<std::string>, Failure> run(const FileDialogRequest& request,
                                                        const std::function<void(GtkWindow*)>& act) {
        // The optional tells "not answered yet" apart from an answer with no paths, which is what
        // a cancelled chooser gives.
        std::optional<std::variant<std::vector<std::string>, Failure>> answer;
        run_chooser(make_chooser(request, parent_), [&answer](auto chosen) { answer = std::move(chosen); });
        GtkWindow* window = shown_window_of(GTK_TYPE_FILE_CHOOSER_DIALOG);
        EXPECT_NE(window, nullptr) << "no chooser was shown";
        // GoogleTest's ASSERT macros need a function that returns void, so the check above is an
        // EXPECT and the early return is written out.
        if (window == nullptr) return Failure{"<not shown>"};
        EXPECT_FALSE(answer.has_value()) << "answered before the user closed the chooser";
        act(window);
        EXPECT_TRUE(fw::testing::spin_until([&] { return answer.has_value(); })) << "no answer after the chooser closed";
        return answer.value_or(Failure{"<no answer>"});
    }

    // Shows a message box, lets `act` close it and gives the callback's answer. The result is
    // empty both when no answer came and when a Failure did.
    std::optional<bool> ask(const MessageRequest& request, const std::function<void(GtkWindow*)>& act) {
        std::optional<bool> answer;
        run_message_box(request, parent_, [&answer](std::variant<bool, Failure> closed) {
            // A Failure is not stored, so the wait below fails instead of taking it for a "no".
            if (const bool* ok = std::get_if<bool>(&closed)) answer = *ok;
        });
        GtkWindow* box = shown_window_of(GTK_TYPE_MESSAGE_DIALOG);
        EXPECT_NE(box, nullptr) << "no message box was shown";
        if (box == nullptr) return std::nullopt;
        // Checked here so that each box a test asks for must be modal and tied to the parent.
        EXPECT_EQ(gtk_window_get_transient_for(box), parent_);
        EXPECT_TRUE(gtk_window_get_modal(box));
        act(box);
        EXPECT_TRUE(fw::testing::spin_until([&] { return answer.has_value(); }));
        return answer;
    }

    GtkWindow* parent_ = nullptr;
    TempFolder folder_;
};

// The display names of the chooser's filters, in order. The list is the caller's to free, while
// the filters stay the chooser's, so the names are copied out and only the list is released.
std::vector<std::string> filter_names(GtkFileChooser* chooser) {
    std::vector<std::string> names;
    GSList* filters = gtk_file_chooser_list_filters(chooser);
    for (GSList* item = filters; item != nullptr; item = item->next) {
        names.emplace_back(gtk_file_filter_get_name(GTK_FILE_FILTER(item->data)));
    }
    g_slist_free(filters);
    return names;
}

// Reads the settings back from choosers that are not shown, so no window or user action is
// involved.
TEST_F(DesktopDialogs, TheChooserIsSetUpForEachRequest) {
    FileDialogRequest open = request_of(FileDialogRequest::Kind::open_file);
    open.filters = {{"Markdown", {"md", "markdown", "txt"}}, {"Document", {"html", "docx"}}};
    const auto file = make_chooser(open, parent_);
    // A borrowed pointer: `file` must stay in scope for as long as this is used.
    GtkFileChooser* file_chooser = GTK_FILE_CHOOSER(file.get());
    EXPECT_EQ(gtk_file_chooser_get_action(file_chooser), GTK_FILE_CHOOSER_ACTION_OPEN);
    EXPECT_FALSE(gtk_file_chooser_get_select_multiple(file_chooser));
    EXPECT_EQ(filter_names(file_chooser), (std::vector<std::string>{"Markdown", "Document"}));
    EXPECT_EQ(gtk_native_dialog_get_transient_for(GTK_NATIVE_DIALOG(file.get())), parent_);
    EXPECT_TRUE(gtk_native_dialog_get_modal(GTK_NATIVE_DIALOG(file.get())));

    FileDialogRequest several = request_of(FileDialogRequest::Kind::open_file);
    several.multiple = true;
    // The temporary chooser lives until the end of this statement, long enough for the getter.
    EXPECT_TRUE(gtk_file_chooser_get_select_multiple(GTK_FILE_CHOOSER(make_chooser(several, parent_).get())));

    const auto folder = make_chooser(request_of(FileDialogRequest::Kind::open_folder), parent_);
    EXPECT_EQ(gtk_file_chooser_get_action(GTK_FILE_CHOOSER(folder.get())), GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER);

    FileDialogRequest save = request_of(FileDialogRequest::Kind::save_file);
    save.name = "未命名文档.md";
    save.filters = {{"Markdown", {"md"}}};
    const auto saver = make_chooser(save, parent_);
    GtkFileChooser* save_chooser = GTK_FILE_CHOOSER(saver.get());
    EXPECT_EQ(gtk_file_chooser_get_action(save_chooser), GTK_FILE_CHOOSER_ACTION_SAVE);
    EXPECT_TRUE(gtk_file_chooser_get_do_overwrite_confirmation(save_chooser));
    // GTK returns a newly allocated string here, so it is handed to a GPtr that frees it.
    const GPtr<char, g_free> name(gtk_file_chooser_get_current_name(save_chooser));
    EXPECT_STREQ(name.get(), "未命名文档.md");
    EXPECT_EQ(filter_names(save_chooser), (std::vector<std::string>{"Markdown"}));
}

// The expected answer is the folder joined with the suggested name. The space and the Chinese
// characters must come back as they are, which would fail if the path were left in its
// percent-encoded URI form.
TEST_F(DesktopDialogs, AnAcceptedSaveAnswersThePathInTheStartingFolder) {
    FileDialogRequest save = request_of(FileDialogRequest::Kind::save_file);
    save.folder = folder_.path().string();
    save.name = "笔记 1.md";
    const auto answer = run(save, [&](GtkWindow* window) {
        // The chooser enters its starting folder in the background; it can be accepted once it has.
        ASSERT_TRUE(fw::testing::spin_until([&] {
            const GPtr<char, g_free> folder(gtk_file_chooser_get_current_folder(GTK_FILE_CHOOSER(window)));
            // GTK may have no current folder to report yet, so null is ruled out before the
            // comparison.
            return folder && save.folder == folder.get();
        })) << "the chooser did not start in " << save.folder;
        click(window, GTK_RESPONSE_ACCEPT);
    });
    // The streamed text is evaluated only when the check fails, and then the variant holds its
    // other alternative, so std::get<Failure> does not throw.
    ASSERT_TRUE(std::holds_alternative<std::vector<std::string>>(answer)) << std::get<Failure>(answer).text;
    EXPECT_EQ(std::get<std::vector<std::string>>(answer), (std::vector<std::string>{folder_ / "笔记 1.md"}));
}

TEST_F(DesktopDialogs, AnAcceptedOpenAnswersTheSelectedFile) {
    // The bar in the name must survive in the answer, and the second file shows that only the
    // selected one is returned.
    const std::string chosen = folder_ / "chosen|one.md";
    write_bytes(chosen, "# x\n");
    write_bytes(folder_ / "other.md", "");
    FileDialogRequest open = request_of(FileDialogRequest::Kind::open_file);
    open.folder = folder_.path().string();
    const auto answer = run(open, [&](GtkWindow* window) {
        GtkFileChooser* chooser = GTK_FILE_CHOOSER(window);
        // The folder loads in the background; the selection holds once it has.
        ASSERT_TRUE(fw::testing::spin_until([&] {
            gtk_file_chooser_select_filename(chooser, chosen.c_str());
            const GPtr<char, g_free> selected(gtk_file_chooser_get_filename(chooser));
            return selected && chosen == selected.get();
        }));
        click(window, GTK_RESPONSE_ACCEPT);
    });
    ASSERT_TRUE(std::holds_alternative<std::vector<std::string>>(answer)) << std::get<Failure>(answer).text;
    EXPECT_EQ(std::get<std::vector<std::string>>(answer), (std::vector<std::string>{chosen}));
}

TEST_F(DesktopDialogs, CancelEscapeAndClosingTheWindowChooseNothing) {
    // Each way of closing is paired with a name that the failure messages print.
    const std::vector<std::pair<const char*, std::function<void(GtkWindow*)>>> ways{
        {"Cancel", [](GtkWindow* window) { click(window, GTK_RESPONSE_CANCEL); }},
        {"Escape", press_escape},
        {"the window's close button", close_window},
    };
    for (const auto& [way, act] : ways) {
        // Three ways and two kinds make six choosers, each answered before the next is started.
        for (const auto kind : {FileDialogRequest::Kind::open_file, FileDialogRequest::Kind::save_file}) {
            const auto answer = run(request_of(kind), act);
            // Choosing nothing is a success with an empty list, not a Failure.
            ASSERT_TRUE(std::holds_alternative<std::vector<std::string>>(answer)) << way;
            EXPECT_TRUE(std::get<std::vector<std::string>>(answer).empty()) << way;
        }
    }
}

TEST_F(DesktopDialogs, MessageBoxesAnswerTrueOnlyForOk) {
    MessageRequest confirm{"Delete <b>notes.md</b>?", "Quillbay", MessageRequest::Kind::warning,
                           MessageRequest::Buttons::ok_cancel};
    EXPECT_EQ(ask(confirm, [](GtkWindow* box) {
                  // The text is shown as it is, never read as markup.
                  gchar* raw_text = nullptr;
                  // Starts as TRUE so that the check below passes only if the box really reported
                  // FALSE.
                  gboolean markup = TRUE;
                  // g_object_get hands out a copy of the text, which the GPtr below frees; the
                  // closing nullptr ends the property list.
                  g_object_get(box, "text", &raw_text, "use-markup", &markup, nullptr);
                  const GPtr<gchar, g_free> text(raw_text);
                  EXPECT_STREQ(text.get(), "Delete <b>notes.md</b>?");
                  EXPECT_FALSE(markup);
                  EXPECT_STREQ(gtk_window_get_title(box), "Quillbay");
                  click(box, GTK_RESPONSE_OK);
              }),
              true);
    // An empty optional does not equal false, so a box that never answered cannot pass for a
    // refusal in these three checks.
    EXPECT_EQ(ask(confirm, [](GtkWindow* box) { click(box, GTK_RESPONSE_CANCEL); }), false);
    EXPECT_EQ(ask(confirm, press_escape), false);
    EXPECT_EQ(ask(confirm, close_window), false);

    // With the single OK button, click also proves that the button is there, since it asserts that
    // one exists for the response.
    const MessageRequest alert{"Saved", "Quillbay", MessageRequest::Kind::info, MessageRequest::Buttons::ok};
    EXPECT_EQ(ask(alert, [](GtkWindow* box) { click(box, GTK_RESPONSE_OK); }), true);
}

}  // namespace
}  // namespace fw::gtk
