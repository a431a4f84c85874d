#pragma once
// HalfBlurLabView: one photo inside the paddings whose left half is blurred under a faint white
// veil while the right half stays sharp, and one caption across the middle: on the blurred half
// its letters are cut out of the blur and show the sharp photo, on the sharp half they are drawn
// in white. The photo is panned and pinched inside its body (snapping back to cover it, the crop
// written afterwards); the caption is dragged and tapped to edit it.
//
// No catalogue entry or editor type makes it: it is created directly, as a thumbnail or a canvas.
//
// Export: the same tree scaled to exactly the reported size: the content with its shadow and
// corner, the blurred copy frozen at prepare time under the veil with the sharp photo through the
// glyphs on the left, the sharp photo with the white caption on the right.
//
// Main thread, except labScreenshotWithMinWidth (any thread, frozen state only) and the blur
// (a global queue, shown on the main queue).

#include <cstdint>
#include <functional>
#include <memory>

#include "canvas/lab_base_view.h"
#include "canvas/lab_settings.h"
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

struct HalfBlurSettings : LabSettingsModel<HalfBlurSettings, LabSettings> {
    std::int64_t itemBlurRadius = 30;
    template <class Visit>
    static void fields(Visit&& visit) {
        LabSettings::fields(visit);
        visit("itemBlurRadius", &HalfBlurSettings::itemBlurRadius);
    }
};

struct HalfBlurExportState : LabExportState {
    gfx::Rect itemFrame;      // the content area in the canvas
    gfx::Rect photoFrame;     // the photo in the body
    gfx::ImagePtr blurredImage;
    TextNodePtr titleNode;    // a copy
    double titleFit = 1;
    double screenScale = 1;
    bool photoExpected = false;
};

class HalfBlurLabView : public LabBaseView {
public:
    explicit HalfBlurLabView(bool thumb = false) : LabBaseView(thumb) {}

    bool editingSub = false;
    TextNodePtr titleNode;
    std::function<void()> editTitleBlock;
    std::shared_ptr<ui::View> contentView, bodyView, titleHollowView;
    std::shared_ptr<ui::ImageView> srcImgView, blurImgView;
    std::shared_ptr<ui::View> blurView;
    std::shared_ptr<ui::Layer> whiteLayer, hollowLayer, srcImgLayer, blurMaskLayer, titleItemLayer, titleHollowLayer,
        titleSrcLayer;
    std::shared_ptr<ui::TextLayer> titleMaskLayer, titleTextLayer;
    std::shared_ptr<ui::TapGestureRecognizer> srcTapGesture, titleHollowTapGesture;
    std::shared_ptr<ui::PanGestureRecognizer> srcPanGesture, titleHollowPanGesture;
    std::shared_ptr<ui::PinchGestureRecognizer> srcPinchGesture;
    gfx::Rect itemFrame;
    gfx::ImagePtr bluredImage;
    double titleFit = 1;

    std::int64_t itemBlurRadius() const;
    void setItemBlurRadius(std::int64_t radius);
    bool blurPending() const { return blurPending_; }

    // The caption's fit in a body of `body` for a caption of `caption`: its width first, else its
    // height, each within 10 points.
    static double captionFit(gfx::Size caption, gfx::Size body);

    void setupViews() override;
    void reloadTextMask();
    void reloadDataAtIndex(long index) override;
    void loadItemBlur();
    void clearItemBlur() { bluredImage = nullptr; }
    void setItemCorner(std::int64_t corner) override;
    void setupShadow() override;
    void adjustImageView() override;
    void finishPinch() override;

    void srcTapAction();
    void srcPinchAction(ui::PinchGestureRecognizer& gesture);
    void srcPanAction(ui::PanGestureRecognizer& gesture);
    void titleHollowPanAction(ui::PanGestureRecognizer& gesture);
    void titleHollowTapAction();

    gfx::Size prepareWithMinWidth(double minWidth) override;
    gfx::ImagePtr labScreenshotWithMinWidth(double minWidth) override;

protected:
    void initView() override;
    LabSettingsPtr makeSettings() const override { return std::make_shared<HalfBlurSettings>(); }
    LabExportStatePtr makeExportState() const override { return std::make_shared<HalfBlurExportState>(); }

private:
    void showPhoto(const gfx::ImagePtr& image);
    void followPhoto();      // the blurred half and the sharp layer follow the photo view
    void placeCaptionLayers();
    void writeNode();
    std::uint64_t loadGeneration_ = 0, blurGeneration_ = 0;
    bool blurPending_ = false;
};

}  // namespace vl
