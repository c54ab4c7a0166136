/*
 * Turns a dialog call's JSON arguments into checked request structs, and the chosen paths back
 * into JSON. Each parser reads its members through one ArgsReader, which remembers the first type
 * error, and asks for that error before it answers with a request. Open and save take their
 * members from the nested `options` object, message takes them from the call itself. A refused
 * argument ends in a Failure that names the command and the argument.
 */
#include "framework/plugins/dialog/dialog_options.h"

#include <memory>
#include <optional>

#include <glib.h>

#include "framework/core/command_args.h"

namespace fw {
namespace {

// Reads the members of one object of arguments (`argument` names it inside the call; empty: the call's
// own arguments). The first problem is kept and every later read answers its default, so a caller
// checks `failure` once at the end. A null member counts as absent: the page may spell "not given"
// either way.
class ArgsReader {
public:
    // Only views and a reference are kept, so the object must outlive the reader; the option
    // parsers hold it in the local `options`, declared before the reader.
    ArgsReader(std::string_view command, std::string_view argument, const nlohmann::json& object)
        : command_(command), argument_(argument), object_(object) {}

    bool flag(std::string_view key, bool fallback) {
        const nlohmann::json* value = member(key);
        if (value == nullptr) return fallback;
        if (!value->is_boolean()) return fail(key, "a boolean"), fallback;
        return value->get<bool>();
    }

    std::optional<std::string> text(std::string_view key) {
        const nlohmann::json* value = member(key);
        if (value == nullptr) return std::nullopt;
        if (!value->is_string()) return fail(key, "a text"), std::nullopt;
        return value->get<std::string>();
    }

    // One bad entry discards the whole list, entries already read included, so a request never
    // carries half of the page's filters.
    std::vector<DialogFilter> filters() {
        const nlohmann::json* value = member("filters");
        if (value == nullptr) return {};
        const auto malformed = [this] {
            fail("filters", "a list of {name: text, extensions: [text]}");
            return std::vector<DialogFilter>{};
        };
        if (!value->is_array()) return malformed();
        std::vector<DialogFilter> filters;
        for (const nlohmann::json& entry : *value) {
            // On a JSON value that is not an object, find answers end(), so an entry such as 5
            // ends as malformed instead of throwing.
            const auto name = entry.find("name");
            const auto extensions = entry.find("extensions");
            if (name == entry.end() || !name->is_string() || extensions == entry.end() || !extensions->is_array()) {
                return malformed();
            }
            DialogFilter filter{name->get<std::string>(), {}};
            for (const nlohmann::json& extension : *extensions) {
                if (!extension.is_string()) return malformed();
                filter.extensions.push_back(extension.get<std::string>());
            }
            filters.push_back(std::move(filter));
        }
        return filters;
    }

    const std::optional<Failure>& failure() const { return failure_; }

private:
    const nlohmann::json* member(std::string_view key) const {
        if (failure_) return nullptr;
        const auto found = object_.find(key);
        return found == object_.end() || found->is_null() ? nullptr : &*found;
    }

    // The wording depends on where the member sits: `multiple: 1` for open blames the argument
    // `options` with "`multiple` must be a boolean", while `title: 1` for message blames `title`
    // itself with "expected a text".
    void fail(std::string_view key, std::string_view expected) {
        failure_ = argument_.empty()
                       ? invalid_arg(command_, key, "expected " + std::string(expected))
                       : invalid_arg(command_, argument_, "`" + std::string(key) + "` must be " + std::string(expected));
    }

    std::string_view command_;
    std::string_view argument_;
    const nlohmann::json& object_;
    std::optional<Failure> failure_;
};

// The `options` argument; absent or null: no options.
std::variant<nlohmann::json, Failure> options_of(const Invocation& call, std::string_view command) {
    const nlohmann::json* options = find_arg(call, "options");
    if (options == nullptr || options->is_null()) return nlohmann::json::object();
    if (!options->is_object()) return invalid_arg(command, "options", "expected an object");
    return *options;
}

}  // namespace

std::variant<FileDialogRequest, Failure> parse_open_options(const Invocation& call) {
    auto options = options_of(call, "open");
    if (auto* failure = std::get_if<Failure>(&options)) return *failure;
    ArgsReader read("open", "options", std::get<nlohmann::json>(options));

    FileDialogRequest request;
    request.kind = read.flag("directory", false) ? FileDialogRequest::Kind::open_folder
                                                 : FileDialogRequest::Kind::open_file;
    request.multiple = read.flag("multiple", false);
    request.filters = read.filters();
    // The whole path is the folder here; save splits the same member.
    request.folder = read.text("defaultPath").value_or("");
    if (read.failure()) return *read.failure();
    return request;
}

std::variant<FileDialogRequest, Failure> parse_save_options(const Invocation& call) {
    auto options = options_of(call, "save");
    if (auto* failure = std::get_if<Failure>(&options)) return *failure;
    ArgsReader read("save", "options", std::get<nlohmann::json>(options));

    FileDialogRequest request;
    request.kind = FileDialogRequest::Kind::save_file;
    request.filters = read.filters();
    const std::string default_path = read.text("defaultPath").value_or("");
    if (read.failure()) return *read.failure();

    // "/home/a/n.md" gives the folder "/home/a" and the name "n.md". "/n.md" gives "/" and "n.md",
    // where a plain cut would leave the folder empty. "/home/a/" gives an empty name, and "n.md"
    // alone leaves the folder to the chooser.
    const std::size_t slash = default_path.rfind('/');
    if (slash == std::string::npos) {
        request.name = default_path;
    } else {
        request.folder = slash == 0 ? "/" : default_path.substr(0, slash);
        request.name = default_path.substr(slash + 1);
    }
    return request;
}

std::string extension_pattern(std::string_view extension) {
    if (extension == "*") return "*";
    std::string pattern = "*.";
    for (const char c : extension) {
        // Only ASCII letters get a two-case set; the bytes of other characters are copied as they
        // are and match in that case alone. "mp3" becomes "*.[mM][pP]3".
        if (g_ascii_isalpha(c)) {
            pattern += '[';
            pattern += g_ascii_tolower(c);
            pattern += g_ascii_toupper(c);
            pattern += ']';
        } else {
            // Without the backslash the extension "a*" would admit "x.abc"; with it the pattern is
            // "*.[aA]\*".
            if (c == '*' || c == '?' || c == '[' || c == '\\') pattern += '\\';
            pattern += c;
        }
    }
    return pattern;
}

std::variant<nlohmann::json, Failure> chosen_answer(const FileDialogRequest& request,
                                                    const std::vector<std::string>& paths) {
    for (const std::string& path : paths) {
        if (!g_utf8_validate(path.data(), static_cast<gssize>(path.size()), nullptr)) {
            // GLib allocates the readable copy; the unique_ptr frees it after its text has gone
            // into the message.
            const std::unique_ptr<char, decltype(&g_free)> shown(
                g_utf8_make_valid(path.data(), static_cast<gssize>(path.size())), g_free);
            return Failure{"the chosen path is not valid UTF-8: " + std::string(shown.get())};
        }
    }
    if (paths.empty()) return nullptr;
    // A multiple request answers a list even for one path: the page gets ["/a"] here and "/a"
    // otherwise.
    if (request.multiple) return paths;
    return paths.front();
}

std::variant<MessageRequest, Failure> parse_message_args(const Invocation& call) {
    const nlohmann::json* args = call.json();
    // A call without a JSON object is reported like one without its only required member.
    if (args == nullptr || !args->is_object()) return invalid_arg("message", "message", "missing required key message");
    ArgsReader read("message", "", *args);

    MessageRequest request;
    const std::optional<std::string> message = read.text("message");
    request.title = read.text("title").value_or("");
    const std::string kind = read.text("kind").value_or("info");
    const std::string buttons = read.text("buttons").value_or("Ok");
    if (read.failure()) return *read.failure();
    // Absent and null are refused here, after the type errors; an empty text counts as present and
    // passes.
    if (!message) return invalid_arg("message", "message", "missing required key message");
    request.message = *message;

    // Both choices need the exact spelling: kind "Error" or buttons "ok" is refused, not taken for
    // the default.
    if (kind == "info") {
        request.kind = MessageRequest::Kind::info;
    } else if (kind == "warning") {
        request.kind = MessageRequest::Kind::warning;
    } else if (kind == "error") {
        request.kind = MessageRequest::Kind::error;
    } else {
        return invalid_arg("message", "kind", "expected \"info\", \"warning\" or \"error\"");
    }
    if (buttons == "Ok") {
        request.buttons = MessageRequest::Buttons::ok;
    } else if (buttons == "OkCancel") {
        request.buttons = MessageRequest::Buttons::ok_cancel;
    } else {
        return invalid_arg("message", "buttons", "expected \"Ok\" or \"OkCancel\"");
    }
    return request;
}

}  // namespace fw
