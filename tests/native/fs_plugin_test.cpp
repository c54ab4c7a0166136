/*
 * Runs the file commands of the fs plugin through a real dispatcher against a temporary folder,
 * and checks replies, failure texts and what is left on disk. A test calls `call` for commands
 * with JSON arguments or `write` for raw-bytes writes; both build an invocation and hand it to
 * `run`, which dispatches it with the fixture's plugin, authority and host. The reply is then
 * unpacked as bytes, JSON or failure text. Failure texts are compared word for word, so a change
 * of wording in the plugin must be matched here. The last fixture repeats the setup with a narrow
 * scope, to see paths refused.
 */
#include <fcntl.h>
#include <sys/stat.h>

#include <cctype>
#include <filesystem>
#include <memory>
#include <optional>

#include <glib.h>

#include <gtest/gtest.h>

#include "bridge_fixtures.h"
#include "framework/plugins/plugins.h"

namespace fw {
namespace {

namespace fs = std::filesystem;
using testing::bytes_reply;
using testing::failure_text;
using testing::json_call;
using testing::json_reply;
using testing::read_bytes;
using testing::uri_encoded;
using testing::write_bytes;

// The commands that `fs_authority` grants. A test of another command needs its name here too, as
// the grants are built from this list alone.
const char* const fs_commands[] = {"read_text_file", "read_file", "write_text_file", "write_file", "read_dir",
                                   "exists",         "mkdir",     "copy_file",       "file_stamp"};

// Builds one grant per command, under its full name such as `plugin:fs|read_dir`, and files the
// scope under the plugin's name. Grants and scope are thus separate: the tests with a narrow scope
// still have every command of the list granted.
Authority fs_authority(Scope scope) {
    std::map<std::string, std::vector<Grant>> allowed;
    for (const char* command : fs_commands) allowed[std::string("plugin:fs|") + command] = {Grant{{"main"}, true}};
    return Authority(std::move(allowed), {{"fs", std::move(scope)}});
}


// Holds what one test needs: its own folder, host, plugin and authority. GoogleTest makes a new
// fixture object for each test, so neither files nor the host's task count carry over from one
// test to the next.
class FsCommands : public ::testing::Test {
protected:
    // By default the scope allows `**` and denies nothing, so the failures in these tests come
    // from the command itself and not from the scope. A derived fixture passes a narrower one.
    explicit FsCommands(Scope scope = Scope{{nlohmann::json{{"path", "**"}}}, {}})
        : authority_(fs_authority(std::move(scope))) {}

    Outcome call(const std::string& command, nlohmann::json args) {
        return run(json_call("plugin:fs|" + command, std::move(args)));
    }

    // A raw-bytes write as the page sends it: the body, and the path URI-encoded in a header.
    Outcome write(const std::string& command, const std::string& path, std::string_view body,
                  std::optional<std::string> expected_sha256 = std::nullopt) {
        // Made without arguments: here the path travels in a header, and the body is replaced by
        // the bytes below.
        Invocation call = json_call("plugin:fs|" + command);
        call.headers["path"] = uri_encoded(path);
        call.headers["options"] = "{}";
        // The header is left out only when no digest is given. An empty string still sends it,
        // which the test of malformed digests relies on.
        if (expected_sha256) call.headers["expected-sha256"] = *expected_sha256;
        call.body = Bytes(body.begin(), body.end());
        return run(std::move(call));
    }

    Outcome run(Invocation call) {
        // Made anew for each call and given a plain pointer; the fixture keeps owning the plugin,
        // which therefore outlives every dispatch.
        const Dispatcher dispatcher(authority_, {plugin_.get()}, nullptr);
        return testing::dispatch_once(dispatcher, host_, std::move(call));
    }

    testing::TempFolder dir_;
    testing::SyncHost host_;

private:
    std::unique_ptr<Plugin> plugin_ = fs_plugin();
    Authority authority_;
};

TEST_F(FsCommands, ReadAnswersTheRawBytesWhateverTheyAre) {
    // The length is spelled out because the text holds a NUL byte, at which a plain C string would
    // end: 25 bytes before it, the NUL itself and 4 after it make 30. The byte order mark, the
    // CRLF and the invalid UTF-8 must all come back unchanged.
    const std::string content("\xEF\xBB\xBF# Title\r\n\xFF\xFE bad UTF-8 \0 end", 30);
    write_bytes(dir_ / "a.md", content);
    EXPECT_EQ(bytes_reply(call("read_text_file", {{"path", dir_ / "a.md"}})), content);
    EXPECT_EQ(bytes_reply(call("read_file", {{"path", dir_ / "a.md"}})), content);
    EXPECT_EQ(host_.worker_tasks, 2) << "file commands run on the worker";
}

TEST_F(FsCommands, ReadFailuresNameThePathAndTheSystemsError) {
    const std::string missing = dir_ / "gone.md";
    EXPECT_EQ(failure_text(call("read_text_file", {{"path", missing}})),
              "failed to open file at path: " + missing + " with error: No such file or directory");
    EXPECT_EQ(failure_text(call("read_file", {{"path", missing}})),
              "failed to open file at path: " + missing + " with error: No such file or directory");
    // Opening a folder for reading succeeds on Linux and only reading from it fails, hence a text
    // about reading rather than opening.
    EXPECT_EQ(failure_text(call("read_text_file", {{"path", dir_.path().string()}})),
              "failed to read file as text at path: " + dir_.path().string() + " with error: Is a directory");
    EXPECT_EQ(failure_text(call("read_file", nlohmann::json::object())),
              "invalid args `path` for command `read_file`: missing required key path");
}

TEST_F(FsCommands, WriteCreatesOrReplacesTheWholeFile) {
    const std::string path = dir_ / "文档 100% #1.md";  // the header carries it URI-encoded
    EXPECT_TRUE(json_reply(write("write_text_file", path, "first, longer content")).has_value());
    EXPECT_EQ(read_bytes(path), "first, longer content");
    // Shorter than what the file held, so a write that did not cut the old content off would leave
    // a tail behind.
    EXPECT_TRUE(json_reply(write("write_text_file", path, "short")).has_value());
    EXPECT_EQ(read_bytes(path), "short");
    EXPECT_TRUE(json_reply(write("write_file", path, std::string("\x89PNG\0\x01", 6))).has_value());
    EXPECT_EQ(read_bytes(path), std::string("\x89PNG\0\x01", 6));
    // An empty body is a valid write and leaves a file of zero bytes; it is not taken for a
    // missing body.
    EXPECT_TRUE(json_reply(write("write_text_file", path, "")).has_value());
    EXPECT_EQ(fs::file_size(path), 0u);
    EXPECT_EQ(testing::names_in(dir_.path()), std::vector<std::string>{"文档 100% #1.md"}) << "no temporary file left";
}

TEST_F(FsCommands, AWriteWithAnExpectedDigestGoesAheadOnlyOverThatContent) {
    const std::string path = dir_ / "doc.md";
    const std::unique_ptr<char, decltype(&g_free)> digest(g_compute_checksum_for_string(G_CHECKSUM_SHA256, "old", -1), &g_free);
    // The page sends lower case; either case is accepted.
    const std::unique_ptr<char, decltype(&g_free)> upper(g_ascii_strup(digest.get(), -1), &g_free);
    // The digest belongs to "old". The first write finds that content and goes ahead; from then on
    // the file holds "new", so the same digest no longer fits and the second write is refused.
    write_bytes(path, "old");
    EXPECT_TRUE(json_reply(write("write_text_file", path, "new", std::string(upper.get()))).has_value());
    EXPECT_EQ(read_bytes(path), "new");

    EXPECT_EQ(failure_text(write("write_text_file", path, "newer", std::string(digest.get()))),
              "file changed on disk at path: " + path);
    EXPECT_EQ(read_bytes(path), "new");
    // With an expected digest a missing file is an error, whereas a write without one creates the
    // file.
    EXPECT_EQ(failure_text(write("write_text_file", dir_ / "gone.md", "x", std::string(digest.get()))),
              "failed to open file at path: " + (dir_ / "gone.md") + " with error: No such file or directory");
    // An empty digest, one that is too short and one with letters that are not hexadecimal. The
    // empty one must not count as "no digest expected", or the write would go ahead unchecked.
    for (const char* malformed : {"", "abc", "zz3a4e5ff6b5bd1a3dd4fd6ec8d7ab2e1e3c1d4a5b6c7d8e9f0a1b2c3d4e5f6"}) {
        EXPECT_EQ(failure_text(write("write_text_file", path, "x", std::string(malformed))),
                  "expected-sha256 is not a SHA-256 digest");
    }
    EXPECT_EQ(read_bytes(path), "new");
    EXPECT_EQ(testing::names_in(dir_.path()), std::vector<std::string>{"doc.md"});
}

TEST_F(FsCommands, WriteRefusesMalformedCalls) {
    Invocation no_header = json_call("plugin:fs|write_text_file");
    no_header.body = Bytes{'x'};
    EXPECT_EQ(failure_text(run(std::move(no_header))), "missing file path");

    // Three ways to fail, one text: bytes that decode but are not UTF-8, a broken percent escape,
    // and an encoded NUL.
    for (const char* header : {"%FF%FE.md", "%2Ftmp%2F%zz", "a%00b"}) {
        Invocation bad = json_call("plugin:fs|write_file");
        bad.headers["path"] = header;
        bad.body = Bytes{'x'};
        EXPECT_EQ(failure_text(run(std::move(bad))), "path is not a valid UTF-8") << header;
    }

    Invocation json_body = json_call("plugin:fs|write_text_file", {{"path", dir_ / "a.md"}});
    // The path is given in the header as well, so the JSON body is the only thing left to refuse.
    json_body.headers["path"] = uri_encoded(dir_ / "a.md");
    EXPECT_EQ(failure_text(run(std::move(json_body))), "unexpected invoke body");
    EXPECT_FALSE(fs::exists(dir_ / "a.md"));
}

TEST_F(FsCommands, WriteFailuresNameThePathAndTheSystemsError) {
    const std::string in_missing_folder = dir_ / "missing/a.md";
    EXPECT_EQ(failure_text(write("write_text_file", in_missing_folder, "x")),
              "failed to open file at path: " + in_missing_folder + " with error: No such file or directory");
    fs::create_directory(dir_ / "folder.md");
    EXPECT_EQ(failure_text(write("write_text_file", dir_ / "folder.md", "x")),
              "failed to open file at path: " + (dir_ / "folder.md") + " with error: Is a directory");

    const std::string path = dir_ / "a.md";
    write_bytes(path, "old");
    {
        // The body has 24 bytes against a limit of 4, so writing fails after the target was found.
        // The limit lasts to the end of this block, before the checks below.
        const testing::FileSizeLimit limit(4);
        EXPECT_EQ(failure_text(write("write_text_file", path, "far more than four bytes")),
                  "failed to write bytes to file at path: " + path + " with error: File too large");
    }
    // A failed write must leave the old content whole and no partly written file beside it.
    EXPECT_EQ(read_bytes(path), "old");
    EXPECT_EQ(testing::names_in(dir_.path()), (std::vector<std::string>{"a.md", "folder.md"}));
}

TEST_F(FsCommands, ReadDirListsEntriesInTheSystemsOrderWithTheirKinds) {
    write_bytes(dir_ / "a.md", "x");
    write_bytes(dir_ / ".hidden", "x");
    fs::create_directory(dir_ / "sub");
    fs::create_symlink(dir_ / "sub", dir_ / "link");

    nlohmann::json expected = nlohmann::json::array();
    // The order of entries in a folder is not specified, so the expected list takes it from the
    // system instead of fixing one. The kinds come from the names: `link` points to a folder, yet
    // counts as a symlink only.
    for (const auto& entry : fs::directory_iterator(dir_.path())) {
        const std::string name = entry.path().filename().string();
        expected.push_back({{"name", name},
                            {"isDirectory", name == "sub"},
                            {"isFile", name == "a.md" || name == ".hidden"},
                            {"isSymlink", name == "link"}});
    }
    // Makes sure the list compared with holds `a.md`, `.hidden`, `sub` and `link`; otherwise two
    // equally incomplete lists would pass.
    ASSERT_EQ(expected.size(), 4u);
    EXPECT_EQ(json_reply(call("read_dir", {{"path", dir_.path().string()}})), expected);
    EXPECT_EQ(json_reply(call("read_dir", {{"path", dir_ / "sub"}})), nlohmann::json::array());

    // Made only after the listing above was compared, which would otherwise have a fifth entry.
    fs::create_directory(dir_ / "raw");
    write_bytes(dir_ / "raw/bad\xFFname.md", "x");
    const auto raw = json_reply(call("read_dir", {{"path", dir_ / "raw"}}));
    ASSERT_TRUE(raw && raw->size() == 1);
    EXPECT_EQ((*raw)[0]["name"], "bad\uFFFDname.md") << "a name that is not UTF-8 still travels as JSON";
    // `dump` throws on text that is not valid UTF-8, so this shows that the replaced name can
    // really be serialised.
    EXPECT_NO_THROW(raw->dump());

    EXPECT_EQ(failure_text(call("read_dir", {{"path", dir_ / "a.md"}})),
              "failed to read directory at path: " + (dir_ / "a.md") + " with error: Not a directory");
    EXPECT_EQ(failure_text(call("read_dir", {{"path", dir_ / "gone"}})),
              "failed to read directory at path: " + (dir_ / "gone") + " with error: No such file or directory");
}

TEST_F(FsCommands, ExistsFollowsLinks) {
    write_bytes(dir_ / "a.md", "x");
    fs::create_symlink(dir_ / "gone.md", dir_ / "dangling");
    EXPECT_EQ(json_reply(call("exists", {{"path", dir_ / "a.md"}})), true);
    EXPECT_EQ(json_reply(call("exists", {{"path", dir_.path().string()}})), true);
    EXPECT_EQ(json_reply(call("exists", {{"path", dir_ / "gone.md"}})), false);
    // The link itself is there, but the answer is about its target, which is missing.
    EXPECT_EQ(json_reply(call("exists", {{"path", dir_ / "dangling"}})), false);
}

// Sets both times of the file to a moment long past, with a nanosecond part, so that any later
// change of it gives it other times however fast the change follows.
void age(const std::string& path) {
    // The first entry is the access time, the second the modification time.
    const struct timespec old[2] = {{1'600'000'000, 123'456'789}, {1'600'000'000, 123'456'789}};
    // A failed ASSERT leaves only this helper, and the test that called it goes on.
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), old, 0), 0);
}

TEST_F(FsCommands, FileStampNamesTheFileItsSizeAndItsTimesInNanoseconds) {
    const std::string path = dir_ / "doc.md";
    write_bytes(path, "12345");
    age(path);
    struct stat status {};
    // Must come after `age`, since setting the times moves the status-change time that is compared
    // below.
    ASSERT_EQ(::stat(path.c_str(), &status), 0);
    const auto stamp = json_reply(call("file_stamp", {{"path", path}}));
    ASSERT_TRUE(stamp);
    EXPECT_EQ((*stamp)["device"], std::to_string(status.st_dev));
    EXPECT_EQ((*stamp)["inode"], std::to_string(status.st_ino));
    EXPECT_EQ((*stamp)["size"], 5);
    // Nanoseconds travel as text: this value is about 1.6e18, far above 2^53 (about 9.0e15),
    // beyond which a double no longer holds every whole number.
    EXPECT_EQ((*stamp)["modifiedNs"], "1600000000123456789");
    // The status-change time cannot be set by a program, so the expected value is taken from
    // `stat`: seconds times 1,000,000,000 plus the nanosecond part.
    EXPECT_EQ((*stamp)["changedNs"], std::to_string(status.st_ctim.tv_sec * 1'000'000'000LL + status.st_ctim.tv_nsec));
    EXPECT_EQ(json_reply(call("file_stamp", {{"path", path}})), stamp) << "nothing changed, nothing differs";

    fs::create_symlink(path, dir_ / "link.md");
    EXPECT_EQ(json_reply(call("file_stamp", {{"path", dir_ / "link.md"}})), stamp) << "a link answers for its target";
}

// One way another program may change the file. The change is a plain function pointer, so its
// lambdas cannot capture and get the file and its folder as arguments.
struct OutsideChange {
    const char* name;
    void (*change)(const std::string& path, const std::string& folder);
};

TEST_F(FsCommands, FileStampDiffersAfterEveryOutsideChange) {
    // Each case leaves some parts of the stamp as they were. The renamed file has the same size
    // and modification time but another inode; the last case keeps inode, size and modification
    // time, so only the status-change time gives it away.
    const OutsideChange changes[] = {
        {"another file renamed over it, same size and times",
         [](const std::string& path, const std::string& folder) {
             write_bytes(folder + "/other", "abcde");
             age(folder + "/other");
             ASSERT_EQ(::rename((folder + "/other").c_str(), path.c_str()), 0);
         }},
        {"rewritten in place with as many bytes", [](const std::string& path, const std::string&) { write_bytes(path, "vwxyz"); }},
        {"touched", [](const std::string& path, const std::string&) { ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), nullptr, 0), 0); }},
        {"its times set back to what they were after a rewrite",
         [](const std::string& path, const std::string&) {
             write_bytes(path, "vwxyz");
             age(path);  // the status-change time still moves
         }},
    };
    for (const OutsideChange& outside : changes) {
        const std::string path = dir_ / "doc.md";
        // Every round starts again from five bytes with the old times, whatever the round before
        // left at this path.
        write_bytes(path, "abcde");
        age(path);
        const auto before = json_reply(call("file_stamp", {{"path", path}}));
        ASSERT_TRUE(before) << outside.name;
        // Where the clock of the file system is coarse, a change could otherwise share the times it had.
        g_usleep(20'000);
        outside.change(path, dir_.path().string());
        const auto after = json_reply(call("file_stamp", {{"path", path}}));
        ASSERT_TRUE(after) << outside.name;
        EXPECT_NE(*after, *before) << outside.name;
        // The size stays 5 in every case, so the difference found above never rests on it.
        EXPECT_EQ((*after)["size"], 5) << outside.name;
    }
}

TEST_F(FsCommands, AWriteAnswersTheStampOfTheFileItLeft) {
    const std::string path = dir_ / "doc.md";
    write_bytes(path, "old");
    const auto written = json_reply(write("write_text_file", path, "new text"));
    ASSERT_TRUE(written && written->is_object());
    // The reply of a write equals a stamp asked for afterwards, so a caller can keep it as the
    // file's known state without a second call.
    EXPECT_EQ(json_reply(call("file_stamp", {{"path", path}})), written);
    EXPECT_EQ((*written)["size"], 8);
}

TEST_F(FsCommands, FileStampOfAMissingFileFailsWithTheSystemsError) {
    const std::string missing = dir_ / "gone.md";
    EXPECT_EQ(failure_text(call("file_stamp", {{"path", missing}})),
              "failed to get the status of file at path: " + missing + " with error: No such file or directory");
    EXPECT_EQ(failure_text(call("file_stamp", nlohmann::json::object())),
              "invalid args `path` for command `file_stamp`: missing required key path");
}

TEST_F(FsCommands, MkdirCreatesEveryMissingFolderAndAcceptsAnExistingOne) {
    const nlohmann::json recursive = {{"recursive", true}};
    const std::string deep = dir_ / "a/b/c_assets";
    EXPECT_TRUE(json_reply(call("mkdir", {{"path", deep}, {"options", recursive}})).has_value());
    EXPECT_TRUE(fs::is_directory(deep));
    EXPECT_TRUE(json_reply(call("mkdir", {{"path", deep}, {"options", recursive}})).has_value());
    // A trailing slash on an existing folder is accepted too.
    EXPECT_TRUE(json_reply(call("mkdir", {{"path", deep + "/"}, {"options", recursive}})).has_value());

    write_bytes(dir_ / "file", "x");
    // `recursive` accepts an existing folder, but not a file at the path nor a file in the place
    // of a parent.
    EXPECT_EQ(failure_text(call("mkdir", {{"path", dir_ / "file"}, {"options", recursive}})),
              "failed to create directory at path: " + (dir_ / "file") + " with error: File exists");
    EXPECT_EQ(failure_text(call("mkdir", {{"path", dir_ / "file/sub"}, {"options", recursive}})),
              "failed to create directory at path: " + (dir_ / "file/sub") + " with error: Not a directory");
    EXPECT_EQ(failure_text(call("mkdir", {{"path", dir_ / "x/y"}})),
              "failed to create directory at path: " + (dir_ / "x/y") + " with error: No such file or directory")
        << "without recursive, parents are not created";
}

TEST_F(FsCommands, CopyFileCreatesOrReplacesTheTarget) {
    write_bytes(dir_ / "image.png", "png bytes");
    ::chmod((dir_ / "image.png").c_str(), 0640);
    EXPECT_TRUE(json_reply(call("copy_file", {{"fromPath", dir_ / "image.png"}, {"toPath", dir_ / "copy.png"}})).has_value());
    EXPECT_EQ(read_bytes(dir_ / "copy.png"), "png bytes");
    // The source's bits pass through the umask as for any new file: 0640 stays 0640 under a umask
    // of 022 and becomes 0600 under 077.
    EXPECT_EQ(fs::status(dir_ / "copy.png").permissions() & fs::perms::all,
              fs::perms(0640 & ~testing::current_umask()))
        << "a new copy takes the source's bits";

    // Longer than the source, and with bits unlike the source's 0640, so both leftover content and
    // copied bits would show.
    write_bytes(dir_ / "old.png", "an older and longer image");
    ::chmod((dir_ / "old.png").c_str(), 0604);
    EXPECT_TRUE(json_reply(call("copy_file", {{"fromPath", dir_ / "image.png"}, {"toPath", dir_ / "old.png"}})).has_value());
    EXPECT_EQ(read_bytes(dir_ / "old.png"), "png bytes");
    EXPECT_EQ(fs::status(dir_ / "old.png").permissions() & fs::perms::all, fs::perms(0604)) << "a replaced target keeps its bits";
}

TEST_F(FsCommands, CopyFailuresNameBothPaths) {
    const std::string from = dir_ / "gone.png";
    const std::string to = dir_ / "copy.png";
    EXPECT_EQ(failure_text(call("copy_file", {{"fromPath", from}, {"toPath", to}})),
              "failed to copy file from path: " + from + ", to path: " + to + " with error: No such file or directory");
    write_bytes(dir_ / "image.png", "png");
    const std::string into_missing = dir_ / "missing/copy.png";
    EXPECT_EQ(failure_text(call("copy_file", {{"fromPath", dir_ / "image.png"}, {"toPath", into_missing}})),
              "failed to copy file from path: " + (dir_ / "image.png") + ", to path: " + into_missing +
                  " with error: No such file or directory");
    EXPECT_EQ(failure_text(call("copy_file", {{"fromPath", dir_.path().string()}, {"toPath", to}})),
              "failed to copy file from path: " + dir_.path().string() + ", to path: " + to + " with error: Is a directory");
    // None of the failed copies left a target behind, not even an empty one.
    EXPECT_EQ(testing::names_in(dir_.path()), std::vector<std::string>{"image.png"});
}

// A narrower scope than the application's, to show that every command really checks it.
class FsScope : public FsCommands {
protected:
    // Allows what lies under `/allowed` and denies names starting with `secret` in any folder. The
    // temporary folder lies outside it.
    FsScope() : FsCommands(Scope{{nlohmann::json{{"path", "/allowed/**"}}}, {nlohmann::json{{"path", "**/secret*"}}}}) {}
};

TEST_F(FsScope, RefusesPathsOutsideItBeforeTouchingTheDisk) {
    const std::string outside = dir_ / "a.md";
    write_bytes(outside, "x");
    // The file exists, so `read_dir` or `mkdir` would report another error if it reached the disk;
    // the refusal shows that the scope is checked first.
    for (const char* command : {"read_text_file", "read_file", "read_dir", "exists", "mkdir", "file_stamp"}) {
        EXPECT_EQ(failure_text(call(command, {{"path", outside}})), "forbidden path: " + outside) << command;
    }
    EXPECT_EQ(failure_text(write("write_text_file", outside, "y")), "forbidden path: " + outside);
    EXPECT_EQ(failure_text(call("copy_file", {{"fromPath", outside}, {"toPath", "/allowed/a.md"}})), "forbidden path: " + outside);
    // Both ends of a copy are checked: an allowed source does not open the way to a target
    // outside, nor the other way round.
    EXPECT_EQ(failure_text(call("copy_file", {{"fromPath", "/allowed/a.md"}, {"toPath", outside}})), "forbidden path: " + outside);
    // Matches the allowed and the denied pattern alike, and the denial wins.
    EXPECT_EQ(failure_text(call("exists", {{"path", "/allowed/secret.md"}})), "forbidden path: /allowed/secret.md");
    EXPECT_EQ(failure_text(call("exists", {{"path", "/allowed/../etc/passwd"}})), "forbidden path: /allowed/../etc/passwd")
        << "\"..\" cannot climb out of the scope";
    EXPECT_EQ(json_reply(call("exists", {{"path", "/allowed/./a.md"}})), false) << "inside the scope, just missing";
    EXPECT_EQ(read_bytes(outside), "x");
}

}  // namespace
}  // namespace fw
