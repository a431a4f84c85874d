#pragma once
// A slot template for the editor's tests: `slotCount` empty slots, settable flags, and counters of
// what the editor did to it. Tests register it under fixture LabTypes and remove it afterwards.
#include <memory>
#include <string>

#include "canvas/lab_base_view.h"
#include "editor/lab_setup.h"
#include "platform/ui/make.h"

namespace vl::testing {

class FixtureLab : public LabBaseView {
public:
    explicit FixtureLab(long slotCount = 4) : LabBaseView(false), slotCount_(slotCount) {}
    int setupViewsCount = 0;
    int wireCount = 0;
    LabType createdFor = 0;

    void setupViews() override {
        LabBaseView::setupViews();
        ++setupViewsCount;
    }

protected:
    void initView() override {
        LabBaseView::initView();
        for (long i = 0; i < slotCount_; ++i) nodeArray.push_back(std::make_shared<LabNode>());
        mutableSettings().canvasRatio = 0.75;
    }

private:
    long slotCount_;
};

// A record for [first, last] making FixtureLabs of `slotCount` slots, sized by the canvas ratio
// rule; `created` counts the creations.
inline LabSetup fixtureSetup(LabType first, LabType last, long slotCount, std::shared_ptr<int> created = nullptr,
                             bool keyedByType = false) {
    LabSetup setup;
    setup.firstType = first;
    setup.lastType = last;
    setup.instanceKey = "fixtureLab" + std::to_string(first);
    setup.keyedByType = keyedByType;
    setup.create = [slotCount, created](LabSetupContext& context) {
        if (created) ++*created;
        auto lab = ui::make<FixtureLab>(gfx::Rect{}, slotCount);
        lab->createdFor = context.labType;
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
