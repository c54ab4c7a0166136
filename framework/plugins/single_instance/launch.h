// What one launch of the program brings: its working directory and its command line.
#pragma once

#include <string>
#include <vector>

namespace fw {

struct Launch {
    // Empty when the directory could not be read. Bytes as the system gave them (not always UTF-8).
    std::string cwd;
    // Every argument in command-line order, the program's own path first; bytes as given.
    std::vector<std::string> args;
};

// This process's launch, read afresh on every call. Provided by the platform layer.
Launch this_launch();

}  // namespace fw
