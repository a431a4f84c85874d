#pragma once
// Wires the application at start-up: fills the registries through which lower subsystems reach
// higher ones, registers the scene delegate and launches the application with its delegate.
// Called once by main() from the desktop host, before the UI loop runs.

#include <string>
#include <vector>

namespace vl {

// Registers the scene delegate under the scene configuration's name ("Default Configuration").
void registerScenes();
// Fills the hooks through which the toolkit reaches the screens above it: its toasts (the saving
// operations' failures) show through the window manager's toast, its alerts as the application's
// alert view.
void installRegistries();
// The registries that feature screens rest on (named pictures, the toolkit's hooks, the watermark
// styles, the templates and the catalogue's tiles) and the feature test screens. Safe to call more
// than once; main() calls it before the host runs, so that --test-screen finds the feature
// screens, which stand alone without installApplication.
void installFeatureRegistries();
// The hand-overs from the camera modes into the template editor (part of the above).
void registerCaptureHandOffs();
// installFeatureRegistries() and registerScenes(), then launches with the application delegate; `launchURLs` are the addresses
// the program was opened with.
void installApplication(const std::vector<std::string>& launchURLs = {});
// The feature screens that `--test-screen NAME` shows alone (each folder's registration call);
// part of installFeatureRegistries().
void registerTestScreens();

// The program's own-scheme addresses among its command-line arguments (option values skipped).
std::vector<std::string> urlArguments(int argc, const char* const* argv);
// Whether the command line asks for a run without a window (--snapshot, --script, --help).
bool isScriptedRun(int argc, const char* const* argv);

}  // namespace vl
