#include "platform/services/analytics.h"

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <pb_decode.h>
#include <pb_encode.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <system_error>

#include "platform/base/bundle.h"
#include "platform/base/clock.h"
#include "platform/base/files.h"
#include "platform/base/log.h"
#include "platform/base/paths.h"
#include "platform/services/analytics.pb.h"
#include "platform/ui/device.h"

namespace services {

namespace fs = std::filesystem;

namespace {

std::atomic<bool> gConfigured{false};
std::mutex gEventsMutex;

// Copies `text` into a fixed field of `capacity` bytes (NUL included), cut at a character boundary.
void copyField(char* field, std::size_t capacity, std::string_view text) {
    std::size_t n = std::min(text.size(), capacity - 1);
    if (n < text.size()) {
        // Back off over UTF-8 continuation bytes so that no character is split.
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    }
    std::memcpy(field, text.data(), n);
    field[n] = '\0';
}

// ---- Crash reports (everything the handler touches is prepared beforehand) ------------------------

constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
char gCrashDirectory[2048];
char gCrashVersion[sizeof(vistaloom_analytics_CrashReport{}.app_version)];
char gCrashSystem[sizeof(vistaloom_analytics_CrashReport{}.system)];
struct sigaction gPreviousActions[NSIG];
volatile sig_atomic_t gInCrashHandler = 0;

// Appends the decimal digits of `v` to `out` (async-signal-safe).
char* appendNumber(char* out, char* end, long long v) {
    char digits[24];
    int n = 0;
    unsigned long long u = v < 0 ? 0ull - (unsigned long long)v : (unsigned long long)v;
    do {
        digits[n++] = char('0' + u % 10);
        u /= 10;
    } while (u && n < 24);
    if (v < 0 && out < end) *out++ = '-';
    while (n > 0 && out < end) *out++ = digits[--n];
    return out;
}

char* appendText(char* out, char* end, const char* text) {
    while (*text && out < end) *out++ = *text++;
    return out;
}

void writeCrashReport(int sig, siginfo_t* info) {
    static vistaloom_analytics_CrashReport report;  // static: keeps the handler's stack small
    report = vistaloom_analytics_CrashReport_init_zero;
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    report.time = now.tv_sec;
    report.signal = sig;
    report.code = info ? info->si_code : 0;
    report.fault_address = info ? std::uint64_t(reinterpret_cast<std::uintptr_t>(info->si_addr)) : 0;
    void* frames[64];
    const int count = backtrace(frames, 64);
    for (int i = 0; i < count; ++i) report.frames[i] = std::uint64_t(reinterpret_cast<std::uintptr_t>(frames[i]));
    report.frames_count = pb_size_t(count > 0 ? count : 0);
    std::memcpy(report.app_version, gCrashVersion, sizeof report.app_version);
    std::memcpy(report.system, gCrashSystem, sizeof report.system);
    report.process = int(getpid());

    static std::uint8_t buffer[vistaloom_analytics_CrashReport_size];
    pb_ostream_t stream = pb_ostream_from_buffer(buffer, sizeof buffer);
    if (!pb_encode(&stream, vistaloom_analytics_CrashReport_fields, &report)) return;

    char path[sizeof gCrashDirectory + 64];
    char* end = path + sizeof path - 1;
    char* p = appendText(path, end, gCrashDirectory);
    p = appendText(p, end, "/crash-");
    p = appendNumber(p, end, now.tv_sec);
    p = appendText(p, end, "-");
    p = appendNumber(p, end, getpid());
    p = appendText(p, end, ".pb");
    *p = '\0';
    const int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return;
    std::size_t written = 0;
    while (written < stream.bytes_written) {
        const ssize_t n = write(fd, buffer + written, stream.bytes_written - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        written += std::size_t(n);
    }
    fsync(fd);
    close(fd);
}

void crashHandler(int sig, siginfo_t* info, void*) {
    const int savedErrno = errno;
    if (!gInCrashHandler) {
        gInCrashHandler = 1;
        writeCrashReport(sig, info);
    }
    // Hand the signal to whoever handled it before (the default: end the process). A fault the
    // kernel raised happens again when we return, now reaching that handler with its real context;
    // a signal that was sent is sent again.
    sigaction(sig, &gPreviousActions[sig], nullptr);
    errno = savedErrno;
    const bool fault = sig != SIGABRT && info && info->si_code > 0;
    if (!fault) raise(sig);
}

void installCrashHandlers() {
    const std::string dir = Analytics::crashesDirectory().string();
    if (dir.size() >= sizeof gCrashDirectory) {
        base::log::warning("crash reports are off: the data folder's path is too long");
        return;
    }
    if (base::Status s = base::files::createDirectories(Analytics::crashesDirectory(), 0700); !s) {
        base::log::warning("crash reports are off: " + s.error());
        return;
    }
    copyField(gCrashDirectory, sizeof gCrashDirectory, dir);
    copyField(gCrashVersion, sizeof gCrashVersion, base::Bundle::main().shortVersionString());
    copyField(gCrashSystem, sizeof gCrashSystem,
              ui::DeviceProfile::current().systemName + " " + ui::DeviceProfile::current().systemVersion + " " +
                  ui::DeviceProfile::current().modelIdentifier);
    // The first backtrace() loads the unwinder, which allocates; do it here rather than in a handler.
    void* warm[4];
    (void)backtrace(warm, 4);

    struct sigaction action {};
    action.sa_sigaction = crashHandler;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int sig : kFatalSignals) sigaction(sig, &action, &gPreviousActions[sig]);
}

// ---- Events --------------------------------------------------------------------------------------

bool writeAll(int fd, const std::uint8_t* data, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = write(fd, data + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += std::size_t(n);
    }
    return true;
}

std::string readString(const char* field) { return std::string(field); }

}  // namespace

fs::path Analytics::eventsFile() { return base::paths::dataDirectory() / "analytics" / "events.pb"; }

fs::path Analytics::crashesDirectory() { return base::paths::dataDirectory() / "crashes"; }

void Analytics::configure() {
    static std::once_flag once;
    std::call_once(once, [] {
        installCrashHandlers();
        gConfigured = true;
    });
}

bool Analytics::isConfigured() { return gConfigured; }

void Analytics::logEvent(const std::string& name, const std::map<std::string, std::string>& parameters) {
    if (!gConfigured) {
        base::log::warning("analytics event \"" + name + "\" dropped: the client is not configured yet");
        return;
    }
    auto event = std::make_unique<vistaloom_analytics_Event>();
    *event = vistaloom_analytics_Event_init_zero;
    event->time = base::Clock::wallNow();
    copyField(event->name, sizeof event->name, name);
    for (const auto& [key, value] : parameters) {
        if (event->parameters_count == std::size(event->parameters)) {
            base::log::warning("analytics event \"" + name + "\": parameters past the 16th are dropped");
            break;
        }
        auto& p = event->parameters[event->parameters_count++];
        copyField(p.key, sizeof p.key, key);
        copyField(p.value, sizeof p.value, value);
    }
    copyField(event->app_version, sizeof event->app_version, base::Bundle::main().shortVersionString());

    std::uint8_t buffer[vistaloom_analytics_Event_size + 10];
    pb_ostream_t stream = pb_ostream_from_buffer(buffer, sizeof buffer);
    if (!pb_encode_ex(&stream, vistaloom_analytics_Event_fields, event.get(), PB_ENCODE_DELIMITED)) {
        base::log::warning("analytics event \"" + name + "\" not recorded: " + PB_GET_ERROR(&stream));
        return;
    }

    std::lock_guard lock(gEventsMutex);
    const fs::path file = eventsFile();
    if (base::Status s = base::files::createDirectories(file.parent_path(), 0700); !s) {
        base::log::warning("analytics event not recorded: " + s.error());
        return;
    }
    std::error_code ec;
    const auto size = fs::file_size(file, ec);
    if (!ec && size + stream.bytes_written > kMaxEventsFileBytes) {
        fs::rename(file, file.parent_path() / "events.1.pb", ec);
    }
    const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        base::log::warning("analytics event not recorded: cannot open " + file.string() + ": " + std::strerror(errno));
        return;
    }
    if (!writeAll(fd, buffer, stream.bytes_written)) {
        base::log::warning("analytics event not recorded: cannot write " + file.string() + ": " + std::strerror(errno));
    }
    close(fd);
}

std::vector<Analytics::Event> Analytics::recordedEvents() {
    std::vector<Event> events;
    std::lock_guard lock(gEventsMutex);
    base::Result<base::Value::Data> data = base::files::readFile(eventsFile(), kMaxEventsFileBytes + (1 << 20));
    if (!data) return events;
    pb_istream_t stream = pb_istream_from_buffer(data->data(), data->size());
    auto record = std::make_unique<vistaloom_analytics_Event>();
    while (stream.bytes_left > 0) {
        *record = vistaloom_analytics_Event_init_zero;
        if (!pb_decode_ex(&stream, vistaloom_analytics_Event_fields, record.get(), PB_DECODE_DELIMITED)) {
            base::log::warning("analytics events file " + eventsFile().string() + " has a damaged record: " +
                               PB_GET_ERROR(&stream));
            break;
        }
        Event e;
        e.time = record->time;
        e.name = readString(record->name);
        for (pb_size_t i = 0; i < record->parameters_count; ++i) {
            e.parameters[readString(record->parameters[i].key)] = readString(record->parameters[i].value);
        }
        e.appVersion = readString(record->app_version);
        events.push_back(std::move(e));
    }
    return events;
}

std::vector<Analytics::CrashReport> Analytics::crashReports() {
    std::vector<std::pair<fs::path, CrashReport>> found;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(crashesDirectory(), ec)) {
        if (!entry.is_regular_file(ec) || entry.path().extension() != ".pb") continue;
        base::Result<base::Value::Data> data = base::files::readFile(entry.path(), 1 << 16);
        if (!data) continue;
        auto record = std::make_unique<vistaloom_analytics_CrashReport>();
        *record = vistaloom_analytics_CrashReport_init_zero;
        pb_istream_t stream = pb_istream_from_buffer(data->data(), data->size());
        if (!pb_decode(&stream, vistaloom_analytics_CrashReport_fields, record.get())) {
            base::log::warning("crash report " + entry.path().string() + " is damaged: " + PB_GET_ERROR(&stream));
            continue;
        }
        CrashReport r;
        r.time = record->time;
        r.signal = record->signal;
        r.code = record->code;
        r.faultAddress = record->fault_address;
        r.frames.assign(record->frames, record->frames + record->frames_count);
        r.appVersion = readString(record->app_version);
        r.system = readString(record->system);
        r.process = record->process;
        found.emplace_back(entry.path(), std::move(r));
    }
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
        return a.second.time != b.second.time ? a.second.time < b.second.time : a.first < b.first;
    });
    std::vector<CrashReport> reports;
    for (auto& [path, report] : found) reports.push_back(std::move(report));
    return reports;
}

}  // namespace services
