#include <cstdio>
#include <cstdlib>

#include "framework/core/context.h"
#include "framework/linux/single_instance_channel.h"
#include "framework/plugins/plugins.h"

namespace fw {
namespace {

// How long a later launch waits for the running instance to take its command line.
constexpr std::chrono::milliseconds default_ack_timeout{10'000};

// Ends a later launch before any window exists. No plugin of the application has registered a
// clean-up yet (this one is initialised first), and the framework's worker threads are already
// running, so static destructors are skipped rather than run beside them; only output is flushed.
[[noreturn]] void end_later_launch(int code) {
    std::fflush(nullptr);
    std::_Exit(code);
}

class SingleInstancePlugin final : public Plugin {
public:
    SingleInstancePlugin(SecondInstanceCallback callback, std::chrono::milliseconds ack_timeout)
        : callback_(std::move(callback)), ack_timeout_(ack_timeout) {}

    std::string name() const override { return "single-instance"; }

    void initialize(Host& host) override {
        const std::string folder = rendezvous_folder(host.config().identifier);
        if (auto failure = prepare_rendezvous(folder)) return run_alone(host, *failure);

        auto receive = [&host, callback = callback_](Launch launch) { callback(host, launch.args, launch.cwd); };
        auto started = start_instance(folder, this_launch(), std::move(receive), ack_timeout_);

        if (auto* primary = std::get_if<std::unique_ptr<PrimaryInstance>>(&started)) {
            // Shared only so that the clean-up can own it; nothing else keeps a reference.
            host.on_exit([instance = std::shared_ptr<PrimaryInstance>(std::move(*primary))]() mutable {
                instance.reset();
            });
        } else if (std::holds_alternative<HandedOver>(started)) {
            end_later_launch(0);
        } else if (auto* failed = std::get_if<HandOverFailed>(&started)) {
            // Ending with 0 would tell the caller the files were opened; they were not.
            std::fprintf(stderr, "%s: could not hand the command line to the running instance: %s\n",
                         program_name(host).c_str(), failed->reason.c_str());
            end_later_launch(1);
        } else {
            run_alone(host, std::get<Failure>(started));
        }
    }

    bool invoke(std::string_view, Invocation, const Scope&, Host&, Respond) override { return false; }

private:
    static std::string program_name(Host& host) {
        const auto& config = host.config();
        return config.product_name.empty() ? config.identifier : config.product_name;
    }

    // Without a safe meeting place this instance neither receives nor sends a hand-over.
    static void run_alone(Host& host, const Failure& failure) {
        std::fprintf(stderr, "%s: running without single-instance hand-over: %s\n", program_name(host).c_str(),
                     failure.text.c_str());
    }

    SecondInstanceCallback callback_;
    std::chrono::milliseconds ack_timeout_;
};

}  // namespace

std::unique_ptr<Plugin> single_instance_plugin(SecondInstanceCallback on_second_instance,
                                               std::chrono::milliseconds ack_timeout) {
    return std::make_unique<SingleInstancePlugin>(std::move(on_second_instance), ack_timeout);
}

std::unique_ptr<Plugin> single_instance_plugin(SecondInstanceCallback on_second_instance) {
    return single_instance_plugin(std::move(on_second_instance), default_ack_timeout);
}

}  // namespace fw
