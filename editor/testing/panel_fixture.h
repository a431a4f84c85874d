#pragma once
// The panels' test fixture: an editor pushed on a phone's stack over fixture templates that count
// which slots they redraw, and helpers to register such templates under any LabType (removed at
// the end of the test).
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "app/shell/base_navigation_controller.h"
#include "app/shell/window_manager.h"
#include "editor/lab_setup.h"
#include "editor/laboratory_view_controller.h"
#include "editor/testing/lab_fixture.h"
#include "platform/base/paths.h"
#include "platform/gfx/context.h"
#include "platform/host/harness.h"
#include "platform/ui/window.h"

namespace vl::testing {

// A fixture template that records the slots it reloads.
class CountingLab : public FixtureLab {
public:
    using FixtureLab::FixtureLab;
    std::map<long, int> reloads;   // index -> count (-1: all)
    int blurLoads = 0;
    void reloadDataAtIndex(long index) override {
        FixtureLab::reloadDataAtIndex(index);
        ++reloads[index];
    }
    void loadBlurBg() override {
        ++blurLoads;
        LabBaseView::loadBlurBg();
    }
};

inline gfx::ImagePtr solidPicture(int w, int h, gfx::RGBA8 c) {
    auto b = gfx::Bitmap::create(w, h, gfx::AlphaInfo::NoneSkipLast);
    b->fill(c);
    return gfx::Image::make(b);
}

// The editor for `type` pushed on a new navigation stack (kept in `nav`) on the harness's window,
// with its photo popup closed; `before` runs before the push.
inline std::shared_ptr<LaboratoryViewController> pushLabEditor(
    host::testing::Harness& h, std::shared_ptr<BaseNavigationController>& nav, LabType type,
    std::function<void(LaboratoryViewController&)> before = nullptr) {
    auto home = ui::makeController<BaseViewController>();
    nav = ui::makeController<BaseNavigationController>(home);
    h.window()->setRootViewController(nav);
    h.runUntilIdle();
    auto editor = ui::makeController<LaboratoryViewController>();
    editor->setLabType(type);
    if (before) before(*editor);
    nav->pushViewController(editor, false);
    h.runUntilIdle();
    if (editor->photoContainerView) {
        editor->closePhotoPopup();
        h.advance(0.5);
        h.runUntilIdle();
    }
    return editor;
}

class PanelEditorTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "vl-panels-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        base::paths::setOverrideRoot(root_ / "home");
        WindowManager::sharedInstance().resetForTesting();
    }
    void TearDown() override {
        for (LabType t : types_) LabSetupRegistry::shared().removeSetups(t, t);
        WindowManager::sharedInstance().resetForTesting();
        base::paths::setOverrideRoot({});
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }

    // Registers a counting fixture of `slots` filled slots under `type`; `configure` sets its flags,
    // `hooks` its panel hooks.
    void registerLab(LabType type, long slots, std::function<void(CountingLab&)> configure = nullptr,
                     std::function<void(LabPanelHooks&)> hooks = nullptr) {
        LabSetup setup = fixtureSetup(type, type, slots);
        setup.create = [slots, configure](LabSetupContext& context) {
            auto lab = ui::make<CountingLab>(gfx::Rect{}, slots);
            lab->createdFor = context.labType;
            for (std::size_t i = 0; i < lab->nodeArray.size(); ++i)
                lab->nodeArray[i]->setupWithPhoto(
                    PhotoItem{solidPicture(40, 30, {std::uint8_t(60 + 20 * i), 90, 200, 255})}, 1);
            if (configure) configure(*lab);
            return std::static_pointer_cast<LabBaseView>(lab);
        };
        if (hooks) hooks(setup.hooks.panel);
        LabSetupRegistry::shared().registerSetup(std::move(setup));
        types_.push_back(type);
    }

    std::shared_ptr<LaboratoryViewController> push(host::testing::Harness& h, LabType type,
                                                   std::function<void(LaboratoryViewController&)> before = nullptr) {
        return pushLabEditor(h, nav_, type, std::move(before));
    }

    static std::shared_ptr<CountingLab> lab(const LaboratoryViewController& e) {
        return std::dynamic_pointer_cast<CountingLab>(e.baseView());
    }

    // Selects slot `index` as the template's tap would, and lets the sheet settle.
    static void tapSlot(host::testing::Harness& h, LaboratoryViewController& e, long index) {
        e.baseView()->setEditingIndex(index);
        e.didSelectLabNode(e.baseView()->nodeArray[std::size_t(index)]);
        h.advance(0.6);
        h.runUntilIdle();
    }

    std::filesystem::path root_;
    std::vector<LabType> types_;
    std::shared_ptr<BaseNavigationController> nav_;
};

}  // namespace vl::testing
