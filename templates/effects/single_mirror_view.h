#pragma once
// SingleMirrorView (lab type 13): one photo and its mirror image against one of its four sides
// (postion 0 above, 1 left, 2 right, 3 below), the mirror image fading along a gradient whose two
// inner stops the editor's shade slider drags. The mirror image is the slot's own picture with a
// mirrored orientation, placed to mirror the photo's crop, so a pan or pinch moves it at once.
//
// The export freezes the slot's picture, its crop and the reflection's geometry in prepare (main
// thread); the worker fetches the photo only when the slot has not shown it yet, builds the faded
// reflection as a layer tree and draws everything into a picture of exactly the reported size; the
// JPEG of an opaque canvas is drawn and encoded in strips at once, each strip a tree of its own
// over the same pictures.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "canvas/lab_base_view.h"
#include "canvas/lab_item_view.h"
#include "editor/lab_size_rules.h"

namespace ui {
class GradientLayer;
class ImageView;
class View;
}  // namespace ui

namespace vl {

struct SingleMirrorExportState : LabExportState {
    gfx::Rect srcRect, mirrorRect;             // export pixels, top-left origin
    gfx::ImagePtr picture;                     // the slot's picture
    double xRatio = 0, yRatio = 0, widthRatio = 1, heightRatio = 1;
    bool photoExpected = false;                // the slot holds a photo
    std::int64_t position = 2;
    double gradientStart = 1, gradientEnd = 1;
    gfx::Size mirrorSize;                      // the reflection container, canvas points
    gfx::Rect mirrorPictureFrame;              // the mirrored picture inside it, canvas points
    double pointScale = 1;                     // export pixels per canvas point
    double screenScale = 1;
};

class SingleMirrorView : public LabBaseView {
public:
    static constexpr LabType kLabType = 13;
    explicit SingleMirrorView(bool thumb = false) : LabBaseView(thumb) {}

    std::int64_t postion = 2;
    double gradientStartPosition = 1;
    double gradientEndPosition = 1;
    LabItemViewPtr srcItemView;
    std::shared_ptr<ui::View> mirrorContainerView;
    std::shared_ptr<ui::ImageView> mirrorImgView;
    std::shared_ptr<ui::GradientLayer> mirrorGradientLayer;
    gfx::ImagePtr mirrorImage;

    void setPostion(std::int64_t position);
    // The photo's ratio: the slot's target ratio, or its source ratio when that is 0 or less.
    double photoRatio() const;
    // The alphas of the fade's four stops for a side.
    static std::array<double, 4> fadeAlphas(std::int64_t position);

    void setupImageViews();
    void setupMirrorMask();
    void loadMirrorImage();

    void setupViews() override;
    void reloadDataAtIndex(long index) override;
    gfx::Size prepareWithMinWidth(double minWidth) override;
    gfx::ImagePtr labScreenshotWithMinWidth(double minWidth) override;
    std::vector<std::uint8_t> labJPEGWithMinWidth(double minWidth, double quality, std::string* error) override;

    static size_rules::Result canvasSize(const size_rules::Input& in, std::int64_t position);
    static void registerLabs();

protected:
    void initView() override;
    // Which photo of the slot `picture` shows: the library photo's identifier, else the picture.
    static std::string photoKey(const LabNode* node);
    std::string srcPhotoKey_;
    LabExportStatePtr makeExportState() const override { return std::make_shared<SingleMirrorExportState>(); }
};

}  // namespace vl
