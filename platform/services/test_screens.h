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
#include <memory>
#include <string>
#include <vector>

namespace ui {
class Window;
}

namespace services::testing {

std::vector<std::string> testScreenNames();

// Shows the test screen `name` in a new key window and returns the window (the caller keeps it);
// nullptr for an unknown name.
std::shared_ptr<ui::Window> installTestScreen(const std::string& name, const std::filesystem::path& folder = {});

}  // namespace services::testing
