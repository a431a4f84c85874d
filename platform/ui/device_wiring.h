#pragma once
// The wiring step of a device profile: what the rest of the process takes from the device once a
// profile is selected. DeviceProfile::select() only records the choice; the host installs this step
// as its selection hook (host::installDeviceWiring), and the UI tests' main does the same.

namespace ui {

struct DeviceProfile;

// The main screen takes the profile's size, scale and insets (portrait), picture lookups and image
// renderers take its scale, and the preferred languages become the profile's (when it lists any).
// Main thread only.
void applyDeviceProfile(const DeviceProfile& profile);

// Installs applyDeviceProfile as DeviceProfile's selection hook.
void installDeviceWiring();

}  // namespace ui
