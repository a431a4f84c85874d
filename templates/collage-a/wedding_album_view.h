#pragma once
// WeddingAlbumView: the album pages on a 7:10 portrait canvas (lab types 71 to 73): a column of
// small photos beside one tall photo, or two columns around it. 71 has four photos (three stacked,
// the tall one on the right), 72 five (two, the tall one, two), 73 seven (three, the tall one,
// three). The pages differ only by their row of the page table; one layout rule places them all.
//
// The group fills the padded height and is centred horizontally; when it is too wide it fills the
// padded width instead and is centred vertically. The right column is placed from the right edge.
// Corners are not applied to these pages.

#include <vector>

#include "canvas/lab_slot_template.h"

namespace vl {

class WeddingAlbumView : public LabSlotTemplate {
public:
    static constexpr LabType kFirstLabType = 71;
    static constexpr LabType kLastLabType = 73;

    // One page of the table.
    struct Page {
        long slotCount = 0;
        double itemRatio = 1;
        const char* itemRatioString = "1:1";
        long columnCount = 0;    // small photos per column
        bool rightColumn = false;
        long tallIndex = 0;      // the tall slot's index
    };
    // The page of a lab type; nullptr outside 71 to 73.
    static const Page* page(LabType labType);
    // The tall slot's target ratio on a page for item ratio q.
    static double tallRatio(LabType labType, double q);

    WeddingAlbumView(LabType labType, bool thumb) : LabSlotTemplate(thumb), labType_(labType) {}
    LabType labType() const { return labType_; }

    void setupViews() override;
    // Stored only: the pages show square corners.
    void setItemCorner(std::int64_t corner) override { LabBaseView::setItemCorner(corner); }

    // The editor's canvas size for its width, capped at maxHeight.
    gfx::Size canvasSizeForWidth(double width, double maxHeight) const;

    static void registerLabs();

protected:
    void initView() override;
    double slotRatioForItemRatio(long index, double ratio) const override;
    LabSlotScreenshot::Traits screenshotTraits() const override { return LabSlotScreenshot::Traits::wedding(); }

private:
    LabType labType_;
};

}  // namespace vl
