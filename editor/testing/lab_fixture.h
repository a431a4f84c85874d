#pragma once
// A slot template for the editor's tests: `slotCount` empty slots, settable flags, and counters of
// what the editor did to it. Tests register it under fixture LabTypes and remove it afterwards.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "canvas/lab_base_view.h"
#include "editor/lab_setup.h"
#include "platform/gfx/context.h"
#include "platform/ui/make.h"

namespace vl::testing {

class FixtureLab : public LabBaseView {
public:
    explicit FixtureLab(long slotCount = 4) : LabBaseView(false), slotCount_(slotCount) {}
    int setupViewsCount = 0;
    int wireCount = 0;
    LabType createdFor = 0;

    // The template's flags, for a test to set before the editor reads them.
    LabSettings& testSettings() { return mutableSettings(); }
    int reloadAllCount = 0;
    void reloadDataAtIndex(long index) override {
        if (index < 0) ++reloadAllCount;
    }

    void setupViews() override {
        LabBaseView::setupViews();
        ++setupViewsCount;
    }

    // The export: the canvas's proportions at the shorter side m, filled with renderColour.
    gfx::RGBA8 renderColour{40, 90, 200, 255};
    long missingPhotos = 0;                    // reported by the render
    std::optional<base::Value> renderInfo;     // the render's metadata
    bool renderWrongSize = false;              // draws a picture one pixel too wide
    gfx::Size prepareWithMinWidth(double minWidth) override {
        LabBaseView::prepareWithMinWidth(minWidth);
        const gfx::Size size = shorterSideExportSize(viewSize, minWidth);
        preparingState().pixelSize = size;
        return size;
    }
    gfx::ImagePtr labScreenshotWithMinWidth(double) override {
        LabExportStatePtr state = exportState();
        if (!state) return nullptr;
        state->missingPhotoCount = missingPhotos;
        state->imageInfo = renderInfo;
        const int w = int(state->pixelSize.width) + (renderWrongSize ? 1 : 0), h = int(state->pixelSize.height);
        auto b = gfx::Bitmap::create(w, h, gfx::AlphaInfo::NoneSkipLast);
        if (!b) return nullptr;
        b->fill(renderColour);
        return gfx::Image::make(b);
    }

protected:
    void initView() override {
        LabBaseView::initView();
        for (long i = 0; i < slotCount_; ++i) nodeArray.push_back(LabNode::nodeWithIndex(i));
        mutableSettings().canvasRatio = 0.75;
    }

private:
    long slotCount_;
};

// A record for [first, last] making FixtureLabs of `slotCount` slots, sized by the canvas ratio
// rule; `created` counts the creations.
inline LabSetup fixtureSetup(LabType first, LabType last, long slotCount, std::shared_ptr<int> created = nullptr,
                             bool keyedByType = false, std::function<void(FixtureLab&)> configure = nullptr) {
    LabSetup setup;
    setup.firstType = first;
    setup.lastType = last;
    setup.instanceKey = "fixtureLab" + std::to_string(first);
    setup.keyedByType = keyedByType;
    setup.create = [slotCount, created, configure](LabSetupContext& context) {
        if (created) ++*created;
        auto lab = ui::make<FixtureLab>(gfx::Rect{}, slotCount);
        lab->createdFor = context.labType;
        if (configure) configure(*lab);
        return std::static_pointer_cast<LabBaseView>(lab);
    };
    setup.wire = [](LabBaseView& view, const std::weak_ptr<LabEditorHost>&) {
        if (auto* lab = dynamic_cast<FixtureLab*>(&view)) ++lab->wireCount;
    };
    return setup;
}

// Removes the fixture records of [first, last] when the test ends.
struct FixtureSetups {
    LabType first, last;
    FixtureSetups(LabType f, LabType l) : first(f), last(l) {}
    ~FixtureSetups() { LabSetupRegistry::shared().removeSetups(first, last); }
};

}  // namespace vl::testing
