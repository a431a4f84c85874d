#include "app/instance_channel.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "platform/base/files.h"
#include "platform/base/log.h"
#include "platform/base/paths.h"

namespace vl {

namespace fs = std::filesystem;

namespace {

std::string errnoText(const std::string& what) { return what + ": " + std::strerror(errno); }

void closeFd(int& fd) {
    if (fd >= 0) close(fd);
    fd = -1;
}

bool fillAddress(const fs::path& path, sockaddr_un& address) {
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    const std::string text = path.string();
    if (text.empty() || text.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
    return true;
}

// The folder must be a real folder (not a link), owned by us and closed to everyone else.
base::Status checkPrivateFolder(const fs::path& dir) {
    struct stat st {};
    if (lstat(dir.c_str(), &st) != 0) return base::Error(errnoText("cannot inspect " + dir.string()));
    if (!S_ISDIR(st.st_mode)) return base::Error(dir.string() + " is not a folder");
    if (st.st_uid != geteuid()) return base::Error(dir.string() + " belongs to another user");
    if (st.st_mode & 077) return base::Error(dir.string() + " is open to other users");
    return {};
}

bool sameUser(int fd) {
    ucred cred {};
    socklen_t length = sizeof cred;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &length) != 0 || length != sizeof cred) return false;
    return cred.uid == geteuid();
}

void setTimeouts(int fd, double seconds) {
    timeval tv {};
    tv.tv_sec = time_t(seconds);
    tv.tv_usec = suseconds_t((seconds - double(tv.tv_sec)) * 1e6);
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

bool writeAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= std::size_t(n);
    }
    return true;
}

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
    const int fd = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return -1;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int saved = errno;
        close(fd);
        errno = saved;
        return -1;
    }
    return fd;
}

}  // namespace

fs::path InstanceChannel::defaultSocketPath() { return base::paths::temporaryDirectory().parent_path() / "instance.sock"; }

base::Result<std::unique_ptr<InstanceChannel>> InstanceChannel::listen(const fs::path& socketPath, Handler handler) {
    const fs::path dir = socketPath.parent_path();
    if (base::Status s = base::files::createDirectories(dir, 0700); !s) return base::Error(s.error());
    if (base::Status s = checkPrivateFolder(dir); !s) return base::Error("instance socket refused: " + s.error());
    sockaddr_un address;
    if (!fillAddress(socketPath, address)) return base::Error("instance socket path is too long: " + socketPath.string());

    std::unique_ptr<InstanceChannel> channel(new InstanceChannel());
    channel->path_ = socketPath;
    channel->handler_ = std::move(handler);
    channel->lockFd_ = tryLock(socketPath);
    if (channel->lockFd_ < 0) {
        if (errno == EWOULDBLOCK) return base::Error("another instance is running");
        return base::Error(errnoText("cannot lock " + socketPath.string() + ".lock"));
    }
    // We hold the lock, so a socket still there was left by an instance that ended.
    unlink(socketPath.c_str());
    channel->listenFd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (channel->listenFd_ < 0) return base::Error(errnoText("cannot make the instance socket"));
    if (bind(channel->listenFd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        return base::Error(errnoText("cannot bind " + socketPath.string()));
    }
    chmod(socketPath.c_str(), 0600);
    if (::listen(channel->listenFd_, 8) != 0) return base::Error(errnoText("cannot listen on " + socketPath.string()));
    int wake[2];
    if (pipe2(wake, O_CLOEXEC) != 0) return base::Error(errnoText("cannot make the listener's pipe"));
    channel->wakeRead_ = wake[0];
    channel->wakeWrite_ = wake[1];
    channel->thread_ = std::thread([c = channel.get()] { c->run(); });
    return channel;
}

InstanceChannel::~InstanceChannel() {
    if (thread_.joinable()) {
        const char stop = 1;
        while (write(wakeWrite_, &stop, 1) < 0 && errno == EINTR) {
        }
        thread_.join();
    }
    if (listenFd_ >= 0) unlink(path_.c_str());
    closeFd(listenFd_);
    closeFd(wakeRead_);
    closeFd(wakeWrite_);
    closeFd(lockFd_);
}

void InstanceChannel::run() {
    for (;;) {
        pollfd fds[2] = {{listenFd_, POLLIN, 0}, {wakeRead_, POLLIN, 0}};
        const int ready = poll(fds, 2, -1);
        if (ready < 0) {
            if (errno == EINTR) continue;
            base::log::warning(errnoText("instance socket stopped"));
            return;
        }
        if (fds[1].revents) return;
        if (!(fds[0].revents & POLLIN)) continue;
        const int connection = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) continue;
        serve(connection);
        close(connection);
    }
}

void InstanceChannel::serve(int connection) {
    if (!sameUser(connection)) {
        base::log::warning("instance socket: a caller of another user was refused");
        return;
    }
    // A caller that stalls cannot hold the listener for long.
    setTimeouts(connection, 2);
    std::string text;
    char buffer[4096];
    bool complete = false;
    while (text.size() <= kMaxAddressBytes) {
        const ssize_t n = recv(connection, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(buffer, std::size_t(n));
        if (const auto newline = text.find('\n'); newline != std::string::npos) {
            text.resize(newline);
            complete = true;
            break;
        }
    }
    if (!complete || text.size() > kMaxAddressBytes || !acceptableAddress(text)) {
        base::log::warning("instance socket: a malformed address was refused");
        writeAll(connection, "ERR\n", 4);
        return;
    }
    if (handler_) handler_(text);
    writeAll(connection, "OK\n", 3);
}

bool InstanceChannel::isRunning(const fs::path& socketPath) {
    const int fd = tryLock(socketPath);
    if (fd >= 0) {
        close(fd);
        return false;
    }
    return errno == EWOULDBLOCK;
}

base::Status InstanceChannel::send(const fs::path& socketPath, const std::string& address, double timeoutSeconds) {
    if (address.size() > kMaxAddressBytes || !acceptableAddress(address)) {
        return base::Error("the address cannot be handed over (empty, too long or with control characters)");
    }
    sockaddr_un target;
    if (!fillAddress(socketPath, target)) return base::Error("instance socket path is too long: " + socketPath.string());
    if (base::Status s = checkPrivateFolder(socketPath.parent_path()); !s) {
        return base::Error("instance socket refused: " + s.error());
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    int fd = -1;
    // The running instance may hold its lock a moment before its socket is bound.
    for (;;) {
        fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return base::Error(errnoText("cannot make a socket"));
        if (connect(fd, reinterpret_cast<const sockaddr*>(&target), sizeof target) == 0) break;
        const int saved = errno;
        close(fd);
        fd = -1;
        if ((saved != ECONNREFUSED && saved != ENOENT && saved != EAGAIN) || std::chrono::steady_clock::now() >= deadline) {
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
    setTimeouts(fd, std::max(0.1, timeoutSeconds));
    const std::string line = address + "\n";
    std::string reply;
    if (writeAll(fd, line.data(), line.size())) {
        char buffer[16];
        for (;;) {
            const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            reply.append(buffer, std::size_t(n));
            if (reply.find('\n') != std::string::npos || reply.size() > 8) break;
        }
    }
    close(fd);
    if (reply.rfind("OK\n", 0) == 0) return {};
    return base::Error("the running instance did not take the address");
}

}  // namespace vl
