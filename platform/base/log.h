#pragma once
// Diagnostics on standard error, one line per message with a level prefix:
//   vistaloom: warning: settings file /home/u/.config/vistaloom/settings.json is not JSON; set aside as ...
// Safe to call from any thread; lines from different threads never interleave.
//
// Every message is one line whatever it holds: control characters (C0, DEL and the C1 range) and
// bytes that are not UTF-8 are written as escapes (\n, \r, \t, \e, \xNN, \uNNNN), and a backslash
// as two, so text from outside (a file name with a newline, an address with a terminal escape)
// can neither forge a line nor reach the terminal.

#include <functional>
#include <string>
#include <string_view>

namespace base::log {

enum class Level { Info, Warning, Error };

void info(std::string_view message);
void warning(std::string_view message);
void error(std::string_view message);

// `text` as the log writes it (see above).
std::string escapeControlCharacters(std::string_view text);

// Receives every message in place of standard error while set; an empty function restores standard
// error. For tests that check what was reported; it gets the escaped text. The sink is called with
// the logging lock held, so it must not log itself.
void setSink(std::function<void(Level, std::string_view)> sink);

}  // namespace base::log
