// The rule that picks the Markdown paths out of a command line.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillbay {

// The path to open for one argument, or nothing. The argument passes when its extension is "md" or
// "markdown" (ASCII case folded) and the file system has metadata for it (links followed; a
// folder passes too). A relative argument is joined to `base` as written, without normalisation;
// with an empty base it stays as written. An argument that is not valid UTF-8 or holds a NUL byte
// never passes, nor does a relative one when `base` is such a text: as text they would name some
// other file.
std::optional<std::string> resolve_markdown_arg(std::string_view arg, std::string_view base);

// resolve_markdown_arg over every argument after the first (the program's own path), in order,
// duplicates kept.
std::vector<std::string> collect_markdown_paths(const std::vector<std::string>& args, std::string_view base);

}  // namespace quillbay
