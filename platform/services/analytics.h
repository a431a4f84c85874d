#pragma once
// The local analytics and crash-reporting client. It records usage events and crash reports as
// protocol-buffer records (analytics.proto) in the user's data folder and sends nothing anywhere.
//
//   events   <data>/analytics/events.pb   delimited Event records, oldest first; when the file
//                                         passes kMaxEventsFileBytes it becomes events.1.pb (the
//                                         older one is dropped) and a new file starts
//   crashes  <data>/crashes/crash-<seconds>-<process>.pb, one CrashReport each
//
// Folders are made 0700 and files 0600. Texts longer than a record field holds are cut at a
// character boundary (keys 63 bytes, values 255, names 127; at most 16 parameters, in key order).
//
// configure() runs once per process: it notes where crash reports go and installs handlers for
// the fatal signals (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT), which write a report and then hand
// the signal to the handler that was there before. Events logged before configure() are dropped
// with a warning. logEvent() may be called from any thread.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace services {

class Analytics {
public:
    static constexpr std::size_t kMaxEventsFileBytes = std::size_t(4) << 20;

    static void configure();
    static bool isConfigured();

    static void logEvent(const std::string& name, const std::map<std::string, std::string>& parameters = {});

    // --- Reading the records back (tests, diagnostics) --------------------------------------------
    struct Event {
        double time = 0;  // seconds since 2001-01-01
        std::string name;
        std::map<std::string, std::string> parameters;
        std::string appVersion;
    };
    struct CrashReport {
        std::int64_t time = 0;  // seconds since 1970-01-01
        int signal = 0;
        int code = 0;
        std::uint64_t faultAddress = 0;
        std::vector<std::uint64_t> frames;
        std::string appVersion;
        std::string system;
        int process = 0;
    };
    // The events of the current events file, oldest first; a damaged tail is skipped with a warning.
    static std::vector<Event> recordedEvents();
    // Every crash report in the crashes folder, oldest first; unreadable files are skipped.
    static std::vector<CrashReport> crashReports();

    static std::filesystem::path eventsFile();
    static std::filesystem::path crashesDirectory();
};

}  // namespace services
