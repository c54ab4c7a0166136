/*
 * Keeps a page's listeners and turns an event into one script call per matching listener. A
 * broadcast whose name is held and which finds no listener is queued instead, and the next listen
 * for that name drains the queue. Both paths end in deliver, which passes the page's callback
 * number to the script. The lists are settled before scripts run, because a script runner may call
 * back into the hub.
 */
#include "framework/core/event_hub.h"

#include <algorithm>

namespace fw {
namespace {

// Paths from the system need not be UTF-8; an invalid sequence becomes U+FFFD instead of an exception.
std::string json_text(const nlohmann::json& value) {
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

std::optional<EventTarget> parse_event_target(const nlohmann::json& target) {
    if (!target.is_object()) return std::nullopt;
    const auto kind = target.find("kind");
    if (kind == target.end() || !kind->is_string()) return std::nullopt;
    // A label beside "Any" is ignored; the other two kinds are refused without one.
    if (*kind == "Any") return EventTarget::any();

    const auto label = target.find("label");
    if (label == target.end() || !label->is_string()) return std::nullopt;
    if (*kind == "Window") return EventTarget::window(label->get<std::string>());
    if (*kind == "Webview") return EventTarget::webview(label->get<std::string>());
    return std::nullopt;
}

// Window "main" and webview "main" do not match each other, although their labels agree.
bool target_matches(const EventTarget& listener, const EventTarget& sent_to) {
    if (sent_to.kind == EventTarget::Kind::any || listener.kind == EventTarget::Kind::any) return true;
    return listener.kind == sent_to.kind && listener.label == sent_to.label;
}

// Handler 7, event "x", listener 3 and a null payload give
// window.__QUILLBAY_INTERNALS__.deliver(7, {"event":"x","id":3,"payload":null}).
std::string delivery_script(std::uint64_t handler, std::string_view event, std::uint64_t listener_id,
                            const nlohmann::json& payload) {
    const nlohmann::json record = {{"event", event}, {"id", listener_id}, {"payload", payload}};
    return "window.__QUILLBAY_INTERNALS__.deliver(" + std::to_string(handler) + ", " + json_text(record) + ")";
}

EventHub::EventHub(RunScript run_script, std::set<std::string, std::less<>> held)
    : run_script_(std::move(run_script)), held_(std::move(held)) {}

std::uint64_t EventHub::listen(std::string event, EventTarget target, std::uint64_t handler) {
    const Listener listener{next_id_++, std::move(event), std::move(target), handler};
    listeners_.push_back(listener);
    if (held_.contains(listener.event)) {
        // Held events are broadcasts, so the first listener of their name receives them all, in order.
        const auto others = std::stable_partition(waiting_.begin(), waiting_.end(),
                                                  [&](const Waiting& w) { return w.event == listener.event; });
        std::vector<Waiting> due(std::make_move_iterator(waiting_.begin()), std::make_move_iterator(others));
        // The due entries leave the queue before the first script runs, so a listener added during
        // that run cannot receive them again.
        waiting_.erase(waiting_.begin(), others);
        for (const Waiting& waiting : due) deliver(listener, waiting.payload);
    }
    return listener.id;
}

void EventHub::unlisten(std::string_view event, std::uint64_t id) {
    std::erase_if(listeners_, [&](const Listener& l) { return l.id == id && l.event == event; });
}

std::size_t EventHub::emit(std::string_view event, const EventTarget& to, const nlohmann::json& payload) {
    // The receivers are chosen first: a script runner may come back to the hub while the loop runs.
    std::vector<Listener> receivers;
    std::copy_if(listeners_.begin(), listeners_.end(), std::back_inserter(receivers),
                 [&](const Listener& l) { return l.event == event && target_matches(l.target, to); });
    for (const Listener& listener : receivers) deliver(listener, payload);

    // A queued broadcast still answers 0. An event aimed at one window or web view is dropped when
    // nobody matches.
    if (receivers.empty() && to.kind == EventTarget::Kind::any && held_.contains(event)) {
        waiting_.push_back(Waiting{std::string(event), payload});
    }
    return receivers.size();
}

bool EventHub::has_listener(std::string_view event, const EventTarget& to) const {
    return std::any_of(listeners_.begin(), listeners_.end(),
                       [&](const Listener& l) { return l.event == event && target_matches(l.target, to); });
}

// Queued broadcasts and the id counter stay, so the next page's listener still gets what waited,
// and old ids do not come back.
void EventHub::clear() { listeners_.clear(); }

void EventHub::deliver(const Listener& listener, const nlohmann::json& payload) const {
    run_script_(delivery_script(listener.handler, listener.event, listener.id, payload));
}

}  // namespace fw
