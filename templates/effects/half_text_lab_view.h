#pragma once
// HalfTextLabView (lab type 110): one photo in a content area split at its vertical midline: the
// left half shows the photo, the right half shows the same photo (continuing across the midline)
// only through the glyphs of a caption, and the canvas elsewhere. The caption ("Vistaloom" and the
// calendar year) is fitted into the right half, starting itemSpacing right of the midline; a
// turned caption is cut to its unturned box. The photo pans and pinches inside the content area,
// snapping back to cover it, and the crop is written when it settles.
//
// The catalogue builds its thumbnail but does not list it; the editor opens it for type 110.
//
// Main thread, except labScreenshotWithMinWidth (any thread, frozen state only).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "canvas/lab_base_view.h"
#include "toolkit/text_node.h"

namespace ui {
class ImageView;
class Layer;
class PanGestureRecognizer;
class PinchGestureRecognizer;
class TapGestureRecognizer;
class TextLayer;
class View;
}  // namespace ui

namespace vl {

struct HalfTextExportState : LabExportState {
    gfx::Rect itemFrame;
    gfx::Rect photoFrame;     // the photo in the content area
    TextNodePtr titleNode;    // a copy
    double fit = 1;
    double screenScale = 1;
    bool photoExpected = false;
};

class HalfTextLabView : public LabBaseView {
public:
    static constexpr LabType kLabType = 110;
    explicit HalfTextLabView(bool thumb = false) : LabBaseView(thumb) {}

    std::int64_t position = 1;
    TextNodePtr titleNode;
    std::shared_ptr<ui::View> contentView, srcBodyView, srcItemView, textBodyView;
    std::shared_ptr<ui::ImageView> srcImgView;
    std::shared_ptr<ui::Layer> srcItemLayer, srcImgLayer, textMaskLayer, textPartLayer;
    std::shared_ptr<ui::TextLayer> srcTextLayer;
    std::shared_ptr<ui::TapGestureRecognizer> srcTapGesture;
    std::shared_ptr<ui::PanGestureRecognizer> srcPanGesture;
    std::shared_ptr<ui::PinchGestureRecognizer> srcPinchGesture;
    gfx::Rect itemFrame, imageFrame;
    double captionFit = 1;

    // The caption's wording for a date: "Vistaloom", a line break and the date's calendar year.
    static std::string captionWording(const std::string& today);
    // The fit of a caption `caption` in a half `half` with `spacing`: its width first, else its height.
    static double fitFactor(gfx::Size caption, gfx::Size half, double spacing);

    void setupViews() override;
    void reloadTextMask();
    void reloadDataAtIndex(long index) override;
    void setupShadow() override;
    void adjustImageView() override;
    void finishPinch() override;
    void srcTapAction();
    void srcPinchAction(ui::PinchGestureRecognizer& gesture);
    void srcPanAction(ui::PanGestureRecognizer& gesture);

    gfx::Size prepareWithMinWidth(double minWidth) override;
    gfx::ImagePtr labScreenshotWithMinWidth(double minWidth) override;
    std::vector<std::uint8_t> labJPEGWithMinWidth(double minWidth, double quality, std::string* error) override;

    gfx::Size canvasSizeForWidth(double width, double maxHeight) const;
    static void registerLabs();

protected:
    void initView() override;
    LabExportStatePtr makeExportState() const override { return std::make_shared<HalfTextExportState>(); }

private:
    void showPhoto(const gfx::ImagePtr& image);
    void writeNode();
    std::uint64_t loadGeneration_ = 0;
};

}  // namespace vl
