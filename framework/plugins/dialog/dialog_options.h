// What the page asks of a dialog, read from a call's arguments, and what the page hears back.
#pragma once

#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "framework/core/invocation.h"

namespace fw {

// {name: the label shown, extensions: without the dot}.
struct DialogFilter {
    std::string name;
    std::vector<std::string> extensions;
};

struct FileDialogRequest {
    enum class Kind { open_file, open_folder, save_file };
    Kind kind = Kind::open_file;
    bool multiple = false;  // open only: several may be chosen, and the answer is their list
    std::vector<DialogFilter> filters;
    std::string folder;  // where the chooser starts; empty leaves it to the chooser
    std::string name;    // save only: the proposed file name
};

// `plugin:dialog|open` from its `options` {multiple, directory, filters, defaultPath}; without options,
// one file of any kind. `defaultPath` names the folder to start in.
std::variant<FileDialogRequest, Failure> parse_open_options(const Invocation& call);

// `plugin:dialog|save` from its `options` {defaultPath, filters}. The last component of `defaultPath` is
// the proposed name and what stands before its last "/" the folder to start in.
std::variant<FileDialogRequest, Failure> parse_save_options(const Invocation& call);

// The file-name pattern that admits one extension, ignoring case as the desktop's own dialogs do:
// "md" → "*.[mM][dD]". "*" admits every file; glob characters inside an extension match themselves.
std::string extension_pattern(std::string_view extension);

// The answer to the page once the dialog has closed: null when nothing was chosen, else the path, or the
// list of paths for a multiple selection. A path that is not UTF-8 fails: any text the page could hold
// would name another file.
std::variant<nlohmann::json, Failure> chosen_answer(const FileDialogRequest& request,
                                                    const std::vector<std::string>& paths);

// `plugin:dialog|message`: a native message box, or with the buttons OK and Cancel a confirmation.
struct MessageRequest {
    enum class Kind { info, warning, error };
    enum class Buttons { ok, ok_cancel };
    std::string message;
    std::string title;  // empty: the application's name
    Kind kind = Kind::info;
    Buttons buttons = Buttons::ok;
};

// From the arguments {message, title?, kind?: "info" | "warning" | "error", buttons?: "Ok" | "OkCancel"}.
// The box answers true when it was closed with OK.
std::variant<MessageRequest, Failure> parse_message_args(const Invocation& call);

}  // namespace fw
