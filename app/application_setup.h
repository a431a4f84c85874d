#pragma once
// Wires the application at start-up: fills the registries through which lower subsystems reach
// higher ones, and installs the application and scene delegates. Called once by main() from the
// desktop host, before the UI loop runs.

namespace vl {

void installApplication();

}  // namespace vl
