// The "dialog" plugin's parts: what shows its dialogs, and the plugin over one.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "framework/plugins/dialog/dialog_options.h"
#include "framework/plugins/plugins.h"

namespace fw {

// Shows the dialogs: the desktop's own, or the test build's scripted answers. Used from the main
// thread only; each `done` runs once, on the main thread, when its dialog has closed.
class DialogBackend {
public:
    // The chosen paths; none when the dialog was cancelled.
    using Chosen = std::function<void(std::variant<std::vector<std::string>, Failure>)>;
    // True when the box was closed with OK.
    using Closed = std::function<void(std::variant<bool, Failure>)>;

    virtual ~DialogBackend() = default;
    // `window_label` names the calling window, to which the dialog is modal.
    virtual void choose(const FileDialogRequest& request, const std::string& window_label, Chosen done) = 0;
    virtual void show_message(const MessageRequest& request, const std::string& window_label, Closed done) = 0;
};

// Commands open and save (the chosen path, or null when cancelled) and message (true when closed with
// OK), over `backend`; its page script routes the page's alert and confirm to message.
std::unique_ptr<Plugin> dialog_plugin(std::shared_ptr<DialogBackend> backend);

}  // namespace fw
