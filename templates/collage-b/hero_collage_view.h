#pragma once
// HeroCollageView (lab type 52): up to nine photos cut into long strips side by side (types 0, 2,
// 3) or one above the other (1, 4, 5), with straight (0, 1) or slanted seams, each strip fading
// into the canvas colour like a film poster. Each strip is a photo view masked by its outline and
// covered by a gradient from clear to the canvas colour between two stops the editor drags.
//
// Export: prepareWithMinWidth freezes the strips' geometry in canvas points; the worker fetches
// each photo at the pixels its strip is drawn at and draws the same layer tree at the screen
// scale, exactly the reported size.

#include <cstdint>
#include <memory>
#include <vector>

#include "canvas/lab_base_view.h"
#include "canvas/lab_item_view.h"
#include "canvas/lab_settings.h"
#include "editor/lab_size_rules.h"
#include "platform/gfx/path.h"

namespace ui {
class GradientLayer;
class ShapeLayer;
class View;
}  // namespace ui

namespace vl {

struct HeroCollageSettings : LabSettingsModel<HeroCollageSettings, LabSettings> {
    std::int64_t type = 2;                 // arrangement 0 to 5
    double gradientStartPosition = 0;      // the fade's inner stops, fractions of a strip
    double gradientEndPosition = 0;
    template <class Visit>
    static void fields(Visit&& visit) {
        LabSettings::fields(visit);
        visit("type", &HeroCollageSettings::type);
        visit("gradientStartPosition", &HeroCollageSettings::gradientStartPosition);
        visit("gradientEndPosition", &HeroCollageSettings::gradientEndPosition);
    }
};

// One strip: its bounding box in the content and its outline in the box's own coordinates.
struct HeroStrip {
    gfx::Rect frame;
    std::vector<gfx::Point> outline;
};

struct HeroCollageExportState : LabExportState {
    std::int64_t type = 2;
    double gradientStart = 0, gradientEnd = 0;
    double screenScale = 1;
};

class HeroCollageView : public LabBaseView {
public:
    static constexpr LabType kLabType = 52;
    explicit HeroCollageView(bool thumb = false) : LabBaseView(thumb) {}

    std::int64_t type() const;
    void setType(std::int64_t type);
    double gradientStartPosition() const;
    double gradientEndPosition() const;
    // Either stop; the fade is applied again.
    void setGradientStartPosition(double position);
    void setGradientEndPosition(double position);
    static bool vertical(std::int64_t type) { return type != 1 && type != 4 && type != 5; }

    std::vector<std::shared_ptr<ui::View>> containerViewArray;
    std::vector<LabItemViewPtr> itemViewArray;
    std::vector<std::shared_ptr<ui::ShapeLayer>> shapeLayerArray;
    std::vector<std::shared_ptr<ui::GradientLayer>> gradientLayerArray;

    // The strips of n photos of this type on a view of `viewSize` with spacing s; also the content
    // size.
    static std::vector<HeroStrip> strips(std::int64_t type, std::size_t n, gfx::Size viewSize, double itemRatio, double s,
                                         gfx::Size* contentSize = nullptr);
    static gfx::Path outlinePath(const std::vector<gfx::Point>& outline);

    // Re-colours every fade from the first canvas colour.
    void setupPosterGradient();
    void reloadData() override;
    void setupViews() override;
    void setupContainerBackground() override;
    void reloadDataAtIndex(long index) override;
    void highlightAtIndex(long index, bool highlighted) override;
    void enableSubviews(bool enable) override;
    LabThumbGeometry thumbGeometry() const override;

    gfx::Size prepareWithMinWidth(double minWidth) override;
    gfx::ImagePtr labScreenshotWithMinWidth(double minWidth) override;
    std::vector<std::uint8_t> labJPEGWithMinWidth(double minWidth, double quality, std::string* error) override;

    static size_rules::Result canvasSize(const size_rules::Input& in, std::int64_t type);
    static void registerLabs();

protected:
    void initView() override;
    LabSettingsPtr makeSettings() const override { return std::make_shared<HeroCollageSettings>(); }
    LabExportStatePtr makeExportState() const override { return std::make_shared<HeroCollageExportState>(); }

private:
    const HeroCollageSettings& own() const;
    void buildStrips();
    void removeStrips();
    void layoutPlaceholder();
    void stripTapped(LabItemView* item);
};

}  // namespace vl
