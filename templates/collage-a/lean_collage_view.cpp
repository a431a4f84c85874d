/*
 * Lays out photo strips on an oversized child view, turns that view for the screen and redraws the
 * same arrangement as a bitmap for export. initView builds the slots and moves them under
 * contentView; setupViews computes the strip size and places them. prepareWithMinWidth then copies
 * the laid-out geometry into the export state, so it has to run after a layout.
 * labScreenshotWithMinWidth and contentImageWithSize work from that state alone.
 */
#include "templates/collage-a/lean_collage_view.h"

#include <cmath>
#include <numbers>

#include "canvas/lab_registry.h"
#include "editor/lab_setup.h"
#include "platform/base/log.h"
#include "platform/gfx/context.h"
#include "platform/ui/layer.h"
#include "platform/ui/make.h"
#include "toolkit/image_category.h"
#include "toolkit/public_function.h"

namespace vl {

namespace {
constexpr long kStrips = 7;
bool isSquare(gfx::Size size) { return std::abs(size.width - size.height) <= 5; }
}  // namespace

// For a 400 by 300 canvas this gives 472 by 384, and contentCenter gives (240, 192). The export
// calls it with pixels instead of points.
gfx::Size LeanCollageView::contentSize(gfx::Size size) {
    return isSquare(size) ? gfx::Size{1.35 * size.width, 1.35 * size.height} : gfx::Size{1.18 * size.width, 1.28 * size.height};
}

gfx::Point LeanCollageView::contentCenter(gfx::Size size) {
    return isSquare(size) ? gfx::Point{0.78 * size.width, 0.75 * size.height} : gfx::Point{0.60 * size.width, 0.64 * size.height};
}

void LeanCollageView::initView() {
    LabSlotTemplate::initView();
    LabSettings& s = mutableSettings();
    s.itemCorner = thumb() ? 5 : 8;
    s.itemSpacing = thumb() ? 5 : 12;
    s.allowCanvasRatio = true;
    s.canvasRatio = 4.0 / 3.0;
    s.itemRatio = 0.5625;
    s.itemRatioString = "9:16";
    s.maxNodeCount = kStrips;
    setWhiteCanvas();
    if (contentView) contentView->removeFromSuperview();
    contentView = ui::make<ui::View>(gfx::Rect{});
    contentView->setClipsToBounds(true);
    addSubview(contentView);
    for (long i = 0; i < kStrips; ++i) {
        auto view = addSlot(i, 0.5625, 0, std::nullopt);
        // The slot is taken from the parent addSlot gave it and put under contentView, so that it
        // turns and is clipped with the others.
        view->removeFromSuperview();
        contentView->addSubview(view);
    }
}

void LeanCollageView::setupViews() {
    LabSlotTemplate::setupViews();
    const gfx::Size canvas = bounds().size;
    const double s = double(settings().itemSpacing);
    contentView->setTransform(gfx::AffineTransform::identity());
    const gfx::Size cs = contentSize(canvas);
    contentView->setBounds(gfx::Rect(gfx::Point{}, cs));
    contentView->setCenter(contentCenter(canvas));
    const double r = itemRatio() > 0 ? itemRatio() : 0.5625;
    // Four columns need five gaps: three between them and one at each side. With a content width
    // of 472 and a spacing of 12, w is (472 - 60) / 4 = 103 and h is 103 / 0.5625, about 183.
    const double w = (cs.width - 5 * s) / 4, h = w / r;
    itemWidth = w;
    itemHeight = h;
    // Entries follow slot order: the top strip of each column from left to right, then the second
    // strip of columns two to four, one height and one gap lower. The first column has a single
    // strip. The negative offset starts the last column above the content's top edge, where
    // contentView clips it.
    const gfx::Point origins[kStrips] = {{s, 0.40 * h},
                                         {w + 2 * s, 0.13 * h},
                                         {2 * w + 3 * s, 0.32 * h},
                                         {3 * w + 4 * s, -0.10 * h},
                                         {w + 2 * s, 0.13 * h + h + s},
                                         {2 * w + 3 * s, 0.32 * h + h + s},
                                         {3 * w + 4 * s, -0.10 * h + h + s}};
    frameArray.clear();
    for (std::size_t i = 0; i < itemViewArray.size() && i < std::size_t(kStrips); ++i) {
        placeSlot(i, gfx::Rect(origins[i], gfx::Size{w, h}));
        itemViewArray[i]->configWithNode(i < nodeArray.size() ? nodeArray[i] : nullptr, allowLoadImage);
    }
    // Applied last, since bounds, centre and strip frames are set in unturned coordinates. From
    // here on contentView's frame is the turned bounding box, which prepareWithMinWidth reads.
    contentView->setTransform(gfx::AffineTransform::rotation(-std::numbers::pi / 4));
}

gfx::Size LeanCollageView::canvasSizeForWidth(double width, double maxHeight) const {
    return size_rules::canvasRatio(labSizeInput(*this, width, maxHeight, width)).size();
}

gfx::Size LeanCollageView::prepareWithMinWidth(double minWidth) {
    LabSlotTemplate::prepareWithMinWidth(minWidth);
    auto& state = static_cast<LeanCollageExportState&>(preparingState());
    const double vw = viewSize.width, vh = viewSize.height;
    // The scale that brings the view's shorter side to minWidth: a 400 by 300 view at 3000 gives
    // 10. A view without an area falls back to 1.
    const double m = vw > 0 && vh > 0 ? minWidth / std::min(vw, vh) : 1;
    const gfx::Rect f = contentView->frame();
    state.contentFrame = gfx::Rect(f.x() * m, f.y() * m, f.width() * m, f.height() * m);
    // Kept in points, unlike contentFrame; the export needs the width only as a ratio for the
    // corner radius.
    state.itemWidth = itemWidth;
    state.itemHeight = itemHeight;
    // The picture of an empty strip: a light grey card with the canvas's corner.
    auto card = ui::make<ui::View>(gfx::Rect{0, 0, itemWidth, itemHeight});
    card->setClipsToBounds(true);
    card->layer()->setCornerRadius(double(itemCorner()));
    card->setBackgroundColor(LabSlotScreenshot::lightGrey());
    state.placeholderImage = PublicFunction::screenshotWithView(card, 0);
    return state.pixelSize;
}

gfx::ImagePtr LeanCollageView::contentImageWithSize(LeanCollageExportState& state, gfx::Size size, double k) {
    const gfx::Size cs = contentSize(size);
    const int W = int(std::trunc(cs.width)), H = int(std::trunc(cs.height));
    // The alpha channel keeps the gaps between strips transparent, so the background shows through
    // them.
    auto ctx = gfx::BitmapContext::create(W, H, gfx::AlphaInfo::PremultipliedLast);
    if (!ctx) return nullptr;
    const double corner = double(state.settings->itemCorner);
    for (std::size_t i = 0; i < state.frameArray.size() && i < state.nodeArray.size(); ++i) {
        const LabNodePtr& node = state.nodeArray[i];
        const gfx::Rect rect = LabSlotScreenshot::drawingRect(state.frameArray[i], k, double(H));
        gfx::ImagePtr picture;
        if (node) {
            bool missing = false;
            picture = LabSlotScreenshot::fetchPhoto(*node, rect.size, &missing);
            if (missing) ++state.missingPhotoCount;
        }
        if (picture) {
            const gfx::Size ps = picture->pixelSize();
            // clipRect is measured in source units while the fetched picture may be smaller, so
            // the crop is scaled by f. A source 4000 wide fetched at 1000 gives 0.25, and a clip
            // starting at 400 starts at 100.
            const double f = ps.width / node->srcWidth();
            const gfx::Rect clip = node->clipRect();
            const gfx::Rect crop(clip.x() * f, clip.y() * f, clip.width() * f, clip.height() * f);
            if (std::abs(crop.width() - ps.width) > 5 || std::abs(crop.height() - ps.height) > 5)
                if (auto cropped = ImageCategory::croppedImage(picture, crop)) picture = std::move(cropped);
            // The corner is set for a strip itemWidth points wide, so it is scaled to the
            // picture's own pixels: 1030 pixels over 103 points with a corner of 8 gives 80. It
            // has to follow the crop, which changes the width and the corners.
            const double radius = state.itemWidth > 0 ? std::trunc(picture->pixelSize().width / state.itemWidth * corner) : 0;
            if (radius >= 1)
                if (auto rounded = ImageCategory::imageWithCornerRadius(picture, radius)) picture = std::move(rounded);
        } else {
            picture = state.placeholderImage;
        }
        if (picture) ctx->drawImage(rect, picture);
    }
    return ctx->makeImage();
}

gfx::ImagePtr LeanCollageView::labScreenshotWithMinWidth(double minWidth) {
    auto state = std::dynamic_pointer_cast<LeanCollageExportState>(exportState());
    if (!state) return nullptr;
    state->missingPhotoCount = 0;
    state->imageInfo = SameDayMetadataRule::imageInfo(state->nodeArray);
    const gfx::Size size = state->pixelSize;
    const double vw = state->viewSize.width, vh = state->viewSize.height;
    const double k = vw > 0 && vh > 0 ? minWidth / std::min(vw, vh) : 1;
    const int E = int(size.width), C = int(size.height);
    auto ctx = gfx::BitmapContext::create(E, C, gfx::AlphaInfo::NoneSkipFirst);
    if (!ctx) {
        base::log::warning("export: no bitmap of " + std::to_string(E) + " x " + std::to_string(C) + " pixels");
        return nullptr;
    }
    const LabSettings& st = *state->settings;
    if (state->allowCanvasBg) {
        if (state->bgGradientImg) ctx->drawImage(gfx::Rect(0, 0, E, C), state->bgGradientImg);
    } else if (!st.canvasColorArray.empty()) {
        ctx->setFillColor(st.canvasColorArray.front());
        ctx->fillRect(gfx::Rect(0, 0, E, C));
    }
    const gfx::Rect& cf = state->contentFrame;
    if (gfx::ImagePtr strips = contentImageWithSize(*state, size, k)) {
        // The angle is also written in setupViews, as -pi/4, so the two have to change together.
        // contentFrame counts y from the top and the bitmap from the bottom, hence C - height - y
        // below.
        const gfx::Size target{std::round(cf.width()), std::round(cf.height())};
        if (auto turned = PublicFunction::rotateImage(strips, 45, target, true))
            ctx->drawImage(gfx::Rect(cf.x(), double(C) - cf.height() - cf.y(), cf.width(), cf.height()), turned);
    }
    state->bgGradientImg.reset();
    return ctx->makeImage();
}

std::vector<std::uint8_t> LeanCollageView::labJPEGWithMinWidth(double minWidth, double quality, std::string* error) {
    return LabBaseView::labJPEGWithMinWidth(minWidth, quality, error);
}

void LeanCollageView::registerLabs() {
    LabRegistry::shared().registerLab(kLabType, [](LabType, bool thumb) {
        return std::static_pointer_cast<LabBaseView>(ui::make<LeanCollageView>(gfx::Rect{}, thumb));
    });
    LabSetup setup;
    setup.firstType = setup.lastType = kLabType;
    setup.instanceKey = "leanCollageView";
    setup.create = [](LabSetupContext&) {
        return std::static_pointer_cast<LabBaseView>(ui::make<LeanCollageView>(gfx::Rect{}, false));
    };
    // Applies the same rule as canvasSizeForWidth, fed from the editor's context.
    setup.size = [](LabBaseView& view, LabSetupContext& context) {
        return size_rules::canvasRatio(labSizeInput(view, context)).size();
    };
    LabSetupRegistry::shared().registerSetup(std::move(setup));
}

}  // namespace vl
