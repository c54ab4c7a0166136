#include "src/lib/second_instance.h"

#include <nlohmann/json.hpp>

#include "src/lib/markdown_paths.h"

namespace quillbay {
namespace {

bool is_absolute(const std::string& path) { return !path.empty() && path.front() == '/'; }

// A later launch that could not read its directory sends an empty one. Against our own directory
// its relative arguments would name other files, so only its absolute ones are kept.
std::vector<std::string> resolvable_args(const std::vector<std::string>& args, const std::string& cwd) {
    if (is_absolute(cwd) || args.empty()) return args;
    std::vector<std::string> kept{args.front()};
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (is_absolute(args[i])) kept.push_back(args[i]);
    }
    return kept;
}

}  // namespace

void on_second_instance(fw::Host& host, const std::vector<std::string>& args, const std::string& cwd) {
    host.present_window("main");
    const auto paths = collect_markdown_paths(resolvable_args(args, cwd), cwd);
    if (!paths.empty()) host.emit("open-markdown-files", nlohmann::json(paths));
}

}  // namespace quillbay
