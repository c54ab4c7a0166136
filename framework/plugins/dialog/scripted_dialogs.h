// The test build's stand-in for the desktop's dialogs: the end-to-end tests say what the user answers.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "framework/plugins/dialog/dialog.h"

namespace fw {

// The answer for a print dialog: the PDF file to print into, or none to cancel the dialog.
using PrintAnswer = std::variant<std::optional<std::string>, Failure>;

// Each dialog, instead of being shown, takes the next answer from a file of JSON lines (blank lines
// skipped): {"path": p} or {"paths": [p, ...]} chooses in a file dialog, {"ok": true} closes a message box
// with OK, {"print": pdf} prints to the PDF file pdf, {"cancel": true} cancels any of them. The file is read
// again for every dialog, so a test may append answers while the program runs; a dialog without an answer
// fails with a text.
class ScriptedDialogs : public DialogBackend {
public:
    // The print dialog is the web view's own, not the plugin's: its handler asks here for its answer.
    virtual PrintAnswer next_print() = 0;
};

std::shared_ptr<ScriptedDialogs> scripted_dialogs(std::string script_file);

}  // namespace fw
