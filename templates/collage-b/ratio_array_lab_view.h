#pragma once
// RatioArrayLabView: the ratio-array collages: photos on a white sheet with margins, every slot
// sized from a fixed width / height ratio given per slot (ratioArray, single-precision values
// widened). A member is its creation row, its geometry and its Auto rule:
//
//   - the creation row: ratios, canvas ratio and label, item ratio and label, paddings, spacing and
//     corner (and their thumbnail values), maxNodeCount, renderer;
//   - the geometry: the slot rectangles inside the padding-weight fit rule (canvas/lab_fit_rule.h):
//     the content's height at a content width, its width at a content height, and the slots placed
//     from the fit;
//   - the Auto rule: the canvas the editor and the catalogue give an automatic canvas (the set-up
//     beside the member, from editor/lab_size_rules).
//
// Every setupViews empties frameArray and places every slot from the member's geometry, with the
// canvas's corner (members that show none keep 0) and its node. The export is the slot renderer's
// paper variant (rounded by height, tinted empty, metadata untouched), or the plain variant for a
// member that says so.

#include <cstdint>
#include <string>
#include <vector>

#include "canvas/lab_fit_rule.h"
#include "canvas/lab_slot_template.h"

namespace vl {

struct RatioArrayCreation {
    std::vector<float> ratios;          // one per slot
    double canvasRatio = -1;            // -1: Auto
    enum class Label { None, Auto, Ratio };
    Label canvasLabel = Label::Auto;
    std::string canvasRatioString;      // with Label::Ratio
    bool autoCanvasRatio = true;
    bool allowItemRatio = false;
    double itemRatio = -1;
    Label itemLabel = Label::Auto;
    std::string itemRatioString;        // with Label::Ratio
    std::int64_t paddingTop = 40, paddingLeft = 40, spacing = 4, corner = 0;
    std::int64_t thumbPaddingTop = 20, thumbPaddingLeft = 20, thumbSpacing = 2, thumbCorner = 0;
    std::int64_t maxNodeCount = 1;
    bool plainRenderer = false;         // the plain variant (flat, tinted empty, same-day metadata)
    bool showsCorner = true;
    bool bindInThumbnail = true;        // a thumbnail binds its slots when it is made
    bool demoPhotos = false;            // a thumbnail shows demo photo i + 1 in slot i
    bool viewTint = false;              // the slot views keep their own tint
};

class RatioArrayLabView : public LabSlotTemplate {
public:
    explicit RatioArrayLabView(bool thumb = false) : LabSlotTemplate(thumb) {}

    std::vector<double> ratioArray;     // as created; never changed

    void setupViews() override;
    void setItemCorner(std::int64_t corner) override;
    LabThumbGeometry thumbGeometry() const override;

    // The slot rectangles on a canvas of that size, in slot order.
    std::vector<gfx::Rect> slotRects(gfx::Size canvas) const;

protected:
    void initView() override;
    LabSlotScreenshot::Traits screenshotTraits() const override;

    virtual const RatioArrayCreation& creation() const = 0;
    // The content's height at content width w, and its width at content height h.
    virtual double contentHeight(double w) const = 0;
    virtual double contentWidth(double h) const = 0;
    // The slots placed from the fit (its origin, and the content's width or height when bound).
    virtual std::vector<gfx::Rect> placeSlots(const LabFit& fit) const = 0;
    // Where the content goes on a canvas of that size: the padding-weight fit rule. A member
    // anchored at its paddings that never adapts to the height replaces it.
    virtual LabFit fitFor(gfx::Size canvas) const;

    // The ratio slot i is laid out with: its node's target ratio, else its creation ratio.
    double nodeRatio(std::size_t index) const;
    double arrayRatio(std::size_t index) const;
    double spacing() const { return double(settings().itemSpacing); }
};

}  // namespace vl
