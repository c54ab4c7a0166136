// The page listeners of one web view, and the scripts that hand events to them.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace fw {

// The framework's own events.
inline constexpr std::string_view close_requested_event = "quillbay://close-requested";
inline constexpr std::string_view drag_enter_event = "quillbay://drag-enter";
inline constexpr std::string_view drag_over_event = "quillbay://drag-over";
inline constexpr std::string_view drag_drop_event = "quillbay://drag-drop";
inline constexpr std::string_view drag_leave_event = "quillbay://drag-leave";

// The shell's broadcast of the files a later launch hands over: one that comes while the page is still
// starting must wait for the page's listener, or those files would be lost.
inline constexpr std::string_view open_files_event = "open-markdown-files";

// Whom a listener listens to, or whom an event is sent to.
struct EventTarget {
    enum class Kind { any, window, webview };
    Kind kind = Kind::any;
    std::string label;  // for window and webview

    static EventTarget any() { return {}; }
    static EventTarget window(std::string label) { return {Kind::window, std::move(label)}; }
    static EventTarget webview(std::string label) { return {Kind::webview, std::move(label)}; }
};

// {"kind": "Any"}, {"kind": "Window", "label": …} or {"kind": "Webview", "label": …}; nothing otherwise.
std::optional<EventTarget> parse_event_target(const nlohmann::json& target);

// True when a listener of `listener` receives an event sent to `sent_to`: a broadcast (Any) reaches every
// listener, a listener of Any hears everything, and otherwise kind and label must both agree.
bool target_matches(const EventTarget& listener, const EventTarget& sent_to);

// The script that hands one event to the page's callback `handler`. Only JSON texts are spliced in, and
// a JSON text is a valid script expression.
std::string delivery_script(std::uint64_t handler, std::string_view event, std::uint64_t listener_id,
                            const nlohmann::json& payload);

// Listeners live from `listen` until `unlisten` or until the page goes away (`clear`): their callbacks
// live in the page. Use from the main thread only; `run_script` runs a script in the page at once.
class EventHub {
public:
    using RunScript = std::function<void(const std::string& script)>;

    // A broadcast of an event named in `held` that finds no listener waits for the first listener of
    // that name, which then receives every waiting one in order: what arrives while the page is still
    // starting is not lost.
    explicit EventHub(RunScript run_script, std::set<std::string, std::less<>> held = {});

    // Answers the new listener's id; ids are never reused.
    std::uint64_t listen(std::string event, EventTarget target, std::uint64_t handler);
    // Removes the listener `id` of `event`; an unknown one is no failure.
    void unlisten(std::string_view event, std::uint64_t id);

    // Sends `event` to every listener whose target matches `to`; answers how many received it.
    std::size_t emit(std::string_view event, const EventTarget& to, const nlohmann::json& payload);

    bool has_listener(std::string_view event, const EventTarget& to) const;

    // The page went away, and every callback with it.
    void clear();

private:
    struct Listener {
        std::uint64_t id;
        std::string event;
        EventTarget target;
        std::uint64_t handler;
    };
    struct Waiting {
        std::string event;
        nlohmann::json payload;
    };

    void deliver(const Listener& listener, const nlohmann::json& payload) const;

    RunScript run_script_;
    std::set<std::string, std::less<>> held_;
    std::vector<Listener> listeners_;
    std::vector<Waiting> waiting_;
    std::uint64_t next_id_ = 1;
};

}  // namespace fw
