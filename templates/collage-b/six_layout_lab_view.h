#pragma once
// SixLayoutLabView (lab type 79): two rows of four units l with rounded photos: a square, a
// double-width photo and a square on top (slots 0, 1, 2), a double-width photo and two squares
// below (slots 3, 4, 5), the spacing between them.
//
// l takes the width between the left paddings, l = (W − 2 × left padding − 2s) ÷ 4, and the rows
// are centred down the canvas; when they and two top paddings do not fit the height, l takes the
// height between the top paddings and the rows are centred across. The editor's "Auto" canvas is
// the rows' height plus two top paddings.

#include "canvas/lab_slot_template.h"
#include "editor/lab_size_rules.h"

namespace vl {

class SixLayoutLabView : public LabSlotTemplate {
public:
    static constexpr LabType kLabType = 79;
    static constexpr std::size_t kSlotCount = 6;
    explicit SixLayoutLabView(bool thumb = false) : LabSlotTemplate(thumb) {}

    void setupViews() override;

    // The editor's canvas: the canvas ratio for a ratio string, else around the two rows.
    static size_rules::Result canvasSize(const size_rules::Input& in);
    gfx::Size canvasSizeForWidth(double width, double maxHeight) const;

    static void registerLabs();

protected:
    void initView() override;
    // Rounded photos stream from their files like unrounded ones, their corners cut from the rows.
    LabSlotScreenshot::Traits screenshotTraits() const override {
        LabSlotScreenshot::Traits t = LabSlotScreenshot::Traits::plainRounded();
        t.streamsRounded = true;
        return t;
    }
};

}  // namespace vl
