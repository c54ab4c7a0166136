// How instances of one application find each other: a private folder holding a lock file, which
// the running instance keeps locked for its whole life, and a Unix socket it listens on. A later
// launch hands its command line over through the socket and waits for the acknowledgement.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "framework/core/invocation.h"
#include "framework/plugins/plugins.h"
#include "framework/plugins/single_instance/launch.h"

namespace fw {

// $XDG_RUNTIME_DIR/<identifier>, or <temp dir>/<identifier>-<uid> without a runtime directory.
std::string rendezvous_folder(const std::string& identifier);

// Creates `folder` (0700) when it is missing. Refuses a folder that is a symbolic link, belongs
// to another user or is open to group or others: a lock or socket there could be someone else's.
std::optional<Failure> prepare_rendezvous(const std::string& folder);

// The lock file and the socket inside the folder.
std::string rendezvous_lock_path(const std::string& folder);
std::string rendezvous_socket_path(const std::string& folder);

// Called on the main loop's thread with each well-formed launch a peer of our own user sends.
using ReceiveLaunch = std::function<void(Launch)>;

// The running instance: holds the lock and answers hand-overs on the default main context.
// Destroying it closes and removes the socket and releases the lock.
class PrimaryInstance {
public:
    virtual ~PrimaryInstance() = default;
};

// Another process holds the lock.
struct LockHeld {};

// One attempt to become the running instance in a prepared folder.
std::variant<std::unique_ptr<PrimaryInstance>, LockHeld, Failure> claim_primary(const std::string& folder,
                                                                                ReceiveLaunch receive);

// The launch was handed to the running instance, which acknowledged it.
struct HandedOver {};

// Another instance holds the lock but did not take the launch.
struct HandOverFailed {
    std::string reason;
};

// Becomes the running instance, or hands `launch` to the one that holds the lock and waits for its
// acknowledgement. While the lock's holder is still starting or is ending, keeps trying (either to
// connect or to take the lock) until `timeout` has passed. A Failure is a problem of this process
// (the lock or the socket could not be set up), not of the hand-over.
std::variant<std::unique_ptr<PrimaryInstance>, HandedOver, HandOverFailed, Failure> start_instance(
    const std::string& folder, const Launch& launch, ReceiveLaunch receive, std::chrono::milliseconds timeout);

// The single-instance plugin with its own limit on how long a later launch waits.
std::unique_ptr<Plugin> single_instance_plugin(SecondInstanceCallback on_second_instance,
                                               std::chrono::milliseconds ack_timeout);

}  // namespace fw
