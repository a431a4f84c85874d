#pragma once
// WolfskinCollageView (lab type 91): a white rounded card with a drop shadow holding one large
// photo (slot 0, at firstItemRatio, 10:7) beside a stack of three small ones (slots 1 to 3, at
// the item ratio), together exactly as tall; the card keeps a margin of 3 spacings around the
// photos and one spacing between them.
//
// The card takes the width between the left and right paddings and is placed down the canvas by
// the top and bottom padding weights; when it does not fit the height it takes the height between
// those paddings, narrows, and is placed across by the left and right weights. The editor's "Auto"
// canvas is the card's natural height plus the paddings.
//
// bodyView carries the shadow, contentView (the card) clips the photos to the card's corner;
// frameArray holds the slot rectangles in card coordinates. The export draws the same as a layer
// tree of exactly the reported size at the screen's scale, with the same-day metadata rule.

#include "canvas/lab_settings.h"
#include "canvas/lab_slot_template.h"
#include "editor/lab_size_rules.h"

namespace vl {

struct WolfskinSettings : LabSettingsModel<WolfskinSettings, LabSettings> {
    double firstItemRatio = double(10.0f / 7.0f);   // the large photo's width / height
    template <class Visit>
    static void fields(Visit&& visit) {
        LabSettings::fields(visit);
        visit("firstItemRatio", &WolfskinSettings::firstItemRatio);
    }
};

class WolfskinCollageView : public LabSlotTemplate {
public:
    static constexpr LabType kLabType = 91;
    static constexpr std::size_t kSlotCount = 4;
    explicit WolfskinCollageView(bool thumb = false) : LabSlotTemplate(thumb) {}

    double firstItemRatio() const;
    const ui::ViewPtr& bodyView() const { return bodyView_; }
    const ui::ViewPtr& contentView() const { return contentView_; }
    gfx::Rect bodyFrame() const { return bodyFrame_; }

    void setupViews() override;
    void setItemCorner(std::int64_t corner) override;
    void setupShadow() override;
    LabThumbGeometry thumbGeometry() const override;

    gfx::Size prepareWithMinWidth(double minWidth) override;
    gfx::ImagePtr labScreenshotWithMinWidth(double minWidth) override;
    std::vector<std::uint8_t> labJPEGWithMinWidth(double minWidth, double quality, std::string* error) override;

    // The editor's canvas: the canvas ratio for a ratio string or a paper canvas, else around the card.
    static size_rules::Result canvasSize(const size_rules::Input& in, double firstItemRatio);
    gfx::Size canvasSizeForWidth(double width, double maxHeight) const;

    static void registerLabs();

protected:
    void initView() override;
    LabSettingsPtr makeSettings() const override { return std::make_shared<WolfskinSettings>(); }
    LabExportStatePtr makeExportState() const override;

private:
    ui::ViewPtr bodyView_, contentView_;
    gfx::Rect bodyFrame_;
};

}  // namespace vl
