#pragma once
// SingleFrescoView (lab type 16): one photo in a picture frame hung on a wall.
//
// The frame is a plain border of the slot's border colour, with its own width on each side, or one
// of the frame pictures "photoframe1" and "photoframe2" stretched around the photo (their middle
// repeated, caps of a quarter of the picture at both ends). The wall is the canvas background: a
// colour or gradient, one of the wall pictures "wall1" and "wall2", the blurred photo or a picture.
//
// Layout (one rule for the screen and the export): the photo fills the padded width at its ratio
// (the slot's target ratio, or its own); a plain border counts on both axes, a frame picture on
// none (it reaches 0.1 of the photo's shorter side beyond it). Too tall, it fills the padded height
// instead. The framed group sits in a container that leaves room for the shadow, centred on the
// canvas (on a wallpaper-sized canvas, between the top and bottom paddings in their proportion),
// and turns about its centre by the slot's angle.
//
// Export: a layer tree built on the export thread, its root exactly the reported pixels at the
// screen scale, the group where the screen shows it. A turn of more than one degree is drawn as a
// turned picture of the group (whole degrees, with alpha); it casts its shadow only from a radius
// of one point up. The picture carries the photo's own metadata when it is a library photo.

#include <cstdint>

#include "canvas/lab_settings.h"
#include "templates/collage-a/lab_single_photo_template.h"

namespace ui {
class Layer;
}

namespace vl {

struct SingleFrescoSettings : LabSettingsModel<SingleFrescoSettings, LabSettings> {
    std::int64_t frameIndex = -1;   // the frame picture in the list; -1: the plain border
    bool showWall = false;          // the background picture is a wall
    template <class Visit>
    static void fields(Visit&& visit) {
        LabSettings::fields(visit);
        visit("frameIndex", &SingleFrescoSettings::frameIndex);
        visit("showWall", &SingleFrescoSettings::showWall);
    }
};

// The frame's geometry for one canvas, in canvas points.
struct SingleFrescoLayout {
    gfx::Rect itemBounds;        // (0, 0, photo width, photo height)
    gfx::Rect itemFrame;         // the photo inside the framed group
    gfx::Size frameSize;         // the framed group (fw, fh)
    gfx::Rect containerBounds;   // (0, 0, cw, ch): the group and room for its shadow
    gfx::Rect contentFrame;      // the group inside the container
    gfx::Point containerCenter;  // in the canvas
};

class SingleFrescoView : public LabSinglePhotoTemplate {
public:
    static constexpr LabType kLabType = 16;
    explicit SingleFrescoView(bool thumb = false) : LabSinglePhotoTemplate(thumb) {}

    std::shared_ptr<ui::View> containerView;   // clips; turned by the slot's angle
    std::shared_ptr<ui::Layer> frameLayer;     // inside contentView, below the photo

    // The frame picture; setting one clears the slot's border colour.
    const gfx::ImagePtr& frameImage() const { return frameImage_; }
    void setFrameImage(gfx::ImagePtr image);
    std::int64_t frameIndex() const;
    // -1: the plain border; 0 and 1: "photoframe1" and "photoframe2". Then the layout.
    void setFrameIndex(std::int64_t index);
    bool showWall() const;
    // Chooses a wall picture ("wall1", "wall2" for 0 and 1) as the background, or, with -1, none.
    void setWall(long index);
    // The background becomes the slot's own photo, blurred.
    void setBlurredPhotoBackground();

    const SingleFrescoLayout& frescoLayout() const { return layout_; }
    // The geometry for a canvas of `size` (no frame picture when hasFramePicture is false).
    static SingleFrescoLayout layoutFor(gfx::Size size, const SingleFrescoSettings& settings, const LabNode& node,
                                        bool hasFramePicture);
    // The frame picture resized to a square of 1.2 q and stretched to `target` (pixels) along the
    // photo's longer side, caps of a quarter at both ends. Any thread.
    static gfx::ImagePtr stretchedFramePicture(const gfx::ImagePtr& picture, gfx::Size target, double q, double ratio);
    // The editor's canvas for its available width, capped at maxHeight: the paper rule, or the
    // framed photo wrapped with its borders and paddings.
    gfx::Size canvasSizeForWidth(double width, double maxHeight) const;

    void setupViews() override;
    void setupShadow() override;
    void setupContainerBackground() override;
    void endEditingView() override;
    gfx::Size prepareWithMinWidth(double minWidth) override;
    gfx::ImagePtr labScreenshotWithMinWidth(double minWidth) override;

    static void registerLabs();
    static void registerSetup();

protected:
    void initView() override;
    LabSettingsPtr makeSettings() const override { return std::make_shared<SingleFrescoSettings>(); }
    LabExportStatePtr makeExportState() const override;
    long demoNumber() const override { return 0; }
    void pictureShown(const gfx::ImagePtr& picture) override;

private:
    void setupBlurBg();
    gfx::ImagePtr frameImage_;
    SingleFrescoLayout layout_;
    std::uint64_t blurGeneration_ = 0;
};

}  // namespace vl
