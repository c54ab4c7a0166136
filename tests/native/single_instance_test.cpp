// The single-instance layer with real sockets and locks: a running instance in a temporary folder,
// later launches on threads and in forked processes, and peers that send the wrong thing.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <glib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <future>
#include <thread>

#include "bridge_fixtures.h"
#include "framework/core/context.h"
#include "framework/linux/single_instance_channel.h"
#include "framework/plugins/single_instance/handover_message.h"
#include "src/lib/second_instance.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using fw::Launch;

// Turns the default main context, where the receiver lives, until `done` or the limit.
bool run_main_loop_until(const std::function<bool()>& done, std::chrono::milliseconds limit = 10s) {
    // The deadline is fixed once, so the limit covers the whole wait and not each turn of the
    // loop.
    const auto deadline = Clock::now() + limit;
    // The condition is asked before the clock, so one that already holds succeeds whatever the
    // limit.
    while (!done()) {
        if (Clock::now() >= deadline) return false;
        // The iteration must not block: a finished thread or child does not wake the context, so a
        // blocking turn could sleep past the deadline. The short sleep keeps an idle loop from
        // spinning.
        if (!g_main_context_iteration(nullptr, FALSE)) std::this_thread::sleep_for(1ms);
    }
    return true;
}

// Runs `work` on a thread while this thread turns the main context: a later launch beside the
// running instance.
template <typename Work>
auto beside_main_loop(Work work) {
    // The async policy forces a real thread. A deferred task would never report ready to the
    // polling below and would run only inside get(), when nobody turns the context any more.
    auto result = std::async(std::launch::async, work);
    EXPECT_TRUE(run_main_loop_until([&] { return result.wait_for(0s) == std::future_status::ready; }));
    // get() also waits for a thread that missed the limit, so `work` has to end by itself.
    return result.get();
}

// A forked child running `body` (its return value is the exit code) while the main context turns.
// Answers the child's wait status.
int in_child_process(const std::function<int()>& body, bool turn_main_loop = true) {
    // Buffered output is written before the fork. Otherwise the child holds a copy of it, and a
    // child that leaves through exit() would print it a second time.
    std::fflush(nullptr);
    const pid_t child = ::fork();
    // _exit keeps the child from returning into the test body and from running the parent's exit
    // handlers and static destructors.
    if (child == 0) ::_exit(body());
    int status = -1;
    if (turn_main_loop) {
        // WNOHANG answers 0 while the child still runs, so the loop goes on serving the receiver.
        // A blocking wait here would leave a child that waits for its acknowledgement without one.
        EXPECT_TRUE(run_main_loop_until([&] { return ::waitpid(child, &status, WNOHANG) == child; }));
    } else {
        ::waitpid(child, &status, 0);
    }
    return status;
}

// A child killed by a signal gives -1, as does a status never filled in. Neither can be mistaken
// for an exit code, which lies between 0 and 255.
int exit_code(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

// If encoding gives something other than bytes, std::get throws and the test fails here instead of
// sending an empty frame.
fw::Bytes frame_of(const Launch& launch) { return std::get<fw::Bytes>(fw::encode_handover(launch)); }

// lstat does not follow links, so a dangling link at the path still counts as existing.
bool exists(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

// The values also travel as exit codes of a forked child: closed is 0, ack 1, no_answer 2 and
// no_connection 3. Codes with another meaning in such a child must stay outside this range.
enum class PeerSaw { closed, ack, no_answer, no_connection };

// A peer that speaks to the socket directly: sends `bytes` (then ends its side when asked) and
// reports what came back within two seconds.
PeerSaw raw_peer(const std::string& socket_path, const fw::Bytes& bytes, bool end_sending = false) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The address starts zeroed and the copy stops one byte short of the field, so the path stays
    // terminated.
    std::strncpy(address.sun_path, socket_path.c_str(), sizeof(address.sun_path) - 1);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        ::close(fd);
        return PeerSaw::no_connection;
    }
    // Two seconds for the receive. Without it a receiver that keeps the connection open but says
    // nothing would block this thread for good.
    timeval limit{2, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit));
    (void)::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    // Only the sending half ends. The receiver sees the end of the data, while this side can still
    // read an answer.
    if (end_sending) ::shutdown(fd, SHUT_WR);
    std::uint8_t answer = 0;
    const ssize_t n = ::recv(fd, &answer, 1, 0);
    // errno is kept before close(), which may overwrite it.
    const int error = errno;
    ::close(fd);
    if (n == 1) return answer == fw::handover_ack ? PeerSaw::ack : PeerSaw::closed;
    // Both mean that the other side hung up. A reset comes instead of a plain end when it closes
    // with sent bytes still unread. `error` has a meaning only when recv failed, so n is looked at
    // first.
    if (n == 0 || error == ECONNRESET) return PeerSaw::closed;
    return PeerSaw::no_answer;
}

// Holds the folder's lock the way another process would, without listening.
class ForeignLock {
public:
    // flock belongs to the open file description, not to the process. This separate open()
    // therefore conflicts with the code under test even though both run in one process.
    explicit ForeignLock(const std::string& folder)
        : fd_(::open(fw::rendezvous_lock_path(folder).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
        // LOCK_NB turns a lock that is already taken into a failed expectation instead of a hang.
        EXPECT_EQ(::flock(fd_, LOCK_EX | LOCK_NB), 0);
    }
    ~ForeignLock() { release(); }
    // Closing the descriptor drops the lock. The -1 makes a second call do nothing, so a test may
    // release early and the destructor can still run.
    void release() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
};

// The running instance's callback fires while the test thread turns the main context, and later
// launches run on threads or in children beside it. A test therefore reads `received_` on its own
// thread, while launch threads look only at the atomic counter.
class Rendezvous : public ::testing::Test {
protected:
    // A fatal failure here makes the framework skip the test body, so the tests can rely on the
    // folder being there.
    void SetUp() override { ASSERT_EQ(fw::prepare_rendezvous(folder_), std::nullopt); }

    // Gives null both for a failure, which is reported with its text, and for a lock held
    // elsewhere, which is not reported. Callers have to check the pointer before going on.
    std::unique_ptr<fw::PrimaryInstance> claim() {
        // The callback holds `this`, so the claimed instance must end before the fixture does. The
        // tests keep it in a local variable for that reason.
        auto claimed = fw::claim_primary(folder_, [this](Launch launch) {
            received_.push_back(std::move(launch));
            ++received_count_;
        });
        if (auto* failure = std::get_if<fw::Failure>(&claimed)) ADD_FAILURE() << failure->text;
        auto* primary = std::get_if<std::unique_ptr<fw::PrimaryInstance>>(&claimed);
        return primary ? std::move(*primary) : nullptr;
    }

    // A later launch: hands `launch` over, or fails the test if it became the running instance.
    std::variant<std::unique_ptr<fw::PrimaryInstance>, fw::HandedOver, fw::HandOverFailed, fw::Failure> later_launch(
        const Launch& launch, std::chrono::milliseconds timeout = 5s) {
        // The failure is raised when this callback runs, not when the launch merely becomes the
        // running instance. The take-over test depends on that difference, as it expects a launch
        // to become one without receiving anything.
        return fw::start_instance(folder_, launch, [](Launch) { ADD_FAILURE() << "the later launch received"; },
                                  timeout);
    }

    std::string socket_path() const { return fw::rendezvous_socket_path(folder_); }

    fw::testing::TempFolder root_;
    // Built from `root_`, so it has to be declared after it. The folder itself does not exist
    // until SetUp prepares it.
    const std::string folder_ = root_ / "com.example.app";
    std::vector<Launch> received_;
    std::atomic<int> received_count_ = 0;
};

TEST(RendezvousFolder, IsCreatedPrivateAndRefusedWhenUnsafe) {
    fw::testing::TempFolder root;
    const std::string fresh = root / "fresh";
    ASSERT_EQ(fw::prepare_rendezvous(fresh), std::nullopt);
    struct stat info {};
    ASSERT_EQ(::stat(fresh.c_str(), &info), 0);
    // The mask drops the file type and leaves the permission bits: all for the owner, nothing for
    // the group or others.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(fw::prepare_rendezvous(fresh), std::nullopt) << "an existing private folder of ours is fine";

    struct Case {
        const char* what;
        std::function<void(const std::string&)> make;
    };
    // chmod follows mkdir because the umask can take bits from mkdir's mode but not from chmod's.
    // The link points to `fresh`, which was accepted above, so a refusal can only be due to the
    // link itself.
    std::vector<Case> unsafe = {
        {"open to the group", [](const std::string& p) { ::mkdir(p.c_str(), 0700), ::chmod(p.c_str(), 0750); }},
        {"open to others", [](const std::string& p) { ::mkdir(p.c_str(), 0700), ::chmod(p.c_str(), 0701); }},
        {"a link to a private folder", [&](const std::string& p) { ::symlink(fresh.c_str(), p.c_str()); }},
        {"a file", [](const std::string& p) { fw::testing::write_bytes(p, "x"); }},
        {"inside a missing folder", [](const std::string&) {}},
    };
    // Only root may give a folder to another user, so other accounts run without this case.
    if (::geteuid() == 0) {
        unsafe.push_back({"another user's", [](const std::string& p) {
                              ::mkdir(p.c_str(), 0700);
                              EXPECT_EQ(::chown(p.c_str(), 65534, 65534), 0);
                          }});
    }
    for (std::size_t i = 0; i < unsafe.size(); ++i) {
        // Every case gets its own name, such as root/0 or root/1, so none meets what another left
        // behind. The missing-folder case needs a path whose parent does not exist either.
        const std::string path =
            std::string(unsafe[i].what) == "inside a missing folder" ? root / "missing/app" : root / std::to_string(i);
        unsafe[i].make(path);
        EXPECT_NE(fw::prepare_rendezvous(path), std::nullopt) << unsafe[i].what;
    }
}

TEST_F(Rendezvous, LaterLaunchesHandOverOneAfterAnotherAndWaitForTheAnswer) {
    auto primary = claim();
    ASSERT_TRUE(primary);
    // The texts hold what a format with separators would trip over: a bar, a line break, an empty
    // argument at the end and an empty directory. They have to arrive unchanged.
    const std::vector<Launch> launches = {
        {"/work|here", {"/usr/bin/quillbay", "a|b.md", "line\nbreak.md", ""}},
        {"", {"/usr/bin/quillbay"}},
    };
    for (std::size_t i = 0; i < launches.size(); ++i) {
        // The count is read on the launch's own thread as soon as its hand-over returns. For the
        // first launch it must already be 1; a 0 would mean that the answer came before the
        // callback had run.
        const auto seen_when_answered = beside_main_loop([&] {
            auto result = later_launch(launches[i]);
            EXPECT_TRUE(std::holds_alternative<fw::HandedOver>(result)) << i;
            return received_count_.load();
        });
        EXPECT_EQ(seen_when_answered, static_cast<int>(i + 1)) << "acknowledged only after the callback ran";
    }
    ASSERT_EQ(received_.size(), launches.size());
    for (std::size_t i = 0; i < launches.size(); ++i) {
        EXPECT_EQ(received_[i].cwd, launches[i].cwd);
        EXPECT_EQ(received_[i].args, launches[i].args);
    }
}

TEST_F(Rendezvous, LaterLaunchesAtTheSameTimeAreEachHandled) {
    auto primary = claim();
    ASSERT_TRUE(primary);
    auto first = std::async(std::launch::async, [&] { return later_launch({"/one", {"prog", "1.md"}}); });
    auto second = std::async(std::launch::async, [&] { return later_launch({"/two", {"prog", "2.md"}}); });
    // One loop serves both launches, so it has to turn until both are done. Stopping at the first
    // would leave the other without an answer.
    EXPECT_TRUE(run_main_loop_until([&] {
        return first.wait_for(0s) == std::future_status::ready && second.wait_for(0s) == std::future_status::ready;
    }));
    EXPECT_TRUE(std::holds_alternative<fw::HandedOver>(first.get()));
    EXPECT_TRUE(std::holds_alternative<fw::HandedOver>(second.get()));
    // Which launch arrives first is up to the scheduler, so the directories are sorted before they
    // are compared.
    std::vector<std::string> directories;
    for (const auto& launch : received_) directories.push_back(launch.cwd);
    std::sort(directories.begin(), directories.end());
    EXPECT_EQ(directories, (std::vector<std::string>{"/one", "/two"}));
}

TEST_F(Rendezvous, LockIsExclusiveUntilTheRunningInstanceEnds) {
    auto primary = claim();
    ASSERT_TRUE(primary);
    // Called directly because claim() gives null for a held lock and for a failure alike, and here
    // the two must be told apart.
    EXPECT_TRUE(std::holds_alternative<fw::LockHeld>(fw::claim_primary(folder_, [](Launch) {})));
    // The refused claim must not have removed the socket that the running instance still listens
    // on.
    EXPECT_TRUE(exists(socket_path()));

    primary.reset();
    EXPECT_FALSE(exists(socket_path())) << "the socket is removed at exit";
    // The second claim is a temporary, so it gives up the lock again at the end of this statement.
    EXPECT_TRUE(claim()) << "the lock was released";
}

TEST_F(Rendezvous, BadPeersAreDroppedAndTheNextLaunchStillArrives) {
    auto primary = claim();
    ASSERT_TRUE(primary);
    // The baseline for the spoiled frames. It is acknowledged at the end of the test, which shows
    // that those were refused for their one change and not for something they all share.
    const fw::Bytes good = frame_of({"/w", {"prog", "a.md"}});
    auto spoiled = [&](std::function<void(fw::Bytes&)> spoil) {
        fw::Bytes frame = good;
        spoil(frame);
        return frame;
    };
    struct Case {
        const char* what;
        fw::Bytes bytes;
        bool end_sending;
    };
    // In the second case the length bytes 0, 0x20, 0, 0 read big-endian as 0x20 * 65536 = 2097152,
    // which is 2 MiB. No body follows and the sender does not end its side, so the receiver has to
    // refuse on the header alone. The half frame does end its side; otherwise the receiver could
    // rightly wait for the rest.
    const std::vector<Case> cases = {
        {"not our magic", fw::Bytes(16, 'x'), false},
        {"a header announcing 2 MiB", {'Q', 'B', 'H', 'O', 0, 0, 0, 1, 0, 0x20, 0, 0}, false},
        {"half a frame, then the end", fw::Bytes(good.begin(), good.begin() + 20), true},
        {"a count the body does not hold", spoiled([](fw::Bytes& f) { f[15] = 9; }), false},
        {"bytes after the frame", spoiled([](fw::Bytes& f) { f.push_back(0); }), false},
    };
    for (const auto& c : cases) {
        // The expected result is closed and not no_answer: a bad peer has to be dropped before its
        // two seconds of waiting are over.
        EXPECT_EQ(beside_main_loop([&] { return raw_peer(socket_path(), c.bytes, c.end_sending); }), PeerSaw::closed)
            << c.what;
    }
    EXPECT_TRUE(received_.empty());

    EXPECT_EQ(beside_main_loop([&] { return raw_peer(socket_path(), good); }), PeerSaw::ack);
    ASSERT_EQ(received_.size(), 1u);
    EXPECT_EQ(received_[0].args, (std::vector<std::string>{"prog", "a.md"}));
}

TEST_F(Rendezvous, PeersOfAnotherUserAreRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    auto primary = claim();
    ASSERT_TRUE(primary);
    // Let the other user reach the socket at all, so that only the peer check stands in its way.
    ASSERT_EQ(::chmod(root_.path().c_str(), 0711), 0);
    // Passing through a folder needs its search bit, and connecting needs write permission on the
    // socket file. If either were missing, the child would report no_connection and the peer check
    // would not be reached.
    ASSERT_EQ(::chmod(folder_.c_str(), 0711), 0);
    ASSERT_EQ(::chmod(socket_path().c_str(), 0666), 0);
    const fw::Bytes frame = frame_of({"/w", {"prog", "a.md"}});

    const int status = in_child_process([&] {
        // The group changes first, because after setuid the process may no longer change it. The
        // 10 lies outside the PeerSaw values; a 0 would read as the expected closed.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) return 10;
        return static_cast<int>(raw_peer(socket_path(), frame));
    });
    EXPECT_EQ(exit_code(status), static_cast<int>(PeerSaw::closed));
    EXPECT_TRUE(received_.empty());
}

TEST_F(Rendezvous, AHolderThatNeverAnswersFailsTheLaterLaunch) {
    struct Case {
        const char* what;
        bool listening;
    };
    // The two cases stop the later launch at different points: without a socket it cannot connect
    // at all, and with one it connects but gets no acknowledgement.
    for (const Case c : {Case{"lock held, no socket", false}, Case{"lock held, socket never served", true}}) {
        // Declared inside the loop, so each round frees the lock before the next takes it. A lock
        // still held would make the next round's flock fail.
        ForeignLock lock(folder_);
        int listener = -1;
        if (c.listening) {
            listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            std::strncpy(address.sun_path, socket_path().c_str(), sizeof(address.sun_path) - 1);
            ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
            // Nothing ever accepts here. The kernel still completes connections into the backlog,
            // so the later launch can connect and then waits in vain.
            ASSERT_EQ(::listen(listener, 4), 0);
        }
        // Runs on the test thread, as no receiver needs the main context. The short timeout keeps
        // each round near a third of a second.
        auto result = later_launch({"/w", {"prog", "a.md"}}, 300ms);
        EXPECT_TRUE(std::holds_alternative<fw::HandOverFailed>(result)) << c.what;
        // Closing leaves the socket file in place. It is unlinked as well, so that nothing of this
        // round stays at the path.
        if (listener >= 0) ::close(listener);
        ::unlink(socket_path().c_str());
    }
}

TEST_F(Rendezvous, ALaterLaunchTakesOverWhenTheHolderEndsMeanwhile) {
    ForeignLock lock(folder_);
    auto result = std::async(std::launch::async, [&] { return later_launch({"/w", {"prog"}}, 5s); });
    // Gives the launch time to meet the held lock first. 200 ms is well inside its 5 s, so it is
    // still trying when the lock is freed.
    std::this_thread::sleep_for(200ms);
    lock.release();
    auto outcome = result.get();
    // `outcome` owns the new running instance and lives to the end of the test, which is why its
    // socket still exists below.
    ASSERT_TRUE(std::holds_alternative<std::unique_ptr<fw::PrimaryInstance>>(outcome));
    EXPECT_TRUE(exists(socket_path()));
}

TEST_F(Rendezvous, ASocketFileLeftByACrashIsReplaced) {
    // Closing a bound Unix socket does not remove its file. That leaves what a crash would: a path
    // that is taken, with no listener and no lock. Binding to it again fails until the file is
    // gone.
    const int dead = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socket_path().c_str(), sizeof(address.sun_path) - 1);
    ASSERT_EQ(::bind(dead, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ::close(dead);

    auto primary = claim();
    ASSERT_TRUE(primary);
    // Claiming alone would not show that the new socket works, so a real hand-over goes through
    // it.
    auto result = beside_main_loop([&] { return later_launch({"/w", {"prog", "a.md"}}); });
    EXPECT_TRUE(std::holds_alternative<fw::HandedOver>(result));
    EXPECT_EQ(received_.size(), 1u);
}

// Records what the plugin and the shell's callback ask of the application.
class RecordingHost final : public fw::Host {
public:
    RecordingHost() {
        config_.identifier = "com.example.quillbay-test";
        config_.product_name = "Quillbay Test";
    }
    const fw::AppConfig& config() const override { return config_; }
    // Tasks run at once on the calling thread, so whatever they ask of the host is recorded by the
    // time the call returns.
    void on_main(std::function<void()> task) override { task(); }
    void on_worker(std::function<void()> task) override { task(); }
    void emit(const std::string& event, const nlohmann::json& payload) override {
        calls.push_back("emit " + event + " " + payload.dump());
    }
    bool present_window(std::string_view label) override {
        calls.push_back("present " + std::string(label));
        // Answers that no window was presented. The cases for the second-instance callback still
        // expect its emit after this, so it must not depend on the answer.
        return false;
    }
    void on_exit(std::function<void()> cleanup) override { cleanups.push_back(std::move(cleanup)); }

    // Runs the cleanups last registered first and then forgets them, so a second call does
    // nothing. The destructor does not run them; a test that needs them has to call this.
    void exit() {
        for (auto it = cleanups.rbegin(); it != cleanups.rend(); ++it) (*it)();
        cleanups.clear();
    }

    std::vector<std::string> calls;
    std::vector<std::function<void()>> cleanups;

private:
    fw::AppConfig config_;
};

class SingleInstancePlugin : public ::testing::Test {
protected:
    void SetUp() override {
        // The text is copied, because the pointer from g_getenv may not outlive a later change of
        // the variable.
        const char* previous = g_getenv("XDG_RUNTIME_DIR");
        if (previous) previous_runtime_ = previous;
        g_setenv("XDG_RUNTIME_DIR", runtime_.path().c_str(), TRUE);
    }
    void TearDown() override {
        // A variable that was unset before must be unset again. An empty value would not be the
        // same state.
        if (previous_runtime_) {
            g_setenv("XDG_RUNTIME_DIR", previous_runtime_->c_str(), TRUE);
        } else {
            g_unsetenv("XDG_RUNTIME_DIR");
        }
    }

    // The callback stores into this fixture. In a forked child that is the child's own copy, so a
    // launch shows up in the parent only if it was handed over.
    std::unique_ptr<fw::Plugin> plugin(std::chrono::milliseconds timeout = 5s) {
        return fw::single_instance_plugin(
            [this](fw::Host&, const std::vector<std::string>& args, const std::string& cwd) {
                received_.push_back({cwd, args});
            },
            timeout);
    }

    std::string folder() const { return fw::rendezvous_folder(RecordingHost().config().identifier); }

    fw::testing::TempFolder runtime_;
    std::optional<std::string> previous_runtime_;
    std::vector<Launch> received_;
};

TEST_F(SingleInstancePlugin, MeetsInTheRuntimeDirectoryOrAPerUserTempFolder) {
    const std::string id = RecordingHost().config().identifier;
    EXPECT_EQ(fw::rendezvous_folder(id), runtime_ / id);
    // The user id keeps users apart in the shared temporary folder: for id 1000 the name ends in
    // "-1000".
    const std::string per_user = std::string(g_get_tmp_dir()) + "/" + id + "-" + std::to_string(::geteuid());
    g_setenv("XDG_RUNTIME_DIR", "relative/dir", TRUE);
    EXPECT_EQ(fw::rendezvous_folder(id), per_user) << "a relative runtime directory is not one";
    g_unsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(fw::rendezvous_folder(id), per_user);
}

TEST_F(SingleInstancePlugin, ALaterLaunchHandsOverItsCommandLineAndEndsWithZero) {
    RecordingHost host;
    auto running = plugin();
    running->initialize(host);
    ASSERT_EQ(host.cleanups.size(), 1u) << "the running instance cleans up at exit";

    // The child builds a plugin and host of its own, as a second start of the program would. Exit
    // code 0 can only come from inside initialize, since a return from it leads to 3.
    const int status = in_child_process([&] {
        RecordingHost later;
        plugin()->initialize(later);
        return 3;  // initialize came back: no hand-over happened
    });
    EXPECT_EQ(exit_code(status), 0);
    ASSERT_EQ(received_.size(), 1u);
    const Launch ours = fw::this_launch();  // a forked child has the same command line and directory
    EXPECT_EQ(received_[0].args, ours.args);
    EXPECT_EQ(received_[0].cwd, ours.cwd);

    // A running instance that does not answer: the later launch says so and does not end with 0.
    const int unanswered = in_child_process(
        [&] {
            RecordingHost later;
            plugin(300ms)->initialize(later);
            return 3;
        },
        /*turn_main_loop=*/false);
    // The running instance still holds the lock and its socket here, but the parent waits without
    // turning the main context, so nothing is answered. The launch then gives up after its 300 ms.
    EXPECT_EQ(exit_code(unanswered), 1);

    host.exit();
    EXPECT_FALSE(exists(fw::rendezvous_socket_path(folder())));
    EXPECT_TRUE(std::holds_alternative<std::unique_ptr<fw::PrimaryInstance>>(
        fw::claim_primary(folder(), [](Launch) {})))
        << "the lock was released at exit";
}

TEST_F(SingleInstancePlugin, AnUnsafeFolderLeavesTheInstanceRunningAlone) {
    // Made before the plugin starts, so the plugin meets a folder that already exists with bits
    // for the group and others.
    ASSERT_EQ(::mkdir(folder().c_str(), 0755), 0);
    RecordingHost host;
    plugin()->initialize(host);
    // No cleanup means that nothing was claimed. That initialize returned at all shows that the
    // application goes on instead of ending.
    EXPECT_TRUE(host.cleanups.empty());
    EXPECT_FALSE(exists(fw::rendezvous_socket_path(folder())));
}

}  // namespace

namespace quillbay {
namespace {

TEST(OnSecondInstance, PresentsTheWindowAndEmitsOnlyWhenPathsRemain) {
    fw::testing::TempFolder dir;
    for (const char* name : {"a.md", "b.markdown", "c.txt"}) fw::testing::write_bytes(dir / name, "x");
    const std::string d = dir.path().string();
    const std::string present = "present main";
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string cwd;
        std::vector<std::string> calls;
    };
    // The expected calls are compared as whole texts and in order, so the window has to be
    // presented before the paths go out. A single path is still sent as a list. `missing.md` is
    // never created, so a fitting extension alone is not enough.
    const std::vector<Case> cases = {
        {"relative paths resolve against the later launch's directory",
         {"/usr/bin/quillbay", "a.md", "c.txt", "b.markdown"}, d,
         {present, "emit open-markdown-files " + nlohmann::json{d + "/a.md", d + "/b.markdown"}.dump()}},
        {"only the program path", {"/usr/bin/quillbay"}, d, {present}},
        {"the program path is never a document", {d + "/a.md"}, d, {present}},
        {"only other files", {"/usr/bin/quillbay", "c.txt", "missing.md"}, d, {present}},
        {"an unknown directory keeps only absolute paths",
         {"/usr/bin/quillbay", "a.md", d + "/b.markdown"}, "",
         {present, "emit open-markdown-files " + nlohmann::json{d + "/b.markdown"}.dump()}},
    };
    // Our own directory holds the same names, so a path resolved against it would show up.
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(d);
    for (const auto& c : cases) {
        // A fresh host for each case, so that calls do not add up across cases.
        RecordingHost host;
        on_second_instance(host, c.args, c.cwd);
        EXPECT_EQ(host.calls, c.calls) << c.what;
    }
    // The working directory belongs to the whole process. It has to be put back before `dir` is
    // deleted at the end of this test, or later tests would start in a folder that is gone.
    std::filesystem::current_path(previous);
}

}  // namespace
}  // namespace quillbay
