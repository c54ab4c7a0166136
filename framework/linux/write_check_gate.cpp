/*
 * Turns the start argument into a hook that holds a checked write by polling for the gate file
 * until it is gone or the time is up.
 */
#include "framework/linux/write_check_gate.h"

#include <sys/stat.h>

#include <chrono>
#include <string>
#include <string_view>
#include <thread>

#include "framework/linux/automation.h"
#include "framework/plugins/fs/atomic_write.h"

namespace fw::gtk {

void install_write_check_gate() {
#if QUILLBAY_TEST_HOOKS
    constexpr std::string_view flag = "--write-check-gate=";
    for (const std::string& argument : process_arguments()) {
        if (!argument.starts_with(flag)) continue;
        // Setting a hook replaces the one before, so of several flags the last counts.
        set_before_comparison_hook([gate = argument.substr(flag.size())](const std::string&) {
            // A gate left closed by a failed test must not hang the writer for ever.
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            struct stat status {};
            // A failing stat opens the gate, whatever the reason for the failure.
            while (::stat(gate.c_str(), &status) == 0 && std::chrono::steady_clock::now() < until) {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
    }
#endif
}

}  // namespace fw::gtk
