#pragma once
// ThreeDotLabView (lab type 89): three photo cards of equal size side by side on a white canvas,
// turned by their slots' angles (-12, 4 and -6 degrees at first) and casting a soft shadow, like
// prints dropped on a table. A card is dragged by its 15-point rim; inside the rim a drag moves the
// photo within the card. Dragged places are kept as canvas fractions until the spacing, the
// paddings or the item ratio change.
//
// Export: prepareWithMinWidth freezes the cards (bounds, centres as fractions, angles) and reports
// the shorter side at the requested width; the worker draws the same turned, shadowed cards at
// exactly that size, each photo decoded at the pixels its card is drawn at.

#include <cstdint>
#include <memory>
#include <vector>

#include "canvas/lab_base_view.h"
#include "canvas/lab_item_view.h"
#include "editor/lab_size_rules.h"

namespace ui {
class PanGestureRecognizer;
class View;
}  // namespace ui

namespace vl {

struct ThreeDotExportState : LabExportState {
    std::vector<gfx::Rect> boundsArray;     // canvas points
    std::vector<gfx::Point> centerArray;    // fractions of the canvas
    double screenScale = 1;
};

class ThreeDotLabView : public LabBaseView {
public:
    static constexpr LabType kLabType = 89;
    // The rim that drags a card, in points.
    static constexpr double kRim = 15;
    explicit ThreeDotLabView(bool thumb = false) : LabBaseView(thumb) {}

    std::vector<std::shared_ptr<ui::View>> containerViewArray;
    std::vector<LabItemViewPtr> itemViewArray;
    std::vector<std::shared_ptr<ui::PanGestureRecognizer>> panGestureArray;
    std::vector<gfx::Point> centerArray;    // fractions of the canvas width and height
    std::vector<gfx::Rect> boundsArray;
    bool panedFlag = false;

    // Card i's drag; the translation is read in the card's own (turned) coordinates.
    void cardPanAction(std::size_t index, ui::PanGestureRecognizer& gesture);
    // Only touches on a card's rim reach its drag.
    bool shouldReceiveTouch(ui::GestureRecognizer* recognizer, const ui::Touch* touch) override;

    void setupViews() override;
    void setupShadow() override;
    void reloadDataAtIndex(long index) override;
    void highlightAtIndex(long index, bool highlighted) override;
    void enableSubviews(bool enable) override;
    void setItemCorner(std::int64_t corner) override;
    void setItemRatio(double ratio) override;
    long maxItemSpacing() const override;

    gfx::Size prepareWithMinWidth(double minWidth) override;
    gfx::ImagePtr labScreenshotWithMinWidth(double minWidth) override;
    std::vector<std::uint8_t> labJPEGWithMinWidth(double minWidth, double quality, std::string* error) override;

    static size_rules::Result canvasSize(const size_rules::Input& in);
    static void registerLabs();

protected:
    void initView() override;
    LabExportStatePtr makeExportState() const override { return std::make_shared<ThreeDotExportState>(); }

private:
    void cardTapped(LabItemView* item);
    // The settings that put the cards back in a row when they change.
    struct Placement {
        std::int64_t spacing = -1, paddingTop = -1, paddingLeft = -1;
        double itemRatio = -1;
        bool operator==(const Placement&) const = default;
    };
    Placement placement_;
};

}  // namespace vl
