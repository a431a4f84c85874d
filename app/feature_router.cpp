/*
 * Turns a catalogue number into a screen in two separate steps. The route functions are pure
 * switches that pick a FeatureScreen for the phone or the tablet, and they never look at whether
 * that screen can be built. FeatureRouter then builds it from a shared table of factories indexed
 * by the enum value, so a factory has to be registered before its screen is requested.
 */
#include "app/feature_router.h"

#include <array>
#include <utility>

#include "platform/base/log.h"
#include "platform/ui/view_controller.h"

namespace vl {

namespace {

std::array<FeatureRouter::Factory, kFeatureScreenCount>& slots() {
    // Built on the first call, so registration works however early it runs; each slot starts as an
    // empty function.
    static std::array<FeatureRouter::Factory, kFeatureScreenCount> table;
    return table;
}

// The enum value is the array index, unchecked: enumerators must stay contiguous from 0 and
// kFeatureScreenCount must grow with them.
std::size_t slotIndex(FeatureScreen screen) { return std::size_t(screen); }

}  // namespace

const char* featureScreenName(FeatureScreen screen) {
    switch (screen) {
    case FeatureScreen::WidgetsManager: return "WidgetsManagerViewController";
    case FeatureScreen::Grid: return "MainViewController";
    case FeatureScreen::CutManager: return "CutManagerViewController";
    case FeatureScreen::NineCut: return "NineCutViewController";
    case FeatureScreen::WallpaperManager: return "WallpaperManagerViewController";
    case FeatureScreen::AddWatermark: return "AddWatermarkViewController";
    case FeatureScreen::Video: return "VideoViewController";
    case FeatureScreen::ExifMode: return "ExifModeViewController";
    case FeatureScreen::AddBorder: return "AddBorderViewController";
    case FeatureScreen::TakeMode: return "TakeModeViewController";
    case FeatureScreen::Laboratory: return "LaboratoryViewController";
    }
    // Reached only by a value outside the enumerators, since the switch has no default.
    return "?";
}

PhoneRoute phoneRoute(long labType) {
    switch (labType) {
    case 0: return {FeatureScreen::WidgetsManager};
    case 1: return {FeatureScreen::Grid};
    case 2: return {FeatureScreen::CutManager};
    case 3: return {FeatureScreen::WallpaperManager};
    case 4: return {FeatureScreen::AddWatermark};
    case 5: return {FeatureScreen::Video};
    case 7: return {FeatureScreen::ExifMode};
    case 8: return {FeatureScreen::AddBorder};
    case 10: return {FeatureScreen::TakeMode};
    default: return {FeatureScreen::Laboratory, true};  // 6, 9, 11 and above (and anything else)
    }
}

// Tab numbers are not catalogue numbers: 5 selects tab 3, while 3 is presented full screen with
// tab -1. Each tab and screen pair here must agree with tabletTabScreen.
TabletRoute tabletRoute(long labType) {
    using Action = TabletRoute::Action;
    switch (labType) {
    case 0: return {Action::SelectTab, 0, FeatureScreen::WidgetsManager};
    case 1: return {Action::SelectTab, 1, FeatureScreen::Grid};
    case 2: return {Action::SelectTab, 2, FeatureScreen::NineCut};
    case 5: return {Action::SelectTab, 3, FeatureScreen::Video};
    case 3: return {Action::PresentFullScreen, -1, FeatureScreen::WallpaperManager};
    case 4: return {Action::PresentFullScreen, -1, FeatureScreen::AddWatermark};
    case 7: return {Action::PresentFullScreen, -1, FeatureScreen::ExifMode};
    case 8: return {Action::PresentFullScreen, -1, FeatureScreen::AddBorder};
    case 10: return {Action::PresentFullScreen, -1, FeatureScreen::TakeMode};
    default: return {Action::RetargetEditor, 4, FeatureScreen::Laboratory};
    }
}

FeatureScreen tabletTabScreen(long tab) {
    switch (tab) {
    case 0: return FeatureScreen::WidgetsManager;
    case 1: return FeatureScreen::Grid;
    case 2: return FeatureScreen::NineCut;
    case 3: return FeatureScreen::Video;
    // Tab 4, and also any number out of range.
    default: return FeatureScreen::Laboratory;
    }
}

void FeatureRouter::registerScreen(FeatureScreen screen, Factory factory) {
    slots()[slotIndex(screen)] = std::move(factory);
}

bool FeatureRouter::hasScreen(FeatureScreen screen) { return bool(slots()[slotIndex(screen)]); }

std::shared_ptr<ui::ViewController> FeatureRouter::makeScreen(FeatureScreen screen) {
    // A reference into the table, not a copy, so a factory must not replace or clear its own slot
    // while it runs.
    const Factory& factory = slots()[slotIndex(screen)];
    return factory ? factory() : nullptr;
}

std::shared_ptr<ui::ViewController> FeatureRouter::makeScreenForLabType(FeatureScreen screen, long labType) {
    auto controller = makeScreen(screen);
    // Tests the result, not the slot, so a registered factory that returns null is logged as well.
    if (!controller) warnInert(screen, labType);
    return controller;
}

void FeatureRouter::warnInert(FeatureScreen screen, long labType) {
    base::log::warning("catalogue entry " + std::to_string(labType) + " opens nothing: " + featureScreenName(screen) +
                       " is not part of this build yet");
}

void FeatureRouter::resetForTesting() {
    for (auto& factory : slots()) factory = nullptr;
}

}  // namespace vl
