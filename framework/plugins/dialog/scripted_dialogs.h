// The test build's stand-in for the desktop's dialogs: the end-to-end tests say what the user answers.
#pragma once

#include <memory>
#include <string>

#include "framework/plugins/dialog/dialog.h"

namespace fw {

// Each dialog, instead of being shown, takes the next answer from `script_file`, a file of JSON lines
// (blank lines skipped): {"path": p} or {"paths": [p, ...]} chooses in a file dialog, {"ok": true} closes a
// message box with OK, {"cancel": true} cancels either. The file is read again for every dialog, so a test
// may append answers while the program runs; a dialog without an answer fails with a text.
std::shared_ptr<DialogBackend> scripted_dialogs(std::string script_file);

}  // namespace fw
