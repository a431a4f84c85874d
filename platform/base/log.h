#pragma once
// Diagnostics on standard error, one line per message with a level prefix:
//   vistaloom: warning: settings file /home/u/.config/vistaloom/settings.json is not JSON; set aside as ...
// Safe to call from any thread; lines from different threads never interleave.

#include <functional>
#include <string_view>

namespace base::log {

enum class Level { Info, Warning, Error };

void info(std::string_view message);
void warning(std::string_view message);
void error(std::string_view message);

// Receives every message in place of standard error while set; an empty function restores standard
// error. For tests that check what was reported. The sink is called with the logging lock held, so
// it must not log itself.
void setSink(std::function<void(Level, std::string_view)> sink);

}  // namespace base::log
