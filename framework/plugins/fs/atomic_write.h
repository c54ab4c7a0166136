// Replacing a file's whole content atomically and durably: a reader sees the old bytes or the new
// ones, never a mixture, and the new ones survive a crash once the call has returned.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

namespace fw {

struct WriteFailure {
    enum class Step {
        open,     // the target could not be looked at or the new file could not be created
        write,    // producing or writing the content, flushing it or putting it in place failed
        changed,  // the target no longer holds what the caller expected (`error` is 0)
    };
    Step step;
    int error;  // errno value
};

// What the target must hold for a replacement to go ahead: the content whose SHA-256 the caller
// gives (as 64 lower-case hex digits), or already the replacement's own bytes. A leading UTF-8
// byte-order mark of the target is not counted, as a reader of the text never sees it.
struct Expectation {
    std::string sha256;
    std::span<const std::uint8_t> replacement;
};

// Puts the content into the new file's descriptor; answers 0 or an errno value.
using FillFile = std::function<int(int fd)>;

// Replaces the file at `path` with what `fill` writes, through a temporary file in the same folder
// that is flushed and renamed over the target, after which the folder is flushed too. A symbolic
// link is followed to its final target and stays a link. An existing file keeps its permission bits
// (and owner, where the process may set it); a new one is created with `new_file_mode` less the
// umask. On failure the old file is untouched and no temporary file is left behind. With `placed`,
// a successful call stores there the status of the file it wrote, taken once it is in place (left
// empty when it cannot be taken: the write itself has succeeded).
//
// With an expectation the target must exist, and it is compared with the expectation after the new
// file has been written and flushed, immediately before the rename: a target that another program
// changed up to that moment is left as it is (Step::changed).
//
// The temporary file is locked (flock) while it is written. Before writing, the temporary files of
// this target's own name pattern that no live writer holds (those of a writer that died) are removed.
std::optional<WriteFailure> replace_file(const std::string& path, const FillFile& fill, mode_t new_file_mode = 0666,
                                         const Expectation* expected = nullptr, std::optional<struct stat>* placed = nullptr);

// Writes every byte, resuming after partial writes and interruptions; answers 0 or an errno value.
int write_all(int fd, std::span<const std::uint8_t> bytes);

#if QUILLBAY_TEST_HOOKS
// The test build's seam: runs with the target's resolved path after the temporary file has been
// flushed and before the target is compared with the expectation. Empty to remove it.
void set_before_comparison_hook(std::function<void(const std::string& target)> hook);
#endif

}  // namespace fw
