#pragma once
// NineFrescoView (lab type 38): nine photos of fixed shapes on a 10:7 canvas, each in a frame of
// its own border colour: a 4:3 photo in the middle (slot 0), two frames above it (1, 2), two
// below (3, 4), two to its left (5, 6) and two to its right (7, 8), g points apart (10, 6 in a
// thumbnail). Every frame is its photo plus the border width on each side; the photo sizes are
// whole points computed from the unit U = trunc(W × 0.25) with single-precision fractions.
//
// A frame view holds each slot view; frameArray keeps the frames' outer rectangles. The border
// width is one setting for all nine (the border tool, 0 to a fifth of the canvas width); the
// border colour is each node's imgBorderColor (the colour tool sets the edited node's, or every
// node's when none is edited).
//
// The export is trunc(minWidth) × trunc(minWidth × 0.7) pixels: each photo gets its border in its
// node's colour, scaled to the photo, and is drawn stretched into its frame; an empty place draws
// nothing. The photos' metadata is never carried. Both pictures are one layer tree of the canvas
// in points; the JPEG is drawn and encoded in strips.

#include "canvas/lab_settings.h"
#include "canvas/lab_slot_template.h"
#include "editor/lab_size_rules.h"

namespace vl {

struct NineFrescoSettings : LabSettingsModel<NineFrescoSettings, LabSettings> {
    std::int64_t itemBorderWidth = 4;   // points, around every photo
    template <class Visit>
    static void fields(Visit&& visit) {
        LabSettings::fields(visit);
        visit("itemBorderWidth", &NineFrescoSettings::itemBorderWidth);
    }
};

class NineFrescoView : public LabSlotTemplate {
public:
    static constexpr LabType kLabType = 38;
    static constexpr std::size_t kSlotCount = 9;
    explicit NineFrescoView(bool thumb = false) : LabSlotTemplate(thumb) {}

    // 4:3, 5:6, 16:9, 16:9, 5:6, 5:8, 3:4, 5:8, 3:4 in single precision, slot order.
    static const std::vector<double>& ratioArray();
    // 0.7 in single precision: the canvas height over its width.
    static double heightFactor() { return double(0.7f); }

    std::vector<ui::ViewPtr> borderViewArray;   // the nine frame views, slot order

    std::int64_t itemBorderWidth() const;
    // The border tool: every frame gets the width at the next layout.
    void setItemBorderWidth(std::int64_t width);
    // The end of the border tool's slider for a canvas `canvasWidth` points wide.
    static std::int64_t maxItemBorderWidth(double canvasWidth);
    // The colour tool: the colour of the node being edited, or of every node when none is.
    void setItemBorderColor(const gfx::Color& color);

    void setupViews() override;
    // Also gives frame view `index` its node's border colour (a negative index: all nine).
    void reloadDataAtIndex(long index) override;
    void setItemCorner(std::int64_t corner) override { LabBaseView::setItemCorner(corner); }

    gfx::Size prepareWithMinWidth(double minWidth) override;
    gfx::ImagePtr labScreenshotWithMinWidth(double minWidth) override;
    std::vector<std::uint8_t> labJPEGWithMinWidth(double minWidth, double quality, std::string* error) override;

    // The editor's canvas: 0.7 of the width, capped at the height available.
    static size_rules::Result canvasSize(const size_rules::Input& in);
    gfx::Size canvasSizeForWidth(double width, double maxHeight) const;

    static void registerLabs();

protected:
    void initView() override;
    LabSettingsPtr makeSettings() const override { return std::make_shared<NineFrescoSettings>(); }
};

}  // namespace vl
