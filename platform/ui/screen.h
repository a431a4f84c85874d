#pragma once
// The main screen: its bounds in points, which follow the interface orientation, and its scale,
// both from the selected device profile (not from the desktop's monitor: the desktop window shows
// the device screen at a zoom of its own). Readable from any thread.

#include <mutex>

#include "platform/gfx/geometry.h"
#include "platform/ui/device.h"

namespace ui {

class Screen {
public:
    static Screen& main();

    // Origin zero; width and height swapped while the interface is in landscape.
    gfx::Rect bounds() const;
    // The screen in pixels, always portrait.
    gfx::Rect nativeBounds() const;
    double scale() const;
    double nativeScale() const;
    InterfaceOrientation interfaceOrientation() const;
    // The safe-area insets of a window that covers the whole screen, for the current orientation.
    gfx::EdgeInsets safeAreaInsets() const;
    // The profile the screen was set up from.
    DeviceProfile profile() const;

    // --- For the device layer ----------------------------------------------------------------------

    // Takes a profile's size, scale and insets, in portrait (ui::applyDeviceProfile calls it). Posts
    // the two bounds notifications below, as a turn does.
    void applyProfile(const DeviceProfile& profile);
    // Turns the interface. Posts kScreenWillChangeBounds (userInfo "width", "height",
    // "orientation": the coming values), then changes the bounds, then posts kScreenDidChangeBounds
    // (the same keys, plus "oldWidth" and "oldHeight"); windows and the keyboard follow through
    // them. No effect for Unknown or the current orientation.
    void setInterfaceOrientation(InterfaceOrientation orientation);

private:
    Screen();
    void change(const DeviceProfile* profile, InterfaceOrientation orientation);  // profile: nullptr keeps it

    mutable std::mutex mutex_;
    DeviceProfile profile_;
    InterfaceOrientation orientation_ = InterfaceOrientation::Portrait;
};

// Posted on the default centre with the screen as object.
inline constexpr char kScreenWillChangeBounds[] = "UIScreenWillChangeBoundsNotification";
inline constexpr char kScreenDidChangeBounds[] = "UIScreenDidChangeBoundsNotification";

}  // namespace ui
