#pragma once
// LocationCollageView (lab type 46): up to nine photos side by side in one strip, each 3:4, with a
// one-line caption under the strip ("<product> • <date>" at first) edited where it stands in a
// dashed frame. The editable canvas starts empty with its three-card placeholder; photos come in
// batches and the strip grows to the right, scrolling once it is wider than the canvas. The strip
// is never narrower than two photos, and its caption is centred on the whole strip.
//
// Export: prepareWithMinWidth freezes the strip and the caption line redrawn at the export's size
// (main thread); the worker draws each photo (the part shown, decoded at the pixels it is drawn
// at) and the caption at exactly the reported size. A one-photo strip keeps its two-photo width,
// as on screen, so its caption is not cut.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "canvas/in_place_caption.h"
#include "canvas/lab_slot_template.h"
#include "editor/lab_size_rules.h"
#include "platform/ui/text_field.h"

namespace vl {

struct LocationCollageExportState : LabExportState {
    gfx::Rect textFrame;        // the caption line, canvas points
    gfx::ImagePtr textImage;    // the caption line drawn at the export's size
    double screenScale = 1;
    double pixelsPerPoint = 1;  // export pixels per canvas point
    double eL = 0, eT = 0, wE = 0, hE = 0, gap = 0;   // the strip in export pixels
};

class LocationCollageView : public LabSlotTemplate, public ui::TextFieldDelegate {
public:
    static constexpr LabType kLabType = 46;
    explicit LocationCollageView(bool thumb = false) : LabSlotTemplate(thumb) {}

    std::string titleString;          // restored when the user returns an empty caption
    std::int64_t titleFontSize = 18;
    double titleHeight = 30;
    double titleSpacingY = 10;
    gfx::Rect textFrame;              // the caption line at the last prepareWithMinWidth
    std::function<void()> editTitleBlock;
    std::shared_ptr<ui::View> titleView;

    InPlaceCaption* titleCaption() const { return title_.get(); }
    TextNodePtr titleNode() const { return title_ ? title_->node : nullptr; }
    void setTitleNode(const TextNodePtr& node);

    // The strip's width: n photos with their spacing, at least two photos, and the paddings.
    long collageContentWidth() const;
    void reloadTitleView();
    void titleTapAction();
    bool textFieldShouldReturn(ui::TextField& field) override;
    bool resignCaptions();

    // One photo view per node, rebuilt (not in a thumbnail, nor while images are not loaded).
    void reloadData() override;
    void setupViews() override;
    void endEditingView() override;
    LabThumbGeometry thumbGeometry() const override;

    gfx::Size prepareWithMinWidth(double minWidth) override;
    gfx::ImagePtr labScreenshotWithMinWidth(double minWidth) override;
    std::vector<std::uint8_t> labJPEGWithMinWidth(double minWidth, double quality, std::string* error) override;

    // The export's strip for n photos (the photo height follows minWidth): the margins, the photo
    // size and the gap in export pixels, and the pixel size.
    struct ExportStrip {
        double k = 1, eL = 0, eT = 0, wE = 0, hE = 0, gap = 0;
        gfx::Size size;
    };
    static ExportStrip exportStrip(const LabSettings& s, double titleHeight, double titleSpacingY, gfx::Size viewSize,
                                   std::size_t count, double minWidth);

    static size_rules::Result canvasSize(const size_rules::Input& in, double titleHeight, double titleSpacingY);
    static void registerLabs();

protected:
    void initView() override;
    LabExportStatePtr makeExportState() const override { return std::make_shared<LocationCollageExportState>(); }

private:
    void layoutPlaceholder();
    std::unique_ptr<InPlaceCaption> title_;
};

}  // namespace vl
