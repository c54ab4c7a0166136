/*
 * Runs replace_file on files in a temporary folder and looks at what is left: bytes, permission
 * bits, links and the list of names. An ordinary target is replaced by writing a hidden temporary
 * file beside it and renaming that over it, so a failure must leave the old file and no leftover.
 * Given an Expectation, the write also compares the target just before the rename, and the hook
 * tests change the target at that moment. The result is an optional failure, so EXPECT_FALSE marks
 * a write that succeeded.
 */
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>

#include <glib.h>
#include <gtest/gtest.h>

#include "bridge_fixtures.h"
#include "framework/plugins/fs/atomic_write.h"

namespace fw {
namespace {

namespace fs = std::filesystem;
using testing::names_in;
using testing::read_bytes;
using testing::write_bytes;

std::optional<WriteFailure> replace_with(const std::string& path, std::string_view content) {
    // The callback fills the file through the descriptor it is given and returns an errno value,
    // which replace_file passes on in WriteFailure::error.
    return replace_file(path, [content](int fd) {
        return write_all(fd, std::span(reinterpret_cast<const std::uint8_t*>(content.data()), content.size()));
    });
}

mode_t mode_of(const std::string& path) {
    struct stat status {};
    EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
    // st_mode also holds the file type. The mask keeps the permission, set-id and sticky bits, so
    // 0100640 of a regular file becomes 0640.
    return status.st_mode & 07777;
}

class AtomicWrite : public ::testing::Test {
protected:
    testing::TempFolder dir_;
};

TEST_F(AtomicWrite, KeepsTheBitsOfTheFileItReplaces) {
    // 0444 works although the file is read-only, because a rename needs write permission on the
    // folder and not on the file it replaces.
    for (const mode_t mode : {mode_t{0600}, mode_t{0755}, mode_t{0444}}) {
        const std::string path = dir_ / "doc.md";
        write_bytes(path, "old");
        ASSERT_EQ(::chmod(path.c_str(), mode), 0);
        EXPECT_FALSE(replace_with(path, "new"));
        EXPECT_EQ(read_bytes(path), "new");
        EXPECT_EQ(mode_of(path), mode);
        fs::remove(path);
    }
}

TEST_F(AtomicWrite, GivesANewFileTheUsualBits) {
    EXPECT_FALSE(replace_with(dir_ / "new.md", "x"));
    // With a umask of 022 this is 0644.
    EXPECT_EQ(mode_of(dir_ / "new.md"), 0666 & ~testing::current_umask());
}

TEST_F(AtomicWrite, KeepsTheOwnerWhereThisProcessMaySetIt) {
    if (::geteuid() != 0) GTEST_SKIP() << "only a privileged process may give a file away";
    const std::string path = dir_ / "theirs.md";
    write_bytes(path, "old");
    ASSERT_EQ(::chown(path.c_str(), 4321, 4322), 0);
    EXPECT_FALSE(replace_with(path, "new"));
    struct stat status {};
    ASSERT_EQ(::stat(path.c_str(), &status), 0);
    // The replacement is a new file and would belong to this process if the owner and group were
    // not carried over.
    EXPECT_EQ(status.st_uid, 4321u);
    EXPECT_EQ(status.st_gid, 4322u);
}

TEST_F(AtomicWrite, ReplacesTheFileInsteadOfOverwritingItInPlace) {
    const std::string path = dir_ / "doc.md";
    write_bytes(path, "old content");
    // The descriptor stays tied to the old file after the rename. Had the target been truncated
    // and rewritten in place, the read below would return "new".
    const int reader = ::open(path.c_str(), O_RDONLY);
    ASSERT_GE(reader, 0);
    EXPECT_FALSE(replace_with(path, "new"));
    char seen[32] = {};
    const ssize_t got = ::read(reader, seen, sizeof seen);
    ::close(reader);
    EXPECT_EQ(std::string(seen, got > 0 ? static_cast<std::size_t>(got) : 0), "old content")
        << "a reader of the old file never sees a half-written new one";
    EXPECT_EQ(read_bytes(path), "new");
}

TEST_F(AtomicWrite, WritesThroughAChainOfLinksAndKeepsTheLinks) {
    fs::create_directory(dir_ / "real");
    write_bytes(dir_ / "real/doc.md", "old");
    ASSERT_EQ(::chmod((dir_ / "real/doc.md").c_str(), 0640), 0);
    fs::create_symlink("real/doc.md", dir_ / "first");  // relative to the link's own folder
    fs::create_symlink(dir_ / "first", dir_ / "second");

    // The chain runs from "second" over "first" to the real file. The rename has to land on the
    // last of them, as renaming over a link would put a regular file in the link's place.
    EXPECT_FALSE(replace_with(dir_ / "second", "new"));
    EXPECT_EQ(read_bytes(dir_ / "real/doc.md"), "new");
    EXPECT_EQ(mode_of(dir_ / "real/doc.md"), 0640u);
    EXPECT_TRUE(fs::is_symlink(dir_ / "first"));
    EXPECT_TRUE(fs::is_symlink(dir_ / "second"));
    EXPECT_EQ(fs::read_symlink(dir_ / "first"), "real/doc.md");
    EXPECT_EQ(names_in(dir_.path() / "real"), std::vector<std::string>{"doc.md"}) << "the temporary file sat beside the target";
}

TEST_F(AtomicWrite, CreatesTheTargetOfADanglingLink) {
    // The link's text is relative, so the new file must appear in the link's folder and not in the
    // working directory.
    fs::create_symlink("later.md", dir_ / "link");
    EXPECT_FALSE(replace_with(dir_ / "link", "new"));
    EXPECT_TRUE(fs::is_symlink(dir_ / "link"));
    EXPECT_EQ(read_bytes(dir_ / "later.md"), "new");
}

TEST_F(AtomicWrite, AFailedWriteLeavesTheOldBytesAndNoTemporaryFile) {
    const std::string path = dir_ / "doc.md";
    write_bytes(path, "old");
    {
        // Root ignores permission bits, so the failure comes from the file-size limit instead.
        const testing::FileSizeLimit limit(4);
        const auto failed = replace_with(path, "much more than four bytes");
        ASSERT_TRUE(failed);
        EXPECT_EQ(failed->step, WriteFailure::Step::write);
        EXPECT_EQ(failed->error, EFBIG);
    }
    EXPECT_EQ(read_bytes(path), "old");
    EXPECT_EQ(names_in(dir_.path()), std::vector<std::string>{"doc.md"});

    // A callback that reports an error without writing anything must lead to the same clean-up.
    const auto refused = replace_file(path, [](int) { return EIO; });
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->step, WriteFailure::Step::write);
    EXPECT_EQ(refused->error, EIO);
    EXPECT_EQ(read_bytes(path), "old");
    EXPECT_EQ(names_in(dir_.path()), std::vector<std::string>{"doc.md"});
}

TEST_F(AtomicWrite, ReportsTargetsItCannotCreate) {
    write_bytes(dir_ / "file", "x");
    // Here a regular file stands where the path needs a folder, so creating the temporary file
    // fails before any byte is written.
    const auto under_file = replace_with(dir_ / "file/doc.md", "new");
    ASSERT_TRUE(under_file);
    EXPECT_EQ(under_file->step, WriteFailure::Step::open);
    EXPECT_EQ(under_file->error, ENOTDIR);

    // The two links point at each other, so following them has to end with an error and not go on
    // forever.
    fs::create_symlink("loop_b", dir_ / "loop_a");
    fs::create_symlink("loop_a", dir_ / "loop_b");
    const auto loop = replace_with(dir_ / "loop_a", "new");
    ASSERT_TRUE(loop);
    EXPECT_EQ(loop->error, ELOOP);

    // A path that ends in a slash names a folder, which cannot be replaced by a file.
    const auto folder = replace_with(dir_.path().string() + "/", "new");
    ASSERT_TRUE(folder);
    EXPECT_EQ(folder->error, EISDIR);
    EXPECT_EQ(names_in(dir_.path()), (std::vector<std::string>{"file", "loop_a", "loop_b"}));
}

TEST_F(AtomicWrite, WritesADeviceWhereItIsInsteadOfReplacingIt) {
    EXPECT_FALSE(replace_with("/dev/null", "discarded"));
    // With enough rights, a rename would turn the device into a regular file for the whole system,
    // so the target's type has to decide how it is written.
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

// The checked write: the target is compared just before the rename.

std::string sha256_of(std::string_view content) {
    // GLib returns an allocated hexadecimal string. The holder frees it after the return value has
    // been copied from it.
    const std::unique_ptr<char, decltype(&g_free)> digest(
        g_compute_checksum_for_data(G_CHECKSUM_SHA256, reinterpret_cast<const guchar*>(content.data()), content.size()),
        &g_free);
    return digest.get();
}

std::span<const std::uint8_t> bytes_of(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::optional<WriteFailure> checked_replace(const std::string& path, std::string_view content, std::string_view expected) {
    // Carries the hash of the text the caller believes is on disk and the bytes about to be
    // written; a target that matches either one lets the write go ahead. It is passed by pointer
    // and lives until replace_file returns.
    const Expectation expectation{sha256_of(expected), bytes_of(content)};
    return replace_file(
        path, [content](int fd) { return write_all(fd, bytes_of(content)); }, 0666, &expectation);
}

// The temporary files beside a target, by name.
std::vector<std::string> temp_files_in(const fs::path& folder) {
    std::vector<std::string> found;
    for (const std::string& name : names_in(folder)) {
        if (name.starts_with('.') && name.ends_with(".tmp")) found.push_back(name);
    }
    return found;
}

TEST_F(AtomicWrite, ACheckedWriteGoesAheadWhenTheTargetHoldsWhatWasExpectedOrTheNewContent) {
    struct Case {
        const char* what;
        std::string disk;
        std::string expected;
    };
    // The second case lets a write be repeated after it has already succeeded. In the third, the
    // three mark bytes are left out of the comparison, and the new content replaces them too.
    const Case cases[] = {
        {"the expected content", "old", "old"},
        {"already the new content", "new", "old"},
        {"the expected content after a byte-order mark", "\xEF\xBB\xBFold", "old"},
        {"an empty file, expected empty", "", ""},
    };
    for (const Case& c : cases) {
        const std::string path = dir_ / "doc.md";
        write_bytes(path, c.disk);
        EXPECT_FALSE(checked_replace(path, "new", c.expected)) << c.what;
        EXPECT_EQ(read_bytes(path), "new") << c.what;
        EXPECT_EQ(names_in(dir_.path()), std::vector<std::string>{"doc.md"}) << c.what;
    }
}

TEST_F(AtomicWrite, ACheckedWriteRefusesATargetThatHoldsSomethingElse) {
    const std::string path = dir_ / "doc.md";
    // These come close to "old" without matching: a line break added, a byte-order mark with no
    // text behind it, and one letter more.
    for (const std::string disk : {"theirs", "old\r\n", "\xEF\xBB\xBF", "olde"}) {
        write_bytes(path, disk);
        const auto refused = checked_replace(path, "new", "old");
        ASSERT_TRUE(refused) << disk;
        EXPECT_EQ(refused->step, WriteFailure::Step::changed);
        EXPECT_EQ(read_bytes(path), disk);
        EXPECT_EQ(names_in(dir_.path()), std::vector<std::string>{"doc.md"});
    }
}

// Gone before the write, or deleted by another program just before the comparison.
TEST_F(AtomicWrite, ACheckedWriteNeverCreatesTheFileItExpected) {
    const auto expect_not_created = [this](const std::optional<WriteFailure>& refused) {
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->step, WriteFailure::Step::open);
        EXPECT_EQ(refused->error, ENOENT);
        EXPECT_TRUE(names_in(dir_.path()).empty());
    };
    expect_not_created(checked_replace(dir_ / "gone.md", "new", "old"));
#if QUILLBAY_TEST_HOOKS
    write_bytes(dir_ / "doc.md", "old");
    // The file is there when the write starts and vanishes before the comparison. The answer must
    // be the same as for a file that was never there.
    set_before_comparison_hook([](const std::string& target) { fs::remove(target); });
    const auto refused = checked_replace(dir_ / "doc.md", "new", "old");
    // Cleared before the checks, so that a failed one cannot leave the hook set for later tests.
    set_before_comparison_hook(nullptr);
    expect_not_created(refused);
#endif
}

TEST_F(AtomicWrite, AWriteWithoutAnExpectationReplacesWhateverIsThere) {
    const std::string path = dir_ / "doc.md";
    write_bytes(path, "theirs");
    EXPECT_FALSE(replace_with(path, "new"));
    EXPECT_EQ(read_bytes(path), "new");
}

#if QUILLBAY_TEST_HOOKS
// Runs `outside` as another program would, between the temporary file's flush and the comparison.
class BetweenFlushAndComparison {
public:
    explicit BetweenFlushAndComparison(std::function<void(const std::string&)> outside) {
        set_before_comparison_hook(std::move(outside));
    }
    BetweenFlushAndComparison(const BetweenFlushAndComparison&) = delete;
    BetweenFlushAndComparison& operator=(const BetweenFlushAndComparison&) = delete;
    // Runs on an early return from a failed assertion too. Otherwise the hook would stay set and
    // later call a function that refers to locals already gone.
    ~BetweenFlushAndComparison() { set_before_comparison_hook(nullptr); }
};

TEST_F(AtomicWrite, AnOutsideChangeUpToTheComparisonIsKeptAndTheWriteRefused) {
    struct Case {
        const char* what;
        std::function<void(const std::string&)> change;
        std::string left;  // what the target holds afterwards
    };
    const Case cases[] = {
        {"rewritten in place", [](const std::string& target) { write_bytes(target, "theirs"); }, "theirs"},
        {"replaced by a rename",
         [this](const std::string& target) {
             write_bytes(dir_ / "their-temp", "theirs, renamed");
             fs::rename(dir_ / "their-temp", target);
         },
         "theirs, renamed"},
        {"made invalid UTF-8", [](const std::string& target) { write_bytes(target, "caf\xE9"); }, "caf\xE9"},
    };
    for (const Case& c : cases) {
        const std::string path = dir_ / "doc.md";
        write_bytes(path, "old");
        bool temp_was_locked = false;
        const BetweenFlushAndComparison outside([&](const std::string& target) {
            // The writer's temporary file is there, flushed and locked against sweepers.
            const std::vector<std::string> temps = temp_files_in(dir_.path());
            // A failure here leaves just the lambda. The target then stays "old", the write
            // succeeds, and the check for a refusal below fails as well.
            ASSERT_EQ(temps.size(), 1u);
            const int fd = ::open((dir_ / temps[0]).c_str(), O_RDONLY);
            // flock locks belong to an open file description, so a second open in the same process
            // still conflicts with the writer's. EWOULDBLOCK therefore shows that the writer holds
            // its lock at this moment.
            temp_was_locked = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
            if (fd >= 0) ::close(fd);
            c.change(target);
        });
        const auto refused = checked_replace(path, "new", "old");
        ASSERT_TRUE(refused) << c.what;
        EXPECT_EQ(refused->step, WriteFailure::Step::changed) << c.what;
        EXPECT_EQ(read_bytes(path), c.left) << c.what;
        EXPECT_EQ(names_in(dir_.path()), std::vector<std::string>{"doc.md"}) << c.what << ": no temporary file remains";
        EXPECT_TRUE(temp_was_locked) << c.what;
    }
}


TEST_F(AtomicWrite, AnOutsideWriteOfTheSameTextStillLetsTheWriteGoAhead) {
    const std::string path = dir_ / "doc.md";
    write_bytes(path, "old");
    // The target no longer matches the expected "old", but it equals the content being written, so
    // nothing of the other program's would be lost.
    const BetweenFlushAndComparison outside([](const std::string& target) { write_bytes(target, "new"); });
    EXPECT_FALSE(checked_replace(path, "new", "old"));
    EXPECT_EQ(read_bytes(path), "new");
}
#endif

// Leftovers of a writer that died: only unlocked files of the target's own pattern go.
TEST_F(AtomicWrite, RemovesTheDeadWritersTemporaryFilesOfItsTargetAndNothingElse) {
    const std::vector<std::string> kept = {
        ".doc.md.fedcba9876543210.tmp",      // held by a live writer (below)
        ".other.md.0123456789abcdef.tmp",    // another document's
        ".doc.md.bak.0123456789abcdef.tmp",  // the document "doc.md.bak"'s
        ".doc.md.0123456789ABCDEF.tmp",      // not the writer's digits
        ".doc.md.0123456789abcde.tmp",       // one digit short
        ".doc.md.0123456789abcdef.tmp.md",   // another suffix
        "doc.md.0123456789abcdef.tmp",       // not hidden
    };
    for (const std::string& name : kept) write_bytes(dir_ / name, "x");
    // These two have the full pattern: a dot, the target's name, sixteen lower-case hexadecimal
    // digits and ".tmp", with no lock held on them.
    write_bytes(dir_ / ".doc.md.0123456789abcdef.tmp", "a dead writer's half");
    write_bytes(dir_ / ".doc.md.00000000deadbeef.tmp", "another");
    write_bytes(dir_ / "doc.md", "old");
    // Plays the live writer. The name of kept[0] fits the pattern completely, so the lock alone
    // spares it, and the descriptor must stay open until the write is over because closing it
    // releases the lock.
    const int live = ::open((dir_ / kept[0]).c_str(), O_RDONLY);
    ASSERT_GE(live, 0);
    ASSERT_EQ(::flock(live, LOCK_EX), 0);

    EXPECT_FALSE(replace_with(dir_ / "doc.md", "new"));
    ::close(live);

    std::vector<std::string> expected = kept;
    expected.push_back("doc.md");
    // The names are compared as a sorted list, so the expected ones are put in the same order.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names_in(dir_.path()), expected);
    EXPECT_EQ(read_bytes(dir_ / "doc.md"), "new");
}

}  // namespace
}  // namespace fw
