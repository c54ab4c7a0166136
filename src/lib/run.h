// The shell's start-up: the application set up, configured on a thread of its own, built and run.
#pragma once

namespace quillbay {

// Runs the application on the calling (main) thread until its last window is gone. A fatal error
// ends the process with code 101 and a line on standard error; a later launch hands its files to the
// running instance and ends with code 0 while the application is being built.
void run();

}  // namespace quillbay
