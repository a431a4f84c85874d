#pragma once
// One running instance per user: the first interactive instance listens on a local socket in the
// user's runtime folder, and a later start with an address hands the address to it instead of
// opening a second window.
//
// The socket lives in a folder that must be the user's own and closed to others (0700); the
// socket itself is 0600, and the listener also checks each caller's user (SO_PEERCRED), so only
// the same user can hand over addresses. The caller checks the listener's user the same way. An
// advisory lock beside the socket ("<socket>.lock") is held for the listener's lifetime, so two
// instances starting at once cannot both listen, and a socket left behind by a crash is replaced.
//
// Protocol: the caller writes the address and a newline (at most kMaxAddressBytes, no control
// characters), the listener answers "OK\n" after handing it on (or "ERR\n").
//
// The listener serves every caller at once from one thread that never blocks on a caller, and each
// connection has a total deadline from the moment it is accepted (not a timeout that restarts with
// every byte), so a caller that stalls or trickles cannot keep a real hand-over waiting. At most
// kMaxConnections are open at a time; a new one then pushes out the oldest.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "platform/base/result.h"

namespace vl {

class InstanceChannel {
public:
    static constexpr std::size_t kMaxAddressBytes = 32 * 1024;
    static constexpr double kConnectionDeadlineSeconds = 2;
    static constexpr std::size_t kMaxConnections = 32;
    // Called on the listener's own thread with each address handed over; it must return quickly
    // (hand the address on to another queue), since every caller waits while it runs.
    using Handler = std::function<void(const std::string& address)>;

    // <runtime>/instance.sock, where <runtime> is the folder of our temporary directories: the
    // application's folder under $XDG_RUNTIME_DIR, or the cache fallback when that is refused.
    static std::filesystem::path defaultSocketPath();

    // Listens at `socketPath`; a caller that has not sent its whole address `deadlineSeconds` after
    // it was accepted is dropped. Errors: another instance holds the lock, the folder is a link, is
    // not the user's own or is open to others, the socket cannot be made.
    static base::Result<std::unique_ptr<InstanceChannel>> listen(const std::filesystem::path& socketPath, Handler handler,
                                                                 double deadlineSeconds = kConnectionDeadlineSeconds);
    // Whether another process (or another channel of this one) listens at `socketPath` now. False,
    // without making anything there, when the folder is refused as listen() would refuse it.
    static bool isRunning(const std::filesystem::path& socketPath);
    // Hands `address` to the instance listening at `socketPath`, waiting at most `timeoutSeconds`
    // (real time, in all) for it to accept and answer; ok once it answered that it took the address.
    static base::Status send(const std::filesystem::path& socketPath, const std::string& address,
                             double timeoutSeconds = 3);

    // Stops listening and removes the socket.
    ~InstanceChannel();
    InstanceChannel(const InstanceChannel&) = delete;
    InstanceChannel& operator=(const InstanceChannel&) = delete;

    const std::filesystem::path& socketPath() const { return path_; }

private:
    InstanceChannel() = default;
    struct Connection;
    void run();
    // Reads what `c` sent; once the address is complete (or cannot be), hands it on and sets the
    // answer to send.
    void receive(Connection& c);

    std::filesystem::path path_;
    Handler handler_;
    double deadlineSeconds_ = kConnectionDeadlineSeconds;
    int lockFd_ = -1;
    int listenFd_ = -1;
    int wakeRead_ = -1;
    int wakeWrite_ = -1;
    std::thread thread_;
};

}  // namespace vl
