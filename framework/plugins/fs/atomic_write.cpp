#include "framework/plugins/fs/atomic_write.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <optional>
#include <random>
#include <variant>

#include "framework/core/unique_fd.h"

namespace fw {
namespace {

constexpr int max_link_depth = 40;       // the kernel's own limit before ELOOP
constexpr std::size_t max_name_kept = 200;  // leaves room for the temporary name's affixes in 255 bytes
constexpr int max_name_attempts = 100;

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
    ~TempFile() {
        fd_.close();
        if (!path_.empty()) ::unlink(path_.c_str());
    }

    int fd() const { return fd_.get(); }
    const std::string& path() const { return path_; }
    int close() { return fd_.close(); }
    void placed() { path_.clear(); }

private:
    std::string path_;
    UniqueFd fd_;
};

// A hidden name beside the target that no other writer picks (O_EXCL), ending in ".tmp" so that
// nothing takes it for a document.
std::variant<std::unique_ptr<TempFile>, int> create_temp_beside(const std::string& target, mode_t mode) {
    thread_local std::mt19937_64 random{std::random_device{}()};
    const std::string prefix = folder_of(target) + "/." + name_of(target).substr(0, max_name_kept) + ".";
    int error = EEXIST;
    for (int attempt = 0; attempt < max_name_attempts && error == EEXIST; ++attempt) {
        char suffix[32];
        std::snprintf(suffix, sizeof suffix, "%016llx.tmp", static_cast<unsigned long long>(random()));
        std::string path = prefix + suffix;
        UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
        if (fd) return std::make_unique<TempFile>(std::move(path), std::move(fd));
        error = errno;
    }
    return error;
}

int sync_folder(const std::string& folder) {
    UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd) return errno;
    // Some file systems cannot flush a folder at all (EINVAL); the rename is as durable as they allow.
    if (::fsync(fd.get()) != 0 && errno != EINVAL) return errno;
    return fd.close();
}

// A device or pipe is written where it is: replacing it with a regular file would destroy it.
std::optional<WriteFailure> write_in_place(const std::string& path, const FillFile& fill) {
    UniqueFd fd(::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC));
    if (!fd) return WriteFailure{WriteFailure::Step::open, errno};
    if (const int error = fill(fd.get())) return WriteFailure{WriteFailure::Step::write, error};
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

std::optional<WriteFailure> replace_file(const std::string& path, const FillFile& fill, mode_t new_file_mode) {
    using Step = WriteFailure::Step;
    if (path.empty()) return WriteFailure{Step::open, ENOENT};
    if (path.back() == '/') return WriteFailure{Step::open, EISDIR};

    auto resolved = resolve_target(path);
    if (const int* error = std::get_if<int>(&resolved)) return WriteFailure{Step::open, *error};
    const Target& target = std::get<Target>(resolved);
    if (target.existing && S_ISDIR(target.existing->st_mode)) return WriteFailure{Step::open, EISDIR};
    if (target.existing && !S_ISREG(target.existing->st_mode)) return write_in_place(target.path, fill);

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
    if (const int error = temp.close()) return WriteFailure{Step::write, error};
    if (::rename(temp.path().c_str(), target.path.c_str()) != 0) return WriteFailure{Step::write, errno};
    temp.placed();

    if (const int error = sync_folder(folder_of(target.path))) return WriteFailure{Step::write, error};
    return std::nullopt;
}

}  // namespace fw
