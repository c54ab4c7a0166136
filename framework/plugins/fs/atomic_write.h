// Replacing a file's whole content atomically and durably: a reader sees the old bytes or the new
// ones, never a mixture, and the new ones survive a crash once the call has returned.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

namespace fw {

struct WriteFailure {
    enum class Step {
        open,   // the target could not be looked at or the new file could not be created
        write,  // producing or writing the content, flushing it or putting it in place failed
    };
    Step step;
    int error;  // errno value
};

// Puts the content into the new file's descriptor; answers 0 or an errno value.
using FillFile = std::function<int(int fd)>;

// Replaces the file at `path` with what `fill` writes, through a temporary file in the same folder
// that is flushed and renamed over the target, after which the folder is flushed too. A symbolic
// link is followed to its final target and stays a link. An existing file keeps its permission bits
// (and owner, where the process may set it); a new one is created with `new_file_mode` less the
// umask. On failure the old file is untouched and no temporary file is left behind.
std::optional<WriteFailure> replace_file(const std::string& path, const FillFile& fill, mode_t new_file_mode = 0666);

// Writes every byte, resuming after partial writes and interruptions; answers 0 or an errno value.
int write_all(int fd, std::span<const std::uint8_t> bytes);

}  // namespace fw
