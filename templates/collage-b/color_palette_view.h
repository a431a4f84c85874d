#pragma once
// ColorPaletteView (lab type 17): one photo with the photo's own leading colours. Arrangements 0
// and 1 show the photo over the whole canvas with a draggable row (0) or column (1) of swatches of
// its bright dominant colours; arrangements 2 to 7 frame the photo, turned by its slot's angle, in
// the middle of a background made of two palette colours: halves side by side (2) or stacked (3),
// two diagonal triangles (4, 5), one flat region (6) or a radial gradient (7). A tap on a region
// reports it through editBgBlock, and the editor writes the chosen colour back with updateColor.
//
// The colours are extracted off the main thread each time the slot shows a picture; a result for
// an older picture is dropped. The export builds the same layer tree on the worker at the screen
// scale, exactly the reported size, with the photo frame turned as on the canvas; the JPEG of an
// opaque one is drawn and encoded in strips at once, the photo fetched once for all of them.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "canvas/lab_base_view.h"
#include "canvas/lab_item_view.h"
#include "canvas/lab_settings.h"
#include "editor/lab_size_rules.h"

namespace ui {
class GradientLayer;
class Layer;
class PanGestureRecognizer;
class ShapeLayer;
class TapGestureRecognizer;
class View;
}  // namespace ui

namespace vl {

struct ColorPaletteSettings : LabSettingsModel<ColorPaletteSettings, LabSettings> {
    std::int64_t position = 0;            // arrangement 0 to 7
    double contentRatio = 0.5;            // arrangements 2 to 7: the photo's side over the canvas's shorter side
    std::int64_t itemBorderWidth = 0;     // the photo frame's line, arrangements 2 to 7
    gfx::Color itemBorderColor = gfx::Color::displayP3(0, 0, 0, 1);
    std::vector<gfx::Color> paletteColorArray;   // the two region colours
    template <class Visit>
    static void fields(Visit&& visit) {
        LabSettings::fields(visit);
        visit("position", &ColorPaletteSettings::position);
        visit("contentRatio", &ColorPaletteSettings::contentRatio);
        visit("itemBorderWidth", &ColorPaletteSettings::itemBorderWidth);
        visit("itemBorderColor", &ColorPaletteSettings::itemBorderColor);
        visit("paletteColorArray", &ColorPaletteSettings::paletteColorArray);
    }
};

struct ColorPaletteExportState : LabExportState {
    std::int64_t position = 0;
    std::vector<gfx::Color> palette;          // two colours
    std::vector<gfx::Color> srcColorArray;    // the extracted colours
    gfx::Rect colorFrame;                     // canvas points
    std::vector<gfx::Rect> colorFrameArray;   // strip points
    gfx::Rect srcBounds;                      // the photo frame's size, canvas points
    gfx::Point photoCenter;                   // the photo frame's centre, canvas points
    double transformAngle = 0;                // degrees
    std::int64_t itemBorderWidth = 0;
    gfx::Color itemBorderColor;
    double screenScale = 1;
};

class ColorPaletteView : public LabBaseView {
public:
    static constexpr LabType kLabType = 17;
    explicit ColorPaletteView(bool thumb = false) : LabBaseView(thumb) {}

    // --- Settings ----------------------------------------------------------------------------------
    std::int64_t position() const;
    void setPosition(std::int64_t position);
    double contentRatio() const;
    void setContentRatio(double ratio);
    std::int64_t itemBorderWidth() const;
    void setItemBorderWidth(std::int64_t width);
    gfx::Color itemBorderColor() const;
    void setItemBorderColor(const gfx::Color& colour);
    const std::vector<gfx::Color>& paletteColorArray() const;

    // --- Views -------------------------------------------------------------------------------------
    std::vector<gfx::Color> srcColorArray;       // the extracted colours, one swatch each
    std::shared_ptr<ui::View> containerView;     // the photo frame
    LabItemViewPtr itemView;
    std::shared_ptr<ui::ShapeLayer> leftColorLayer, rightColorLayer;
    std::shared_ptr<ui::GradientLayer> paletteGradientLayer;
    std::shared_ptr<ui::View> colorBlockView;    // the swatch strip
    std::vector<std::shared_ptr<ui::View>> colorViewArray;
    std::shared_ptr<ui::PanGestureRecognizer> colorPanGesture;
    std::shared_ptr<ui::TapGestureRecognizer> tapGesture;
    gfx::Point colorRatioCenter;                 // the strip's centre as canvas fractions; (0, 0): default
    gfx::Rect colorFrame;
    std::vector<gfx::Rect> colorFrameArray;
    gfx::Rect srcBounds;
    // A region was tapped: true for the first.
    std::function<void(bool first)> editBgBlock;

    // Region `index` (0 or 1) takes `colour`, and so does the palette entry of that index.
    void updateColor(const gfx::Color& colour, long index);
    // The swatch size for `count` swatches on this canvas.
    double swatchSide() const;
    // The palette the extracted colours give (nullopt: the extraction failed).
    static std::vector<gfx::Color> paletteFor(const std::optional<std::vector<gfx::Color>>& extracted);
    // Applies an extraction result: the swatches, the palette and the regions (main thread). A
    // result whose tag is not the latest request's is dropped; returns whether it was applied.
    bool applyExtractedColors(std::uint64_t tag, const std::optional<std::vector<gfx::Color>>& extracted);
    // Asks for the colours of `picture` (the slot's shown picture) off the main thread.
    void loadColors(const gfx::ImagePtr& picture);
    std::uint64_t colorRequestTag() const { return colorTag_; }

    void tapAction(gfx::Point point);
    void colorPanAction(ui::PanGestureRecognizer& gesture);
    bool shouldReceiveTouch(ui::GestureRecognizer* recognizer, const ui::Touch* touch) override;

    void setupViews() override;
    void reloadDataAtIndex(long index) override;
    void endEditingView() override;
    void enableSubviews(bool enable) override;
    void setItemCorner(std::int64_t corner) override;

    gfx::Size prepareWithMinWidth(double minWidth) override;
    gfx::ImagePtr labScreenshotWithMinWidth(double minWidth) override;
    std::vector<std::uint8_t> labJPEGWithMinWidth(double minWidth, double quality, std::string* error) override;
    // The export's tree over `photo`, (W / S) x (H / S) points, from frozen state only (any thread;
    // every strip of a banded export makes its own); *opaque tells whether nothing shows through.
    static std::shared_ptr<ui::Layer> exportRoot(const ColorPaletteExportState& state, const gfx::ImagePtr& photo, bool* opaque);

    // The editor's canvas size rule.
    static size_rules::Result canvasSize(const size_rules::Input& in, std::int64_t position);
    static void registerLabs();

protected:
    void initView() override;
    LabSettingsPtr makeSettings() const override { return std::make_shared<ColorPaletteSettings>(); }
    LabExportStatePtr makeExportState() const override { return std::make_shared<ColorPaletteExportState>(); }

private:
    const ColorPaletteSettings& own() const;
    void rebuildSwatches(const std::vector<gfx::Color>& colours);
    void layoutSwatches();
    std::uint64_t colorTag_ = 0;
};

}  // namespace vl
