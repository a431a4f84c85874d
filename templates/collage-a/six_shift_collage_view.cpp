/*
 * Arranges six photo slots, each inside a shadowed white tile, and renders the same arrangement
 * into a bitmap for export. initView pairs each slot with its tile and setupViews computes the
 * frames of both from the canvas bounds. prepareWithMinWidth then copies the frames, the pixel
 * size and the screen scale into the export state, and labScreenshotWithMinWidth works from that
 * state. The order therefore matters: layout first, then prepare, then the screenshot. Within the
 * screenshot, photos and tile images are made in parallel, but the drawing waits for them and runs
 * in slot order.
 */
#include "templates/collage-a/six_shift_collage_view.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "canvas/lab_registry.h"
#include "editor/lab_setup.h"
#include "platform/base/dispatch.h"
#include "platform/base/log.h"
#include "platform/gfx/context.h"
#include "platform/ui/layer.h"
#include "platform/ui/make.h"
#include "platform/ui/view.h"
#include "templates/collage-a/lab_template_setup.h"
#include "toolkit/public_function.h"

namespace vl {

namespace {

// Carries the screen scale from prepareWithMinWidth to the screenshot, so that the queue blocks
// building the tiles need not ask the view for it.
struct SixShiftExportState : LabExportState {
    double screenScale = 1;
};

// The shadowed white tile under a photo of pw x ph pixels with a margin of 20 canvas points (20c
// pixels) on every side, drawn at the screen scale s, so that it lands pixel for pixel in its
// place: the tile is exactly the photo's rectangle.
gfx::ImagePtr shadowTile(double pw, double ph, double c, double s, std::int64_t corner) {
    // 20 * c is a length in pixels and layers are measured in points, hence the division by s:
    // with c = 4 and s = 2 the margin is 40 points, rendered as 80 pixels. It gives the shadow
    // room to fade before the image ends.
    const double margin = 20 * c / s;
    auto root = ui::Layer::make();
    root->setBounds({0, 0, pw / s + 2 * margin, ph / s + 2 * margin});
    root->setContentsScale(s);
    // The shadow sits on a layer of its own because the tile masks to its bounds, which would cut
    // off a shadow set on the tile itself.
    auto shadow = ui::Layer::make();
    shadow->setFrame(root->bounds());
    shadow->setContentsScale(s);
    shadow->setShadowColor(gfx::Color::displayP3(0.094, 0.102, 0.192, 1));
    shadow->setShadowOffset({0, 0});
    // A fixed number of layer points: the blur follows s alone and, unlike the margin, does not
    // grow with the export size.
    shadow->setShadowRadius(8);
    shadow->setShadowOpacity(double(0.85f));
    auto tile = ui::Layer::make();
    tile->setFrame({margin, margin, pw / s, ph / s});
    tile->setContentsScale(s);
    tile->setBackgroundColor(gfx::Color::displayP3(1, 1, 1, 1));
    tile->setMasksToBounds(true);
    // A corner of 8 gives a radius of 17 points; a corner of 0 leaves the tile square.
    if (corner >= 1) tile->setCornerRadius(double(2 * corner + 1));
    shadow->addSublayer(tile);
    root->addSublayer(shadow);
    return PublicFunction::screenshotWithLayer(root, s);
}

}  // namespace

void SixShiftCollageView::initView() {
    LabSlotTemplate::initView();
    // Tiles from an earlier call are removed first, so that shadowViewArray keeps one tile per
    // slot and setupViews can pair the two arrays by index.
    for (const auto& tile : shadowViewArray) tile->removeFromSuperview();
    shadowViewArray.clear();
    LabSettings& s = mutableSettings();
    s.itemCorner = thumb() ? 3 : 8;
    s.canvasRatio = double(4.0f / 3.0f);
    s.itemRatio = 0.5625;
    s.itemRatioString = "9:16";
    setWhiteCanvas();
    // Needed because the columns run past the top and bottom edges on purpose.
    setClipsToBounds(true);
    for (std::size_t i = 0; i < kSlotCount; ++i) {
        auto tile = ui::make<ui::View>(gfx::Rect{});
        tile->layer()->setShadowColor(gfx::Color::displayP3(0.251, 0.251, 0.251, 1));
        tile->layer()->setShadowOpacity(0.5);
        addSubview(tile);
        LabItemViewPtr slot = addSlot(long(i), s.itemRatio, long(i) + 1, std::nullopt);
        tile->addSubview(slot);
        shadowViewArray.push_back(tile);
    }
    if (thumb()) reloadDataAtIndex(-1);
}

void SixShiftCollageView::setupViews() {
    LabSlotTemplate::setupViews();
    const double W = bounds().width(), H = bounds().height();
    // On a 400 x 300 canvas h is 180 and w is 101.25. With g = 15 the columns start at x = 33.125
    // (left), 149.375 (middle) and 265.625 (right).
    const double h = H * double(0.6f), w = h * 9 * 0.0625, g = thumb() ? 8 : 15;
    const double x0 = (W - w) / 2, xl = x0 - g - w, xr = W / 2 + w / 2 + g;
    const double f01 = double(0.1f), f09 = double(0.9f), f02 = double(0.2f), f12 = double(1.2f);
    // Slot order is middle, left, right. With h = 180 and H = 300 the middle column starts at -18
    // and 177, the left one at 36 and 231. The right one is measured from the bottom edge, so slot
    // 4 is its lower tile (84) and slot 5 its upper one (-111).
    const gfx::Point origins[kSlotCount] = {{x0, -f01 * h},          {x0, f09 * h + g},
                                            {xl, f02 * h},           {xl, f12 * h + g},
                                            {xr, H - f12 * h},       {xr, H - f12 * h - g - h}};
    frameArray.clear();
    for (std::size_t i = 0; i < shadowViewArray.size() && i < itemViewArray.size() && i < kSlotCount; ++i) {
        const auto& tile = shadowViewArray[i];
        tile->layer()->setShadowOffset(thumb() ? gfx::Size{1, 1} : gfx::Size{3, 3});
        tile->layer()->setShadowRadius(thumb() ? 3 : 8);
        const gfx::Rect frame{origins[i], {w, h}};
        tile->setFrame(frame);
        // placeSlot gets the frame in canvas coordinates, which the export needs. The slot view is
        // a child of the tile, so its own frame is then set relative to the tile; the other order
        // would risk shifting the photo by the tile's origin twice.
        placeSlot(i, frame);
        itemViewArray[i]->setFrame({0, 0, w, h});
    }
}

gfx::Size SixShiftCollageView::canvasSizeForWidth(double width, double maxHeight) const {
    return size_rules::canvasRatio(labSizeInput(*this, width, maxHeight, width)).size();
}

LabExportStatePtr SixShiftCollageView::makeExportState() const { return std::make_shared<SixShiftExportState>(); }

gfx::Size SixShiftCollageView::prepareWithMinWidth(double minWidth) {
    LabBaseView::prepareWithMinWidth(minWidth);
    // The cast is valid because makeExportState creates this type; the base call has to come
    // first, since the state being prepared is filled in here.
    auto& state = static_cast<SixShiftExportState&>(preparingState());
    state.frameArray = frameArray;
    state.pixelSize = heightSideExportSize(viewSize, minWidth);
    state.screenScale = screenScale();
    return state.pixelSize;
}

gfx::ImagePtr SixShiftCollageView::labScreenshotWithMinWidth(double minWidth) {
    auto state = std::dynamic_pointer_cast<SixShiftExportState>(exportState());
    if (!state) return nullptr;
    state->missingPhotoCount = 0;
    state->imageInfo = SameDayMetadataRule::imageInfo(state->nodeArray);
    const LabSettings& st = *state->settings;
    const int W = int(state->pixelSize.width), P = int(state->pixelSize.height);
    auto bitmap = gfx::Bitmap::create(W, P, gfx::AlphaInfo::NoneSkipFirst, gfx::ColorSpace::displayP3());
    auto ctx = bitmap ? gfx::BitmapContext::wrap(bitmap) : nullptr;
    if (!ctx) {
        base::log::warning("export: no bitmap of " + std::to_string(W) + " x " + std::to_string(P) + " pixels");
        return nullptr;
    }
    if (state->allowCanvasBg) {
        if (state->bgGradientImg) ctx->drawImage(gfx::Rect(0, 0, W, P), state->bgGradientImg);
    } else if (!st.canvasColorArray.empty()) {
        ctx->setFillColor(st.canvasColorArray.front());
        ctx->fillRect(gfx::Rect(0, 0, W, P));
    }
    const double vh = state->viewSize.height;
    // c is the number of pixels per canvas point, taken from the height: 1200 requested pixels on
    // a 300 point high view give 4. A view without height falls back to 1 and avoids the division
    // by zero.
    const double c = vh > 0 ? std::trunc(minWidth) / vh : 1, s = state->screenScale;
    LabSlotScreenshot::Traits traits = LabSlotScreenshot::Traits::plain();
    traits.rounding = LabSlotScreenshot::Rounding::ByWidth;
    const std::size_t n = std::min(state->nodeArray.size(), state->frameArray.size());
    // The shaped photos are made on a few lanes of the global queue and the shadowed tiles beside
    // them, one per tile size (the six tiles share one), then all are drawn in slot order (a tile's
    // shadow may fall on its neighbour).
    struct Piece {
        gfx::ImagePtr photo;
        bool missing = false;
    };
    // Sized before any block starts, so each block writes only its own element and the vector
    // never moves under it.
    std::vector<Piece> pieces(n);
    std::vector<gfx::Size> tileSizes;
    std::vector<std::size_t> tileOf(n, 0);
    for (std::size_t i = 0; i < n; ++i) {
        const gfx::Size size{state->frameArray[i].width() * c, state->frameArray[i].height() * c};
        // The sizes are compared exactly. A tiny difference between two frames would only cost one
        // more tile image, not a wrong picture.
        auto found = std::find(tileSizes.begin(), tileSizes.end(), size);
        tileOf[i] = std::size_t(found - tileSizes.begin());
        if (found == tileSizes.end()) tileSizes.push_back(size);
    }
    std::vector<gfx::ImagePtr> tiles(tileSizes.size());
    base::DispatchGroup group;
    for (std::size_t k = 0; k < tileSizes.size(); ++k)
        if (tileSizes[k].width > 0 && tileSizes[k].height > 0)
            group.async(base::DispatchQueue::global(base::QueuePriority::High), [&, k] {
                tiles[k] = shadowTile(tileSizes[k].width, tileSizes[k].height, c, s, st.itemCorner);
            });
    // Shared counter from which the lanes claim slots: next++ hands out each index once, so no two
    // lanes work on the same piece and a slow photo does not hold up the others.
    std::atomic<std::size_t> next{0};
    // At most three photos are in the making at once, which limits the memory held by large
    // pictures; there are never more lanes than slots.
    const std::size_t lanes = std::min<std::size_t>(n, std::min<std::size_t>(3, std::size_t(base::availableCPUCount())));
    for (std::size_t lane = 0; lane < lanes; ++lane)
        group.async(base::DispatchQueue::global(base::QueuePriority::High), [&] {
            for (std::size_t i = next++; i < n; i = next++) {
                const gfx::Rect& r = state->frameArray[i];
                const double pw = r.width() * c, ph = r.height() * c;
                if (!(pw > 0 && ph > 0)) continue;
                const LabNodePtr& node = state->nodeArray[i];
                if (!node) continue;
                gfx::ImagePtr photo = LabSlotScreenshot::fetchPhoto(*node, {std::ceil(pw), std::ceil(ph)}, &pieces[i].missing);
                pieces[i].photo = LabSlotScreenshot::preparedPhoto(std::move(photo), *node, r, traits, *state);
            }
        });
    // The blocks hold references to locals of this method, so nothing may return or read pieces
    // and tiles before this wait ends.
    group.wait();
    for (std::size_t i = 0; i < n; ++i) {
        const gfx::Rect& r = state->frameArray[i];
        const double pw = r.width() * c, ph = r.height() * c;
        if (!(pw > 0 && ph > 0)) continue;
        Piece& piece = pieces[i];
        // Counted here and not in the lanes, so the counter in the state needs no lock.
        if (piece.missing) ++state->missingPhotoCount;
        // The bitmap's origin is at the bottom, so y is flipped. With c = 4, P = 1200, y = 36 and
        // ph = 720 the tile image starts at 1200 - 64 - 800 = 336, and its 80 pixel margin puts
        // the white tile at 416, where the photo goes.
        if (const gfx::ImagePtr& tile = tiles[tileOf[i]])
            ctx->drawImage({r.x() * c - 20 * c, P - (r.y() * c - 20 * c) - (ph + 40 * c), pw + 40 * c, ph + 40 * c}, tile);
        const gfx::Rect rect = LabSlotScreenshot::drawingRect(r, c, P);
        // A slot without a node or a usable photo still shows its tile, filled with the tint
        // colour.
        if (piece.photo) {
            ctx->drawImage(rect, piece.photo);
        } else {
            ctx->setFillColor(st.itemTintColor);
            ctx->fillRect(rect);
        }
        // Frees the photo as soon as it is drawn, so memory falls while the loop runs.
        piece = {};
    }
    tiles.clear();
    // The context is let go before the bitmap is handed over to the image.
    ctx.reset();
    state->bgGradientImg.reset();
    return gfx::Image::make(std::move(bitmap), 1.0);
}

std::vector<std::uint8_t> SixShiftCollageView::labJPEGWithMinWidth(double minWidth, double quality, std::string* error) {
    // The tiles overlap their shadows: the whole picture, then one encode.
    return LabBaseView::labJPEGWithMinWidth(minWidth, quality, error);
}

void SixShiftCollageView::registerLabs() {
    LabRegistry::shared().registerLab(kLabType, [](LabType, bool thumb) {
        return std::static_pointer_cast<LabBaseView>(ui::make<SixShiftCollageView>(gfx::Rect{}, thumb));
    });
    registerLabSetup<SixShiftCollageView>(kLabType, "sixShiftView");
}

}  // namespace vl
