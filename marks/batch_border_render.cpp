/*
 * Turns one photo node into a finished bordered picture. The layout is worked out first in points,
 * by scaling the node's lengths to the export size, and that layout then decides how large the
 * photo has to be decoded. A tree of layers is built from the bottom up: background, shadow,
 * clipped photo, stickers, texts, watermark. Adding order is stacking order, so moving a block
 * changes what covers what. The finished tree is drawn once into an image, which is returned with
 * the source's metadata. The one state shared between renders is an atomic switch for the
 * shortcuts.
 */
#include "marks/batch_border_render.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <numbers>

#include "editor/lab_export_render.h"
#include "marks/batch_watermark_render.h"
#include "platform/base/log.h"
#include "platform/ui/layer.h"
#include "toolkit/filter_helper.h"
#include "toolkit/image_manager.h"
#include "toolkit/public_function.h"

namespace vl {

double borderPhotoRatio(const LabNode& node) { return node.targetRatio > 0 ? node.targetRatio : node.srcRatio(); }

BorderGeometry borderGeometry(const LabNode& node, double W, double H, double k) {
    const double r = borderPhotoRatio(node);
    const double left = k * double(node.paddingLeft), right = k * double(node.paddingRight);
    const double top = k * double(node.paddingTop), bottom = k * double(node.paddingBottom);
    // Paddings wider than the canvas leave a width of 0, not a negative one.
    double w = std::max(0.0, W - left - right);
    double h = w / r;
    double a = W, t = h + top + bottom;
    // Too high for H, so the sum is redone from the height. With W = H = 300, k = 1, paddings of
    // 10 and a ratio of 0.5, the first pass gives a 280 x 560 photo on a canvas 580 high; here the
    // canvas becomes 300 high, the photo 140 x 280 and the canvas width 160.
    if (t > H) {
        t = H;
        h = std::max(0.0, t - top - bottom);
        w = r * h;
        a = w + left + right;
    }
    return {{a, t}, {left, top, w, h}};
}

std::pair<gfx::Point, gfx::Point> gradientPoints(long direction) {
    if (direction == 0) return {{0, 0.5}, {1, 0.5}};
    if (direction == 1) return {{0.5, 0}, {0.5, 1}};
    return {{0, 0}, {1, 1}};
}

std::vector<double> gradientLocations(std::size_t n) {
    std::vector<double> out;
    for (std::size_t i = 0; i < n; ++i) {
        // A single stop sits at 0, which also avoids dividing by zero; three stops give 0, 0.5 and
        // 1.
        const float v = n > 1 ? float(i) / float(n - 1) : 0.0f;
        out.push_back(double(std::min(v, 1.0f)));
    }
    return out;
}

gfx::Size coverSize(double q, double W, double H) {
    // Written as a negated test so that NaN also falls back to the canvas's own shape, or to a
    // square when H is not positive.
    if (!(q > 0) || !std::isfinite(q)) q = H > 0 ? W / H : 1;
    // Fitting the width would leave a gap in height, so the height decides: q = 1.5 on 300 x 400
    // would be only 200 high, and becomes 600 x 400.
    if (W / q < H) return {H * q, H};
    return {W, W / q};
}

BorderExportLayout borderExportLayout(const LabNode& node, const BorderExportParams& p) {
    BorderExportLayout out;
    const double s = p.scale > 0 ? p.scale : 1;
    // Whole points are kept, so the saved side can fall slightly short of exportWidth: 4000 pixels
    // at scale 3 give 1333 points, drawn as 3999 pixels.
    out.T = std::trunc(p.exportWidth / s);
    out.k = p.minWidth > 0 ? out.T / p.minWidth : 1;
    // T serves as both width and height limit, which makes it the canvas's longer side whichever
    // way the photo is turned.
    out.geometry = borderGeometry(node, out.T, out.T, out.k);
    return out;
}

namespace {

// Atomic because renders on worker threads read it while another thread may set it.
std::atomic<bool> gShortcuts{true};

// The background picture of a node: its picture, or its library background's thumbnail; blurred
// from the cache or afresh when the node asks for a blur.
gfx::ImagePtr backgroundPicture(const LabNode& node) {
    gfx::ImagePtr picture = node.bgImage;
    if (!picture && node.bgIdx >= 0 && node.bgAsset) {
        const double side = node.allowBlurBg ? 720 : 1500;
        ImageManager::sharedInstance().getThumbImageFromPHAsset(
            *node.bgAsset, {side, side}, true,
            [&](const gfx::ImagePtr& image, const std::string&, const std::string&) { picture = image; });
    }
    // A ready blurred picture wins over a background picture and over the blur settings.
    if (node.bgBlurImage) return node.bgBlurImage;
    if (node.allowBlurBg && picture && node.bgBlurRadius > 0)
        return FilterHelper::gaussianBlurFilterWithImage(picture, double(node.bgBlurRadius));
    return picture;
}

}  // namespace

void setBorderExportShortcuts(bool on) { gShortcuts = on; }

std::optional<BatchRendered> renderBorderedPhoto(const LabNode& node, const BorderExportParams& params) {
    const double s = params.scale > 0 ? params.scale : 1;
    const BorderExportLayout layout = borderExportLayout(node, params);
    const double CW = layout.geometry.canvas.width, CH = layout.geometry.canvas.height, k = layout.k;
    const gfx::Rect photoFrame = layout.geometry.photo;
    // The negated tests refuse NaN as well as canvases under one point. The batch saver counts an
    // empty result as a skipped photo.
    if (!(CW >= 1) || !(CH >= 1)) return std::nullopt;

    // The whole source is drawn (frameWithWidth) this many pixels on its longer side: decode no larger.
    const gfx::Rect sourceFrame = node.frameWithWidth(photoFrame.width());
    const double drawn = std::ceil(std::max(sourceFrame.width(), sourceFrame.height()) * s);
    // A size outside 1 to 1e6, or NaN, is replaced by 0, which also keeps the conversion to int in
    // range.
    const int maxSide = drawn >= 1 && drawn < 1e6 ? int(drawn) : 0;
    // Read once, so that a switch flipped during the render cannot mix the two ways within one
    // photo.
    const bool shortcuts = gShortcuts;
    auto photo = loadFullSizePhoto(node, node.asset() ? maxSide : 0, shortcuts);
    if (!photo || !photo->image) return std::nullopt;
    // A photo decoded for this save alone needs no converted copy to be drawn.
    if (shortcuts && node.asset() && photo->image.use_count() == 1 && photo->image->bitmap().use_count() == 1)
        convertToWorkingSpace(*std::const_pointer_cast<gfx::Bitmap>(photo->image->bitmap()));

    auto canvas = ui::Layer::make();
    canvas->setContentsScale(s);
    canvas->setFrame({0, 0, CW, CH});

    // Background: a picture covering the canvas, the gradient, or the solid colour.
    if (gfx::ImagePtr bg = backgroundPicture(node)) {
        const gfx::Size size = bg->size();
        // A picture without a usable size passes 0, and coverSize then takes the canvas's shape.
        const gfx::Size cover = coverSize(size.width > 0 && size.height > 0 ? size.width / size.height : 0, CW, CH);
        auto layer = ui::Layer::make();
        layer->setContentsScale(s);
        layer->setBounds({0, 0, cover.width, cover.height});
        // Centred, so what the covering picture has too much of is split evenly between opposite
        // edges.
        layer->setPosition({CW / 2, CH / 2});
        layer->setContents(bg);
        layer->setContentsGravity(ui::ContentsGravity::ResizeAspectFill);
        canvas->addSublayer(layer);
    } else if (node.canvasColorArray.size() < 2) {
        canvas->setBackgroundColor(node.canvasColorArray.empty() ? gfx::Color::clear() : node.canvasColorArray.front());
    } else {
        auto gradient = ui::GradientLayer::make();
        gradient->setContentsScale(s);
        gradient->setFrame({0, 0, CW, CH});
        gradient->setColors(node.canvasColorArray);
        gradient->setLocations(gradientLocations(node.canvasColorArray.size()));
        const auto [start, end] = gradientPoints(long(node.canvasDirection));
        gradient->setStartPoint(start);
        gradient->setEndPoint(end);
        canvas->addSublayer(gradient);
    }

    // The photo in its frame: shadow, then the clip with corner, stroke and angle.
    auto shadow = ui::Layer::make();
    shadow->setContentsScale(s);
    shadow->setFrame(photoFrame);
    const gfx::Color shadowColor = node.shadowColor.value_or(gfx::Color::displayP3(0, 0, 0));
    const gfx::Size shadowOffset{k * node.shadowOffset.width, k * node.shadowOffset.height};
    const double shadowOpacity = double(float(node.shadowOpacity));
    // A sharp shadow of an opaque upright photo is its frame's shape in the shadow's colour: drawn
    // as a layer of its own beneath the photo, it needs no composited copy of the photo. (A turned
    // photo's clipped edges are not those of a turned filled shape.)
    const bool sharpShadow = shortcuts && node.shadowRadius == 0 && !photo->image->hasAlpha() && node.transformAngle == 0;
    if (!sharpShadow) {
        shadow->setShadowColor(shadowColor);
        shadow->setShadowOffset(shadowOffset);
        shadow->setShadowRadius(k * double(node.shadowRadius));
        shadow->setShadowOpacity(shadowOpacity);
    }
    // This layer does not mask, because a clip here would cut off the shadow outside the photo.
    // Its children are placed relative to the photo frame's corner.
    canvas->addSublayer(shadow);
    if (sharpShadow && shadowOpacity > 0 && shadowColor.alpha() > 0) {
        auto cast = ui::Layer::make();
        cast->setContentsScale(s);
        // Only the offset is needed as origin, since the parent already stands at the photo frame.
        // Added before the clip, the shape stays beneath the photo.
        cast->setFrame({shadowOffset.width, shadowOffset.height, photoFrame.width(), photoFrame.height()});
        cast->setCornerRadius(k * double(node.itemCorner));
        // Colour alpha and shadow opacity multiply: 0.5 and 0.4 give a fill of 0.2.
        cast->setBackgroundColor(shadowColor.withAlpha(shadowColor.alpha() * shadowOpacity));
        shadow->addSublayer(cast);
    }
    auto clip = ui::Layer::make();
    clip->setContentsScale(s);
    clip->setFrame({0, 0, photoFrame.width(), photoFrame.height()});
    clip->setMasksToBounds(true);
    clip->setCornerRadius(k * double(node.itemCorner));
    clip->setBorderColor(node.imgBorderColor);
    clip->setBorderWidth(k * double(node.imgBorderWidth));
    clip->setAffineTransform(gfx::AffineTransform::rotation(node.transformAngle * std::numbers::pi / 180));
    shadow->addSublayer(clip);

    const gfx::Size px = photo->image->pixelSize();
    gfx::Rect crop = node.clipRect();
    // The crop is in source pixels, but the decoded photo may be smaller. For a 4000 x 3000 source
    // decoded at 2000 x 1500 both factors are 0.5, and a crop 2000 wide becomes 1000.
    const double sx = px.width / node.srcWidth(), sy = px.height / node.srcHeight();
    crop = {crop.x() * sx, crop.y() * sy, crop.width() * sx, crop.height() * sy};
    const bool whole = effectiveCrop(crop, px) == gfx::Rect{0, 0, px.width, px.height};
    auto picture = ui::Layer::make();
    picture->setContentsScale(s);
    // An uncropped photo fills the clip exactly; otherwise the whole source is laid out at
    // sourceFrame and the clip cuts it down to the crop.
    picture->setFrame(whole ? gfx::Rect{0, 0, photoFrame.width(), photoFrame.height()} : sourceFrame);
    picture->setContents(photo->image);
    clip->addSublayer(picture);
    // The pixel size and alpha must be read before this; the metadata stays in photo for the
    // return.
    photo->image.reset();

    // What the template editor may have put on the photo's canvas.
    for (const StickerNodePtr& sticker : node.stickerNodeArray)
        if (sticker)
            if (auto layer = sticker->stickerLayerWithCanvasSize({CW, CH})) canvas->addSublayer(layer);
    for (const TextNodePtr& text : node.textNodeArray) {
        if (!text || !text->wording || text->wording->empty()) continue;
        // The canvas size goes in multiplied by s here, while stickers get it in points.
        canvas->addSublayer(captionLayer(*text, CW * s, CH * s, s, k));
    }

    // The watermark lies over everything.
    const WatermarkNode* mark = node.watermark.get();
    if (mark && mark->image) {
        gfx::Rect rect = watermarkRect(long(mark->type), mark->ratio, mark->position, mark->image->size(), CW, CH);
        // This type ignores the computed rectangle for a centred square on the longer side: a 1344
        // x 1008 canvas gives a side of 1344 starting at y = -168, overhanging top and bottom
        // equally.
        if (mark->type == WatermarkTypeLean) {
            const double S = std::trunc(std::max(CW, CH));
            rect = {(CW - S) / 2, (CH - S) / 2, S, S};
        }
        auto layer = ui::Layer::make();
        layer->setContentsScale(s);
        layer->setFrame(rect);
        layer->setContents(mark->image);
        canvas->addSublayer(layer);
    }

    gfx::ImagePtr image = PublicFunction::screenshotWithLayer(canvas, s);
    if (!image) return std::nullopt;
    return BatchRendered{image, photo->metadata};
}

}  // namespace vl
