// The test build's scripted answers: the dialog plugin's dialogs and the web view's print dialog take
// their answers, in the order they come, from the one script named by "--dialog-script=FILE". The normal
// build contains none of it and never looks at its arguments for it.
#pragma once

#include <memory>

#include <webkit2/webkit2.h>

#include "framework/plugins/dialog/scripted_dialogs.h"

namespace fw::gtk {

// The launch's script, one for the whole process; none when the test build was started without one.
std::shared_ptr<ScriptedDialogs> scripted_answers();

// Answers the print dialogs that `view` shows. WebKit still runs its own dialog, for the frame that
// called print(); this handler only prepares it and closes it: a {"print": pdf} answer sets the file
// printer, PDF and A4 on the operation and presses Print once the dialog has that printer selected,
// a {"cancel": true} answer presses Cancel. A missing or unfitting answer prints nothing and says why.
void answer_print_dialogs(WebKitWebView* view, std::shared_ptr<ScriptedDialogs> answers);

}  // namespace fw::gtk
