// The "fs" plugin: the interface's file commands. Each checks its paths against the plugin's scope
// first, runs on a worker thread and answers from there.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <exception>
#include <map>
#include <memory>
#include <system_error>

#include <glib.h>

#include "framework/core/acl.h"
#include "framework/core/command_args.h"
#include "framework/core/path_plugin.h"
#include "framework/plugins/fs/atomic_write.h"
#include "framework/core/unique_fd.h"
#include "framework/plugins/plugins.h"

namespace fw {
namespace {

// Looks a command name up in a constant table and runs the function found there on a worker, which
// checks its path arguments against the scope before it touches the file system. Helpers below the
// commands hand failures up as plain errno values, with 0 for success; the commands turn them into
// texts naming the path and the system's message. Writing and copying go through replace_file,
// while reading and listing work on descriptors that close themselves on every return. Nothing
// mutable is shared between calls, so commands can run side by side.
std::string error_text(int error) { return std::system_category().message(error); }

Failure open_failure(const std::string& path, int error) {
    return {"failed to open file at path: " + path + " with error: " + error_text(error)};
}
Failure read_failure(const std::string& path, int error) {
    return {"failed to read file as text at path: " + path + " with error: " + error_text(error)};
}
Failure write_failure(const std::string& path, int error) {
    return {"failed to write bytes to file at path: " + path + " with error: " + error_text(error)};
}
// The page recognises this text and reads the file to show the user what it holds now.
Failure changed_failure(const std::string& path) { return {"file changed on disk at path: " + path}; }
Failure stamp_failure(const std::string& path, int error) {
    return {"failed to get the status of file at path: " + path + " with error: " + error_text(error)};
}
Failure read_dir_failure(const std::string& path, int error) {
    return {"failed to read directory at path: " + path + " with error: " + error_text(error)};
}
Failure mkdir_failure(const std::string& path, int error) {
    return {"failed to create directory at path: " + path + " with error: " + error_text(error)};
}
Failure copy_failure(const std::string& from, const std::string& to, int error) {
    return {"failed to copy file from path: " + from + ", to path: " + to + " with error: " + error_text(error)};
}

// The path is matched after lexical normalisation, so that ".." parts cannot climb out of an
// allowed folder into a denied one.
bool in_scope(const Scope& scope, const std::string& path) {
    const std::string checked = normalize_path(path);
    // An entry that is not an object, or has no text under "path", matches nothing, in either
    // list.
    const auto any_matches = [&](const std::vector<nlohmann::json>& entries) {
        for (const nlohmann::json& entry : entries) {
            if (!entry.is_object()) continue;
            const auto pattern = entry.find("path");
            if (pattern != entry.end() && pattern->is_string() &&
                glob_match(pattern->get_ref<const std::string&>(), checked)) {
                return true;
            }
        }
        return false;
    };
    // Deny wins over allow: a path matched by both lists is refused, and an empty allow list
    // refuses everything.
    return any_matches(scope.allow) && !any_matches(scope.deny);
}

// A Failure from the argument lookup passes through unchanged, so callers test one result for both
// a bad argument and a forbidden path.
std::variant<std::string, Failure> scoped(std::variant<std::string, Failure> path, const Scope& scope) {
    if (const std::string* text = std::get_if<std::string>(&path); text != nullptr && !in_scope(scope, *text)) {
        return Failure{"forbidden path: " + *text};
    }
    return path;
}

// `key` lets copy_file run the same check on each of its two paths.
std::variant<std::string, Failure> path_arg(const Invocation& call, const Scope& scope, std::string_view command,
                                            std::string_view key = "path") {
    return scoped(string_arg(call, command, key), scope);
}

// The path of a raw-bytes call travels URI-encoded in the "path" header.
std::variant<std::string, Failure> header_path(const Invocation& call, const Scope& scope) {
    const auto header = call.headers.find("path");
    if (header == call.headers.end()) return Failure{"missing file path"};
    // Decoding comes before the scope check, so the scope sees the real characters: "%2E%2E" is
    // already ".." when in_scope normalises it, and "a%20b" is matched as "a b".
    const std::unique_ptr<char, decltype(&g_free)> decoded(
        g_uri_unescape_segment(header->second.c_str(), nullptr, nullptr), &g_free);
    // No decoding at all (a broken escape, an encoded NUL) counts as not UTF-8 as well.
    if (!decoded || !g_utf8_validate(decoded.get(), -1, nullptr)) return Failure{"path is not a valid UTF-8"};
    return scoped(std::string(decoded.get()), scope);
}

// Appends to `into` until end of file. After an error the bytes read so far stay in `into`, so the
// result counts only when 0 comes back.
int read_all(int fd, Bytes& into) {
    std::array<std::uint8_t, 64 * 1024> chunk{};
    while (true) {
        const ssize_t got = ::read(fd, chunk.data(), chunk.size());
        if (got == 0) return 0;
        if (got < 0) {
            // A signal interrupted the call before any byte was read, so trying again loses
            // nothing.
            if (errno == EINTR) continue;
            return errno;
        }
        // Only the first `got` bytes are fresh; the rest of the chunk is left from earlier rounds.
        // A 100000-byte file may come as 65536 and then 34464 bytes, and the next read answers 0.
        into.insert(into.end(), chunk.begin(), chunk.begin() + got);
    }
}

// Copies from the current offset of `from` through one fixed buffer, so memory use does not grow
// with the file. The result follows FillFile's convention, which lets it run inside replace_file.
int copy_all(int from, int to) {
    std::array<std::uint8_t, 128 * 1024> chunk{};
    while (true) {
        const ssize_t got = ::read(from, chunk.data(), chunk.size());
        if (got == 0) return 0;
        if (got < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        // write_all finishes the whole chunk before the next read overwrites the buffer.
        if (const int error = write_all(to, std::span(chunk.data(), static_cast<std::size_t>(got)))) return error;
    }
}

// stat follows links, so a link to a folder counts as a folder; a path that cannot be looked at
// does not.
bool is_folder(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// Creates the folder, and with `recursive` every missing parent, where an existing folder is fine.
int make_folder(const std::string& path, bool recursive) {
    // The folder itself is tried first and parents only when that fails. With just /a present,
    // /a/b/c fails with ENOENT, the recursion creates /a/b, and the second mkdir below creates
    // /a/b/c.
    if (::mkdir(path.c_str(), 0777) == 0) return 0;
    // Saved at once, because the stat in is_folder may overwrite errno.
    const int error = errno;
    if (!recursive) return error;
    // A plain file in the way remains an error even with `recursive`.
    if (error == EEXIST) return is_folder(path) ? 0 : EEXIST;
    const std::optional<std::string> parent = parent_path(path);
    // Only a missing parent can be cured by creating it; other errors go back as they are. The
    // comparison with `path` ends the recursion where a path is its own parent.
    if (error != ENOENT || !parent || *parent == path) return error;
    if (const int parent_error = make_folder(*parent, true)) return parent_error;
    // Someone else may have created it meanwhile; that is as good.
    if (::mkdir(path.c_str(), 0777) == 0 || (errno == EEXIST && is_folder(path))) return 0;
    return errno;
}

// A name that is not UTF-8 could not travel as JSON; like any lossy conversion it gets U+FFFD instead.
std::string text_of_name(const char* name) {
    if (g_utf8_validate(name, -1, nullptr)) return name;
    const std::unique_ptr<char, decltype(&g_free)> valid(g_utf8_make_valid(name, -1), &g_free);
    return valid.get();
}

// What d_type says, or the entry's own status (links not followed) where the file system leaves it open.
nlohmann::json entry_of(int folder_fd, const dirent& entry) {
    unsigned char type = entry.d_type;
    // The extra status call is made only for entries without a type. If it fails, say because the
    // entry has just been removed, the type stays unknown and the entry is still listed.
    if (type == DT_UNKNOWN) {
        struct stat status {};
        if (::fstatat(folder_fd, entry.d_name, &status, AT_SYMLINK_NOFOLLOW) == 0) {
            type = S_ISDIR(status.st_mode)   ? DT_DIR
                   : S_ISREG(status.st_mode) ? DT_REG
                   : S_ISLNK(status.st_mode) ? DT_LNK
                                             : DT_UNKNOWN;
        }
    }
    // At most one flag is true: a link to a folder is only a symlink, and a socket or device has
    // all three false.
    return {{"name", text_of_name(entry.d_name)},
            {"isDirectory", type == DT_DIR},
            {"isFile", type == DT_REG},
            {"isSymlink", type == DT_LNK}};
}

std::string nanoseconds(const struct timespec& time) {
    return std::to_string(static_cast<long long>(time.tv_sec) * 1'000'000'000LL + time.tv_nsec);
}

// What tells the page whether a file may have changed since it last saw it, without reading it.
// Device, inode and the times travel as decimal texts: they may exceed what a JSON number holds
// exactly on the page, and the page only ever compares them.
nlohmann::json stamp_of(const struct stat& status) {
    return {{"device", std::to_string(status.st_dev)},
            {"inode", std::to_string(status.st_ino)},
            {"size", static_cast<long long>(status.st_size)},
            {"modifiedNs", nanoseconds(status.st_mtim)},
            {"changedNs", nanoseconds(status.st_ctim)}};
}

// The stamp of the file a path names, through symbolic links, as writes and reads follow them.
Outcome file_stamp_command(const Invocation& call, const Scope& scope) {
    auto checked = path_arg(call, scope, "file_stamp");
    if (auto* failure = std::get_if<Failure>(&checked)) return *failure;
    const std::string& path = std::get<std::string>(checked);
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) return stamp_failure(path, errno);
    return Reply::json(stamp_of(status));
}

// Serves both read commands and answers the raw bytes for either; `command` only goes along to the
// argument lookup.
Outcome read_command(const Invocation& call, const Scope& scope, std::string_view command) {
    auto checked = path_arg(call, scope, command);
    if (auto* failure = std::get_if<Failure>(&checked)) return *failure;
    const std::string& path = std::get<std::string>(checked);

    // Opening a folder for reading succeeds, so a folder is reported by the read below, as a read
    // failure.
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) return open_failure(path, errno);
    Bytes bytes;
    struct stat status {};
    // The size is only a hint that saves reallocations. read_all goes on to end of file, so a file
    // that reports 0 or grows meanwhile is still read through.
    if (::fstat(fd.get(), &status) == 0 && status.st_size > 0) bytes.reserve(static_cast<std::size_t>(status.st_size));
    if (const int error = read_all(fd.get(), bytes)) return read_failure(path, error);
    return Reply::bytes(std::move(bytes));
}

// The optional "expected-sha256" header: the SHA-256 (hex) of what the file must still hold.
std::variant<std::optional<std::string>, Failure> header_expectation(const Invocation& call) {
    const auto header = call.headers.find("expected-sha256");
    // Without the header the write goes ahead unconditionally.
    if (header == call.headers.end()) return std::nullopt;
    const std::string& digest = header->second;
    const bool hex = digest.size() == 64 && std::all_of(digest.begin(), digest.end(), [](char c) { return g_ascii_isxdigit(c) != 0; });
    if (!hex) return Failure{"expected-sha256 is not a SHA-256 digest"};
    // Upper-case digits are accepted but folded here, since Expectation takes lower-case ones.
    const std::unique_ptr<char, decltype(&g_free)> lower(g_ascii_strdown(digest.c_str(), -1), &g_free);
    return std::optional<std::string>(lower.get());
}

Outcome write_command(const Invocation& call, const Scope& scope) {
    const Bytes* body = call.bytes();
    if (body == nullptr) return Failure{"unexpected invoke body"};
    auto checked = header_path(call, scope);
    if (auto* failure = std::get_if<Failure>(&checked)) return *failure;
    const std::string& path = std::get<std::string>(checked);
    auto digest = header_expectation(call);
    if (auto* failure = std::get_if<Failure>(&digest)) return *failure;

    std::optional<Expectation> expected;
    if (auto& sha256 = std::get<std::optional<std::string>>(digest)) expected = Expectation{std::move(*sha256), *body};
    std::optional<struct stat> placed;
    const auto failed = replace_file(path, [body](int fd) { return write_all(fd, *body); }, 0666,
                                     expected ? &*expected : nullptr, &placed);
    // The written file's stamp, so that the page knows the file as it left it; null when it could
    // not be taken, which only costs the page a read.
    if (!failed) return placed ? Reply::json(stamp_of(*placed)) : Reply::none();
    switch (failed->step) {
        case WriteFailure::Step::open: return open_failure(path, failed->error);
        case WriteFailure::Step::write: return write_failure(path, failed->error);
        case WriteFailure::Step::changed: return changed_failure(path);
    }
    return write_failure(path, failed->error);
}

// unique_ptr calls its deleter only for a non-null pointer, so a failed opendir never reaches
// closedir.
struct CloseFolder {
    void operator()(DIR* folder) const { ::closedir(folder); }
};

Outcome read_dir_command(const Invocation& call, const Scope& scope) {
    auto checked = path_arg(call, scope, "read_dir");
    if (auto* failure = std::get_if<Failure>(&checked)) return *failure;
    const std::string& path = std::get<std::string>(checked);

    const std::unique_ptr<DIR, CloseFolder> folder(::opendir(path.c_str()));
    if (!folder) return read_dir_failure(path, errno);
    nlohmann::json entries = nlohmann::json::array();
    while (true) {
        // readdir answers null both at the end and on failure; only an errno cleared beforehand
        // tells them apart.
        errno = 0;
        const dirent* entry = ::readdir(folder.get());
        if (entry == nullptr) {
            if (errno != 0) return read_dir_failure(path, errno);
            break;
        }
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        // The entry is turned into JSON now because the next readdir may overwrite it. The
        // descriptor still belongs to `folder` and must not be closed separately.
        entries.push_back(entry_of(::dirfd(folder.get()), *entry));
    }
    return Reply::json(std::move(entries));
}

Outcome exists_command(const Invocation& call, const Scope& scope) {
    auto checked = path_arg(call, scope, "exists");
    if (auto* failure = std::get_if<Failure>(&checked)) return *failure;
    struct stat status {};
    // Any failed stat answers false, so a link whose target is gone does not exist here.
    return Reply::json(::stat(std::get<std::string>(checked).c_str(), &status) == 0);
}

Outcome mkdir_command(const Invocation& call, const Scope& scope) {
    auto checked = path_arg(call, scope, "mkdir");
    if (auto* failure = std::get_if<Failure>(&checked)) return *failure;
    const std::string& path = std::get<std::string>(checked);

    const nlohmann::json* options = find_arg(call, "options");
    bool recursive = false;
    if (options != nullptr && options->is_object()) {
        const auto flag = options->find("recursive");
        // The type is tested before get, which would throw on a non-boolean; anything but a true
        // boolean means not recursive.
        recursive = flag != options->end() && flag->is_boolean() && flag->get<bool>();
    }
    if (const int error = make_folder(path, recursive)) return mkdir_failure(path, error);
    return Reply::none();
}

Outcome copy_file_command(const Invocation& call, const Scope& scope) {
    auto from_checked = path_arg(call, scope, "copy_file", "fromPath");
    if (auto* failure = std::get_if<Failure>(&from_checked)) return *failure;
    // Both paths must pass before either file is touched.
    auto to_checked = path_arg(call, scope, "copy_file", "toPath");
    if (auto* failure = std::get_if<Failure>(&to_checked)) return *failure;
    const std::string& from = std::get<std::string>(from_checked);
    const std::string& to = std::get<std::string>(to_checked);

    UniqueFd source(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
    if (!source) return copy_failure(from, to, errno);
    struct stat status {};
    if (::fstat(source.get(), &status) != 0) return copy_failure(from, to, errno);
    // A folder opens without error, so it is turned away here, before replace_file starts on a new
    // file.
    if (S_ISDIR(status.st_mode)) return copy_failure(from, to, EISDIR);

    // A new target gets the source's permission bits (less the umask), as a plain copy does.
    const auto failed = replace_file(to, [&source](int fd) { return copy_all(source.get(), fd); }, status.st_mode & 0777);
    // No expectation was passed, so Step::changed cannot occur and `error` holds a real errno
    // value.
    if (failed) return copy_failure(from, to, failed->error);
    return Reply::none();
}

using Command = Outcome (*)(const Invocation&, const Scope&);

const std::map<std::string_view, Command>& commands() {
    static const std::map<std::string_view, Command> table = {
        {"read_text_file", [](const Invocation& call, const Scope& scope) { return read_command(call, scope, "read_text_file"); }},
        {"read_file", [](const Invocation& call, const Scope& scope) { return read_command(call, scope, "read_file"); }},
        {"write_text_file", write_command},
        {"write_file", write_command},
        {"read_dir", read_dir_command},
        {"exists", exists_command},
        {"file_stamp", file_stamp_command},
        {"mkdir", mkdir_command},
        {"copy_file", copy_file_command},
    };
    return table;
}

// Turns an exception into a Failure, so that the worker still reaches its respond call.
Outcome run_guarded(Command command, const Invocation& call, const Scope& scope) {
    try {
        return command(call, scope);
    } catch (const std::exception& error) {
        return Failure{error.what()};
    } catch (...) {
        return Failure{"the file command failed"};
    }
}

class FsPlugin final : public Plugin {
public:
    std::string name() const override { return "fs"; }

    // False means the command is unknown and `respond` was not called. True means only that the
    // work was handed over; success or failure arrives later through `respond`.
    bool invoke(std::string_view command, Invocation call, const Scope& scope, Host& host, Respond respond) override {
        const auto found = commands().find(command);
        if (found == commands().end()) return false;
        // The job may outlive this call, so it owns all it needs: the scope is copied, the call
        // and `respond` are moved in, and the plugin object itself is not captured.
        host.on_worker([run = found->second, call = std::move(call), scope, respond = std::move(respond)] {
            respond(run_guarded(run, call, scope));
        });
        return true;
    }
};

}  // namespace

// The one function here outside the unnamed namespace, and so the way to everything above.
std::unique_ptr<Plugin> fs_plugin() { return std::make_unique<FsPlugin>(); }

}  // namespace fw
