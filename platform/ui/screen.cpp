#include "platform/ui/screen.h"

#include "platform/base/notification_center.h"

namespace ui {

Screen& Screen::main() {
    static Screen* screen = new Screen();  // never destroyed: read by late observers at exit
    return *screen;
}

Screen::Screen() : profile_(DeviceProfile::current()) {}

gfx::Rect Screen::bounds() const {
    std::lock_guard lock(mutex_);
    gfx::Size s = profile_.screenSizeFor(orientation_);
    return {0, 0, s.width, s.height};
}

gfx::Rect Screen::nativeBounds() const {
    std::lock_guard lock(mutex_);
    return {0, 0, profile_.screenSize.width * profile_.nativeScale, profile_.screenSize.height * profile_.nativeScale};
}

double Screen::scale() const {
    std::lock_guard lock(mutex_);
    return profile_.scale;
}

double Screen::nativeScale() const {
    std::lock_guard lock(mutex_);
    return profile_.nativeScale;
}

InterfaceOrientation Screen::interfaceOrientation() const {
    std::lock_guard lock(mutex_);
    return orientation_;
}

gfx::EdgeInsets Screen::safeAreaInsets() const {
    std::lock_guard lock(mutex_);
    return profile_.safeAreaInsetsFor(orientation_);
}

DeviceProfile Screen::profile() const {
    std::lock_guard lock(mutex_);
    return profile_;
}

void Screen::applyProfile(const DeviceProfile& profile) { change(&profile, InterfaceOrientation::Portrait); }

void Screen::setInterfaceOrientation(InterfaceOrientation orientation) {
    if (orientation == InterfaceOrientation::Unknown) return;
    change(nullptr, orientation);
}

void Screen::change(const DeviceProfile* profile, InterfaceOrientation orientation) {
    gfx::Size oldSize, newSize;
    bool sameOrientation = false;
    {
        std::lock_guard lock(mutex_);
        oldSize = profile_.screenSizeFor(orientation_);
        newSize = (profile ? *profile : profile_).screenSizeFor(orientation);
        sameOrientation = orientation == orientation_;
    }
    if (!profile && sameOrientation) return;
    auto info = [&](bool withOld) {
        base::Value v;
        v["width"] = newSize.width;
        v["height"] = newSize.height;
        v["orientation"] = static_cast<int>(orientation);
        if (withOld) {
            v["oldWidth"] = oldSize.width;
            v["oldHeight"] = oldSize.height;
        }
        return v;
    };
    auto& centre = base::NotificationCenter::defaultCenter();
    centre.post(kScreenWillChangeBounds, this, info(false));
    {
        std::lock_guard lock(mutex_);
        if (profile) profile_ = *profile;
        orientation_ = orientation;
    }
    centre.post(kScreenDidChangeBounds, this, info(true));
}

}  // namespace ui
