#pragma once
// PhoneCollageView: six tall 9:16 photos with soft shadows in three columns on a 4:3 canvas, each
// 0.6 of the canvas height: two in the middle column starting a tenth of a photo above the top,
// two in the left column lower down, two in the right column from the bottom up; they reach over
// the canvas edges and are cut there. Each photo sits in a shadow carrier and is rounded by 8
// points (3 in a thumbnail).
//
// It has no catalogue number and no editor set-up: the group registers it by class name. The
// export is ⌊ratio × x⌋ × ⌊x⌋ pixels (the height takes x): each slot first gets a shadowed card,
// drawn once per export from a small layer tree, then its rounded photo; an empty slot shows only
// the card. The same-day metadata rule applies.

#include <memory>
#include <vector>

#include "canvas/lab_slot_template.h"

namespace vl {

class PhoneCollageView : public LabSlotTemplate {
public:
    static constexpr std::size_t kSlotCount = 6;
    static constexpr const char* kClassName = "PhoneCollageView";
    explicit PhoneCollageView(bool thumb = false) : LabSlotTemplate(thumb) {}

    // The class's factory (it has no catalogue number).
    static std::shared_ptr<PhoneCollageView> make(bool thumb);
    // Registers the factory by class name (no catalogue entry, no set-up).
    static void registerLabs();

    std::vector<ui::ViewPtr> shadowViewArray;   // the six shadow carriers, slot order
    std::int64_t cornerRadius() const { return cornerRadius_; }

    void setupViews() override;
    void reloadDataAtIndex(long index) override;
    gfx::Size prepareWithMinWidth(double minWidth) override;
    gfx::ImagePtr labScreenshotWithMinWidth(double minWidth) override;
    std::vector<std::uint8_t> labJPEGWithMinWidth(double minWidth, double quality, std::string* error) override;

protected:
    void initView() override;
    LabExportStatePtr makeExportState() const override;

private:
    std::int64_t cornerRadius_ = 8;
};

}  // namespace vl
