/*
 * Makes the first launch the owner of an abstract Unix socket and turns later launches into
 * messages to it. Binding the name decides the role: success gives an instance that listens, while
 * a name in use makes the caller connect and send its launch. The message ends when the sender
 * shuts down its writing side, and a single byte of 1 answers it. The owner reads launches on its
 * own thread, which sleeps in poll until a peer connects or the destructor signals an eventfd.
 * Launches that connect before start() wait in the socket's backlog.
 */
#include "shell/gtk/single_instance.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <utility>
#include <vector>

namespace corvantis::shell::gtk {
namespace {

// Owns one descriptor and closes it on every return path; -1 means none. A moved-from or released
// Fd holds -1, so nothing is closed twice.
class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Fd& operator=(Fd&&) = delete;
    ~Fd() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

struct Address {
    sockaddr_un address{};
    socklen_t length = 0;
};

// The kernel compares abstract names over the whole given length, NULs included, so the length
// covers just the bytes in use: a 20-byte name gives the offset of sun_path + 21.
Result<Address> abstract_address(const std::string& name) {
    Address result;
    result.address.sun_family = AF_UNIX;
    if (name.empty() || name.size() + 1 > sizeof(result.address.sun_path)) {
        return fail("The instance name does not fit a socket address");
    }
    result.address.sun_path[0] = '\0';
    std::memcpy(result.address.sun_path + 1, name.data(), name.size());
    result.length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    return result;
}

// The kernel supplies these credentials, so the peer cannot choose them. A failed query counts as
// another user.
bool peer_is_same_user(int fd) {
    ucred credentials{};
    socklen_t length = sizeof(credentials);
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return false;
    return credentials.uid == ::getuid();
}

void set_timeout(int fd, std::chrono::milliseconds limit) {
    timeval value{};
    value.tv_sec = static_cast<time_t>(limit.count() / 1000);
    // The remainder goes in as microseconds: 2500 ms becomes 2 s and 500000 us.
    value.tv_usec = static_cast<suseconds_t>((limit.count() % 1000) * 1000);
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &value, sizeof(value));
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &value, sizeof(value));
}

bool send_all(int fd, std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        // MSG_NOSIGNAL turns a closed peer into an error return; without it SIGPIPE could end the
        // process. A short send loops on: 4 of 10 bytes taken leaves 6.
        auto sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
            return false;
        bytes = bytes.subspan(static_cast<std::size_t>(sent));
    }
    return true;
}

enum class Connect { handed_over, nobody_listening, failed };

Connect hand_over(const Address& address, const Launch& launch, std::string& error) {
    Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (fd.get() < 0) {
        error = std::strerror(errno);
        return Connect::failed;
    }
    if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address.address), address.length) !=
        0) {
        // Kept apart from other errors because claim() retries on this one alone.
        if (errno == ECONNREFUSED)
            return Connect::nobody_listening;
        error = std::strerror(errno);
        return Connect::failed;
    }
    if (!peer_is_same_user(fd.get())) {
        error = "The instance socket belongs to another user";
        return Connect::failed;
    }
    auto message = encode_launch(launch);
    set_timeout(fd.get(), std::chrono::seconds(5));
    // The shutdown is the end mark take_one() reads up to; without it both sides would wait until
    // a timeout.
    if (!send_all(fd.get(), message) || ::shutdown(fd.get(), SHUT_WR) != 0) {
        error = "The running instance did not take the launch";
        return Connect::failed;
    }
    std::uint8_t ack = 0;
    // A refused or undecodable launch shows up here as a closed connection: recv gives 0 and no
    // ack.
    if (::recv(fd.get(), &ack, 1, 0) != 1 || ack != 1) {
        error = "The running instance did not acknowledge the launch";
        return Connect::failed;
    }
    return Connect::handed_over;
}

}  // namespace

std::string SingleInstance::name_for(const std::string& identifier) {
    // For identifier "app" and user 1000 this gives "app.instance.1000", so users do not compete
    // for one name.
    return identifier + ".instance." + std::to_string(::getuid());
}

Result<std::variant<std::unique_ptr<SingleInstance>, HandedOver>> SingleInstance::claim(
    const std::string& name, const Launch& launch) {
    auto address = abstract_address(name);
    if (!address)
        return fail(address.error());
    // A name held by an instance that is just closing refuses connections for a moment.
    for (int attempt = 0; attempt < 20; ++attempt) {
        Fd listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
        if (listener.get() < 0)
            return fail(std::string("socket: ") + std::strerror(errno));
        // Bind tests and takes the name in one step, so two launches starting together cannot both
        // become the owner.
        if (::bind(listener.get(), reinterpret_cast<const sockaddr*>(&address->address),
                   address->length) == 0) {
            if (::listen(listener.get(), 8) != 0)
                return fail(std::string("listen: ") + std::strerror(errno));
            Fd wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
            if (wake.get() < 0)
                return fail(std::string("eventfd: ") + std::strerror(errno));
            return std::unique_ptr<SingleInstance>(
                new SingleInstance(listener.release(), wake.release()));
        }
        if (errno != EADDRINUSE)
            return fail(std::string("bind: ") + std::strerror(errno));
        std::string error;
        switch (hand_over(*address, launch, error)) {
            case Connect::handed_over:
                return HandedOver{};
            case Connect::failed:
                return fail(error);
            case Connect::nobody_listening:
                // Twenty tries 50 ms apart wait about a second. Each begins with bind again, so
                // this launch becomes the owner once the name is free.
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                break;
        }
    }
    return fail("The instance socket is held but nobody answers");
}

SingleInstance::SingleInstance(int listener, int wake) : listener_(listener), wake_(wake) {}

SingleInstance::~SingleInstance() {
    if (thread_.joinable()) {
        // The thread must end before the descriptors it polls are closed. The join also waits for
        // a running on_launch, which therefore must not destroy this object.
        std::uint64_t one = 1;
        [[maybe_unused]] auto written = ::write(wake_, &one, sizeof(one));
        thread_.join();
    }
    ::close(listener_);
    ::close(wake_);
}

Status SingleInstance::start(std::function<void(Launch)> on_launch) {
    if (thread_.joinable())
        return fail("The instance listener runs already");
    // Set before the thread exists, so the listener reads it without a lock.
    on_launch_ = std::move(on_launch);
    thread_ = std::thread([this] { listen_loop(); });
    return {};
}

void SingleInstance::listen_loop() {
    while (true) {
        pollfd fds[2] = {{listener_, POLLIN, 0}, {wake_, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        // Checked before the listener, so closing wins over launches still queued.
        if (fds[1].revents != 0)
            return;
        if (fds[0].revents & POLLIN)
            take_one();
    }
}

void SingleInstance::take_one() {
    // The listener is non-blocking, so a peer gone since poll cannot hang the thread here. The
    // accepted socket does block, which lets the timeouts below take effect.
    Fd peer(::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC));
    if (peer.get() < 0)
        return;
    if (!peer_is_same_user(peer.get()))
        return;
    // A peer that stalls costs at most this long; the listener then takes the next one.
    set_timeout(peer.get(), std::chrono::seconds(2));
    std::vector<std::uint8_t> message;
    std::uint8_t buffer[4096];
    while (true) {
        auto got = ::recv(peer.get(), buffer, sizeof(buffer), 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return;
        if (got == 0)
            break;
        message.insert(message.end(), buffer, buffer + got);
        // Checked after each chunk, so the buffer passes the limit by at most 4096 bytes before
        // the peer is dropped.
        if (message.size() > max_launch_message_bytes)
            return;
    }
    auto launch = decode_launch(message);
    if (!launch)
        return;
    std::uint8_t ack = 1;
    // Sent before the callback runs, so the other process need not wait for it: the ack means
    // decoded, not handled.
    send_all(peer.get(), std::span(&ack, 1));
    if (on_launch_)
        on_launch_(std::move(*launch));
}

}  // namespace corvantis::shell::gtk
