// The command-line rule over a real folder, and startup_files / handle_command on a real command line.
#include <gtest/gtest.h>

#include <glib.h>

#include <filesystem>
#include <optional>

#include "src/lib/commands.h"
#include "src/lib/markdown_paths.h"
#include "bridge_fixtures.h"

namespace quillbay {
namespace {

namespace fs = std::filesystem;

// A name that is not valid UTF-8.
const std::string not_utf8 = "\xff\xfe";

// Sets up a folder in which names with a Markdown extension and existing files overlap only in
// part, so that a test can tell a rejection by name from one by existence.
class MarkdownFolder : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"README.MD", "Notes.Md", "a.markdown", "a.md", "x.md", "notes.mdown", "notes.txt",
                                 "notes.", ".md", "notes", "program.md"}) {
            touch(dir_ + "/" + name);
        }
        // Linux accepts these bytes in a name, so the tests can show that such a path is skipped
        // for its encoding and not because it is missing.
        touch(dir_ + "/" + not_utf8 + ".md");
        // A folder whose name looks like a Markdown file.
        fs::create_directory(dir_ + "/chapter.md");
        fs::create_directory(dir_ + "/sub");
        fs::create_directory(dir_ + "/" + not_utf8);
        touch(dir_ + "/" + not_utf8 + "/a.md");
        // Creating a link does not need its target, so this one exists while following it fails.
        fs::create_symlink(dir_ + "/missing-target.md", dir_ + "/dangling.md");
        fs::create_symlink(dir_ + "/a.md", dir_ + "/link.md");
    }
    static void touch(const std::string& path) { fw::testing::write_bytes(path, "# x\n"); }

    fw::testing::TempFolder folder_;
    // Initialised from folder_, which must therefore stay declared above it. Plain string joining
    // keeps the bytes and separators exactly as the tests write them.
    const std::string dir_ = folder_.path().string();
};

TEST_F(MarkdownFolder, PicksMarkdownPathsByTheCommandLineRule) {
    const std::string d = dir_;
    const std::string program = "/usr/bin/quillbay";
    struct Case {
        const char* what;
        std::string program;
        std::string base;
        std::vector<std::string> args;  // after the program path
        std::vector<std::string> expected;
    };
    // The files named here mostly exist, so an empty result points to the rule and not to the
    // disk. For "x.md/" the extension passes, but the system rejects a separator after a regular
    // file, while "chapter.md/" is a folder and is kept with its separator. In the NUL case the
    // part before it, "a.md", exists, so a shortened path would wrongly be accepted.
    const std::vector<Case> cases = {
        {"no arguments besides the program", program, d, {}, {}},
        {"the program path is skipped even when it is a Markdown file", d + "/program.md", d, {}, {}},
        {"Markdown names, any ASCII case, in command-line order",
         program, d, {"README.MD", "Notes.Md", "a.markdown"},
         {d + "/README.MD", d + "/Notes.Md", d + "/a.markdown"}},
        {"other extensions are dropped although each file exists",
         program, d, {"notes.mdown", "notes.txt", "notes.", ".md", "notes", "..", "sub/..", ""}, {}},
        {"duplicates and two spellings of one file are all kept, each as written",
         program, d, {"a.md", "a.md", d + "/a.md"}, {d + "/a.md", d + "/a.md", d + "/a.md"}},
        {"no normalisation", program, d + "/sub", {"../a.md", "./../a.md", ".//../a.md"},
         {d + "/sub/../a.md", d + "/sub/./../a.md", d + "/sub/.//../a.md"}},
        {"a folder passes; missing files and dangling links do not; links are followed",
         program, d, {"chapter.md", "gone.md", "dangling.md", "link.md"}, {d + "/chapter.md", d + "/link.md"}},
        {"separators at the end are ignored for the extension, not for the file system",
         program, d, {"chapter.md/", "x.md/", "a.md//"}, {d + "/chapter.md/"}},
        {"an absolute argument is kept unchanged whatever the base",
         program, "/nonexistent", {d + "/a.md", d + "/sub/../Notes.Md"}, {d + "/a.md", d + "/sub/../Notes.Md"}},
        {"a base ending in a separator gets none added", program, d + "/", {"a.md"}, {d + "/a.md"}},
        {"an argument that is not UTF-8 is skipped though the file exists",
         program, d, {not_utf8 + ".md", "a.md"}, {d + "/a.md"}},
        {"a NUL byte would cut the path short, so the argument is skipped",
         program, d, {std::string("a.md\0/../x.md", 13)}, {}},
        {"a base that is not UTF-8 cannot anchor relative arguments; absolute ones still count",
         program, d + "/" + not_utf8, {"a.md", d + "/a.md"}, {d + "/a.md"}},
        {"the backslash is an ordinary character here", program, d, {"sub\\..\\a.md"}, {}},
    };
    for (const auto& c : cases) {
        // The rule skips the first element unseen, so the program goes in front of the arguments.
        std::vector<std::string> args{c.program};
        args.insert(args.end(), c.args.begin(), c.args.end());
        EXPECT_EQ(collect_markdown_paths(args, c.base), c.expected) << c.what;
    }
    // Without even a program path there is no first element to skip, and the result must still be
    // empty.
    EXPECT_EQ(collect_markdown_paths({}, d), std::vector<std::string>{}) << "an empty list";
}

TEST_F(MarkdownFolder, EmptyBaseLeavesRelativeArgumentsAsWritten) {
    const auto previous = fs::current_path();
    // With an empty base the existence check depends on the process's working directory, so that
    // has to be the test folder.
    fs::current_path(dir_);
    const auto resolved = resolve_markdown_arg("a.md", "");
    const auto missing = resolve_markdown_arg("gone.md", "");
    // The directory belongs to the whole process, so it is restored before the checks and later
    // tests do not inherit it.
    fs::current_path(previous);
    EXPECT_EQ(resolved, std::optional<std::string>("a.md"));
    EXPECT_EQ(missing, std::nullopt);
}

// Runs as a child process of StartupFiles below, which gives it a command line and a directory:
// prints the answer of handle_command("startup_files").
TEST(StartupFilesChild, DISABLED_PrintAnswer) {
    // The command takes its paths from the process's command line, so the argument passed here
    // must have no effect.
    fw::CommandCall call{"startup_files", {{"ignored", "argument"}}, {}};
    int answers = 0;
    nlohmann::json answer;
    call.respond = [&](fw::Outcome outcome) {
        ++answers;
        // std::get throws for a failure or a bytes reply, so only a JSON answer gets through.
        answer = std::get<nlohmann::json>(std::get<fw::Reply>(outcome).value);
    };
    ASSERT_TRUE(handle_command(call));
    // The callback must have run once by the time handle_command returns; a later answer would
    // write to locals that are gone.
    ASSERT_EQ(answers, 1);
    // The marker lets the parent find the answer among GoogleTest's own output. dump() without
    // indentation stays on one line.
    std::printf("ANSWER %s\n", answer.dump().c_str());
}

// The link gives an absolute path, so the child can be started from another directory.
std::string this_executable() { return fs::read_symlink("/proc/self/exe").string(); }

// The answer of startup_files in a fresh process started with `args` in `cwd`.
std::optional<nlohmann::json> startup_files_of(const std::string& cwd, const std::vector<std::string>& args) {
    // The child test is disabled in normal runs, so it needs the first flag, and the filter keeps
    // the others from running. Both flags stand on the command line being examined, but neither
    // has a Markdown extension.
    std::vector<std::string> argv{this_executable(), "--gtest_also_run_disabled_tests",
                                  "--gtest_filter=StartupFilesChild.DISABLED_PrintAnswer"};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> raw;
    // The pointers refer to the strings in argv, which must not be changed or resized until the
    // spawn has finished. The array has to end with a null pointer.
    for (auto& a : argv) raw.push_back(a.data());
    raw.push_back(nullptr);

    gchar* out = nullptr;
    gint status = 0;
    // Waits for the child and collects its standard output. It returns false if the child could
    // not be started, while a bad exit shows only in status.
    if (!g_spawn_sync(cwd.c_str(), raw.data(), nullptr, G_SPAWN_STDERR_TO_DEV_NULL, nullptr, nullptr, &out, nullptr,
                      &status, nullptr)) {
        return std::nullopt;
    }
    const std::string text = out ? out : "";
    g_free(out);
    const auto at = text.find("ANSWER ");
    // A child that failed or printed no marker gives no value, which cannot be mistaken for an
    // empty array.
    if (!g_spawn_check_wait_status(status, nullptr) || at == std::string::npos) return std::nullopt;
    // The marker is 7 characters long, so the JSON starts at at + 7. With the marker at 100 and
    // the line end at 120, 120 - 100 - 7 = 13 characters are parsed.
    return nlohmann::json::parse(text.substr(at + 7, text.find('\n', at) - at - 7));
}

TEST_F(MarkdownFolder, StartupFilesAnswersTheProcessCommandLine) {
    const std::string d = dir_;
    EXPECT_EQ(startup_files_of(d, {}), nlohmann::json::array()) << "nothing qualifies: an empty array";
    // The relative names are joined to the child's directory, while the absolute one keeps its
    // "..". The text file and the name that is not UTF-8 drop out without disturbing the order.
    EXPECT_EQ(startup_files_of(d, {"README.MD", "notes.txt", not_utf8 + ".md", d + "/sub/../a.md", "a.md"}),
              (nlohmann::json{d + "/README.MD", d + "/sub/../a.md", d + "/a.md"}));
    // The child's directory is not UTF-8: relative arguments cannot be named, absolute ones can.
    EXPECT_EQ(startup_files_of(d + "/" + not_utf8, {"a.md", d + "/x.md"}), (nlohmann::json{d + "/x.md"}));
}

TEST(HandleCommand, LeavesEveryOtherNameUnhandled) {
    // Near misses of the one handled name: a letter short, other case, a trailing space. The
    // comparison must be exact.
    for (const char* name : {"startup_file", "Startup_files", "startup_files ", "plugin:fs|exists", ""}) {
        bool answered = false;
        fw::CommandCall call{name, nlohmann::json::object(), [&](fw::Outcome) { answered = true; }};
        EXPECT_FALSE(handle_command(call)) << name;
        // An unhandled command must also leave the callback alone, or the caller could see an
        // answer together with a "not handled".
        EXPECT_FALSE(answered) << name;
    }
}

}  // namespace
}  // namespace quillbay
