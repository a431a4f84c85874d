#pragma once
// CameraCollageView (lab type 60): a five-by-five grid of white cards, each a quarter of the
// canvas width wide at the item ratio with the spacing between them, turned −15° about the canvas
// centre and cut by the canvas edges. Thirteen cards carry a round photo (cards 6 to 18, so rows
// 1 to 3 hold them, card 5 and card 19 stay plain): a circle of 0.75 × the card's shorter side in
// the card's middle.
//
// frameArray holds the 25 card frames in the container's coordinates. The export draws the same
// tree on the worker, exactly the reported size ⌊ratio × x⌋ × ⌊x⌋ at the screen scale, with the
// same-day metadata rule; an empty circle shows the canvas tint.

#include "canvas/lab_slot_template.h"
#include "editor/lab_size_rules.h"

namespace vl {

class CameraCollageView : public LabSlotTemplate {
public:
    static constexpr LabType kLabType = 60;
    static constexpr std::size_t kCardCount = 25;
    // The container's turn, −15° in radians.
    static constexpr double kAngle = -0.2617993877991494;
    explicit CameraCollageView(bool thumb = false) : LabSlotTemplate(thumb) {}

    // The cards that carry a photo, in slot order: 6 … 18.
    static const std::vector<std::size_t>& indexArray();

    const ui::ViewPtr& containerView() const { return containerView_; }
    const std::vector<ui::ViewPtr>& containerViewArray() const { return cards_; }

    void setupViews() override;
    gfx::Size prepareWithMinWidth(double minWidth) override;
    gfx::ImagePtr labScreenshotWithMinWidth(double minWidth) override;
    std::vector<std::uint8_t> labJPEGWithMinWidth(double minWidth, double quality, std::string* error) override;

    // The editor's canvas: the canvas ratio at the width offered, capped at the height available.
    static size_rules::Result canvasSize(const size_rules::Input& in);
    gfx::Size canvasSizeForWidth(double width, double maxHeight) const;

    static void registerLabs();

protected:
    void initView() override;
    LabExportStatePtr makeExportState() const override;

private:
    ui::ViewPtr containerView_;
    std::vector<ui::ViewPtr> cards_;
};

}  // namespace vl
