#pragma once
// GalleryLabView (lab type 14): a strip of captioned photo cards the user fills by adding photos
// (up to 16), horizontal (layout 0) or vertical (layout 1), scrolling when longer than the canvas.
// Each card (GalleryItemView) shows its photo at the photo's ratio over a caption edited in place.
// The export renders the whole strip, each caption as a text layer (masking a gradient or picture
// layer when the caption has several colours or a mask picture); a card whose photo cannot be had
// keeps its place, drawn empty with its caption, and counts as missing.

#include <functional>
#include <vector>

#include "canvas/lab_base_view.h"
#include "canvas/lab_settings.h"
#include "templates/collage-a/gallery_item_view.h"

namespace vl {

struct GallerySettings : LabSettingsModel<GallerySettings, LabSettings> {
    std::int64_t layout = 0;   // 0 a row, 1 a column
    template <class Visit>
    static void fields(Visit&& visit) {
        LabSettings::fields(visit);
        visit("layout", &GallerySettings::layout);
    }
};

struct GalleryExportState : LabExportState {
    double screenScale = 1;
};

class GalleryLabView : public LabBaseView {
public:
    static constexpr LabType kLabType = 14;
    static constexpr double kCaptionBand = 50;       // points under each photo; 20 in a thumbnail
    static constexpr double kCaptionLine = 34;       // the caption's line in the export
    static constexpr double kCaptionFontSize = 20;
    explicit GalleryLabView(bool thumb = false) : LabBaseView(thumb) {}

    std::vector<GalleryItemViewPtr> itemViewArray;
    LabNodePtr editingNode;
    std::function<void(const LabNodePtr& node, const std::shared_ptr<ui::TextField>& field)> editBlock;

    std::int64_t layout() const;
    void setLayout(std::int64_t layout);

    void reloadData() override;
    void setupViews() override;
    void reloadDataAtIndex(long index) override;
    void reloadEditingView() override;
    void endEditingView() override;
    void highlightAtIndex(long index, bool highlighted) override;
    void enableSubviews(bool enable) override;
    void setItemCorner(std::int64_t corner) override;
    long maxItemSpacing() const override { return 100; }
    void cardTapped(GalleryItemView* card);

    // The editor's canvas for its width, height limit and view width.
    gfx::Size canvasSizeForWidth(double width, double maxHeight, double viewWidth) const;
    gfx::Size prepareWithMinWidth(double minWidth) override;
    gfx::ImagePtr labScreenshotWithMinWidth(double minWidth) override;
    // The export's caption picture of a card J points wide (any thread).
    static gfx::ImagePtr captionImage(const LabNode& node, double J, double screenScale);

    static void registerLabs();

protected:
    void initView() override;
    LabSettingsPtr makeSettings() const override { return std::make_shared<GallerySettings>(); }
    LabExportStatePtr makeExportState() const override { return std::make_shared<GalleryExportState>(); }

private:
    GalleryItemViewPtr addCard();
    void layoutPlaceholder();
    // The export size for a requested width from the frozen state.
    static gfx::Size exportSize(const LabExportState& state, double m);
};

}  // namespace vl
