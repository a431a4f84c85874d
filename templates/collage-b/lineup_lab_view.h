#pragma once
// LineupLabView (lab type 82): five photos lined up like figures on a stage, each in its own cell
// whose height (row styles 0 to 5) or width (column styles 6 to 11) follows the photo's ratio, so
// the cells rise or fall towards the middle. Row cells stand on the bottom edge or hang from the
// top; column cells cling to the left or the right edge. With a corner, only a cell's free side is
// rounded. The cells are stacked 0, 4, 1, 3, 2 from back to front.
//
// Export: prepareWithMinWidth freezes the cell frames; the worker draws each cell's photo (the part
// shown, decoded at the pixels it is drawn at) under its rounded outline at exactly the reported
// size, the cells in their stacking order. The JPEG is drawn and encoded in a few strips at once,
// each top to bottom in pieces of a few rows that hold only their rows of the photos, read as the
// strip draws them (the rows above a strip's first passed over).

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "canvas/lab_base_view.h"
#include "canvas/lab_item_view.h"
#include "canvas/lab_settings.h"
#include "editor/lab_size_rules.h"
#include "platform/gfx/path.h"

namespace ui {
class ShapeLayer;
class View;
}  // namespace ui

namespace vl {

struct LineupSettings : LabSettingsModel<LineupSettings, LabSettings> {
    std::int64_t style = 0;   // 0 to 11
    template <class Visit>
    static void fields(Visit&& visit) {
        LabSettings::fields(visit);
        visit("style", &LineupSettings::style);
    }
};

struct LineupExportState : LabExportState {
    std::int64_t style = 0;
    std::vector<gfx::Rect> cellFrames;   // canvas points, slot order
    gfx::Color tint;                     // an empty cell's fill
    double screenScale = 1;
};

class LineupLabView : public LabBaseView {
public:
    static constexpr LabType kLabType = 82;
    // The back-to-front order of the cells.
    static constexpr std::array<std::size_t, 5> kStacking = {0, 4, 1, 3, 2};
    explicit LineupLabView(bool thumb = false) : LabBaseView(thumb) {}

    std::int64_t style() const;
    void setStyle(std::int64_t style);
    static bool column(std::int64_t style) { return style >= 6; }
    // The corners a style rounds (its free side).
    static unsigned roundedCorners(std::int64_t style);
    // The outline of a cell of `size`: a rectangle, or the style's corners rounded by `corner`.
    static gfx::Path cellPath(std::int64_t style, gfx::Size size, double corner, bool allCorners = false);
    // The cell frames for nodes of these ratios on a view of `size`.
    static std::vector<gfx::Rect> cellFrames(std::int64_t style, const std::vector<double>& ratios, double itemRatio,
                                             gfx::Size size, double paddingLeft, double paddingTop, double spacing);

    std::vector<std::shared_ptr<ui::View>> containerViewArray;
    std::vector<LabItemViewPtr> itemViewArray;
    std::vector<std::shared_ptr<ui::ShapeLayer>> shapeLayerArray;
    std::vector<gfx::Rect> frameArray;

    void setupViews() override;
    void reloadDataAtIndex(long index) override;
    void highlightAtIndex(long index, bool highlighted) override;
    void enableSubviews(bool enable) override;
    void setItemCorner(std::int64_t corner) override;
    long maxItemCorner() const override;
    long maxItemSpacing() const override;
    LabThumbGeometry thumbGeometry() const override;

    gfx::Size prepareWithMinWidth(double minWidth) override;
    gfx::ImagePtr labScreenshotWithMinWidth(double minWidth) override;
    std::vector<std::uint8_t> labJPEGWithMinWidth(double minWidth, double quality, std::string* error) override;

    static size_rules::Result canvasSize(const size_rules::Input& in, std::int64_t style);
    static void registerLabs();

protected:
    void initView() override;
    LabSettingsPtr makeSettings() const override { return std::make_shared<LineupSettings>(); }
    LabExportStatePtr makeExportState() const override { return std::make_shared<LineupExportState>(); }

private:
    const LineupSettings& own() const;
    void cellTapped(LabItemView* item);
    void reloadOutlines();
};

}  // namespace vl
