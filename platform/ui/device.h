#pragma once
// The device the application believes it runs on. A device profile holds everything the platform
// would have reported about the hardware: the model identifier ("iPhone14,5"), the system version,
// phone or tablet, the screen in points and its scale, the safe-area insets, the cameras, the
// on-screen keyboard's height and the preferred languages. Profiles are data, read from the
// bundle's devices/profiles.json; the host picks one with --device NAME, tests pick theirs.
//
// Nothing here is read from the host machine: on a desktop the machine field of uname would say
// "x86_64", which every model test would read as a simulator.
//
// Profiles are loaded once and never change afterwards, so a profile reference stays valid for the
// whole process and may be read from any thread. select() and the orientation are main-thread
// operations; reading the current profile and orientation is safe from any thread.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/value.h"
#include "platform/gfx/geometry.h"

namespace ui {

// Numbered as the platform numbers them.
enum class UserInterfaceIdiom { Unspecified = -1, Phone = 0, Pad = 1 };

// The physical orientation of the device, numbered as the platform numbers it (1-4 are the four
// upright positions; "landscape left" has the device turned so its top points left).
enum class DeviceOrientation {
    Unknown = 0,
    Portrait = 1,
    PortraitUpsideDown = 2,
    LandscapeLeft = 3,
    LandscapeRight = 4,
    FaceUp = 5,
    FaceDown = 6,
};

// The orientation of the interface. The landscape values are the device's swapped: turning the
// device left turns the interface right.
enum class InterfaceOrientation {
    Unknown = 0,
    Portrait = 1,
    PortraitUpsideDown = 2,
    LandscapeLeft = 4,
    LandscapeRight = 3,
};

// Orientation masks, one bit per interface orientation (1 << value).
namespace InterfaceOrientationMask {
inline constexpr unsigned Portrait = 1u << 1;                      // 2
inline constexpr unsigned PortraitUpsideDown = 1u << 2;            // 4
inline constexpr unsigned LandscapeRight = 1u << 3;                // 8
inline constexpr unsigned LandscapeLeft = 1u << 4;                 // 16
inline constexpr unsigned Landscape = LandscapeLeft | LandscapeRight;  // 24
inline constexpr unsigned AllButUpsideDown = Portrait | Landscape;     // 26
inline constexpr unsigned All = AllButUpsideDown | PortraitUpsideDown; // 30
}  // namespace InterfaceOrientationMask

inline unsigned maskFor(InterfaceOrientation o) {
    return o == InterfaceOrientation::Unknown ? 0u : 1u << static_cast<int>(o);
}
inline bool isLandscape(InterfaceOrientation o) {
    return o == InterfaceOrientation::LandscapeLeft || o == InterfaceOrientation::LandscapeRight;
}
inline bool isLandscape(DeviceOrientation o) {
    return o == DeviceOrientation::LandscapeLeft || o == DeviceOrientation::LandscapeRight;
}
// Whether the device orientation is one of the four upright ones that can turn the interface.
inline bool isValidInterfaceOrientation(DeviceOrientation o) {
    return o >= DeviceOrientation::Portrait && o <= DeviceOrientation::LandscapeRight;
}
// The interface orientation that follows a device orientation; Unknown for face up, face down and
// unknown, which leave the interface as it is.
InterfaceOrientation interfaceOrientationFor(DeviceOrientation o);

enum class CameraPosition { Unspecified = 0, Back = 1, Front = 2 };

struct CameraInfo {
    CameraPosition position = CameraPosition::Back;
    std::string name;          // "Back Camera"
    int photoWidth = 0;        // the largest still picture, in pixels, landscape
    int photoHeight = 0;
};

struct DeviceProfile {
    std::string name;              // "phone-390"
    std::string modelIdentifier;   // the hardware model identifier, "iPhone14,5"
    std::string systemName = "iOS";
    std::string systemVersion;     // "17.5"
    UserInterfaceIdiom idiom = UserInterfaceIdiom::Phone;
    bool simulator = false;
    gfx::Size screenSize;          // points, portrait
    double scale = 1;
    double nativeScale = 1;
    gfx::EdgeInsets safeAreaPortrait;
    // The insets with the interface in landscape right (the device turned left); landscape left
    // mirrors left and right.
    gfx::EdgeInsets safeAreaLandscape;
    bool hasNotch = false;         // a notch or island instead of a home button
    std::vector<CameraInfo> cameras;
    double keyboardHeightPortrait = 0;
    double keyboardHeightLandscape = 0;
    // The languages the device's user prefers, most preferred first (BCP-47).
    std::vector<std::string> preferredLanguages;

    bool isPad() const { return idiom == UserInterfaceIdiom::Pad; }
    const CameraInfo* camera(CameraPosition position) const;
    // The screen size in points for an interface orientation (sides swapped in landscape).
    gfx::Size screenSizeFor(InterfaceOrientation o) const;
    // The safe-area insets of a full-screen window in an interface orientation.
    gfx::EdgeInsets safeAreaInsetsFor(InterfaceOrientation o) const;
    double keyboardHeightFor(InterfaceOrientation o) const;

    // --- The profile catalogue ---------------------------------------------------------------------

    // The selected profile; the catalogue's default until select() is called.
    static const DeviceProfile& current();
    // Selects a profile: current() returns it from now on and the orientation is portrait. Then
    // the selection hook runs with it; the host installs there the wiring step that carries the
    // profile into the screen, the picture scale and the languages (ui::applyDeviceProfile, see
    // device_wiring.h). The host calls select() at start-up, tests call it to choose their device.
    // False (with a logged warning naming the known profiles) for an unknown name; nothing changes.
    static bool select(std::string_view name);
    // What runs after each successful select(), with the new profile; empty by default.
    using SelectionHook = std::function<void(const DeviceProfile&)>;
    static void setSelectionHook(SelectionHook hook);
    // Selects the catalogue's default profile.
    static void selectDefault();
    // Reads "--device NAME" or "--device=NAME" from a command line and selects that profile, or the
    // default one when the option is absent. False when the option names no profile or lacks its
    // value (the default is selected then).
    static bool selectFromArguments(int argc, const char* const* argv);
    // The profile of that name, or nullptr.
    static const DeviceProfile* named(std::string_view name);
    // Every profile of the catalogue, in file order.
    static const std::vector<DeviceProfile>& all();
    // The name of the default profile ("phone-390").
    static const std::string& defaultName();

    // Reads profiles from the catalogue's JSON form. An entry that is not a usable profile (no
    // name, a screen size or scale that is not positive, a duplicate name) is skipped and described
    // in *problems. Missing optional fields take their defaults.
    static std::vector<DeviceProfile> parse(const base::Value& catalogue, std::vector<std::string>* problems);
    // The profile used when the catalogue file is missing or holds no usable profile: the default
    // phone (390 x 844 pt at scale 3).
    static DeviceProfile builtInDefault();
};

// What the device reports about itself, from the selected profile.
class Device {
public:
    static const std::string& modelIdentifier();   // "iPhone14,5"
    static const std::string& systemName();        // "iOS"
    static const std::string& systemVersion();     // "17.5"
    // The platform's generic model name: "iPad" on a tablet, else "iPhone".
    static std::string model();
    static UserInterfaceIdiom userInterfaceIdiom();
    static bool isPad();
    // True only when the profile says so; an "x86_64" model alone does not make a simulator.
    static bool isSimulator();

    // The physical orientation; Portrait after a profile is selected.
    static DeviceOrientation orientation();
    // Turns the device (the desktop's rotate key, tests). Posts kDeviceOrientationDidChange when the
    // value changes; an upright orientation then turns the interface too, when the application
    // supports it (see Application::supportedInterfaceOrientationsForWindow).
    static void setOrientation(DeviceOrientation orientation);
};

inline constexpr char kDeviceOrientationDidChange[] = "UIDeviceOrientationDidChangeNotification";

}  // namespace ui
