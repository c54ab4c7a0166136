// The "dialog" plugin without a display: what the page's options ask for, what the page hears back, and
// the test build's scripted answers.
#include <gtk/gtk.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bridge_fixtures.h"
#include "framework/plugins/dialog/dialog.h"
#include "framework/plugins/dialog/scripted_dialogs.h"

namespace fw {
namespace {

using fw::testing::failure_text;
using fw::testing::json_call;
using fw::testing::json_reply;
using fw::testing::TempFolder;
using nlohmann::json;
using Kind = FileDialogRequest::Kind;

// A list holding one filter, so the size checks below expect 1. Three-string extension lists stay
// arrays in the library's brace syntax, while the name and extensions pairs become an object.
const json markdown_filters = json::array({{{"name", "Markdown"}, {"extensions", {"md", "markdown", "txt"}}}});

// Returns a reference into its argument, which is usually a temporary here. Callers must copy the
// result, as `const auto file = parsed(...)` does, or use it within the same expression; a `const
// auto&` would be left dangling.
template <typename T>
const T& parsed(const std::variant<T, Failure>& outcome) {
    // A reference needs an object to refer to even after a failure. ADD_FAILURE marks the test
    // failed without stopping it, so the remaining checks run against a default-built T.
    static const T none{};
    if (const auto* failure = std::get_if<Failure>(&outcome)) {
        ADD_FAILURE() << "unexpected failure: " << failure->text;
        return none;
    }
    return std::get<T>(outcome);
}

// The opposite of parsed(): it yields the failure's text. A success becomes a marker that no
// expected fragment occurs in, so a find() on it misses and the printed text tells why.
template <typename T>
std::string failed(const std::variant<T, Failure>& outcome) {
    const auto* failure = std::get_if<Failure>(&outcome);
    return failure != nullptr ? failure->text : "<success>";
}

TEST(DialogOptions, OpenReadsWhatTheInterfaceSends) {
    const auto file = parsed(parse_open_options(json_call("plugin:dialog|open", {{"options", {{"multiple", false}, {"filters", markdown_filters}}}})));
    EXPECT_EQ(file.kind, Kind::open_file);
    EXPECT_FALSE(file.multiple);
    // ASSERT rather than EXPECT, because the next lines index the first filter and must not run on
    // an empty list.
    ASSERT_EQ(file.filters.size(), 1u);
    EXPECT_EQ(file.filters[0].name, "Markdown");
    EXPECT_EQ(file.filters[0].extensions, (std::vector<std::string>{"md", "markdown", "txt"}));

    // The `directory` member alone turns the request into a folder dialog; there is no separate
    // command for it.
    const auto folder = parsed(parse_open_options(json_call("plugin:dialog|open", {{"options", {{"directory", true}, {"multiple", false}}}})));
    EXPECT_EQ(folder.kind, Kind::open_folder);
    EXPECT_TRUE(folder.filters.empty());

    const auto several = parsed(parse_open_options(
        json_call("plugin:dialog|open", {{"options", {{"multiple", true}, {"defaultPath", "/home/u/docs"}}}})));
    EXPECT_TRUE(several.multiple);
    // Opening takes `defaultPath` whole as the folder, even when its last part could be a file
    // name. Saving splits the same member, as the next test shows.
    EXPECT_EQ(several.folder, "/home/u/docs");

    // Absent options, and members given as null, are the defaults.
    for (const json& args : {json::object(), json{{"options", nullptr}},
                             json{{"options", {{"directory", nullptr}, {"filters", nullptr}, {"defaultPath", nullptr}}}}}) {
        // An empty object, a null `options` and null members must all give the same request. The
        // arguments are streamed into each check to tell which of the three broke.
        const auto plain = parsed(parse_open_options(json_call("plugin:dialog|open", args)));
        EXPECT_EQ(plain.kind, Kind::open_file) << args;
        EXPECT_FALSE(plain.multiple) << args;
        EXPECT_TRUE(plain.filters.empty()) << args;
        EXPECT_TRUE(plain.folder.empty()) << args;
    }
}

// The path is cut at its last "/". "/home/u/docs/a b.md" gives the folder "/home/u/docs" and the
// name "a b.md"; with no slash the folder stays empty, and with a trailing slash the name does.
// "/notes.md" must keep "/" as its folder, since an empty one would mean that none was given.
TEST(DialogOptions, SaveSplitsTheDefaultPathIntoFolderAndName) {
    struct Case {
        std::string default_path, folder, name;
    };
    for (const Case& c : std::vector<Case>{
             {"未命名文档.md", "", "未命名文档.md"},
             {"/home/u/docs/a b.md", "/home/u/docs", "a b.md"},
             {"/notes.md", "/", "notes.md"},
             {"/home/u/docs/", "/home/u/docs", ""},
             {"back\\slash.md", "", "back\\slash.md"},  // "\" is a file-name character here
         }) {
        const auto request = parsed(parse_save_options(
            json_call("plugin:dialog|save", {{"options", {{"defaultPath", c.default_path}, {"filters", markdown_filters}}}})));
        EXPECT_EQ(request.kind, Kind::save_file);
        EXPECT_EQ(request.folder, c.folder) << c.default_path;
        EXPECT_EQ(request.name, c.name) << c.default_path;
        EXPECT_EQ(request.filters.size(), 1u);
    }
}

// Runs each malformed value through the open and the save parser. The text has to name both the
// member at fault and the command, because it is what the page gets to see.
TEST(DialogOptions, MalformedOptionsFailWithATextNamingTheMember) {
    struct Case {
        json options;
        std::string named;
    };
    // A fault anywhere inside `filters` is reported against the whole member: a missing name,
    // extensions that are not a list, and the number 7 among the extensions all expect the same
    // text. A single bad filter thus fails the call instead of being dropped.
    for (const Case& c : std::vector<Case>{
             {"md", "expected an object"},
             {{{"multiple", "yes"}}, "`multiple` must be a boolean"},
             {{{"directory", 1}}, "`directory` must be a boolean"},
             {{{"defaultPath", 3}}, "`defaultPath` must be a text"},
             {{{"filters", "md"}}, "`filters` must be a list"},
             {{{"filters", {{{"extensions", {"md"}}}}}}, "`filters` must be a list"},
             {{{"filters", {{{"name", "Markdown"}, {"extensions", "md"}}}}}, "`filters` must be a list"},
             {{{"filters", {{{"name", "Markdown"}, {"extensions", {"md", 7}}}}}}, "`filters` must be a list"},
             {{{"filters", {"md"}}}, "`filters` must be a list"},
         }) {
        for (const bool save : {false, true}) {
            // `multiple` and `directory` are checked for opening only. Of the nine cases, these
            // two run once and the other seven twice, which makes sixteen parses. The bare text
            // "md" is no object, so it goes to both parsers.
            if (save && c.options.is_object() && (c.options.contains("multiple") || c.options.contains("directory"))) {
                continue;  // saving has no such members
            }
            const Invocation call = json_call(save ? "plugin:dialog|save" : "plugin:dialog|open", {{"options", c.options}});
            const std::string text = save ? failed(parse_save_options(call)) : failed(parse_open_options(call));
            EXPECT_NE(text.find(c.named), std::string::npos) << c.options << " → " << text;
            EXPECT_NE(text.find(save ? "`save`" : "`open`"), std::string::npos) << text;
        }
    }
}

// The patterns as GTK's own filter applies them to the names a chooser lists.
bool filter_admits(const std::string& extension, const char* file_name) {
    // GTK hands out a new filter with a floating reference. Sinking it makes this function the
    // owner, so that the unref at the end releases the filter.
    GtkFileFilter* filter = gtk_file_filter_new();
    g_object_ref_sink(filter);
    // GTK keeps its own copy of the pattern, so the temporary string may end with this statement.
    gtk_file_filter_add_pattern(filter, extension_pattern(extension).c_str());
    GtkFileFilterInfo info{};
    // GTK skips a rule whose needed fields are not announced in `contains`. Pattern rules look at
    // the display name, so without this flag nothing would ever be admitted.
    info.contains = GTK_FILE_FILTER_DISPLAY_NAME;
    info.display_name = file_name;
    // The result is taken before the unref, as the filter may not be used after it.
    const bool admitted = gtk_file_filter_filter(filter, &info);
    g_object_unref(filter);
    return admitted;
}

// Checks behaviour through GTK's matcher instead of comparing pattern texts, so the pattern may be
// written differently as long as it admits the same names. It has to demand the dot (a file called
// just "md" is refused) and end with the extension ("notes.md.bak" is refused). A lone "*" is the
// one extension that keeps its glob meaning.
TEST(DialogOptions, FilterPatternsIgnoreCaseAndTakeExtensionsLiterally) {
    struct Case {
        std::string extension;
        const char* file;
        bool admitted;
    };
    for (const Case& c : std::vector<Case>{
             {"md", "notes.md", true},
             {"md", "README.MD", true},
             {"md", "Notes.Md", true},
             {"md", "notes.markdown", false},
             {"md", "notes.md.bak", false},
             {"md", "md", false},
             {"markdown", "a.MarkDown", true},
             {"tar.gz", "backup.TAR.GZ", true},
             {"tar.gz", "backup.gz", false},
             {"7z", "pack.7Z", true},
             {"*", "anything.at-all", true},
             {"a*", "x.a*", true},       // a glob character inside an extension is only itself
             {"a*", "x.abc", false},
             {"a?", "x.ab", false},
             {"[ab]", "x.[ab]", true},
             {"[ab]", "x.a", false},
             {"文档", "说明.文档", true},
         }) {
        // Prints the generated pattern as well, since the extension alone would not show which
        // part of the escaping went wrong.
        EXPECT_EQ(filter_admits(c.extension, c.file), c.admitted)
            << c.extension << " → " << extension_pattern(c.extension) << " on " << c.file;
    }
}

// The shape of the answer follows the request, not the number of paths: one path is a text for a
// single choice, several are a list for a multiple one. No path at all is null in both modes, so a
// page never gets an empty list.
TEST(DialogOptions, ChosenPathsBecomeNullATextOrAList) {
    const FileDialogRequest single{};
    FileDialogRequest multiple{};
    multiple.multiple = true;

    EXPECT_EQ(parsed(chosen_answer(single, {})), json(nullptr));
    EXPECT_EQ(parsed(chosen_answer(multiple, {})), json(nullptr));
    EXPECT_EQ(parsed(chosen_answer(single, {"/home/u/笔记.md"})), json("/home/u/笔记.md"));
    // The "|" within a name must come through whole, which rules out joining and splitting the
    // paths on that character anywhere on the way.
    EXPECT_EQ(parsed(chosen_answer(multiple, {"/a.md", "/b|c.md"})), json({"/a.md", "/b|c.md"}));

    // Any text the page could hold for this name would name another file.
    const std::string latin1 = "/home/u/caf\xe9.md";
    // The bad path stands second on purpose. Even a single choice, whose answer would need only
    // the first path, has to fail, so every path is checked before an answer is built.
    for (const FileDialogRequest& request : {single, multiple}) {
        const std::string text = failed(chosen_answer(request, {"/ok.md", latin1}));
        EXPECT_NE(text.find("not valid UTF-8"), std::string::npos) << text;
        // Looks only for the part in front of the invalid byte, leaving open how the failure text
        // renders the byte itself.
        EXPECT_NE(text.find("/home/u/caf"), std::string::npos) << text;
    }
}

TEST(DialogOptions, MessageArguments) {
    const auto plain = parsed(parse_message_args(json_call("plugin:dialog|message", {{"message", "Saved"}})));
    EXPECT_EQ(plain.message, "Saved");
    // The parser leaves an absent title empty. The application's name is filled in later by the
    // plugin, which knows the host, so the two steps are tested apart.
    EXPECT_EQ(plain.title, "");
    EXPECT_EQ(plain.kind, MessageRequest::Kind::info);
    EXPECT_EQ(plain.buttons, MessageRequest::Buttons::ok);

    const auto confirm = parsed(parse_message_args(json_call(
        "plugin:dialog|message",
        {{"message", "Delete?"}, {"title", "Files"}, {"kind", "warning"}, {"buttons", "OkCancel"}})));
    EXPECT_EQ(confirm.title, "Files");
    EXPECT_EQ(confirm.kind, MessageRequest::Kind::warning);
    EXPECT_EQ(confirm.buttons, MessageRequest::Buttons::ok_cancel);

    struct Case {
        json args;
        std::string named;
    };
    // Kinds and buttons are closed sets: an unknown value such as "question" or "YesNo" fails the
    // call and does not fall back to the defaults checked above.
    for (const Case& c : std::vector<Case>{
             {json::object(), "missing required key message"},
             {{{"message", 5}}, "`message`"},
             {{{"message", "x"}, {"title", false}}, "`title`"},
             {{{"message", "x"}, {"kind", "question"}}, "`kind`"},
             {{{"message", "x"}, {"buttons", "YesNo"}}, "`buttons`"},
         }) {
        const std::string text = failed(parse_message_args(json_call("plugin:dialog|message", c.args)));
        EXPECT_NE(text.find(c.named), std::string::npos) << c.args << " → " << text;
    }
}

// A backend that records what it was asked and answers what the test says.
class FakeDialogs final : public DialogBackend {
public:
    // Records the request before answering, and answers before it returns. The fixture's call()
    // counts on this, as it reads the answers as soon as invoke() comes back.
    void choose(const FileDialogRequest& request, const std::string& window, Chosen done) override {
        chosen_requests.push_back(request);
        windows.push_back(window);
        done(next_choice);
    }
    void show_message(const MessageRequest& request, const std::string& window, Closed done) override {
        messages.push_back(request);
        // File dialogs and message boxes share this one list, so it holds the window labels in the
        // order of all the calls.
        windows.push_back(window);
        done(next_close);
    }

    // Unless a test sets them, a file dialog is cancelled (no paths) and a message box is closed
    // with OK. Both values stay in place until changed, so one setting answers several calls.
    std::variant<std::vector<std::string>, Failure> next_choice = std::vector<std::string>{};
    std::variant<bool, Failure> next_close = true;
    std::vector<FileDialogRequest> chosen_requests;
    std::vector<MessageRequest> messages;
    std::vector<std::string> windows;
};

// A host whose configuration names the application, running every task at once.
class NamedHost final : public Host {
public:
    // This name is what a message box without a title is expected to show.
    NamedHost() { config_.product_name = "Quillbay"; }
    const AppConfig& config() const override { return config_; }
    // Counts the tasks, so a test can tell that a dialog went through the main thread and was not
    // opened directly from invoke(). Running the task in place keeps the tests free of waiting.
    void on_main(std::function<void()> task) override {
        ++main_tasks;
        task();
    }
    void on_worker(std::function<void()> task) override { task(); }
    void emit(const std::string&, const nlohmann::json&) override {}
    bool present_window(std::string_view) override { return false; }
    void on_exit(std::function<void()>) override {}

    int main_tasks = 0;

private:
    AppConfig config_;
};

class DialogPluginTest : public ::testing::Test {
protected:
    // Sends one command to the plugin and gives back its answer, or nullopt when the plugin says
    // the command is not its own. Tests that dereference the result rely on the command being
    // claimed.
    std::optional<Outcome> call(const std::string& command, const json& args) {
        // A list rather than a single slot, so that a second answer shows up in the size check.
        // The callback holds a reference to it, which works only because host and backend answer
        // before this function returns.
        std::vector<Outcome> answers;
        const bool handled = plugin_->invoke(command, json_call("plugin:dialog|" + command, args), Scope{}, host_,
                                             [&answers](Outcome outcome) { answers.push_back(std::move(outcome)); });
        if (!handled) return std::nullopt;
        EXPECT_EQ(answers.size(), 1u);
        // The size check does not stop the test, and front() on an empty list is undefined, so a
        // missing answer becomes a failure with a recognisable text.
        return answers.empty() ? Outcome{Failure{"<no answer>"}} : answers.front();
    }

    // Must be declared before the plugin, whose initializer uses it. The pointer is shared so that
    // tests can change the next answer and read the records while the plugin holds the backend.
    std::shared_ptr<FakeDialogs> dialogs_ = std::make_shared<FakeDialogs>();
    std::unique_ptr<Plugin> plugin_ = dialog_plugin(dialogs_);
    NamedHost host_;
};

TEST_F(DialogPluginTest, FileDialogsRunOnTheMainThreadForTheCallingWindow) {
    dialogs_->next_choice = std::vector<std::string>{"/home/u/a.md"};
    EXPECT_EQ(json_reply(*call("open", {{"options", {{"filters", markdown_filters}}}})), json("/home/u/a.md"));
    dialogs_->next_choice = std::vector<std::string>{};
    EXPECT_EQ(json_reply(*call("save", {{"options", {{"defaultPath", "a.md"}}}})), json(nullptr));

    // One main-thread task for each of the two dialogs.
    EXPECT_EQ(host_.main_tasks, 2);
    ASSERT_EQ(dialogs_->chosen_requests.size(), 2u);
    EXPECT_EQ(dialogs_->chosen_requests[0].kind, Kind::open_file);
    EXPECT_EQ(dialogs_->chosen_requests[0].filters.size(), 1u);
    EXPECT_EQ(dialogs_->chosen_requests[1].kind, Kind::save_file);
    EXPECT_EQ(dialogs_->chosen_requests[1].name, "a.md");
    // The backend gets the label of the calling window, from which a dialog can find its parent.
    EXPECT_EQ(dialogs_->windows, (std::vector<std::string>{"main", "main"}));
}

TEST_F(DialogPluginTest, FailuresReachThePageAsTextsAndMalformedOptionsShowNoDialog) {
    // A backend's own failure has to reach the page word for word.
    dialogs_->next_choice = Failure{"the chosen file has no local path: smb://server/a.md"};
    EXPECT_EQ(failure_text(*call("open", json::object())), "the chosen file has no local path: smb://server/a.md");
    // Here the backend succeeds and the failure arises afterwards, when the path is turned into
    // JSON. The save command must make the same check as open.
    dialogs_->next_choice = std::vector<std::string>{"/bad\xff.md"};
    EXPECT_NE(failure_text(*call("save", json::object())).find("not valid UTF-8"), std::string::npos);

    // Both dialogs above were shown although their answers failed. The count is taken here so that
    // the malformed call can be seen to add none: options are parsed before the backend is asked.
    const std::size_t shown = dialogs_->chosen_requests.size();
    EXPECT_NE(failure_text(*call("open", {{"options", {{"filters", "md"}}}})).find("filters"), std::string::npos);
    EXPECT_EQ(dialogs_->chosen_requests.size(), shown);
}

TEST_F(DialogPluginTest, MessageAnswersWhetherOkClosedIt) {
    // The backend's boolean becomes the JSON answer unchanged: true for OK, false for any other
    // way of closing.
    dialogs_->next_close = true;
    EXPECT_EQ(json_reply(*call("message", {{"message", "Delete?"}, {"buttons", "OkCancel"}})), json(true));
    dialogs_->next_close = false;
    EXPECT_EQ(json_reply(*call("message", {{"message", "Delete?"}, {"buttons", "OkCancel"}, {"title", "Files"}})),
              json(false));
    ASSERT_EQ(dialogs_->messages.size(), 2u);
    EXPECT_EQ(dialogs_->messages[0].title, "Quillbay");  // without a title of its own, the application's name
    EXPECT_EQ(dialogs_->messages[1].title, "Files");
    EXPECT_NE(failure_text(*call("message", {{"message", "x"}, {"kind", "question"}})).find("`kind`"), std::string::npos);
    EXPECT_EQ(dialogs_->messages.size(), 2u) << "a malformed message shows no box";
}

TEST_F(DialogPluginTest, OtherCommandsAreNotItsOwnAndItsScriptReplacesAlertAndConfirm) {
    // `confirm` exists for the page only as a script function that goes through the `message`
    // command. As a command of its own it is declined, which call() reports as nullopt.
    EXPECT_FALSE(call("ask", {{"message", "x"}}).has_value());
    EXPECT_FALSE(call("confirm", {{"message", "x"}}).has_value());
    const std::vector<std::string> scripts = plugin_->page_scripts();
    ASSERT_EQ(scripts.size(), 1u);
    // The script is searched as text and not run, so changing the spacing around "=" would fail
    // these checks too.
    EXPECT_NE(scripts[0].find("window.alert ="), std::string::npos);
    EXPECT_NE(scripts[0].find("window.confirm ="), std::string::npos);
    EXPECT_NE(scripts[0].find("plugin:dialog|message"), std::string::npos);
}

// The test build's script of answers, driven through the plugin as the end-to-end tests drive it.
class ScriptedDialogsTest : public ::testing::Test {
protected:
    // The temporary stream is closed at the end of the statement, so the lines are on disk before
    // the next dialog looks for them. Append mode creates the file on first use; a test that never
    // calls this has no script at all.
    void append(const std::string& lines) { std::ofstream(script_, std::ios::app) << lines; }

    // Unlike the helper of the same name above, this one expects every command to be claimed, so
    // it returns the answer itself and not an optional.
    Outcome call(const std::string& command, const json& args) {
        std::vector<Outcome> answers;
        EXPECT_TRUE(plugin_->invoke(command, json_call("plugin:dialog|" + command, args), Scope{}, host_,
                                    [&answers](Outcome outcome) { answers.push_back(std::move(outcome)); }));
        EXPECT_EQ(answers.size(), 1u);
        return answers.empty() ? Outcome{Failure{"<no answer>"}} : answers.front();
    }
    Outcome open() { return call("open", json::object()); }

    // The order of these members matters: each initializer uses the one before it, from the folder
    // to the script's path, the backend and the plugin.
    TempFolder folder_;
    std::string script_ = folder_ / "answers.jsonl";
    std::shared_ptr<ScriptedDialogs> answers_ = scripted_dialogs(script_);
    std::unique_ptr<Plugin> plugin_ = dialog_plugin(answers_);
    NamedHost host_;
};

TEST_F(ScriptedDialogsTest, AnswersComeInOrderAndMayBeAddedWhileRunning) {
    // Blank lines and lines of spaces are no answers and are not counted. The four lines hold two
    // answers, so the third open() below is dialog 3.
    append("{\"path\": \"/w/a.md\"}\n\n   \n{\"cancel\": true}\n");
    EXPECT_EQ(json_reply(open()), json("/w/a.md"));
    EXPECT_EQ(json_reply(open()), json(nullptr));

    // No answer yet: the dialog fails, and the answer added afterwards goes to the next dialog.
    EXPECT_NE(failure_text(open()).find("has no answer for dialog 3"), std::string::npos);
    // The failed dialog used nothing up: the first line added here answers the very next dialog,
    // not the one after it.
    append("{\"paths\": [\"/w/b.md\", \"/w/c.md\"]}\n{\"ok\": true}\n{\"cancel\": true}\n");
    EXPECT_EQ(json_reply(call("open", {{"options", {{"multiple", true}}}})), json({"/w/b.md", "/w/c.md"}));
    EXPECT_EQ(json_reply(call("message", {{"message", "Delete?"}, {"buttons", "OkCancel"}})), json(true));
    // The same cancel line that gives a file dialog null gives a message box false.
    EXPECT_EQ(json_reply(call("message", {{"message", "Delete?"}, {"buttons", "OkCancel"}})), json(false));
}

TEST_F(ScriptedDialogsTest, AnswersThatDoNotFitFailAndAreUsedUp) {
    // Six answers for six dialogs, of which only the last fits. An answer that fails still counts
    // as used, otherwise the first bad line would block all those behind it. A line that is not
    // JSON, or a known key with a value of the wrong type, is "none of" the known answers; a
    // well-formed answer of another kind "does not answer" the dialog.
    append("not json\n{\"ok\": true}\n{\"path\": \"/w/a.md\"}\n{\"cancel\": \"yes\"}\n{\"path\": 3}\n{\"path\": \"/w/z.md\"}\n");
    EXPECT_NE(failure_text(open()).find("answer 1 is none of"), std::string::npos);
    EXPECT_NE(failure_text(open()).find("answer 2 does not answer a file dialog"), std::string::npos);
    EXPECT_NE(failure_text(call("message", {{"message", "x"}})).find("answer 3 does not answer a message box"),
              std::string::npos);
    EXPECT_NE(failure_text(open()).find("answer 4 is none of"), std::string::npos);
    EXPECT_NE(failure_text(open()).find("answer 5 is none of"), std::string::npos);
    EXPECT_EQ(json_reply(open()), json("/w/z.md"));
}

// A print answer as text: "print <pdf>", "cancel", or the failure's text.
std::string print_answer(const PrintAnswer& answer) {
    if (const auto* failure = std::get_if<Failure>(&answer)) return failure->text;
    // An empty optional is a cancelled print, which is an ordinary answer and not a failure.
    const auto& pdf = std::get<std::optional<std::string>>(answer);
    return pdf ? "print " + *pdf : "cancel";
}

// File and print dialogs draw from one sequence with one count. After four answers the next print
// is dialog 5, although it is only the third print.
TEST_F(ScriptedDialogsTest, PrintDialogsTakeTheirTurnInTheSameScript) {
    append("{\"path\": \"/w/a.md\"}\n{\"print\": \"/tmp/out.pdf\"}\n{\"cancel\": true}\n{\"path\": \"/w/b.md\"}\n");
    EXPECT_EQ(json_reply(open()), json("/w/a.md"));
    // Printing does not pass through the dialog plugin, so the backend is asked directly.
    EXPECT_EQ(print_answer(answers_->next_print()), "print /tmp/out.pdf");
    EXPECT_EQ(print_answer(answers_->next_print()), "cancel");
    EXPECT_EQ(json_reply(open()), json("/w/b.md"));
    EXPECT_NE(print_answer(answers_->next_print()).find("has no answer for dialog 5"), std::string::npos);
}

TEST_F(ScriptedDialogsTest, PrintAnswersFitOnlyPrintDialogsAndOthersNeverPrint) {
    // Answers 1 and 2 are print answers offered to a file dialog and a message box, 3 and 4 the
    // reverse. Answer 5 has a number for a path, and answer 6 carries two keys at once, which is
    // refused instead of letting one of them win.
    append("{\"print\": \"/tmp/out.pdf\"}\n{\"print\": \"/tmp/out.pdf\"}\n{\"path\": \"/tmp/out.pdf\"}\n"
           "{\"ok\": true}\n{\"print\": 3}\n{\"print\": \"/tmp/out.pdf\", \"cancel\": true}\n");
    EXPECT_NE(failure_text(open()).find("answer 1 does not answer a file dialog"), std::string::npos);
    EXPECT_NE(failure_text(call("message", {{"message", "x"}})).find("answer 2 does not answer a message box"),
              std::string::npos);
    EXPECT_NE(print_answer(answers_->next_print()).find("answer 3 does not answer a print dialog"), std::string::npos);
    EXPECT_NE(print_answer(answers_->next_print()).find("answer 4 does not answer a print dialog"), std::string::npos);
    EXPECT_NE(print_answer(answers_->next_print()).find("answer 5 is none of"), std::string::npos);
    EXPECT_NE(print_answer(answers_->next_print()).find("answer 6 is none of"), std::string::npos);
}

TEST_F(ScriptedDialogsTest, AMissingScriptFailsEveryDialogWithItsName) {
    // Nothing was appended, so the file does not exist. The text has to carry its full path, since
    // a mistyped script path is otherwise hard to tell from an empty script.
    const std::string text = failure_text(open());
    EXPECT_NE(text.find(script_), std::string::npos) << text;
    EXPECT_NE(text.find("cannot be read"), std::string::npos) << text;
}

}  // namespace
}  // namespace fw
