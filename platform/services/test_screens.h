#pragma once
// Test screens for the system screens: each is a plain window whose root controller opens one
// system screen as soon as it appears, so that a scripted run (vistaloom --test-screen NAME
// --script steps.txt) can look at it, tap it and take snapshots. What the screen reports (picked
// items, saved files, answers) is written to the log ("test screen NAME: ...").
//
// Names: photo-picker, files-import, files-export, share-sheet, permission-photos, web-page, mail.
// `folder` is where the screens that read or write files work: the photo library folder of the
// photo picker, the starting folder of the Files screens (empty: their defaults).
//
// Main thread only; the application must be launched.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ui {
class ViewController;
class Window;
}

namespace services::testing {

// The system screens' names, then the registered ones (sorted).
std::vector<std::string> testScreenNames();

// The application's own screens shown alone. A factory makes the window's root controller;
// `argument` is what follows the first ':' of the asked name ("picker-view:3" asks "picker-view"
// with "3"; empty without one), `folder` is --library's folder. A factory may return nullptr for an
// argument it refuses (the name is then unknown). Registering a name again replaces its factory.
// Registered at start-up, before the first installTestScreen().
using TestScreenFactory =
    std::function<std::shared_ptr<ui::ViewController>(const std::string& argument, const std::filesystem::path& folder)>;
void registerTestScreen(const std::string& name, TestScreenFactory factory);

// Writes "test screen NAME: WHAT" to the log, the line scripted runs read.
void reportTestScreen(const std::string& name, const std::string& what);

// Shows the test screen `name` in a new key window and returns the window (the caller keeps it);
// nullptr for an unknown name.
std::shared_ptr<ui::Window> installTestScreen(const std::string& name, const std::filesystem::path& folder = {});

}  // namespace services::testing
