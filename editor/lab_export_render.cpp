/*
 * Exports the editor canvas in two steps, so that the slow one works on frozen data. The first
 * step asks the template for an export job, fits its size under the pixel cap and copies the
 * captions, stickers and watermark settings into a snapshot. The second step turns that snapshot
 * into a bitmap, stacking the overlays on the template's picture, or into JPEG bytes when nothing
 * has to be stacked. Failures travel as text in the error fields; a snapshot that carries one is
 * refused by both renders before its job is run.
 */
#include "editor/lab_export_render.h"

#include "platform/gfx/codec.h"

#include "platform/gfx/metadata.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/gfx/context.h"
#include "platform/ui/layer.h"
#include "toolkit/public_function.h"

namespace vl {

// Both sides are multiplied by the same root, so the area shrinks by exactly cap / pixels. 16000 x
// 9000 is 144,000,000 pixels, which gives sqrt(131072000 / 144000000), about 0.95406.
double exportScaleFactor(double width, double height) {
    const double pixels = width * height;
    return pixels > kExportPixelCap ? std::sqrt(kExportPixelCap / pixels) : 1.0;
}

LabExportSnapshot prepareLabExport(LabBaseView& canvas, double exportWidth, const std::vector<TextNodePtr>& captions,
                                   const std::vector<StickerNodePtr>& stickers, double screenScale) {
    LabExportSnapshot snap;
    // Written as a negated comparison because NaN fails every comparison and so lands here too;
    // infinity needs the second test.
    if (!(exportWidth > 0) || !std::isfinite(exportWidth)) {
        snap.error = "the export width is not positive";
        return snap;
    }
    canvas.saveConfig();
    snap.job = canvas.exportJob(exportWidth);
    const double f = exportScaleFactor(snap.job.size().width, snap.job.size().height);
    // The template lays itself out again for the smaller width, so everything below must read the
    // size from this second job. A width of 16000 becomes about 15264.89.
    if (f < 1) snap.job = canvas.exportJob(exportWidth * f);
    // Fractions are dropped, so 15264.89 becomes 15264 and the cap still holds. A side under one
    // pixel becomes 0 and is refused just below.
    snap.pixelSize = {std::trunc(snap.job.size().width), std::trunc(snap.job.size().height)};
    if (!snap.job.valid() || snap.pixelSize.width <= 0 || snap.pixelSize.height <= 0) {
        snap.error = "the template reported no export size";
        return snap;
    }
    snap.scale = screenScale > 0 ? screenScale : 1;
    const double viewHeight = canvas.viewSize.height;
    // The export is pixelSize / scale points high, and k compares that with the canvas. 800 pixels
    // at scale 3 over a 400-point canvas give 800 / 1200, about 0.667.
    snap.k = viewHeight > 0 ? snap.pixelSize.height / (snap.scale * viewHeight) : 1;
    for (const TextNodePtr& node : captions) {
        if (!node || !node->wording || node->wording->empty()) continue;
        // Bounds are worked out on the copy, here, because captionLayer reads them and does not
        // compute them itself.
        TextNodePtr copy = node->copiedNode();
        copy->setupBounds();
        snap.captions.push_back(std::move(copy));
    }
    for (const StickerNodePtr& node : stickers) {
        if (!node) continue;
        // The picture fetched for a sticker grows with its width: held to twice the canvas's.
        StickerNodePtr copy = node->copiedNode();
        // The finite test comes first because std::clamp hands NaN back unchanged. An infinite
        // ratio also becomes 0.05, not 2.
        copy->widthRatio = std::isfinite(copy->widthRatio) ? std::clamp(copy->widthRatio, 0.05, 2.0) : 0.05;
        snap.stickers.push_back(std::move(copy));
    }
    if (canvas.watermark) {
        snap.watermarkShown = canvas.watermark->type != 1;
        snap.watermarkImage = canvas.watermark->image;
        snap.watermarkRatio = canvas.watermark->ratio;
        snap.watermarkPosition = canvas.watermark->position;
    }
    // No canvas colour at all is no colour, not a clear one.
    const auto& colors = canvas.settings().canvasColorArray;
    snap.clearCanvas = !colors.empty() && colors.front().alpha() == 0;
    return snap;
}

// The box is laid out in unscaled caption points and enlarged as a whole by the transform at the
// end; only the position is already in export points.
ui::LayerPtr captionLayer(const TextNode& node, double W, double H, double s, double k) {
    auto layer = ui::Layer::make();
    layer->setContentsScale(s);
    layer->setBorderColor(node.borderColor);
    layer->setBorderWidth(k * double(node.borderWidth));
    layer->setBounds({0, 0, node.bounds.size.width, node.bounds.size.height});
    layer->setMasksToBounds(true);
    layer->setCornerRadius(k * double(node.bgCorner));
    // Ratio to pixels to points: 0.25 of a 600-pixel width at scale 3 is 50 points, which is pixel
    // 150.
    layer->setPosition({node.ratioCenter.x * W / s, node.ratioCenter.y * H / s});
    // The colour's own alpha only helps decide whether a background is set; the opacity painted is
    // fillAlpha.
    if (node.fillColor.alpha() > 0 || node.fillAlpha > 0) layer->setBackgroundColor(node.fillColor.withAlpha(node.fillAlpha));
    auto text = ui::TextLayer::make();
    text->setContentsScale(s);
    const double px = double(node.paddingLeft);
    text->setFrame({px, double(node.paddingTop), node.bounds.size.width - 2 * px, node.bounds.size.height});
    text->setString(const_cast<TextNode&>(node).attributedTextWithLineSpacing(0));
    text->setWrapped(true);
    text->setOpacity(node.textAlpha);
    text->setAlignmentMode(ui::TextLayer::Alignment::Center);
    layer->addSublayer(text);
    // Degrees become radians here. The scale is the same on both axes, so its order with the
    // rotation makes no difference.
    layer->setAffineTransform(gfx::AffineTransform::scale(k, k).concat(
        gfx::AffineTransform::rotation(double(node.transformAngle) * std::numbers::pi / 180)));
    return layer;
}

LabExportOutcome renderLabExport(const LabExportSnapshot& snap) {
    LabExportOutcome out;
    if (!snap.valid()) {
        out.error = snap.error.empty() ? "no export job" : snap.error;
        return out;
    }
    const double W = snap.pixelSize.width, H = snap.pixelSize.height, s = snap.scale;
    gfx::ImagePtr overlay;
    // Stickers and captions are flattened into one image, so the composition below draws them with
    // a single call.
    if (!snap.captions.empty() || !snap.stickers.empty()) {
        auto root = ui::Layer::make();
        root->setContentsScale(s);
        // The root is sized in points and drawn at scale s, which brings it back to W x H pixels:
        // 600 x 800 at scale 3 is 200 x 266.67 points.
        root->setFrame({0, 0, W / s, H / s});
        for (const StickerNodePtr& sticker : snap.stickers)
            if (auto layer = sticker->stickerLayerWithCanvasSize({W / s, H / s})) root->addSublayer(layer);
        for (const TextNodePtr& caption : snap.captions) root->addSublayer(captionLayer(*caption, W, H, s, snap.k));
        overlay = PublicFunction::screenshotWithLayer(root, s);
    }
    LabExportResult rendered = snap.job.render();
    // Copied before the checks, so a failed outcome still tells how many photos were missing.
    out.imageInfo = rendered.imageInfo;
    out.missingPhotoCount = rendered.missingPhotoCount;
    if (!rendered.image) {
        out.error = "the template rendered nothing";
        return out;
    }
    if (rendered.missingPhotoCount > 0) {
        out.error = std::to_string(rendered.missingPhotoCount) + " photos could not be delivered";
        return out;
    }
    const bool watermark = snap.watermarkShown && snap.watermarkImage;
    if (!overlay && !snap.watermarkShown) {
        out.image = rendered.image;
        return out;
    }
    // The skip format has no alpha channel, so only a clear canvas yields a picture with
    // transparency.
    auto context = gfx::BitmapContext::create(int(W), int(H),
                                              snap.clearCanvas ? gfx::AlphaInfo::PremultipliedFirst
                                                               : gfx::AlphaInfo::NoneSkipFirst,
                                              gfx::ColorSpace::displayP3(), gfx::BitmapContext::Origin::TopLeft, 1.0);
    if (!context) {
        out.error = "no bitmap for the export";
        return out;
    }
    const gfx::Rect whole{0, 0, W, H};
    // Later calls paint over earlier ones, so the order is template, overlay, cut-out subject,
    // watermark. Each of the first three is stretched to the full rectangle, whatever its own
    // size.
    context->drawImage(whole, rendered.image);
    if (overlay) context->drawImage(whole, overlay);
    // A cut-out subject stands in front of the captions.
    if (overlay && rendered.foregroundImage) context->drawImage(whole, rendered.foregroundImage);
    if (watermark) {
        const gfx::Size size = snap.watermarkImage->size();
        const double aspect = size.width > 0 && size.height > 0 ? size.width / size.height : 1;
        // The ratio sets the width against the picture and the height follows the image's aspect.
        // Ratio 0.2 of 600 pixels with a square image is 120 x 120, centred on the position.
        const double ww = snap.watermarkRatio * W, wh = ww / aspect;
        context->drawImage({snap.watermarkPosition.x * W - ww / 2, snap.watermarkPosition.y * H - wh / 2, ww, wh},
                           snap.watermarkImage);
    }
    out.image = context->makeImage();
    if (!out.image) out.error = "the export could not be composed";
    return out;
}

LabExportEncoded renderLabExportJPEG(const LabExportSnapshot& snap) {
    LabExportEncoded out;
    if (!snap.valid()) {
        out.error = snap.error.empty() ? "no export job" : snap.error;
        return out;
    }
    // The bytes come straight from the template's encoder, so overlays would be lost, and JPEG
    // cannot hold a clear canvas.
    if (!snap.bare()) {
        out.error = "something lies over the template";
        return out;
    }
    LabExportJPEG encoded = snap.job.renderJPEG(gfx::kDefaultJPEGQuality);
    out.missingPhotoCount = encoded.missingPhotoCount;
    if (encoded.bytes.empty()) {
        out.error = encoded.error.empty() ? "the template rendered nothing" : encoded.error;
        return out;
    }
    if (encoded.missingPhotoCount > 0) {
        out.error = std::to_string(encoded.missingPhotoCount) + " photos could not be delivered";
        return out;
    }
    // Exactly the reported size, or not this way.
    const base::Value header = gfx::readProperties(encoded.bytes);
    const base::Value* w = header.find("PixelWidth");
    const base::Value* h = header.find("PixelHeight");
    // An absent field or the -1 fallback can never equal a real side, so an unreadable header
    // counts as a wrong size.
    if (!w || !h || w->doubleValue(-1) != snap.pixelSize.width || h->doubleValue(-1) != snap.pixelSize.height) {
        out.wrongSize = true;
        out.error = "the template encoded another size than it reported";
        return out;
    }
    gfx::PropertyWriteOptions options;
    options.pixelWidth = int(snap.pixelSize.width);
    options.pixelHeight = int(snap.pixelSize.height);
    if (base::Status meta = gfx::writeProperties(encoded.bytes, encoded.imageInfo ? &*encoded.imageInfo : nullptr, options);
        !meta) {
        out.error = "the metadata could not be written: " + meta.error();
        return out;
    }
    // Filled only at the last step: every earlier return leaves the bytes empty, which is what
    // makes ok() false.
    out.bytes = std::move(encoded.bytes);
    return out;
}

}  // namespace vl
