// The bridge's router: the permission gate, then the plugin or the application's command handler.
#pragma once

#include <memory>
#include <vector>

#include "framework/core/acl.h"
#include "framework/core/app.h"
#include "framework/core/host.h"
#include "framework/core/invocation.h"
#include "framework/core/plugin.h"

namespace fw {

class Dispatcher {
public:
    Dispatcher(const Authority& authority, std::vector<Plugin*> plugins, CommandHandler handler);

    // Answers `call` through `respond`, exactly once. A plugin command runs only when the gate
    // allows it; an application command goes to the command handler (no gate).
    void dispatch(Invocation call, Host& host, Respond respond) const;

private:
    const Authority& authority_;
    std::vector<Plugin*> plugins_;
    CommandHandler handler_;
};

}  // namespace fw
