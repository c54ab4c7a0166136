// The bridge's calls as the ipc scheme carries them, without the web view: the command in the URI
// path, who is calling, the body as an invocation, and the outcome as an HTTP answer.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "framework/core/asset_protocol.h"
#include "framework/core/invocation.h"

namespace fw {

// "/plugin%3Afs%7Cread_file" → "plugin:fs|read_file". Nothing when the path is not one
// percent-encoded, non-empty UTF-8 name.
std::optional<std::string> command_from_path(std::string_view uri_path);

// Our own page calls from the web view of a window (`window_label`), with our page origin as its
// `origin` header (lower-case names); every other request is no call of our page.
Caller identify_caller(const Headers& headers, const std::optional<std::string>& window_label);

// An "application/octet-stream" body is a raw-bytes call; any other body holds the JSON object of
// named arguments. A body that is no JSON object fails with a text.
std::variant<Invocation, Failure> build_invocation(std::string command, Caller caller, Headers headers, Bytes body);

// 200 with JSON text, 200 with the bytes and "Quillbay-Answer: bytes", or 400 with the failure text.
HttpResponse answer_for(Outcome outcome);

// A request that is not our page's own call: nothing ran.
HttpResponse refusal(std::string_view command);

}  // namespace fw
