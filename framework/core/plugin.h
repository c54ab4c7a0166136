// A plugin: a named group of bridge commands, optionally a page script, and an initialisation step.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "framework/core/acl.h"
#include "framework/core/host.h"
#include "framework/core/invocation.h"

namespace fw {

class Plugin {
public:
    virtual ~Plugin() = default;

    // "fs": its commands are named "plugin:fs|<command>".
    virtual std::string name() const = 0;

    // Called once, in order of registration, when the application is built and before any window
    // exists. A plugin may end the process here (the single-instance hand-over does).
    virtual void initialize(Host&) {}

    // Scripts the web view runs in every page before the page's own scripts.
    virtual std::vector<std::string> page_scripts() const { return {}; }

    // Runs a command that the gate has allowed, checking its own arguments against `scope`.
    // Must call `respond` exactly once, on any thread, when it answers true.
    // Answers false, without calling `respond`, when the plugin has no such command.
    virtual bool invoke(std::string_view command, Invocation call, const Scope& scope, Host& host, Respond respond) = 0;
};

}  // namespace fw
