// A display of the suite's own for the suites that show GTK windows, and a main-loop wait.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>
#include <gtk/gtk.h>

extern char** environ;

namespace fw::testing {

// An X server for this suite alone; ended by its id when the suite ends. Register it with
// ::testing::AddGlobalTestEnvironment(new XvfbDisplay).
class XvfbDisplay final : public ::testing::Environment {
public:
    void SetUp() override {
        int pipe_fds[2];
        ASSERT_EQ(::pipe(pipe_fds), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);    // first: it may be descriptor 3 itself
        posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 3);  // Xvfb writes its display number there
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        const char* argv[] = {"Xvfb", "-displayfd", "3", "-screen", "0", "1280x800x24", "-nolisten", "tcp", nullptr};
        const int spawned = posix_spawnp(&pid_, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(pipe_fds[1]);
        ASSERT_EQ(spawned, 0) << "Xvfb could not be started";

        std::string number;
        char c;
        while (::read(pipe_fds[0], &c, 1) == 1 && c != '\n') number += c;
        ::close(pipe_fds[0]);
        ASSERT_FALSE(number.empty()) << "Xvfb named no display";
        ::setenv("DISPLAY", (":" + number).c_str(), 1);
        ::setenv("GSETTINGS_BACKEND", "memory", 1);
        ::setenv("NO_AT_BRIDGE", "1", 1);
        ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
    }

    void TearDown() override {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }

private:
    pid_t pid_ = -1;
};

// Runs the main loop until `ready` holds, for at most `seconds`; answers whether it held.
template <typename Ready>
bool spin_until(Ready ready, int seconds = 5) {
    const gint64 deadline = g_get_monotonic_time() + seconds * G_USEC_PER_SEC;
    while (!ready()) {
        if (g_get_monotonic_time() > deadline) return false;
        if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(1000);
    }
    return true;
}

}  // namespace fw::testing
