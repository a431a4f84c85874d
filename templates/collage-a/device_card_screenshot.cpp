/*
 * Turns a frozen export state into one picture, either by building a layer tree and taking its
 * screenshot or by drawing straight into a bitmap. render chooses the way and works out k, the
 * factor from canvas points to the units of that way; both then take the photo area and its corner
 * from screenRect and screenCorner, which keeps them aligned. The state is also written to: the
 * metadata, the count of missing photos and the gradient change during a render.
 */
#include "templates/collage-a/device_card_screenshot.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "canvas/lab_slot_screenshot.h"
#include "platform/gfx/context.h"
#include "platform/gfx/path.h"
#include "platform/ui/layer.h"
#include "toolkit/public_function.h"

namespace vl {

namespace {

double radians(double degrees) { return degrees * std::numbers::pi / 180; }

// Works in points: the root is pixelSize / scale, and the screenshot multiplies by scale again.
// For 1080 x 1920 pixels at scale 3 the root is 360 x 640, and a canvas 640 high gives k = 1920 /
// 640 / 3 = 1.
gfx::ImagePtr renderLayers(DeviceCardExportState& state, double k) {
    const LabSettings& s = *state.settings;
    const double scale = state.screenScale > 0 ? state.screenScale : 1;
    const gfx::Size px = state.pixelSize;
    const DeviceModel* device = state.device.get();
    const gfx::ImagePtr frame = device && state.phoneImageRef ? gfx::Image::make(state.phoneImageRef) : nullptr;

    auto root = ui::Layer::make();
    root->setBounds({0, 0, px.width / scale, px.height / scale});
    root->setContentsScale(scale);
    root->setMasksToBounds(true);
    root->setContentsGravity(ui::ContentsGravity::ResizeAspectFill);
    // A gradient picture wins over the colours, of which only the first is used; with neither, the
    // root gets no background.
    if (state.allowCanvasBg && state.bgGradientImg)
        root->setContents(state.bgGradientImg);
    else if (!s.canvasColorArray.empty())
        root->setBackgroundColor(s.canvasColorArray.front());

    const std::size_t n = std::min(state.cards.size(), state.nodeArray.size());
    for (std::size_t j = 0; j < n; ++j) {
        // Sublayers added later lie on top, so with lastCardFirst three cards go in as 2, 1, 0 and
        // card 0 ends up uppermost.
        const std::size_t i = state.lastCardFirst ? n - 1 - j : j;
        const DeviceCard& card = state.cards[i];
        const LabNode& node = *state.nodeArray[i];
        const gfx::Size size{k * card.size.width, k * card.size.height};
        auto layer = ui::Layer::make();
        layer->setContentsScale(scale);
        layer->setBounds({0, 0, size.width, size.height});
        layer->setAnchorPoint(card.anchor);
        // The position is where the anchor point lies in the root, so the rotation below turns the
        // card about that point.
        layer->setPosition({k * card.position.x, k * card.position.y});
        layer->setAffineTransform(gfx::AffineTransform::rotation(radians(card.angle)));
        // Offset and radius are lengths and grow with k; opacity does not. The shadow belongs to
        // the card's layer because the inner clip layer masks to its bounds.
        if (s.shadowRadius > 0) {
            layer->setShadowColor(s.shadowColor);
            layer->setShadowOffset({k * s.shadowOffset.width, k * s.shadowOffset.height});
            layer->setShadowOpacity(double(float(s.shadowOpacity)));
            layer->setShadowRadius(k * double(s.shadowRadius));
        }
        const gfx::Rect screen = DeviceCardScreenshot::screenRect(size, device);
        auto clip = ui::Layer::make();
        clip->setContentsScale(scale);
        clip->setFrame(screen);
        clip->setMasksToBounds(true);
        clip->setCornerRadius(DeviceCardScreenshot::screenCorner(screen.size, device, k * double(s.itemCorner)));
        bool missing = false;
        // The screen is in points here, so the fetch size is multiplied by scale to get pixels.
        gfx::ImagePtr photo = LabSlotScreenshot::fetchPhoto(node, {screen.width() * scale, screen.height() * scale}, &missing);
        if (missing) ++state.missingPhotoCount;
        auto picture = ui::Layer::make();
        picture->setContentsScale(scale);
        picture->setFrame(node.frameWithWidth(screen.width()));
        if (photo) picture->setContents(photo);
        clip->addSublayer(picture);
        layer->addSublayer(clip);
        // Added after the clip and beside it, so the device frame covers the photo and is not cut
        // by the screen's rounded corners.
        if (frame) {
            auto phone = ui::Layer::make();
            phone->setContentsScale(scale);
            phone->setFrame({0, 0, size.width, size.height});
            phone->setContents(frame);
            layer->addSublayer(phone);
        }
        root->addSublayer(layer);
    }
    return PublicFunction::screenshotWithLayer(root, scale);
}

// Works in pixels, so k already holds the whole enlargement. Cards are drawn by their unturned
// frames in slot order; angle, shadow and lastCardFirst play no part here.
gfx::ImagePtr renderBitmap(DeviceCardExportState& state, double k) {
    const LabSettings& s = *state.settings;
    const gfx::Size px = state.pixelSize;
    // One clear colour anywhere in the list is enough to keep an alpha channel, though only the
    // first colour is filled in.
    const bool clearCanvas = std::any_of(s.canvasColorArray.begin(), s.canvasColorArray.end(),
                                         [](const gfx::Color& c) { return c.alpha() <= 0; });
    auto context = gfx::BitmapContext::create(int(px.width), int(px.height),
                                              clearCanvas ? gfx::AlphaInfo::PremultipliedLast : gfx::AlphaInfo::NoneSkipFirst,
                                              gfx::ColorSpace::displayP3(), gfx::BitmapContext::Origin::TopLeft);
    if (!context) return nullptr;
    const gfx::Rect all{0, 0, px.width, px.height};
    if (state.allowCanvasBg && state.bgGradientImg) {
        context->drawImage(all, state.bgGradientImg);
    } else if (!s.canvasColorArray.empty()) {
        context->setFillColor(s.canvasColorArray.front());
        context->fillRect(all);
    }
    const DeviceModel* device = state.device.get();
    const gfx::ImagePtr frame = device && state.phoneImageRef ? gfx::Image::make(state.phoneImageRef) : nullptr;
    const std::size_t n = std::min(state.cards.size(), state.nodeArray.size());
    for (std::size_t i = 0; i < n; ++i) {
        const LabNode& node = *state.nodeArray[i];
        const gfx::Rect f = state.cards[i].frame();
        const gfx::Rect card{k * f.x(), k * f.y(), k * f.width(), k * f.height()};
        gfx::Rect screen = DeviceCardScreenshot::screenRect(card.size, device);
        // screenRect answers relative to the card: a card at (100, 50) with its screen at (10, 12)
        // puts the photo area at (110, 62). The photo's own frame is shifted the same way below.
        screen.origin = {card.x() + screen.x(), card.y() + screen.y()};
        const double corner = DeviceCardScreenshot::screenCorner(screen.size, device, k * double(s.itemCorner));
        bool missing = false;
        gfx::ImagePtr photo = LabSlotScreenshot::fetchPhoto(node, screen.size, &missing);
        if (missing) ++state.missingPhotoCount;
        // The save and restore pair confines the clip to this photo; without it the device frame
        // and the next cards would be cut too.
        context->save();
        context->clip(gfx::Path::roundedRect(screen, corner));
        if (photo) {
            gfx::Rect whole = node.frameWithWidth(screen.width());
            whole.origin = {screen.x() + whole.x(), screen.y() + whole.y()};
            context->setInterpolationQuality(gfx::InterpolationQuality::High);
            context->drawImage(whole, photo);
        } else {
            context->setFillColor(s.itemTintColor);
            context->fillRect(screen);
        }
        context->restore();
        if (frame) context->drawImage(card, frame);
    }
    return context->makeImage();
}

}  // namespace

gfx::Rect DeviceCardScreenshot::screenRect(gfx::Size size, const DeviceModel* device) {
    return deviceScreenRect(device, size);
}

double DeviceCardScreenshot::screenCorner(gfx::Size screen, const DeviceModel* device, double itemCorner) {
    return deviceScreenCorner(screen, device, itemCorner);
}

gfx::ImagePtr DeviceCardScreenshot::render(DeviceCardExportState& state) {
    state.imageInfo = SameDayMetadataRule::imageInfo(state.nodeArray);
    // Both variants only add to this count, so it has to start from zero.
    state.missingPhotoCount = 0;
    const double height = state.viewSize.height;
    const double scale = state.screenScale > 0 ? state.screenScale : 1;
    // The scale is divided out for the layer variant alone, since its screenshot applies it again;
    // a view without height falls back to 1.
    gfx::ImagePtr out = state.layerVariant ? renderLayers(state, height > 0 ? state.pixelSize.height / height / scale : 1)
                                           : renderBitmap(state, height > 0 ? state.pixelSize.height / height : 1);
    // Dropped once drawn, so the state carries its gradient through one render only.
    state.bgGradientImg = nullptr;
    return out;
}

}  // namespace vl
