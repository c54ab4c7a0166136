/*
 * Answers the page's "startup_files" command by running the launch arguments and directory of this
 * process through the same path rule that serves later launches.
 */
#include "src/lib/commands.h"

#include "framework/plugins/single_instance/launch.h"
#include "src/lib/markdown_paths.h"

namespace quillbay {

bool handle_command(fw::CommandCall& call) {
    if (call.name != "startup_files") return false;
    call.respond(fw::Reply::json(startup_files()));
    return true;
}

nlohmann::json startup_files() {
    const fw::Launch launch = fw::this_launch();
    return collect_markdown_paths(launch.args, launch.cwd);
}

}  // namespace quillbay
