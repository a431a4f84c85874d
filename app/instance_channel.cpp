/*
 * Lets one process per user own a Unix socket and receive addresses handed over by later launches.
 * An flock on a file beside the socket decides who owns it: listen() takes the lock, binds the
 * socket and starts a thread in run(). That thread polls the listening socket, a wake pipe and the
 * open connections, and receive() passes a complete line to the handler and queues the reply. On
 * the other side, send() connects, writes one line and waits for the answer. The handler runs on
 * the listener thread, so it holds up other callers while it works. The destructor stops and joins
 * the thread before it releases what the thread uses.
 */
#include "app/instance_channel.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "platform/base/files.h"
#include "platform/base/log.h"
#include "platform/base/paths.h"

namespace vl {

namespace fs = std::filesystem;

namespace {

// Reads errno as it stands, so call it before anything else that may change errno.
std::string errnoText(const std::string& what) { return what + ": " + std::strerror(errno); }

// Resetting to -1 makes a second call harmless and lets run() recognise a connection already
// dropped.
void closeFd(int& fd) {
    if (fd >= 0) close(fd);
    fd = -1;
}

bool fillAddress(const fs::path& path, sockaddr_un& address) {
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    const std::string text = path.string();
    // The terminating zero must fit too: with Linux's 108-byte sun_path, 107 bytes pass and 108
    // are refused.
    if (text.empty() || text.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
    return true;
}

// Compares the peer's effective user, as recorded by the kernel, with our own. Both ends use it,
// and a failed query counts as another user.
bool sameUser(int fd) {
    ucred cred {};
    socklen_t length = sizeof cred;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &length) != 0 || length != sizeof cred) return false;
    return cred.uid == geteuid();
}

// Refusing control characters also refuses the newline, which marks the end of an address on the
// wire. The bytes are read as unsigned so that UTF-8 bytes from 0x80 up pass; as signed values
// they would fall below 0x20.
bool acceptableAddress(const std::string& text) {
    if (text.empty()) return false;
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7f) return false;
    }
    return true;
}

// Tries to take the instance lock without waiting; the descriptor, or -1 when another holds it
// (errno EWOULDBLOCK) or it cannot be opened.
int tryLock(const fs::path& socketPath) {
    const fs::path lockPath = socketPath.string() + ".lock";
    // The lock belongs to this open descriptor and ends when it is closed. O_CLOEXEC keeps a
    // program started by this process from inheriting it and holding the lock on.
    const int fd = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return -1;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // close() may overwrite errno, and callers tell "held by another" from other failures by
        // it.
        const int saved = errno;
        close(fd);
        errno = saved;
        return -1;
    }
    return fd;
}

}  // namespace

fs::path InstanceChannel::defaultSocketPath() { return base::paths::temporaryDirectory().parent_path() / "instance.sock"; }

base::Result<std::unique_ptr<InstanceChannel>> InstanceChannel::listen(const fs::path& socketPath, Handler handler,
                                                                       double deadlineSeconds) {
    const fs::path dir = socketPath.parent_path();
    if (base::Status s = base::files::createDirectories(dir, 0700); !s) return base::Error(s.error());
    if (base::Status s = base::files::checkPrivateFolder(dir); !s) return base::Error("instance socket refused: " + s.error());
    sockaddr_un address;
    if (!fillAddress(socketPath, address)) return base::Error("instance socket path is too long: " + socketPath.string());

    std::unique_ptr<InstanceChannel> channel(new InstanceChannel());
    channel->path_ = socketPath;
    channel->handler_ = std::move(handler);
    channel->deadlineSeconds_ = std::max(0.0, deadlineSeconds);
    channel->lockFd_ = tryLock(socketPath);
    if (channel->lockFd_ < 0) {
        if (errno == EWOULDBLOCK) return base::Error("another instance is running");
        return base::Error(errnoText("cannot lock " + socketPath.string() + ".lock"));
    }
    // We hold the lock, so a socket still there was left by an instance that ended.
    unlink(socketPath.c_str());
    // Non-blocking, so run() can accept until EAGAIN without getting stuck when a caller leaves
    // between poll() and accept4().
    channel->listenFd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (channel->listenFd_ < 0) return base::Error(errnoText("cannot make the instance socket"));
    if (bind(channel->listenFd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        return base::Error(errnoText("cannot bind " + socketPath.string()));
    }
    // Done between bind() and listen(): until listen() connections are refused, so nobody gets in
    // under the mode bind() gave the file.
    chmod(socketPath.c_str(), 0600);
    if (::listen(channel->listenFd_, SOMAXCONN) != 0) return base::Error(errnoText("cannot listen on " + socketPath.string()));
    int wake[2];
    if (pipe2(wake, O_CLOEXEC) != 0) return base::Error(errnoText("cannot make the listener's pipe"));
    channel->wakeRead_ = wake[0];
    channel->wakeWrite_ = wake[1];
    // Started last, once the fields run() reads are set. The raw pointer stays valid because the
    // destructor joins the thread.
    channel->thread_ = std::thread([c = channel.get()] { c->run(); });
    return channel;
}

// Must not run on the listener thread, for instance from the handler, since a thread cannot join
// itself.
InstanceChannel::~InstanceChannel() {
    if (thread_.joinable()) {
        const char stop = 1;
        while (write(wakeWrite_, &stop, 1) < 0 && errno == EINTR) {
        }
        thread_.join();
    }
    // The socket goes while the lock is still held. Were the lock released first, a new instance
    // could bind its own socket and this unlink would remove it.
    if (listenFd_ >= 0) unlink(path_.c_str());
    closeFd(listenFd_);
    closeFd(wakeRead_);
    closeFd(wakeWrite_);
    closeFd(lockFd_);
}

// One caller, first receiving (answered false), then sending until reply is empty. One deadline
// covers both phases. There is no destructor, so fd must be closed through drop() before the entry
// is erased.
struct InstanceChannel::Connection {
    int fd = -1;
    std::chrono::steady_clock::time_point deadline;
    std::string received;
    std::string reply;  // what is still to be sent; the connection closes once it is out
    bool answered = false;
};

void InstanceChannel::run() {
    using Clock = std::chrono::steady_clock;
    std::vector<Connection> connections;  // in the order they were accepted
    auto drop = [](Connection& c) { closeFd(c.fd); };
    std::vector<pollfd> fds;
    for (;;) {
        const auto now = Clock::now();
        int timeout = -1;
        for (const Connection& c : connections) {
            // Rounded up: with 0.4 ms left a timeout of 0 would make the loop spin. The shortest
            // wait wins, so 1500 and 300 ms give 300, and an expired deadline gives 0. With no
            // connections the timeout stays -1, which waits without limit.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(c.deadline - now).count();
            const int ms = int(std::clamp<long long>(left, 0, 60'000));
            timeout = timeout < 0 ? ms : std::min(timeout, ms);
        }
        // Slots 0 and 1 are the listener and the wake pipe, so connection i sits at i + 2.
        // Connections must not be erased until the loop over these events is done.
        fds.assign({{listenFd_, POLLIN, 0}, {wakeRead_, POLLIN, 0}});
        for (const Connection& c : connections) fds.push_back({c.fd, short(c.answered ? POLLOUT : POLLIN), 0});
        const int ready = poll(fds.data(), nfds_t(fds.size()), timeout);
        if (ready < 0) {
            if (errno == EINTR) continue;
            base::log::warning(errnoText("instance socket stopped"));
            break;
        }
        if (fds[1].revents) break;

        for (std::size_t i = 0; i < connections.size(); ++i) {
            Connection& c = connections[i];
            const short events = fds[i + 2].revents;
            // Hang-ups and errors also go to receive(), where recv() reports the end or the
            // failure.
            if (!c.answered && (events & (POLLIN | POLLHUP | POLLERR))) receive(c);
            if (c.answered && !c.reply.empty()) {
                // Tried in the same pass as the answer, without waiting for POLLOUT; what does not
                // fit stays queued. MSG_NOSIGNAL turns a vanished caller into an error instead of
                // a SIGPIPE, and clearing the reply then gets the connection dropped below.
                const ssize_t n = ::send(c.fd, c.reply.data(), c.reply.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
                if (n > 0) c.reply.erase(0, std::size_t(n));
                else if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) c.reply.clear();
            }
            if (c.answered && c.reply.empty()) drop(c);
        }
        // The clock is read again because the handler may have taken time during the loop above.
        const auto after = Clock::now();
        for (Connection& c : connections) {
            if (c.fd >= 0 && after >= c.deadline) {
                if (!c.answered) {
                    base::log::warning("instance socket: a caller that did not send its address in time was dropped");
                }
                drop(c);
            }
        }
        std::erase_if(connections, [](const Connection& c) { return c.fd < 0; });

        if (fds[0].revents & POLLIN) {
            for (;;) {
                const int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
                if (fd < 0) {
                    if (errno == EINTR || errno == ECONNABORTED) continue;
                    if (errno == EMFILE || errno == ENFILE) {
                        // Out of descriptors: make room rather than spin on a socket that stays ready.
                        if (!connections.empty()) {
                            drop(connections.front());
                            connections.erase(connections.begin());
                        } else {
                            // With no connection to give up, poll() would return at once again, so
                            // wait 50 ms before the next try.
                            timespec pause {0, 50'000'000};
                            nanosleep(&pause, nullptr);
                        }
                    }
                    break;  // EAGAIN: none left
                }
                if (!sameUser(fd)) {
                    base::log::warning("instance socket: a caller of another user was refused");
                    close(fd);
                    continue;
                }
                if (connections.size() >= kMaxConnections) {
                    base::log::warning("instance socket: too many callers at once; the oldest was dropped");
                    drop(connections.front());
                    connections.erase(connections.begin());
                }
                Connection c;
                c.fd = fd;
                // Counted from acceptance, so a caller sending a byte at a time gains no extra
                // time.
                c.deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                std::chrono::duration<double>(deadlineSeconds_));
                connections.push_back(std::move(c));
            }
        }
    }
    for (Connection& c : connections) drop(c);
}

// Reads what has arrived without blocking. It returns with answered still false when more is to
// come; otherwise it sets answered and a reply.
void InstanceChannel::receive(Connection& c) {
    char buffer[4096];
    bool ended = false;
    for (;;) {
        const ssize_t n = recv(c.fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        if (n <= 0) {
            ended = true;
            break;
        }
        c.received.append(buffer, std::size_t(n));
        // Stopping here bounds the buffer to kMaxAddressBytes plus one 4096-byte read.
        if (c.received.find('\n') != std::string::npos || c.received.size() > kMaxAddressBytes) break;
    }
    const auto newline = c.received.find('\n');
    if (newline == std::string::npos && !ended && c.received.size() <= kMaxAddressBytes) return;  // more to come
    c.answered = true;
    // An address of exactly kMaxAddressBytes passes, matching the test in send(). Text cut off by
    // the end of the stream before its newline is refused.
    if (newline == std::string::npos || newline > kMaxAddressBytes ||
        !acceptableAddress(c.received.substr(0, newline))) {
        base::log::warning("instance socket: a malformed address was refused");
        c.reply = "ERR\n";
        return;
    }
    // Drops the newline and anything after it: one connection carries one address.
    c.received.resize(newline);
    // Called before the reply is set, so "OK" tells the caller that the handler has returned.
    if (handler_) handler_(c.received);
    c.reply = "OK\n";
}

// Asks the lock, not the socket, so an instance that has not bound its socket yet already counts.
// The answer holds for the moment of the call; a lock obtained here is released at once.
bool InstanceChannel::isRunning(const fs::path& socketPath) {
    // Nothing is made (not even the lock file) in a folder that listen() would refuse.
    if (!base::files::checkPrivateFolder(socketPath.parent_path())) return false;
    const int fd = tryLock(socketPath);
    if (fd >= 0) {
        close(fd);
        return false;
    }
    return errno == EWOULDBLOCK;
}

// Blocks the calling thread. An error does not prove that the address went undelivered: the answer
// may merely have come too late.
base::Status InstanceChannel::send(const fs::path& socketPath, const std::string& address, double timeoutSeconds) {
    if (address.size() > kMaxAddressBytes || !acceptableAddress(address)) {
        return base::Error("the address cannot be handed over (empty, too long or with control characters)");
    }
    sockaddr_un target;
    if (!fillAddress(socketPath, target)) return base::Error("instance socket path is too long: " + socketPath.string());
    if (base::Status s = base::files::checkPrivateFolder(socketPath.parent_path()); !s) {
        return base::Error("instance socket refused: " + s.error());
    }
    using Clock = std::chrono::steady_clock;
    const auto deadline =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(std::max(0.0, timeoutSeconds)));
    int fd = -1;
    // The running instance may hold its lock a moment before its socket is bound. The socket does
    // not block: a listener whose queue is full (a hung instance) makes connect() fail at once
    // with EAGAIN instead of waiting past the deadline.
    for (;;) {
        fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0) return base::Error(errnoText("cannot make a socket"));
        if (connect(fd, reinterpret_cast<const sockaddr*>(&target), sizeof target) == 0) break;
        const int saved = errno;
        close(fd);
        fd = -1;
        // These three errors can pass while the other instance starts or catches up; others end
        // the attempt at once. A timeout of 0 still gives one try.
        if ((saved != ECONNREFUSED && saved != ENOENT && saved != EAGAIN) || Clock::now() >= deadline) {
            errno = saved;
            return base::Error(errnoText("cannot reach the running instance at " + socketPath.string()));
        }
        timespec pause {0, 20'000'000};
        nanosleep(&pause, nullptr);
    }
    if (!sameUser(fd)) {
        close(fd);
        return base::Error("the instance socket belongs to another user");
    }
    // The rest of the time, at least a moment, for the answer: one deadline for the whole exchange.
    const auto answerBy = std::max(deadline, Clock::now() + std::chrono::milliseconds(100));
    // False means the deadline passed or poll() failed. True can also mean a hang-up, which the
    // following send or recv then reports.
    auto waitFor = [&](short events) {
        for (;;) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(answerBy - Clock::now());
            if (left.count() <= 0) return false;
            pollfd p {fd, events, 0};
            const int ready = poll(&p, 1, int(std::min<long long>(left.count(), 60'000)));
            if (ready < 0 && errno == EINTR) continue;
            if (ready < 0) return false;
            if (ready > 0) return true;
        }
    };
    const std::string line = address + "\n";
    std::string reply;
    std::size_t sent = 0;
    bool written = true;
    while (sent < line.size()) {
        if (!waitFor(POLLOUT)) {
            written = false;
            break;
        }
        const ssize_t n = ::send(fd, line.data() + sent, line.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
        if (n <= 0) {
            written = false;
            break;
        }
        sent += std::size_t(n);
    }
    while (written && waitFor(POLLIN)) {
        char buffer[16];
        const ssize_t n = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
        if (n <= 0) break;
        reply.append(buffer, std::size_t(n));
        // A valid answer is at most four bytes, so more than eight without a newline is not worth
        // reading on.
        if (reply.find('\n') != std::string::npos || reply.size() > 8) break;
    }
    close(fd);
    // Tests for a prefix. "ERR", a closed connection, a timeout and a partial "OK" all end in the
    // error below.
    if (reply.rfind("OK\n", 0) == 0) return {};
    return base::Error("the running instance did not take the address");
}

}  // namespace vl
