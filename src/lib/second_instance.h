// What the running instance does with a later launch's command line.
#pragma once

#include <string>
#include <vector>

#include "framework/core/host.h"

namespace quillbay {

// Brings window "main" forward, then emits "open-markdown-files" with the Markdown paths among
// `args` (program path first), relative ones resolved against the later launch's `cwd`.
void on_second_instance(fw::Host& host, const std::vector<std::string>& args, const std::string& cwd);

}  // namespace quillbay
