// The core "event" plugin: the page's listen and unlisten, on the event hub of the calling web view.
#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include "framework/core/event_hub.h"
#include "framework/core/plugin.h"

namespace fw {

// The hub of the web view of the window `window_label`; null when there is none. Called on the main
// thread, where the hub lives.
using EventHubLookup = std::function<std::shared_ptr<EventHub>(std::string_view window_label)>;

// Commands listen {event, target, handler} → listener id, and unlisten {event, eventId}.
std::unique_ptr<Plugin> event_plugin(EventHubLookup hub_of);

}  // namespace fw
