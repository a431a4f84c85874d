#pragma once
// FiveLineView: five photos in one line, the middle one largest and the photos shrinking towards
// both ends (the twins FiveHorizontalView, a row of equal heights, and FiveVerticalView, a column
// of equal widths). What the row does along the width the column does along the height.
//
// With a = (line length − 2 × the padding along the line − 4 spacings) × 5/12, slot 0 (the
// middle) is a long, slots 1 and 2 (its neighbours) 0.36 a and slots 3 and 4 (the ends) 0.34 a;
// across the line every slot is a ÷ R (row) or R × a (column) with R the item ratio, centred on
// the canvas. From one end to the other the order is 3, 1, 0, 2, 4; the line spans a × 2.4 plus
// the four spacings.
//
// The export gives the requested width to the line's length: the row is exactly that many pixels
// wide, the column that many high, and neither carries the photos' metadata.

#include <functional>
#include <memory>

#include "canvas/lab_slot_template.h"
#include "editor/lab_size_rules.h"

namespace vl {

class FiveLineView : public LabSlotTemplate {
public:
    static constexpr std::size_t kSlotCount = 5;
    FiveLineView(bool vertical, bool thumb) : LabSlotTemplate(thumb), vertical_(vertical) {}

    bool vertical() const { return vertical_; }
    // 5/12, 0.36, 0.34 and 2.4 as single-precision values.
    static double fiveTwelfths() { return double(5.0f / 12.0f); }
    static double neighbourShare() { return double(0.36f); }
    static double endShare() { return double(0.34f); }
    // The target ratio of slot `index` for item ratio R: R for the middle slot, the share's
    // multiple (row) or R ÷ the share (column) for the others.
    double slotRatioFor(std::size_t index, double itemRatio) const;

    void setupViews() override;
    gfx::Size prepareWithMinWidth(double minWidth) override;

    // The editor's canvas: five in a row, or five in a column.
    static size_rules::Result canvasSize(const size_rules::Input& in, bool vertical);
    gfx::Size canvasSizeForWidth(double width, double maxHeight) const;

protected:
    void initView() override;
    double slotRatioForItemRatio(long index, double ratio) const override;
    LabSlotScreenshot::Traits screenshotTraits() const override;

    static void registerTwin(LabType labType, const char* instanceKey, bool vertical,
                             std::function<std::shared_ptr<FiveLineView>(bool thumb)> make);

private:
    bool vertical_;
};

}  // namespace vl
