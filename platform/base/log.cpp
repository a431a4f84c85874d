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

void appendHex(std::string& out, const char* prefix, unsigned value, int digits) {
    static const char kHex[] = "0123456789abcdef";
    out += prefix;
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out += kHex[(value >> shift) & 0xf];
}

// The length of the well-formed UTF-8 sequence at the start of `s` (overlong forms, surrogates and
// values past U+10FFFF are not well formed), or 0.
std::size_t utf8Length(std::string_view s, unsigned& codePoint) {
    const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned lead = b(0);
    std::size_t length = 0;
    unsigned min = 0;
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2, codePoint = lead & 0x1f, min = 0x80;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3, codePoint = lead & 0x0f, min = 0x800;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4, codePoint = lead & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    if (s.size() < length) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((b(i) & 0xc0) != 0x80) return 0;
        codePoint = (codePoint << 6) | (b(i) & 0x3f);
    }
    if (codePoint < min || codePoint > 0x10ffff || (codePoint >= 0xd800 && codePoint <= 0xdfff)) return 0;
    return length;
}

}  // namespace

std::string escapeControlCharacters(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        const unsigned char c = static_cast<unsigned char>(text[0]);
        if (c >= 0x20 && c < 0x7f) {
            if (c == '\\') out += '\\';
            out += char(c);
            text.remove_prefix(1);
            continue;
        }
        if (c < 0x80) {
            switch (c) {
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case 0x1b: out += "\\e"; break;
            default: appendHex(out, "\\x", c, 2); break;
            }
            text.remove_prefix(1);
            continue;
        }
        unsigned codePoint = 0;
        const std::size_t length = utf8Length(text, codePoint);
        if (length == 0) {
            // A byte that is not UTF-8 could mean a control to a terminal in another encoding.
            appendHex(out, "\\x", c, 2);
            text.remove_prefix(1);
        } else if (codePoint <= 0x9f) {
            appendHex(out, "\\u", codePoint, 4);  // the C1 controls (CSI and the like)
            text.remove_prefix(length);
        } else {
            out.append(text.substr(0, length));
            text.remove_prefix(length);
        }
    }
    return out;
}

namespace {

void write(Level level, std::string_view message) {
    // Messages carry outside text (file names, addresses): a newline or a terminal control in one
    // must not forge a line of its own or reach the terminal.
    const std::string safe = escapeControlCharacters(message);
    std::lock_guard lock(logMutex());
    if (auto& sink = sinkSlot()) {
        sink(level, safe);
        return;
    }
    const char* name = level == Level::Info ? "info" : level == Level::Warning ? "warning" : "error";
    std::string line = "vistaloom: ";
    line += name;
    line += ": ";
    line += safe;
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
