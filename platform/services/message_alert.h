#pragma once
// A message alert of the system screens: a card with a title, a message and an "OK" button, in a
// window of its own at the alert level over a dimmed screen, so that it stays up when the screen
// that showed it goes away. One is on screen at a time; others wait in the order they were asked
// for. Used where something the desktop should provide is missing ("xdg-open is not installed").
//
// Main thread only.

#include <functional>
#include <string>

namespace services {

void showMessageAlert(const std::string& title, const std::string& message, std::function<void()> dismissed = {});

// The alert on screen (for code and tests).
bool isMessageAlertShowing();
std::string showingMessageAlertTitle();
std::string showingMessageAlertMessage();
// Dismisses the alert on screen as its "OK" button does.
void dismissMessageAlert();

// Whether `program` can be started: a path naming an executable file, or a name found in one of
// the folders of $PATH (the system's default folders when it is unset), as posix_spawnp looks.
bool programIsInstalled(const std::string& program);

// The alert for a desktop program that is not installed: `title` says what could not be done
// ("Cannot Open the File"), `purpose` what the program does ("opens files with their default
// applications"). The message names the program (and for xdg-open the Debian package that has it).
void showMissingProgramAlert(const std::string& title, const std::string& program, const std::string& purpose);

}  // namespace services
