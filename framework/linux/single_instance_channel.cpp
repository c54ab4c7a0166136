/*
 * Settles which launch of an application stays running and carries the command lines of later ones
 * to it. start_instance asks claim_primary for the lock; the winner gets a Primary, whose sources
 * on the default main context accept peers and give each a Connection that gathers one frame,
 * passes the launch on and answers with one byte. A loser encodes its launch and hand_over_once
 * sends it, waiting in poll. The lock alone decides who is primary, so the socket is created only
 * after taking it and removed before letting it go. prepare_rendezvous has to have accepted the
 * folder first.
 */
#include "framework/linux/single_instance_channel.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <glib-unix.h>
#include <glib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <thread>
#include <utility>

#include "framework/core/unique_fd.h"
#include "framework/linux/gobject_ptr.h"
#include "framework/plugins/single_instance/handover_message.h"

namespace fw {
namespace {

using Clock = std::chrono::steady_clock;

// A peer that connects and then sends nothing is given up on after this long.
constexpr guint connection_idle_limit_seconds = 10;
// Pause between two attempts while the lock's holder is starting or ending.
constexpr std::chrono::milliseconds retry_pause{50};

std::string system_error(const std::string& what) { return what + ": " + std::strerror(errno); }


// Unreferencing alone would not stop the callbacks, because the main context holds its own
// reference to an attached source.
void detach(GSource* source) {
    g_source_destroy(source);
    g_source_unref(source);
}
using SourcePtr = gtk::GPtr<GSource, detach>;

// Attaches a source to the default main context, where the application's main loop runs.
template <typename Callback>
SourcePtr attach(GSource* source, Callback callback, void* data) {
    // GLib calls fd sources with (fd, condition, data) and timeouts with (data) alone; the cast
    // hides the type, so nothing checks that a callback matches its source.
    g_source_set_callback(source, reinterpret_cast<GSourceFunc>(reinterpret_cast<void (*)()>(callback)), data, nullptr);
    g_source_attach(source, nullptr);
    return SourcePtr(source);
}

std::optional<sockaddr_un> socket_address(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path holds 108 bytes on Linux and the terminating NUL needs one: 107 characters fit, 108
    // are refused rather than cut short.
    if (path.size() >= sizeof(address.sun_path)) return std::nullopt;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return address;
}

// The kernel recorded these credentials when the peer connected, so the peer cannot simply claim
// others; a failed query counts as a stranger.
bool peer_is_own_user(int fd) {
    ucred peer{};
    socklen_t size = sizeof(peer);
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == ::geteuid();
}

class Primary;

// One accepted peer: collects its frame without blocking the main loop, then hands it on.
class Connection {
public:
    Connection(Primary& owner, UniqueFd fd);

private:
    static gboolean on_readable(gint fd, GIOCondition condition, gpointer self);
    static gboolean on_idle_limit(gpointer self);
    // False once the connection is finished with: answered, or dropped for a bad or lost frame.
    bool read_available();
    void handle_frame();

    Primary& owner_;
    UniqueFd fd_;
    Bytes buffer_;
    // Whole length, header included; empty until the header has arrived.
    std::optional<std::size_t> frame_size_;
    // Declared after fd_, so both sources are destroyed first and the main loop is not left
    // polling a closed descriptor.
    SourcePtr readable_;
    SourcePtr idle_limit_;
};

class Primary final : public PrimaryInstance {
public:
    Primary(UniqueFd lock, UniqueFd listener, std::string socket_path, ReceiveLaunch receive)
        : lock_(std::move(lock)),
          listener_(std::move(listener)),
          socket_path_(std::move(socket_path)),
          receive_(std::move(receive)) {
        accepting_ = attach(g_unix_fd_source_new(listener_.get(), G_IO_IN), &Primary::on_acceptable, this);
    }

    ~Primary() override {
        // Peers still waiting lose their connection without an acknowledgement and try again,
        // possibly taking the lock themselves. Sources go before the descriptors they watch.
        connections_.clear();
        accepting_.reset();
        listener_.reset();
        ::unlink(socket_path_.c_str());
        lock_.reset();  // last: until now no other instance may bind the socket
    }

    // Stops exceptions derived from std::exception from unwinding through GLib's C frames, and
    // lets handle_frame go on to acknowledge.
    void receive(Launch launch) {
        try {
            receive_(std::move(launch));
        } catch (const std::exception& error) {
            // The launch did arrive; a retry by the sender would not help it.
            g_warning("handling a later launch failed: %s", error.what());
        }
    }

    // Deletes the connection, so a callback running inside it must touch nothing of it afterwards.
    void drop(Connection* connection) { connections_.erase(connection); }

private:
    static gboolean on_acceptable(gint, GIOCondition, gpointer self) {
        auto& primary = *static_cast<Primary*>(self);
        for (;;) {
            UniqueFd peer(::accept4(primary.listener_.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
            if (!peer) {
                if (errno == EINTR || errno == ECONNABORTED) continue;
                return G_SOURCE_CONTINUE;  // EAGAIN: all taken; anything else: try again on the next wake-up
            }
            if (!peer_is_own_user(peer.get())) continue;
            auto connection = std::make_unique<Connection>(primary, std::move(peer));
            auto* key = connection.get();
            primary.connections_.emplace(key, std::move(connection));
        }
    }

    UniqueFd lock_;
    UniqueFd listener_;
    std::string socket_path_;
    ReceiveLaunch receive_;
    SourcePtr accepting_;
    std::map<Connection*, std::unique_ptr<Connection>> connections_;
};

Connection::Connection(Primary& owner, UniqueFd fd) : owner_(owner), fd_(std::move(fd)) {
    // Hang-ups and errors wake it too; recv then tells which it was, after delivering bytes still
    // queued.
    readable_ = attach(g_unix_fd_source_new(fd_.get(), GIOCondition(G_IO_IN | G_IO_HUP | G_IO_ERR)),
                       &Connection::on_readable, this);
    // Set once and not restarted by arriving data, so it limits the whole time a peer has for its
    // frame.
    idle_limit_ = attach(g_timeout_source_new_seconds(connection_idle_limit_seconds), &Connection::on_idle_limit, this);
}

gboolean Connection::on_readable(gint, GIOCondition, gpointer self) {
    auto* connection = static_cast<Connection*>(self);
    if (connection->read_available()) return G_SOURCE_CONTINUE;
    connection->owner_.drop(connection);  // destroys this source too
    return G_SOURCE_REMOVE;
}

gboolean Connection::on_idle_limit(gpointer self) {
    auto* connection = static_cast<Connection*>(self);
    connection->owner_.drop(connection);
    return G_SOURCE_REMOVE;
}

bool Connection::read_available() {
    std::uint8_t chunk[16384];
    for (;;) {
        const ssize_t n = ::recv(fd_.get(), chunk, sizeof chunk, MSG_DONTWAIT);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno == EAGAIN || errno == EWOULDBLOCK;
        }
        if (n == 0) return false;  // gone before its frame was whole
        buffer_.insert(buffer_.end(), chunk, chunk + n);

        if (!frame_size_ && buffer_.size() >= handover_header_size) {
            auto size = handover_frame_size(std::span<const std::uint8_t, handover_header_size>(buffer_.data(),
                                                                                              handover_header_size));
            if (std::holds_alternative<Failure>(size)) return false;
            frame_size_ = std::get<std::size_t>(size);
        }
        // With a frame size of 20000, a first read of 16384 bytes goes round again and 3616 more
        // complete it; 3617 more would make 20001, and the frame is dropped unhandled. buffer_ can
        // pass the announced size by less than one chunk.
        if (frame_size_ && buffer_.size() >= *frame_size_) {
            if (buffer_.size() == *frame_size_) handle_frame();
            return false;  // a sender writes one frame and nothing after it
        }
    }
}

void Connection::handle_frame() {
    auto launch = decode_handover(buffer_);
    if (std::holds_alternative<Failure>(launch)) return;
    // Runs the receiver before acknowledging, so its running time counts against the sender's
    // deadline.
    owner_.receive(std::move(std::get<Launch>(launch)));
    // The sender may have given up already; MSG_NOSIGNAL keeps that from raising SIGPIPE in the
    // running instance.
    const std::uint8_t ack = handover_ack;
    (void)::send(fd_.get(), &ack, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
}

// Rounds up, so 0.4 ms left still waits 1 ms instead of counting as expired; clamps at 0 because
// poll takes a negative timeout as endless.
std::chrono::milliseconds time_left(Clock::time_point deadline) {
    return std::max(std::chrono::milliseconds{0},
                    std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()));
}

// Waits for `events` on `fd` until the deadline; false when it passed first.
bool wait_for(int fd, short events, Clock::time_point deadline) {
    for (;;) {
        pollfd entry{fd, events, 0};
        const int ready = ::poll(&entry, 1, static_cast<int>(time_left(deadline).count()));
        if (ready > 0) return true;
        if (ready == 0) return false;
        if (errno != EINTR) return false;
    }
}

enum class Attempt { acknowledged, try_again };

// One connection to the lock holder's socket: send the frame, wait for the acknowledgement.
// "try again" covers a holder that is not listening yet or any more, and one that closed without
// answering (it was ending).
std::variant<Attempt, Failure> hand_over_once(const std::string& socket_path, const Bytes& frame,
                                              Clock::time_point deadline) {
    const auto address = socket_address(socket_path);
    if (!address) return Failure{"the socket path is too long: " + socket_path};
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!fd) return Failure{system_error("cannot create a socket")};
    if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof(*address)) != 0) {
        // No socket file yet or any more, a file nobody listens on, or a full backlog: all can
        // pass as the holder starts, ends or catches up.
        if (errno == ENOENT || errno == ECONNREFUSED || errno == EAGAIN) return Attempt::try_again;
        return Failure{system_error("cannot connect to " + socket_path)};
    }

    std::size_t sent = 0;
    while (sent < frame.size()) {
        const ssize_t n = ::send(fd.get(), frame.data() + sent, frame.size() - sent, MSG_NOSIGNAL);
        if (n >= 0) {
            sent += static_cast<std::size_t>(n);
        } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
            if (!wait_for(fd.get(), POLLOUT, deadline)) return Attempt::try_again;
        } else if (errno != EINTR) {
            // A retry opens a new connection and sends the frame from its first byte, since the
            // holder discards partial ones.
            return Attempt::try_again;
        }
    }

    if (!wait_for(fd.get(), POLLIN, deadline)) return Attempt::try_again;
    std::uint8_t answer = 0;
    ssize_t n;
    do {
        n = ::recv(fd.get(), &answer, 1, 0);
    } while (n < 0 && errno == EINTR);
    return n == 1 && answer == handover_ack ? Attempt::acknowledged : Attempt::try_again;
}

}  // namespace

std::string rendezvous_folder(const std::string& identifier) {
    // Not g_get_user_runtime_dir(): without the variable it answers the cache folder, which may sit
    // on a network file system where sockets and locks do not work as they do on a local one.
    const char* runtime = g_getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/') return std::string(runtime) + "/" + identifier;
    // Users can share the temp folder, so the user id keeps them apart: identifier app.demo and
    // uid 1000 give /tmp/app.demo-1000 when that folder is /tmp.
    return std::string(g_get_tmp_dir()) + "/" + identifier + "-" + std::to_string(::geteuid());
}

std::string rendezvous_lock_path(const std::string& folder) { return folder + "/lock"; }
std::string rendezvous_socket_path(const std::string& folder) { return folder + "/socket"; }

std::optional<Failure> prepare_rendezvous(const std::string& folder) {
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return Failure{system_error("cannot create " + folder)};
    // O_NOFOLLOW: a link put in the folder's place is refused, not followed.
    UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd) return Failure{system_error("cannot open " + folder)};
    struct stat info {};
    // Inspecting the open descriptor rather than the path ensures that the checks concern the
    // folder just opened.
    if (::fstat(fd.get(), &info) != 0) return Failure{system_error("cannot inspect " + folder)};
    if (info.st_uid != ::geteuid()) return Failure{folder + " belongs to another user"};
    // 0755 & 077 leaves 055 and is refused; 0700 leaves 0 and passes.
    if ((info.st_mode & 077) != 0) return Failure{folder + " is open to other users"};
    return std::nullopt;
}

std::variant<std::unique_ptr<PrimaryInstance>, LockHeld, Failure> claim_primary(const std::string& folder,
                                                                                ReceiveLaunch receive) {
    const std::string lock_path = rendezvous_lock_path(folder);
    // The file's existence means nothing, only the flock does, so it is left in place. O_CLOEXEC
    // keeps started programs from inheriting the descriptor and holding the lock on after this
    // process ends.
    UniqueFd lock(::open(lock_path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!lock) return Failure{system_error("cannot open " + lock_path)};
    int locked;
    do {
        // The kernel drops a flock when its holder ends, even in a crash, so no stale lock needs
        // clearing.
        locked = ::flock(lock.get(), LOCK_EX | LOCK_NB);
    } while (locked != 0 && errno == EINTR);
    if (locked != 0) {
        if (errno == EWOULDBLOCK) return LockHeld{};
        return Failure{system_error("cannot lock " + lock_path)};
    }

    // Holding the lock, any socket file left here is a dead instance's.
    const std::string socket_path = rendezvous_socket_path(folder);
    const auto address = socket_address(socket_path);
    if (!address) return Failure{"the socket path is too long: " + socket_path};
    if (::unlink(socket_path.c_str()) != 0 && errno != ENOENT) return Failure{system_error("cannot remove " + socket_path)};
    UniqueFd listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!listener) return Failure{system_error("cannot create a socket")};
    if (::bind(listener.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof(*address)) != 0) {
        return Failure{system_error("cannot bind " + socket_path)};
    }
    // The mode is set before listen, so connects are refused until it is in place.
    if (::chmod(socket_path.c_str(), 0600) != 0 || ::listen(listener.get(), SOMAXCONN) != 0) {
        // Built before unlink, which could overwrite errno.
        auto failure = Failure{system_error("cannot listen on " + socket_path)};
        ::unlink(socket_path.c_str());
        return failure;
    }
    return std::make_unique<Primary>(std::move(lock), std::move(listener), socket_path, std::move(receive));
}

std::variant<std::unique_ptr<PrimaryInstance>, HandedOver, HandOverFailed, Failure> start_instance(
    const std::string& folder, const Launch& launch, ReceiveLaunch receive, std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    std::optional<Bytes> frame;
    for (;;) {
        // receive is copied, since a round that loses the lock must leave it intact for the next.
        // Trying the lock first each time lets this process step in when the holder has ended.
        auto claim = claim_primary(folder, receive);
        if (auto* primary = std::get_if<std::unique_ptr<PrimaryInstance>>(&claim)) return std::move(*primary);
        if (auto* failure = std::get_if<Failure>(&claim)) return std::move(*failure);

        if (!frame) {
            auto encoded = encode_handover(launch);
            if (auto* failure = std::get_if<Failure>(&encoded)) return HandOverFailed{failure->text};
            frame = std::move(std::get<Bytes>(encoded));
        }
        auto attempt = hand_over_once(rendezvous_socket_path(folder), *frame, deadline);
        if (auto* failure = std::get_if<Failure>(&attempt)) return HandOverFailed{failure->text};
        if (std::get<Attempt>(attempt) == Attempt::acknowledged) return HandedOver{};

        // Checked after the attempt, so a timeout of 0 still gets one claim and one hand-over.
        if (Clock::now() >= deadline) {
            return HandOverFailed{"the running instance did not acknowledge within " +
                                  std::to_string(timeout.count()) + " ms"};
        }
        // With 20 ms left it sleeps 20, not 50, then makes a last round.
        std::this_thread::sleep_for(std::min(retry_pause, time_left(deadline)));
    }
}

}  // namespace fw
