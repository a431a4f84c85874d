// The hand-over of an address to the running instance through the local socket.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <thread>

#include "app/instance_channel.h"
#include "app/testing/app_fixture.h"
#include "app/shared_photo_inbox.h"
#include "platform/base/notification_center.h"
#include "platform/ui/application.h"
#include "toolkit/app_group.h"

namespace fs = std::filesystem;

namespace {

using vl::InstanceChannel;
using vl::testing::AppTest;

// What a listener received, handed from its thread to the test.
struct Received {
    std::mutex mutex;
    std::vector<std::string> addresses;
    InstanceChannel::Handler handler() {
        return [this](const std::string& a) {
            std::lock_guard lock(mutex);
            addresses.push_back(a);
        };
    }
    std::vector<std::string> get() {
        std::lock_guard lock(mutex);
        return addresses;
    }
};

mode_t modeOf(const fs::path& p) {
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0 ? (st.st_mode & 0777) : 0;
}

TEST_F(AppTest, ASecondInstanceHandsItsAddressToTheRunningOne) {
    const fs::path path = InstanceChannel::defaultSocketPath();
    EXPECT_FALSE(InstanceChannel::isRunning(path));
    Received first;
    auto running = InstanceChannel::listen(path, first.handler());
    ASSERT_TRUE(running) << running.error();
    EXPECT_EQ(modeOf(path.parent_path()), 0700u);
    EXPECT_EQ(modeOf(path), 0600u);

    // The second start finds the first one and hands over instead of listening.
    EXPECT_TRUE(InstanceChannel::isRunning(path));
    Received second;
    auto refused = InstanceChannel::listen(path, second.handler());
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().find("another instance"), std::string::npos);
    ASSERT_TRUE(InstanceChannel::send(path, "zirazerededu://share"));
    ASSERT_TRUE(InstanceChannel::send(path, "zirazerededu://share?again"));
    EXPECT_EQ(first.get(), (std::vector<std::string>{"zirazerededu://share", "zirazerededu://share?again"}));
    EXPECT_TRUE(second.get().empty());

    // Addresses that are not one line of text are refused before and at the socket.
    EXPECT_FALSE(InstanceChannel::send(path, "zirazerededu://a\nb"));
    EXPECT_FALSE(InstanceChannel::send(path, std::string(InstanceChannel::kMaxAddressBytes + 1, 'a')));
    {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, path.c_str());
        ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        const char junk[] = "zirazerededu://\x01\n";
        ASSERT_EQ(::write(fd, junk, sizeof junk - 1), ssize_t(sizeof junk - 1));
        char reply[8] = {};
        ASSERT_GT(::read(fd, reply, sizeof reply - 1), 0);
        EXPECT_STREQ(reply, "ERR\n");
        ::close(fd);
    }
    EXPECT_EQ(first.get().size(), 2u);

    // When the running instance ends, the next start listens (a socket left behind is replaced).
    running = base::Error("ended");
    EXPECT_FALSE(InstanceChannel::isRunning(path));
    EXPECT_FALSE(fs::exists(path));
    ::close(::open(path.c_str(), O_CREAT | O_WRONLY, 0600));  // as a crashed instance would leave it
    auto next = InstanceChannel::listen(path, second.handler());
    ASSERT_TRUE(next) << next.error();
    ASSERT_TRUE(InstanceChannel::send(path, "zirazerededu://third"));
    EXPECT_EQ(second.get(), (std::vector<std::string>{"zirazerededu://third"}));
}

// A connected socket, or -1 when the listener's queue is full (the connection is not waited for).
int connectTo(const fs::path& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, path.c_str());
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

// A caller that sends one byte of an address every `interval` until told to stop or until the
// listener closes on it; `closedAfter` is how long the listener took to close (or nothing).
struct Trickler {
    explicit Trickler(const fs::path& path, std::chrono::milliseconds interval) {
        fd = connectTo(path);
        thread = std::thread([this, interval] {
            const auto start = std::chrono::steady_clock::now();
            const std::string address = "zirazerededu://slow-caller-that-never-ends";
            for (std::size_t i = 0;; ++i) {
                const char c = address[i % address.size()];
                if (::send(fd, &c, 1, MSG_NOSIGNAL) != 1) break;
                std::unique_lock lock(mutex);
                if (wake.wait_for(lock, interval, [this] { return stop; })) return;
                lock.unlock();
                pollfd p {fd, POLLIN, 0};
                if (::poll(&p, 1, 0) > 0) break;  // an answer or the end: the listener let go
            }
            std::lock_guard lock(mutex);
            closedAfter = std::chrono::steady_clock::now() - start;
        });
    }
    ~Trickler() {
        {
            std::lock_guard lock(mutex);
            stop = true;
        }
        wake.notify_all();
        thread.join();
        ::close(fd);
    }
    std::optional<std::chrono::steady_clock::duration> closed() {
        std::lock_guard lock(mutex);
        return closedAfter;
    }
    int fd = -1;
    std::mutex mutex;
    std::condition_variable wake;
    bool stop = false;
    std::optional<std::chrono::steady_clock::duration> closedAfter;
    std::thread thread;
};

TEST_F(AppTest, SlowCallersDelayNoHandOver) {
    const fs::path path = InstanceChannel::defaultSocketPath();
    Received received;
    auto channel = InstanceChannel::listen(path, received.handler());
    ASSERT_TRUE(channel) << channel.error();
    // A caller sending a byte every 1.5 s, and more silent callers than the listener keeps at once.
    Trickler slow(path, std::chrono::milliseconds(1500));
    ASSERT_GE(slow.fd, 0);
    std::vector<int> silent;
    for (std::size_t i = 0; i < InstanceChannel::kMaxConnections + 8; ++i) silent.push_back(connectTo(path));
    for (int fd : silent) ASSERT_GE(fd, 0);

    // Served one after the other, the callers before it would use up the hand-over's 3 s.
    ASSERT_TRUE(InstanceChannel::send(path, "zirazerededu://share?real"));
    ASSERT_TRUE(InstanceChannel::send(path, "zirazerededu://share?second"));
    EXPECT_EQ(received.get(), (std::vector<std::string>{"zirazerededu://share?real", "zirazerededu://share?second"}));
    for (int fd : silent) ::close(fd);
}

TEST_F(AppTest, ACallerThatKeepsTricklingIsDroppedAtItsTotalDeadline) {
    const fs::path path = InstanceChannel::defaultSocketPath();
    Received received;
    auto channel = InstanceChannel::listen(path, received.handler());
    ASSERT_TRUE(channel) << channel.error();
    std::optional<std::chrono::steady_clock::duration> closed;
    {
        // Each byte comes well within the deadline, so only a total deadline ends the connection.
        Trickler slow(path, std::chrono::milliseconds(500));
        ASSERT_GE(slow.fd, 0);
        for (int i = 0; i < 150 && !slow.closed(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        closed = slow.closed();
    }
    ASSERT_TRUE(closed) << "still connected after 15 s";
    EXPECT_GE(*closed, std::chrono::milliseconds(1500));
    EXPECT_LT(*closed, std::chrono::seconds(10));
    EXPECT_TRUE(received.get().empty());
    ASSERT_TRUE(InstanceChannel::send(path, "zirazerededu://after"));
}

TEST_F(AppTest, AHandOverToAHungInstanceGivesUpAtItsDeadline) {
    // An instance that stopped accepting, its queue full.
    const fs::path dir = root_ / "hung";
    ASSERT_TRUE(base::files::createDirectories(dir, 0700));
    const fs::path path = dir / "instance.sock";
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, path.c_str());
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 0), 0);
    std::vector<int> queued;
    for (int fd; queued.size() < 64 && (fd = connectTo(path)) >= 0;) queued.push_back(fd);

    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(InstanceChannel::send(path, "zirazerededu://share", 0.5));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    for (int fd : queued) ::close(fd);
    ::close(listener);
}

TEST_F(AppTest, TheSocketRefusesFoldersOpenToOthersAndCallersOfOtherUsers) {
    const fs::path dir = root_ / "shared-runtime";
    ASSERT_TRUE(base::files::createDirectories(dir, 0700));
    ::chmod(dir.c_str(), 0755);
    Received received;
    auto open = InstanceChannel::listen(dir / "instance.sock", received.handler());
    ASSERT_FALSE(open);
    EXPECT_NE(open.error().find("open to other users"), std::string::npos);
    ::chmod(dir.c_str(), 0700);

    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    auto channel = InstanceChannel::listen(dir / "instance.sock", received.handler());
    ASSERT_TRUE(channel) << channel.error();
    // Open the way on purpose, so that only the listener's own check stands between another user
    // and the socket.
    ::chmod(root_.c_str(), 0755);
    ::chmod(dir.c_str(), 0755);
    ::chmod((dir / "instance.sock").c_str(), 0666);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, (dir / "instance.sock").c_str());
    const char line[] = "zirazerededu://from-nobody\n";
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) ::_exit(4);
        // The listener may already have closed on us: a write must not die of SIGPIPE.
        (void)!::send(fd, line, sizeof line - 1, MSG_NOSIGNAL);
        char reply[8] = {};
        const ssize_t n = ::read(fd, reply, sizeof reply - 1);
        ::_exit(n > 0 ? 5 : 0);  // 0: closed without an answer
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(received.get().empty());
    ::chmod(dir.c_str(), 0700);
    ::chmod(root_.c_str(), 0700);
}

TEST_F(AppTest, ARuntimeFolderThatIsALinkGetsNeitherSocketNorLockNorTemporaryFolder) {
    const fs::path box = root_ / "box";
    const fs::path elsewhere = box / "elsewhere";
    fs::create_directories(box / "xdg-runtime");
    fs::create_directories(elsewhere);
    ::chmod(elsewhere.c_str(), 0700);
    fs::create_directory_symlink(elsewhere, box / "xdg-runtime" / "vistaloom");
    struct Env {
        std::string name;
        std::optional<std::string> old;
        Env(std::string n, const fs::path& value) : name(std::move(n)) {
            if (const char* v = std::getenv(name.c_str())) old = v;
            ::setenv(name.c_str(), value.c_str(), 1);
        }
        ~Env() { old ? ::setenv(name.c_str(), old->c_str(), 1) : ::unsetenv(name.c_str()); }
    } runtime("XDG_RUNTIME_DIR", box / "xdg-runtime"), cache("XDG_CACHE_HOME", box / "cache");
    base::paths::setOverrideRoot({});

    Received received;
    const fs::path linked = box / "xdg-runtime" / "vistaloom" / "instance.sock";
    EXPECT_FALSE(InstanceChannel::isRunning(linked));
    auto refused = InstanceChannel::listen(linked, received.handler());
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().find("symbolic link"), std::string::npos) << refused.error();
    EXPECT_FALSE(InstanceChannel::send(linked, "zirazerededu://share"));

    // The program's own choice is the cache fallback, for the socket as for the temporary files.
    const fs::path path = InstanceChannel::defaultSocketPath();
    EXPECT_EQ(path.parent_path(), box / "cache" / "vistaloom" / "tmp");
    EXPECT_EQ(base::paths::temporaryDirectory().parent_path(), path.parent_path());
    auto channel = InstanceChannel::listen(path, received.handler());
    ASSERT_TRUE(channel) << channel.error();
    EXPECT_TRUE(InstanceChannel::isRunning(path));
    ASSERT_TRUE(InstanceChannel::send(path, "zirazerededu://share"));
    EXPECT_EQ(received.get(), (std::vector<std::string>{"zirazerededu://share"}));
    EXPECT_TRUE(fs::is_empty(elsewhere));
    channel = base::Error("ended");
    base::paths::setOverrideRoot(root_);
}

TEST_F(AppTest, AnAddressHandedOverReachesTheSceneAsAnOpening) {
    decideTracking();
    auto& h = launch("phone-390");
    const fs::path container = base::paths::groupContainerDirectory();
    ASSERT_TRUE(base::files::createDirectories(container, 0700));
    std::ofstream(container / "shared.jpg") << "x";
    ASSERT_TRUE(vl::SharedPhotoInbox::suite()->set(vl::kSharedPhotoInboxKey, base::Value(base::Value::Array{base::Value("shared.jpg")})));
    std::vector<base::Value> posted;
    auto token = base::NotificationCenter::defaultCenter().addObserver(
        vl::kNotificationShareExtension, nullptr, [&](const base::Notification& n) { posted.push_back(n.objectValue); });

    // The running program's listener forwards to the main queue, as main() sets it up.
    auto channel = InstanceChannel::listen(InstanceChannel::defaultSocketPath(), [](const std::string& url) {
        base::DispatchQueue::main().async([url] { ui::Application::shared().handleIncomingURL({url, ""}); });
    });
    ASSERT_TRUE(channel) << channel.error();
    ASSERT_TRUE(InstanceChannel::send(InstanceChannel::defaultSocketPath(), "zirazerededu://share"));
    h.runUntilIdle(1);
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0], base::Value(base::Value::Array{base::Value("shared.jpg")}));
}

}  // namespace
