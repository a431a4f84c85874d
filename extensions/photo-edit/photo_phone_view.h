#pragma once

#include <filesystem>
// PhotoPhoneView: the device mock-up canvas. The picture shows inside a device frame's screen,
// placed on a canvas of a chosen ratio over a plain colour or over a blurred copy of the picture;
// the picture is pinched and dragged inside the screen, the device dragged by a round handle. The
// export renders the composition anew at 3024 px on the long side.
//
// The canvas works on its own copy of the device from creation on, so turning it never changes the
// shared catalogue.
//
// Exporting: exportJob() (main thread) copies every model value the rendering needs; the job's
// render() and renderJPEG() run on any thread. exportImage() does both at once.

#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "extensions/photo-edit/photo_edit_base_view.h"
#include "toolkit/device_manager.h"

namespace gfx {
class BitmapContext;
}
namespace ui {
class Layer;
}

namespace vl::photoedit {

// The long side of an export, in pixels.
inline constexpr int kExportLongSide = 3024;

// The full-size picture decoded ahead of an export, on a thread of its own, at the long side an
// export of the canvas as it then was decodes it at (0: whole).
struct FullSizePrefetch {
    int side = 0;
    std::shared_future<gfx::ImagePtr> picture;  // null when the file cannot be read
};

// What an export needs, copied on the main thread.
struct PhoneExportJob {
    gfx::ImagePtr image;          // the picture on the canvas (may be null)
    gfx::ImagePtr fullSizeImage;  // the same picture at full size, when known: the crop is taken from it
    // Otherwise its file, decoded by render() at the scale the export needs (and released before
    // the caller encodes), and the longest side of its full size.
    std::filesystem::path fullSizeURL;
    double fullSizeLongSide = 0;
    // Its decode started ahead, used when it was made at the long side this job decodes at.
    std::shared_ptr<const FullSizePrefetch> fullSizePrefetch;
    long srcImageWidth = 1, srcImageHeight = 1;
    Crop crop;
    double ratio = 1;
    // The device, as the layout reads it (turned for landscape).
    long dw = 0, dh = 0, pl = 0, pt = 0, pr = 0, pb = 0;
    bool landscape = false;
    double deviceRatio = 1;
    double contentRatio = 0.75;
    gfx::Point contentCenter{0.5, 0.5};
    std::optional<gfx::Color> canvasColor;
    bool showBlurBg = true;
    gfx::ImagePtr blurImage;      // computed by render() when the background needs it and it is missing
    double blurRadius = 20;
    gfx::ImagePtr phoneImage;     // the frame picture, turned for landscape

    // The canvas size for a ratio: 3024 on the long side, the other side truncated.
    static gfx::Size canvasSize(double ratio);
    // The frame and picture rectangles in the bitmap's bottom-left coordinates.
    struct Layout {
        gfx::Rect frame, picture;
    };
    Layout layout(gfx::Size canvas) const;
    // The long side render() decodes the full-size file at (0: whole), or -1 when it reads none.
    int fullSizeDecodeSide() const;
    // Whether fullSizePrefetch holds what render() would decode.
    bool prefetchFits() const;
    gfx::ImagePtr render() const;
    // The picture render() draws as a JPEG at `quality`, as encodeJPEG(*render(), quality) writes
    // it (the same pixels); an opaque canvas is drawn and encoded in strips of rows at once on
    // several threads, so that it is never whole in memory. Empty and a reason when nothing could
    // be made.
    std::vector<std::uint8_t> renderJPEG(double quality, std::string* error) const;

private:
    // What the drawing needs, made once: the canvas, its layout, the blurred background, and the
    // picture the crop is drawn from (upright when cropped).
    struct Drawing {
        gfx::Size canvas;
        Layout l;
        bool clear = false, whole = true;
        gfx::ImagePtr blur, source;
    };
    std::optional<Drawing> prepareDrawing() const;   // none when the full-size picture cannot be read
    void draw(gfx::BitmapContext& ctx, const Drawing& d) const;
    bool drawsWholePicture() const;
    int fullSizeDecodeSide(const Layout& l) const;
};

class PhotoPhoneView : public PhotoEditBaseView {
public:
    // The frame picture of the device a new canvas shows first, decoding on a thread of its own
    // from before the canvas exists; the canvas's first layout takes it instead of decoding it.
    struct FramePictureAhead {
        std::string fileName;
        std::shared_future<gfx::ImagePtr> picture;
    };
    static FramePictureAhead decodeFirstFrameAhead();
    void setFramePictureAhead(FramePictureAhead ahead) { frameAhead_ = std::move(ahead); }

    const DeviceModelPtr& device() const { return device_; }
    // Outline, handle and contentRatio by mId, the centred crop for the new screen, the blurred
    // background back on.
    void setDevice(DeviceModelPtr device);

    double contentRatio = 0.75;
    gfx::Point contentCenter{0.5, 0.5};
    bool showBlurBg() const { return showBlurBg_; }
    double blurRadius = 20;
    // The blurred picture, once computed (main thread).
    const gfx::ImagePtr& blurImage() const { return blurImage_; }
    // Called on the main thread each time a blurred picture is ready.
    std::function<void()> blurBgBlock;

    // The full-size picture the export crops from (the canvas shows a display-size copy).
    void setFullSizeImage(gfx::ImagePtr image) { fullSizeImage_ = std::move(image); }
    // Or its file, read for the export. Its decode for an export of the canvas as it is now
    // starts at once, on a thread of its own; an export that needs another size decodes anew.
    // `decoded` is the file as decoded already at some size (the host's reduced decode): when that
    // is the size the export decodes at, it is used instead, and otherwise let go of.
    void setFullSizeSource(std::filesystem::path file, double longSide, gfx::ImagePtr decoded = nullptr);
    // Lets go of the decode started ahead (the export job that uses it keeps its own reference).
    void releaseFullSizePrefetch() { fullSizePrefetch_.reset(); }

    void setImage(gfx::ImagePtr image) override;
    void setCanvasColor(std::optional<gfx::Color> color) override;
    void setupViewWithMaxSize(gfx::Size size) override;
    void showBlurBackground();
    void reloadDeviceView();
    void setupPanView();
    void panMoveAction(ui::PanGestureRecognizer& gesture);
    // Starts the blur of the current picture on a global queue.
    void setupBlurImage();
    // Whether a blur started by setupBlurImage is still running.
    bool isBlurring() const { return blurGeneration_ != blurDoneGeneration_; }

    // The frame picture turned a quarter turn counter-clockwise (its top edge becomes the left edge).
    static gfx::ImagePtr landscapeImageRef(const gfx::ImagePtr& image);

    PhoneExportJob exportJob() const;
    gfx::ImagePtr exportImage() override;

    const std::shared_ptr<ui::ImageView>& blurImageView() const { return blurImageView_; }
    const std::shared_ptr<ui::View>& panView() const { return panView_; }
    const std::shared_ptr<ui::Layer>& phoneLayer() const { return phoneLayer_; }
    const gfx::ImagePtr& phoneImageRef() const { return phoneImageRef_; }

protected:
    void initView() override;

private:
    DeviceModelPtr device_;
    bool showBlurBg_ = true;
    gfx::ImagePtr blurImage_;
    gfx::ImagePtr fullSizeImage_;
    std::filesystem::path fullSizeURL_;
    double fullSizeLongSide_ = 0;
    std::shared_ptr<const FullSizePrefetch> fullSizePrefetch_;
    std::shared_ptr<ui::View> blurContainerView_;
    std::shared_ptr<ui::ImageView> blurImageView_;
    std::shared_ptr<ui::Layer> phoneLayer_;
    gfx::ImagePtr phoneImageRef_;
    std::string phoneImageKey_;  // which frame picture phoneImageRef_ shows
    FramePictureAhead frameAhead_;
    std::shared_ptr<ui::View> panView_;
    std::shared_ptr<ui::ImageView> panIconView_;
    std::shared_ptr<ui::PanGestureRecognizer> panGesture_;
    unsigned blurGeneration_ = 0, blurDoneGeneration_ = 0;
};

}  // namespace vl::photoedit
