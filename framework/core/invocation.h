// One call from the page to the native side, and what it answers.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

namespace fw {

using Bytes = std::vector<std::uint8_t>;

// Header names are stored lower-case, as HTTP treats them case-insensitively.
using Headers = std::map<std::string, std::string>;

// Who is calling: the transport fills this in from the request, never from the page's words.
struct Caller {
    std::string window_label;  // "main"
    bool own_page = false;     // top frame of our own page origin
};

struct Invocation {
    std::string command;  // "plugin:fs|read_text_file" or an application command such as "startup_files"
    Caller caller;
    Headers headers;
    // A JSON call carries an object of named arguments; a raw-bytes call (file writes) carries the bytes.
    std::variant<nlohmann::json, Bytes> body = nlohmann::json::object();

    const nlohmann::json* json() const { return std::get_if<nlohmann::json>(&body); }
    const Bytes* bytes() const { return std::get_if<Bytes>(&body); }
};

// JSON already written out, for answers whose objects must keep their members in order (nlohmann::json
// sorts them by name): rows keyed by column name, in column order.
struct JsonText {
    std::string text;
};

// A successful answer: JSON (null for "nothing"), JSON text, or raw bytes.
struct Reply {
    std::variant<nlohmann::json, Bytes, JsonText> value = nullptr;

    static Reply json(nlohmann::json j) { return Reply{std::move(j)}; }
    static Reply json_text(std::string text) { return Reply{JsonText{std::move(text)}}; }
    static Reply bytes(Bytes b) { return Reply{std::move(b)}; }
    static Reply none() { return Reply{nullptr}; }
};

// Every failure reaches the page as a plain text.
struct Failure {
    std::string text;
};

using Outcome = std::variant<Reply, Failure>;

// Called exactly once per invocation, from any thread; the transport hands the answer to the main loop.
using Respond = std::function<void(Outcome)>;

}  // namespace fw
