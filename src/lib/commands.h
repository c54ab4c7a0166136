// The application's own commands, the ones the page calls without "plugin:".
#pragma once

#include <nlohmann/json.hpp>

#include "framework/core/app.h"

namespace quillbay {

// Answers "startup_files" and answers true; leaves every other name unhandled (false).
bool handle_command(fw::CommandCall& call);

// The Markdown paths of this process's command line, read afresh, as a JSON array of strings.
nlohmann::json startup_files();

}  // namespace quillbay
