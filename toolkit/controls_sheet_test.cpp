// One sheet of the shared controls, written under the build folder as "controls-sheet.png" (beside
// the toolkit test program): the device picker on a model with three colours and an open popup
// menu with its selected row, on a phone screen. Checked on the written file's pixels.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/shell/control_colors.h"
#include "controls/popup_menu_view.h"
#include "platform/gfx/codec.h"
#include "platform/base/bundle.h"
#include "platform/gfx/image_renderer.h"
#include "platform/host/harness.h"
#include "platform/ui/make.h"
#include "platform/ui/screen.h"
#include "platform/ui/window.h"
#include "toolkit/device_picker.h"

namespace {

using namespace vl;

TEST(ControlsSheet, WritesTheSheetOfTheSharedControls) {
    struct ScreenRestore {  // the other toolkit tests draw at the screen they found
        ui::DeviceProfile saved = ui::Screen::main().profile();
        double renderScale = gfx::ImageRenderer::defaultScale();
        double bundleScale = base::Bundle::screenScale();
        ~ScreenRestore() {
            ui::Screen::main().applyProfile(saved);
            gfx::ImageRenderer::setDefaultScale(renderScale);
            base::Bundle::setScreenScale(bundleScale);
        }
    } restore;
    host::testing::Harness h("phone-390");
    auto backdrop = ui::make<ui::View>(gfx::Rect{0, 0, 390, 844});
    backdrop->setBackgroundColor(gfx::Color::p3(30, 32, 36));
    h.window()->addSubview(backdrop);

    // The resolution menu as the Grid editor opens it: sizes and "More", the chosen size marked.
    auto menu = ui::make<PopupMenuView>(gfx::Rect{95, 80, 200, 4 * 50 + 12});
    for (const char* title : {"1080P", "2K", "4K", "More"})
        menu->dataSource.push_back(PopupMenuNode::nodeWithTitle(title, nullptr, gfx::Color::displayP3(1, 1, 1, 1)));
    menu->allowSelectedStatus = true;
    menu->setSelectedIndex(1);
    backdrop->addSubview(menu);

    // The device picker on iPhone 16 Pro (three colours), its second colour marked.
    auto picker = ui::make<DevicePickerView>(gfx::Rect{0, 600, 390, 150});
    picker->setBackgroundColor(darkTrack());
    backdrop->addSubview(picker);
    picker->setupWithSelectedMid(2, 1);
    h.advance(1);

    const std::filesystem::path file = std::filesystem::current_path() / "controls-sheet.png";
    ASSERT_TRUE(h.snapshotToPNG(file.string()).ok()) << file;
    auto sheet = gfx::imageWithContentsOfFile(file.string());
    ASSERT_TRUE(sheet);
    const double scale = sheet->pixelSize().width / 390;
    auto at = [&](double x, double y) { return sheet->pixelAt(int(x * scale), int(y * scale)); };

    // The menu's marked row "2K" shows accent green; the others white text.
    int green = 0;
    for (double x = 95; x < 295; x += 0.5)
        for (double y = 80 + 12 + 50; y < 80 + 12 + 100; y += 1) {
            const gfx::RGBA8 p = at(x, y);
            if (p.g > 140 && p.r < 60) ++green;
        }
    EXPECT_GT(green, 10);
    // Outside the menu's arrow: the backdrop.
    const gfx::RGBA8 beside = at(195 - 14, 84);
    EXPECT_NEAR(beside.r, 30, 4);
    // The picker's colour row: three swatches centred, the first black and the second white.
    EXPECT_LT(at(25 + 122.5 + 12.5, 727.5).r, 70);
    EXPECT_GT(at(25 + 122.5 + 35 + 12.5, 727.5).r, 200);
}

}  // namespace
