#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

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
    return replace_file(path, [content](int fd) {
        return write_all(fd, std::span(reinterpret_cast<const std::uint8_t*>(content.data()), content.size()));
    });
}

mode_t mode_of(const std::string& path) {
    struct stat status {};
    EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
    return status.st_mode & 07777;
}

class AtomicWrite : public ::testing::Test {
protected:
    testing::TempFolder dir_;
};

TEST_F(AtomicWrite, KeepsTheBitsOfTheFileItReplaces) {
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
    EXPECT_EQ(status.st_uid, 4321u);
    EXPECT_EQ(status.st_gid, 4322u);
}

TEST_F(AtomicWrite, ReplacesTheFileInsteadOfOverwritingItInPlace) {
    const std::string path = dir_ / "doc.md";
    write_bytes(path, "old content");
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

    EXPECT_FALSE(replace_with(dir_ / "second", "new"));
    EXPECT_EQ(read_bytes(dir_ / "real/doc.md"), "new");
    EXPECT_EQ(mode_of(dir_ / "real/doc.md"), 0640u);
    EXPECT_TRUE(fs::is_symlink(dir_ / "first"));
    EXPECT_TRUE(fs::is_symlink(dir_ / "second"));
    EXPECT_EQ(fs::read_symlink(dir_ / "first"), "real/doc.md");
    EXPECT_EQ(names_in(dir_.path() / "real"), std::vector<std::string>{"doc.md"}) << "the temporary file sat beside the target";
}

TEST_F(AtomicWrite, CreatesTheTargetOfADanglingLink) {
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

    const auto refused = replace_file(path, [](int) { return EIO; });
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->step, WriteFailure::Step::write);
    EXPECT_EQ(refused->error, EIO);
    EXPECT_EQ(read_bytes(path), "old");
    EXPECT_EQ(names_in(dir_.path()), std::vector<std::string>{"doc.md"});
}

TEST_F(AtomicWrite, ReportsTargetsItCannotCreate) {
    write_bytes(dir_ / "file", "x");
    const auto under_file = replace_with(dir_ / "file/doc.md", "new");
    ASSERT_TRUE(under_file);
    EXPECT_EQ(under_file->step, WriteFailure::Step::open);
    EXPECT_EQ(under_file->error, ENOTDIR);

    fs::create_symlink("loop_b", dir_ / "loop_a");
    fs::create_symlink("loop_a", dir_ / "loop_b");
    const auto loop = replace_with(dir_ / "loop_a", "new");
    ASSERT_TRUE(loop);
    EXPECT_EQ(loop->error, ELOOP);

    const auto folder = replace_with(dir_.path().string() + "/", "new");
    ASSERT_TRUE(folder);
    EXPECT_EQ(folder->error, EISDIR);
    EXPECT_EQ(names_in(dir_.path()), (std::vector<std::string>{"file", "loop_a", "loop_b"}));
}

TEST_F(AtomicWrite, WritesADeviceWhereItIsInsteadOfReplacingIt) {
    EXPECT_FALSE(replace_with("/dev/null", "discarded"));
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

}  // namespace
}  // namespace fw
