/*
 * Lays out six rounded photos on shadowed carriers and draws the same arrangement into a bitmap
 * for export. setupViews computes the frames in points and keeps them in frameArray;
 * prepareWithMinWidth then freezes size, scale, card size and corner radius in a PhoneExportState.
 * labScreenshotWithMinWidth works from that state alone, so it has to follow a prepare. It fetches
 * the photos in parallel, waits for them, and then draws card and photo slot by slot on one
 * thread.
 */
#include "templates/collage-b/phone_collage_view.h"

#include <cmath>

#include "canvas/lab_registry.h"
#include "canvas/layer_tree_export.h"
#include "platform/base/dispatch.h"
#include "platform/base/log.h"
#include "platform/gfx/context.h"
#include "platform/ui/layer.h"
#include "platform/ui/make.h"
#include "toolkit/image_category.h"

namespace vl {

namespace {

// Used by the carriers on screen and by the exported card, so both cast the same shadow. The
// colour is opaque; the layers' shadow opacity of 0.5 makes it soft.
const gfx::Color kShadow = gfx::Color::displayP3(64 / 255.0, 64 / 255.0, 64 / 255.0, 1);

// The values the export needs beyond the common state. They are copied here while preparing, so
// that the render doesn't read the view's bounds or corner radius.
struct PhoneExportState : LabExportState {
    gfx::Size photoSize;            // w x h of one slot, points
    std::int64_t cornerRadius = 8;
};

// The shadowed card every slot stands on: a w x h card of the light grey, rounded, in a carrier
// casting a (3, 3) shadow of radius 8, with 15 points around it. A windowless tree.
std::shared_ptr<ui::Layer> shadowCardTree(gfx::Size photo, std::int64_t corner) {
    // The root is 30 points larger than the card each way, leaving 15 on every side. That is more
    // than the shadow's offset and radius together (3 + 8 = 11); with a smaller margin the shadow
    // would be cut at the picture's edge.
    auto root = ui::Layer::make();
    root->setFrame({0, 0, photo.width + 30, photo.height + 30});
    auto carrier = ui::Layer::make();
    carrier->setFrame({15, 15, photo.width, photo.height});
    carrier->setShadowColor(kShadow);
    carrier->setShadowOffset({3, 3});
    carrier->setShadowRadius(8);
    carrier->setShadowOpacity(0.5);
    // The card is a layer of its own because masking to bounds also cuts off a layer's own shadow.
    // The carrier casts the shadow and stays unmasked.
    auto card = ui::Layer::make();
    card->setFrame({0, 0, photo.width, photo.height});
    card->setCornerRadius(double(corner));
    card->setMasksToBounds(true);
    card->setBackgroundColor(gfx::Color::displayP3(241 / 255.0, 244 / 255.0, 248 / 255.0, 1));
    carrier->addSublayer(card);
    root->addSublayer(carrier);
    return root;
}

}  // namespace

std::shared_ptr<PhoneCollageView> PhoneCollageView::make(bool thumb) { return ui::make<PhoneCollageView>(gfx::Rect{}, thumb); }

void PhoneCollageView::registerLabs() {
    LabRegistry::shared().registerNamedLab(kClassName, [](bool thumb) { return std::static_pointer_cast<LabBaseView>(make(thumb)); });
}

void PhoneCollageView::initView() {
    LabSlotTemplate::initView();
    // Carriers from an earlier run are taken out first, so that shadowViewArray keeps one carrier
    // per slot and matches itemViewArray by index.
    for (const auto& view : shadowViewArray) view->removeFromSuperview();
    shadowViewArray.clear();
    LabSettings& s = mutableSettings();
    s.canvasRatio = double(4.0f / 3.0f);
    s.itemRatio = 0.5625;
    s.itemRatioString = "9:16";
    setWhiteCanvas();
    for (std::size_t i = 0; i < kSlotCount; ++i) {
        auto carrier = ui::make<ui::View>(gfx::Rect{});
        carrier->layer()->setShadowColor(kShadow);
        carrier->layer()->setShadowOpacity(0.5);
        addSubview(carrier);
        shadowViewArray.push_back(carrier);
        LabItemViewPtr view = addSlot(long(i), s.itemRatio, 0, std::nullopt);
        view->setBackgroundColor(gfx::Color::displayP3(1, 1, 1, 1));
        // The slot view goes inside its carrier, so from here on its frame is relative to the
        // carrier, and moving the carrier moves photo and shadow together.
        carrier->addSubview(view);
    }
    s.maxNodeCount = std::int64_t(nodeArray.size());
}

// Recomputes the layout from the current bounds and may be run again after a resize or a change of
// nodes. It also sets cornerRadius_, which reloadDataAtIndex and prepareWithMinWidth read later.
void PhoneCollageView::setupViews() {
    LabSlotTemplate::setupViews();
    const double W = bounds().width(), H = bounds().height();
    const double h = 0.6 * H, w = h * 9 / 16;
    const double s = thumb() ? 8 : 15;
    cornerRadius_ = thumb() ? 3 : 8;
    // A 160 x 120 thumbnail gives h = 72, w = 40.5 and s = 8, so the columns start at x = 11.25,
    // 59.75 and 108.25.
    const double mid = (W - w) / 2, left = mid - s - w, right = W / 2 + w / 2 + s;
    // The right column is measured from the bottom edge. With H = 120 slot 4 starts at 33.6 and
    // slot 5 at -46.4; slot 5 therefore ends at 25.6, one gap of 8 above slot 4.
    const gfx::Point origins[kSlotCount] = {{mid, -0.1 * h},        {mid, 0.9 * h + s},      {left, 0.2 * h},
                                            {left, 1.2 * h + s},    {right, H - 1.2 * h},    {right, H - 2.2 * h - s}};
    frameArray.clear();
    for (std::size_t i = 0; i < kSlotCount && i < shadowViewArray.size() && i < itemViewArray.size(); ++i) {
        const auto& carrier = shadowViewArray[i];
        carrier->layer()->setShadowOffset(thumb() ? gfx::Size{1, 1} : gfx::Size{3, 3});
        carrier->layer()->setShadowRadius(thumb() ? 3 : 8);
        const gfx::Rect frame{origins[i].x, origins[i].y, w, h};
        carrier->setFrame(frame);
        frameArray.push_back(frame);
        const auto& view = itemViewArray[i];
        view->setFrame({0, 0, w, h});
        view->layer()->setCornerRadius(double(cornerRadius_));
        view->setThumb(thumb());
        view->setAllowTap(!thumb());
        // Comes last, when the view already has its size and thumbnail mode. A slot without a node
        // is configured with null.
        view->configWithNode(i < nodeArray.size() ? nodeArray[i] : nullptr, allowLoadImage);
    }
}

void PhoneCollageView::reloadDataAtIndex(long index) {
    LabSlotTemplate::reloadDataAtIndex(index);
    // Sets the rounding again after the base class has reloaded the one slot. A negative index is
    // left to the base class alone.
    if (index >= 0 && std::size_t(index) < itemViewArray.size())
        itemViewArray[std::size_t(index)]->layer()->setCornerRadius(double(cornerRadius_));
}

// prepareWithMinWidth casts the state to PhoneExportState without a check, so this must go on
// returning that type.
LabExportStatePtr PhoneCollageView::makeExportState() const { return std::make_shared<PhoneExportState>(); }

gfx::Size PhoneCollageView::prepareWithMinWidth(double minWidth) {
    LabSlotTemplate::prepareWithMinWidth(minWidth);
    auto& state = static_cast<PhoneExportState&>(preparingState());
    const double W = viewSize.width, H = viewSize.height;
    const double ratio = W > 0 && H > 0 ? W / H : double(4.0f / 3.0f);
    mutableSettings().canvasRatio = ratio;
    // The base class prepared the state before the ratio was known, so the state gets its own copy
    // of the settings with the ratio filled in.
    auto frozen = state.settings->clone();
    frozen->canvasRatio = ratio;
    state.settings = frozen;
    // A 300 x 400 canvas with minWidth 500 has the ratio 0.75 and gives 375 x 500 pixels at 1.25
    // pixels per point.
    state.pixelSize = {std::trunc(ratio * minWidth), std::trunc(minWidth)};
    state.pointScale = H > 0 ? minWidth / H : 1;
    // The shadowed card is drawn on the worker from these.
    const double h = 0.6 * H;
    state.photoSize = {h * 9 / 16, h};
    state.cornerRadius = cornerRadius_;
    state.imageInfo.reset();
    return state.pixelSize;
}

// Returns null when no state of this type was prepared or the bitmap can't be created. The
// argument is unused because the pixel size is already fixed in the state.
gfx::ImagePtr PhoneCollageView::labScreenshotWithMinWidth(double minWidth) {
    (void)minWidth;
    auto state = std::dynamic_pointer_cast<PhoneExportState>(exportState());
    if (!state) return nullptr;
    state->missingPhotoCount = 0;
    state->imageInfo = SameDayMetadataRule::imageInfo(state->nodeArray);
    const LabSettings& st = *state->settings;
    const int W = int(state->pixelSize.width), H = int(state->pixelSize.height);
    auto ctx = gfx::BitmapContext::create(W, H, gfx::AlphaInfo::NoneSkipFirst);
    if (!ctx) {
        base::log::warning("export: no bitmap of " + std::to_string(W) + " x " + std::to_string(H) + " pixels");
        return nullptr;
    }
    if (state->allowCanvasBg) {
        if (state->bgGradientImg) ctx->drawImage(gfx::Rect(0, 0, W, H), state->bgGradientImg);
    } else if (!st.canvasColorArray.empty()) {
        ctx->setFillColor(st.canvasColorArray.front());
        ctx->fillRect(gfx::Rect(0, 0, W, H));
    }
    const double s = state->pointScale > 0 ? state->pointScale : 1;
    // One shadowed card at the export's scale, reused for every slot.
    const gfx::Size card = state->photoSize;
    const std::int64_t corner = state->cornerRadius;
    // Rounded up to whole pixels so that the far edges aren't cut: a card 101.25 points wide at
    // scale 3.6 needs 131.25 x 3.6 = 472.5, so 473 pixels.
    gfx::ImagePtr shadow = renderLayerTree([card, corner] { return shadowCardTree(card, corner); },
                                           int(std::ceil((card.width + 30) * s)), int(std::ceil((card.height + 30) * s)), s, false);
    const std::size_t n = std::min(state->nodeArray.size(), state->frameArray.size());
    std::vector<gfx::ImagePtr> pictures(n);
    // One char per slot and not vector<bool>, which packs its flags into shared words: the blocks
    // below write neighbouring elements at the same time without a lock.
    std::vector<char> missing(n, 0);
    base::DispatchGroup group;
    for (std::size_t i = 0; i < n; ++i) {
        const LabNodePtr node = state->nodeArray[i];
        if (!node || node->emptyNode()) continue;
        // The locals are captured by reference, which holds only because group.wait() runs before
        // they go out of scope. The index and node differ per turn and are copied.
        group.async(base::DispatchQueue::global(base::QueuePriority::High), [&, i, node] {
            const gfx::Rect frame = state->frameArray[i];
            const gfx::Size drawn{frame.width() * s, frame.height() * s};
            bool gone = false;
            gfx::ImagePtr picture = LabSlotScreenshot::fetchPhoto(*node, drawn, &gone);
            // Noted before the early return below, so a photo that can't be fetched is still
            // counted.
            missing[i] = gone ? 1 : 0;
            picture = LabSlotScreenshot::preparedPhoto(picture, *node, frame, LabSlotScreenshot::Traits::plain(), *state);
            if (!picture) return;
            // Rounded so that the drawn corner is s x cornerRadius pixels.
            const double k = drawn.width > 0 ? picture->pixelSize().width / drawn.width : 1;
            const double radius = std::trunc(s * double(corner) * k);
            // A radius below one pixel is skipped, and if rounding fails the square-cornered photo
            // is kept.
            if (radius >= 1)
                if (auto rounded = ImageCategory::imageWithCornerRadius(picture, radius)) picture = std::move(rounded);
            pictures[i] = std::move(picture);
        });
    }
    group.wait();
    // One context, so drawing stays on this thread and in slot order; where shadows overlap, the
    // later slot lies on top.
    for (std::size_t i = 0; i < n; ++i) {
        if (missing[i]) ++state->missingPhotoCount;
        const gfx::Rect r = LabSlotScreenshot::drawingRect(state->frameArray[i], s, double(H));
        // Grown by the tree's margin of 15 points on each side, which puts the card exactly under
        // the photo's rectangle.
        if (shadow) ctx->drawImage({r.x() - 15 * s, r.y() - 15 * s, r.width() + 30 * s, r.height() + 30 * s}, shadow);
        if (pictures[i]) ctx->drawImage(r, pictures[i]);
        // Releases each photo once it is drawn, so memory falls as the loop goes on.
        pictures[i].reset();
    }
    return ctx->makeImage();
}

std::vector<std::uint8_t> PhoneCollageView::labJPEGWithMinWidth(double minWidth, double quality, std::string* error) {
    // Names LabBaseView directly, so a version in LabSlotTemplate is passed over.
    return LabBaseView::labJPEGWithMinWidth(minWidth, quality, error);
}

}  // namespace vl
