#include "platform/base/log.h"

#include <cstdio>
#include <mutex>
#include <string>

namespace base::log {

namespace {

std::mutex& logMutex() {
    static std::mutex m;
    return m;
}

std::function<void(Level, std::string_view)>& sinkSlot() {
    static std::function<void(Level, std::string_view)> sink;
    return sink;
}

void write(Level level, std::string_view message) {
    std::lock_guard lock(logMutex());
    if (auto& sink = sinkSlot()) {
        sink(level, message);
        return;
    }
    const char* name = level == Level::Info ? "info" : level == Level::Warning ? "warning" : "error";
    std::string line = "vistaloom: ";
    line += name;
    line += ": ";
    line += message;
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

}  // namespace

void info(std::string_view message) { write(Level::Info, message); }
void warning(std::string_view message) { write(Level::Warning, message); }
void error(std::string_view message) { write(Level::Error, message); }

void setSink(std::function<void(Level, std::string_view)> sink) {
    std::lock_guard lock(logMutex());
    sinkSlot() = std::move(sink);
}

}  // namespace base::log
