#include "framework/plugins/fs/atomic_write.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string_view>
#include <variant>
#include <vector>

#include <glib.h>

#include "framework/core/unique_fd.h"

namespace fw {
namespace {

constexpr int max_link_depth = 40;       // the kernel's own limit before ELOOP
constexpr std::size_t max_name_kept = 200;  // leaves room for the temporary name's affixes in 255 bytes
constexpr int max_name_attempts = 100;
constexpr int max_comparisons = 5;         // a target that keeps changing while it is read counts as changed
constexpr std::size_t random_digits = 16;
constexpr std::string_view temp_suffix = ".tmp";

#if QUILLBAY_TEST_HOOKS
std::mutex hook_mutex;
std::function<void(const std::string&)> before_comparison_hook;

void run_before_comparison_hook(const std::string& target) {
    std::function<void(const std::string&)> hook;
    {
        const std::lock_guard lock(hook_mutex);
        hook = before_comparison_hook;
    }
    if (hook) hook(target);
}
#else
void run_before_comparison_hook(const std::string&) {}
#endif

std::string folder_of(const std::string& path) {
    const std::size_t cut = path.rfind('/');
    if (cut == std::string::npos) return ".";
    return cut == 0 ? "/" : path.substr(0, cut);
}

std::string name_of(const std::string& path) {
    const std::size_t cut = path.rfind('/');
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

std::variant<std::string, int> read_link(const std::string& path) {
    std::string target(256, '\0');
    while (true) {
        const ssize_t length = ::readlink(path.c_str(), target.data(), target.size());
        if (length < 0) return errno;
        if (static_cast<std::size_t>(length) < target.size()) {
            target.resize(static_cast<std::size_t>(length));
            return target;
        }
        target.resize(target.size() * 2);
    }
}

// The file that a write to `path` really changes: the end of its chain of symbolic links.
struct Target {
    std::string path;
    std::optional<struct stat> existing;  // its status, when it exists
};

std::variant<Target, int> resolve_target(std::string path) {
    for (int depth = 0; depth <= max_link_depth; ++depth) {
        struct stat status {};
        if (::lstat(path.c_str(), &status) != 0) {
            if (errno == ENOENT) return Target{std::move(path), std::nullopt};
            return errno;
        }
        if (!S_ISLNK(status.st_mode)) return Target{std::move(path), status};

        auto link = read_link(path);
        if (const int* error = std::get_if<int>(&link)) return *error;
        std::string& next = std::get<std::string>(link);
        path = next.starts_with('/') ? std::move(next) : folder_of(path) + "/" + next;
    }
    return ELOOP;
}

// The temporary file; removed again unless it has been renamed into place.
class TempFile {
public:
    TempFile(std::string path, UniqueFd fd) : path_(std::move(path)), fd_(std::move(fd)) {}
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    // Removed while still locked, so that no sweeper takes it for a dead writer's file meanwhile.
    ~TempFile() {
        if (!path_.empty()) ::unlink(path_.c_str());
    }

    int fd() const { return fd_.get(); }
    const std::string& path() const { return path_; }
    void placed() { path_.clear(); }

private:
    std::string path_;
    UniqueFd fd_;
};

// The temporary files of a target are named "." + its name (cut to `max_name_kept` bytes) + "." +
// 16 lower-case hex digits + ".tmp": hidden, and ending so that nothing takes them for a document.
std::string temp_name_prefix(const std::string& target) { return "." + name_of(target).substr(0, max_name_kept) + "."; }

bool is_temp_name(std::string_view name, std::string_view prefix) {
    if (name.size() != prefix.size() + random_digits + temp_suffix.size()) return false;
    if (!name.starts_with(prefix) || !name.ends_with(temp_suffix)) return false;
    const std::string_view digits = name.substr(prefix.size(), random_digits);
    return std::all_of(digits.begin(), digits.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

bool same_inode(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

struct CloseFolder {
    void operator()(DIR* folder) const { ::closedir(folder); }
};

// Removes the target's temporary files that no writer holds locked: a writer holds its lock until its
// file is renamed or removed, so an unlocked one belongs to a writer that died (a crash, a kill, a
// power cut). Best effort: whatever cannot be looked at or locked stays.
void remove_dead_temps(const std::string& target) {
    const std::unique_ptr<DIR, CloseFolder> folder(::opendir(folder_of(target).c_str()));
    if (!folder) return;
    const std::string prefix = temp_name_prefix(target);
    std::vector<std::string> found;
    while (const dirent* entry = ::readdir(folder.get())) {
        if (is_temp_name(entry->d_name, prefix)) found.emplace_back(entry->d_name);
    }
    const int folder_fd = ::dirfd(folder.get());
    for (const std::string& name : found) {
        UniqueFd fd(::openat(folder_fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat opened {};
        if (!fd || ::fstat(fd.get(), &opened) != 0 || !S_ISREG(opened.st_mode)) continue;
        if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) continue;  // a live writer's, or no locks here
        // The name may have been reused since it was opened; only the file that is locked goes.
        struct stat named {};
        if (::fstatat(folder_fd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && same_inode(opened, named)) {
            ::unlinkat(folder_fd, name.c_str(), 0);
        }
    }
}

// A name beside the target that no other writer picks (O_EXCL), locked before it is written.
std::variant<std::unique_ptr<TempFile>, int> create_temp_beside(const std::string& target, mode_t mode) {
    thread_local std::mt19937_64 random{std::random_device{}()};
    const std::string prefix = folder_of(target) + "/" + temp_name_prefix(target);
    int error = EEXIST;
    for (int attempt = 0; attempt < max_name_attempts && error == EEXIST; ++attempt) {
        char digits[32];
        std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(random()));
        std::string path = prefix + digits + std::string(temp_suffix);
        UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
        if (!fd) {
            error = errno;
            continue;
        }
        // A sweeper may have locked the fresh file first and removed it; then the name is taken again.
        // Where the file system has no locks, nobody sweeps either, so the write goes on unlocked.
        [[maybe_unused]] const int locked = ::flock(fd.get(), LOCK_EX);
        struct stat opened {};
        struct stat named {};
        if (::fstat(fd.get(), &opened) == 0 && ::lstat(path.c_str(), &named) == 0 && same_inode(opened, named)) {
            return std::make_unique<TempFile>(std::move(path), std::move(fd));
        }
        error = EEXIST;
    }
    return error;
}

// Whether a file's content, fed in pieces, hashes to the expected digest or equals the replacement.
class ContentCheck {
public:
    explicit ContentCheck(const Expectation& expected)
        : expected_(expected), digest_(g_checksum_new(G_CHECKSUM_SHA256), &g_checksum_free) {}

    void feed(std::span<const std::uint8_t> piece) {
        if (piece.empty()) return;
        g_checksum_update(digest_.get(), piece.data(), static_cast<gssize>(piece.size()));
        const auto& replacement = expected_.replacement;
        equal_ = equal_ && offset_ + piece.size() <= replacement.size() &&
                 std::memcmp(replacement.data() + offset_, piece.data(), piece.size()) == 0;
        offset_ += piece.size();
    }

    bool holds() const {
        if (equal_ && offset_ == expected_.replacement.size()) return true;
        return expected_.sha256 == g_checksum_get_string(digest_.get());
    }

private:
    const Expectation& expected_;
    std::unique_ptr<GChecksum, decltype(&g_checksum_free)> digest_;
    std::size_t offset_ = 0;
    bool equal_ = true;
};

// Reads up to `size` bytes, fewer only at the end of the file; answers the count or -errno.
ssize_t read_full(int fd, std::uint8_t* into, std::size_t size) {
    std::size_t got = 0;
    while (got < size) {
        const ssize_t step = ::read(fd, into + got, size - got);
        if (step == 0) break;
        if (step < 0) {
            if (errno == EINTR) continue;
            return -errno;
        }
        got += static_cast<std::size_t>(step);
    }
    return static_cast<ssize_t>(got);
}

// Answers 1 when the open file holds the expected content, 0 when not, -errno when it cannot be read.
int holds_expected(int fd, const Expectation& expected) {
    static constexpr std::array<std::uint8_t, 3> byte_order_mark{0xEF, 0xBB, 0xBF};
    ContentCheck check(expected);
    std::vector<std::uint8_t> chunk(256 * 1024);
    bool first = true;
    while (true) {
        const ssize_t got = read_full(fd, chunk.data(), chunk.size());
        if (got < 0) return static_cast<int>(got);
        std::span<const std::uint8_t> piece(chunk.data(), static_cast<std::size_t>(got));
        if (first && piece.size() >= byte_order_mark.size() &&
            std::equal(byte_order_mark.begin(), byte_order_mark.end(), piece.begin())) {
            piece = piece.subspan(byte_order_mark.size());
        }
        first = false;
        check.feed(piece);
        if (static_cast<std::size_t>(got) < chunk.size()) return check.holds() ? 1 : 0;
    }
}

bool same_state(const struct stat& a, const struct stat& b) {
    return same_inode(a, b) && a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
           a.st_mtim.tv_nsec == b.st_mtim.tv_nsec && a.st_ctim.tv_sec == b.st_ctim.tv_sec &&
           a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

// Compares the target with the expectation. The file is read and checked first; then its path is
// looked at once more, and only when it still names the same, unchanged file does the comparison
// count. So what the caller renames over is, up to that last look, what was compared.
std::optional<WriteFailure> compare_target(const std::string& target, const Expectation& expected) {
    using Step = WriteFailure::Step;
    for (int attempt = 0; attempt < max_comparisons; ++attempt) {
        UniqueFd fd(::open(target.c_str(), O_RDONLY | O_CLOEXEC));
        if (!fd) return WriteFailure{Step::open, errno};
        struct stat read_from {};
        if (::fstat(fd.get(), &read_from) != 0) return WriteFailure{Step::open, errno};
        if (!S_ISREG(read_from.st_mode)) return WriteFailure{Step::changed, 0};
        const int held = holds_expected(fd.get(), expected);
        if (held < 0) return WriteFailure{Step::open, -held};
        struct stat now {};
        if (::stat(target.c_str(), &now) != 0) return WriteFailure{Step::open, errno};
        if (!same_state(read_from, now)) continue;  // written to while it was read: look again
        if (held == 0) return WriteFailure{Step::changed, 0};
        return std::nullopt;
    }
    return WriteFailure{Step::changed, 0};
}

int sync_folder(const std::string& folder) {
    UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd) return errno;
    // Some file systems cannot flush a folder at all (EINVAL); the rename is as durable as they allow.
    if (::fsync(fd.get()) != 0 && errno != EINVAL) return errno;
    return fd.close();
}

std::optional<struct stat> status_of(int fd) {
    struct stat status {};
    if (::fstat(fd, &status) != 0) return std::nullopt;
    return status;
}

// A device or pipe is written where it is: replacing it with a regular file would destroy it.
std::optional<WriteFailure> write_in_place(const std::string& path, const FillFile& fill, std::optional<struct stat>* placed) {
    UniqueFd fd(::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC));
    if (!fd) return WriteFailure{WriteFailure::Step::open, errno};
    if (const int error = fill(fd.get())) return WriteFailure{WriteFailure::Step::write, error};
    if (placed != nullptr) *placed = status_of(fd.get());
    if (const int error = fd.close()) return WriteFailure{WriteFailure::Step::write, error};
    return std::nullopt;
}

}  // namespace

int write_all(int fd, std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        bytes = bytes.subspan(static_cast<std::size_t>(written));
    }
    return 0;
}

#if QUILLBAY_TEST_HOOKS
void set_before_comparison_hook(std::function<void(const std::string& target)> hook) {
    const std::lock_guard lock(hook_mutex);
    before_comparison_hook = std::move(hook);
}
#endif

std::optional<WriteFailure> replace_file(const std::string& path, const FillFile& fill, mode_t new_file_mode,
                                         const Expectation* expected, std::optional<struct stat>* placed) {
    using Step = WriteFailure::Step;
    if (path.empty()) return WriteFailure{Step::open, ENOENT};
    if (path.back() == '/') return WriteFailure{Step::open, EISDIR};

    auto resolved = resolve_target(path);
    if (const int* error = std::get_if<int>(&resolved)) return WriteFailure{Step::open, *error};
    const Target& target = std::get<Target>(resolved);
    if (target.existing && S_ISDIR(target.existing->st_mode)) return WriteFailure{Step::open, EISDIR};
    if (target.existing && !S_ISREG(target.existing->st_mode)) return write_in_place(target.path, fill, placed);
    // A document that was moved or deleted is not brought back by a write that expected it.
    if (expected != nullptr && !target.existing) return WriteFailure{Step::open, ENOENT};

    remove_dead_temps(target.path);
    // An existing file's bits are set below; until then nobody else may read the new content.
    auto created = create_temp_beside(target.path, target.existing ? 0600 : new_file_mode);
    if (const int* error = std::get_if<int>(&created)) return WriteFailure{Step::open, *error};
    TempFile& temp = *std::get<std::unique_ptr<TempFile>>(created);

    if (target.existing) {
        const struct stat& old = *target.existing;
        // Owner first: changing it can clear set-id bits. Only a privileged process may give a file
        // away; otherwise the new file simply belongs to us, as with any editor's save.
        if (old.st_uid != ::geteuid() || old.st_gid != ::getegid()) {
            [[maybe_unused]] const int given = ::fchown(temp.fd(), old.st_uid, old.st_gid);
        }
        if (::fchmod(temp.fd(), old.st_mode & 07777) != 0) return WriteFailure{Step::write, errno};
    }
    if (const int error = fill(temp.fd())) return WriteFailure{Step::write, error};
    if (::fsync(temp.fd()) != 0) return WriteFailure{Step::write, errno};
    if (expected != nullptr) {
        run_before_comparison_hook(target.path);
        if (auto refused = compare_target(target.path, *expected)) return refused;
    }
    // Nothing but the rename between the comparison and the replacement. The lock is held through it;
    // the flushed content needs no close to be safe, so the close that follows cannot fail the write.
    if (::rename(temp.path().c_str(), target.path.c_str()) != 0) return WriteFailure{Step::write, errno};
    temp.placed();

    if (const int error = sync_folder(folder_of(target.path))) return WriteFailure{Step::write, error};
    // Through the descriptor: the file this call wrote, whatever the path names by now, with the
    // status-change time that the rename itself gave it.
    if (placed != nullptr) *placed = status_of(temp.fd());
    return std::nullopt;
}

}  // namespace fw
