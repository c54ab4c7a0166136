// Plugins whose real implementation is still to come. Each registers under its name and answers no
// command yet, so the application is set up in its final order.
#include "framework/plugins/plugins.h"

namespace fw {
namespace {

class PendingPlugin final : public Plugin {
public:
    explicit PendingPlugin(std::string name) : name_(std::move(name)) {}

    std::string name() const override { return name_; }
    bool invoke(std::string_view, Invocation, const Scope&, Host&, Respond) override { return false; }

private:
    std::string name_;
};

}  // namespace

// The native open and save dialogs and the page script for alert and confirm come with their own work.
std::unique_ptr<Plugin> dialog_plugin() { return std::make_unique<PendingPlugin>("dialog"); }

}  // namespace fw
