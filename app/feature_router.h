#pragma once
// The feature router: for every catalogue number (LabType), the screen that serves it on the phone
// and what the tablet's split root does with it, in one table; and the slots that hold each
// destination screen's factory.
//
// The screens register their factories at start-up (app/application_setup.cpp), each in the change
// that builds the screen. A slot without a factory makes its entries inert: the caller opens
// nothing and the router logs a warning naming the number and the missing screen.
//
// Main thread only.

#include <functional>
#include <memory>
#include <string>

namespace ui {
class ViewController;
}

namespace vl {

// The destination screens, by the class that serves them.
enum class FeatureScreen {
    WidgetsManager,   // WidgetsManagerViewController: the widgets hub
    Grid,             // MainViewController: the Grid editor
    CutManager,       // CutManagerViewController: the cutting hub (phone)
    NineCut,          // NineCutViewController: the cutting screen (tablet tab)
    WallpaperManager, // WallpaperManagerViewController
    AddWatermark,     // AddWatermarkViewController: batch watermark
    Video,            // VideoViewController: video frames
    ExifMode,         // ExifModeViewController: shot-information captions
    AddBorder,        // AddBorderViewController: batch border
    TakeMode,         // TakeModeViewController: camera modes
    Laboratory,       // LaboratoryViewController: the template editor
};
inline constexpr int kFeatureScreenCount = 11;

// The class name of a destination screen, as the log names it.
const char* featureScreenName(FeatureScreen screen);

// What the phone's home screen does with a number: push a new `screen`; for the template editor,
// give it the number with setLabType first.
struct PhoneRoute {
    FeatureScreen screen;
    bool setsLabType = false;
};
PhoneRoute phoneRoute(long labType);

// What the tablet's split root does with a number.
struct TabletRoute {
    enum class Action { SelectTab, PresentFullScreen, RetargetEditor };
    Action action;
    long tab = -1;            // the detail tab selected (SelectTab, RetargetEditor)
    FeatureScreen screen;     // the tab's root screen, or the screen presented
};
TabletRoute tabletRoute(long labType);

// The tablet's detail tabs, in order, and the screen at the root of each.
inline constexpr long kTabletTabCount = 5;
FeatureScreen tabletTabScreen(long tab);

class FeatureRouter {
public:
    using Factory = std::function<std::shared_ptr<ui::ViewController>()>;

    // Fills a slot (a later registration replaces an earlier one; an empty function empties it).
    static void registerScreen(FeatureScreen screen, Factory factory);
    static bool hasScreen(FeatureScreen screen);
    // A new instance of the screen; nullptr when its slot is empty.
    static std::shared_ptr<ui::ViewController> makeScreen(FeatureScreen screen);
    // The same, logging that the choice of `labType` opens nothing when the slot is empty.
    static std::shared_ptr<ui::ViewController> makeScreenForLabType(FeatureScreen screen, long labType);
    // The warning for an inert choice of `labType`.
    static void warnInert(FeatureScreen screen, long labType);
    // Empties every slot (tests).
    static void resetForTesting();
};

}  // namespace vl
