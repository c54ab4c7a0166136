// This process's launch as the system keeps it: /proc/self/cmdline and the working directory.
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <iterator>

#include "framework/plugins/single_instance/launch.h"

namespace fw {
namespace {

// The arguments, each ended by a NUL byte (the last one's NUL may be missing).
std::vector<std::string> command_line() {
    std::ifstream file("/proc/self/cmdline", std::ios::binary);
    const std::string raw{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    std::vector<std::string> args;
    std::size_t start = 0;
    while (start < raw.size()) {
        auto end = raw.find('\0', start);
        if (end == std::string::npos) end = raw.size();
        args.push_back(raw.substr(start, end - start));
        start = end + 1;
    }
    return args;
}

std::string working_directory() {
    std::string buffer(256, '\0');
    for (;;) {
        if (::getcwd(buffer.data(), buffer.size())) {
            buffer.resize(buffer.find('\0'));
            return buffer;
        }
        if (errno != ERANGE) return {};
        buffer.resize(buffer.size() * 2);
    }
}

}  // namespace

Launch this_launch() { return Launch{working_directory(), command_line()}; }

}  // namespace fw
