/*
 * Shows one photo through six upright strips of differing tops and heights, with the canvas
 * visible between them. On screen, setupViews places the photo's slot with slotFrame and masks it
 * with stripRects. For an export, prepareWithMinWidth first copies the size, slot frame and screen
 * scale into the export state; the two export methods then rebuild the picture from that state as
 * a layer tree, either in one bitmap or, for JPEG on an opaque canvas, in bands. Screen and export
 * share the strip ratio arrays but work out their strips separately, so a change to the strip
 * geometry has to be made in both.
 */
#include "templates/effects/one_broken_view.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <thread>

#include "canvas/lab_demo_images.h"
#include "canvas/lab_registry.h"
#include "canvas/lab_slot_screenshot.h"
#include "editor/lab_setup.h"
#include "editor/lab_setup_rules.h"
#include "platform/base/localization.h"
#include "platform/gfx/context.h"
#include "platform/ui/layer.h"
#include "platform/ui/make.h"
#include "templates/effects/effects_photo_support.h"

namespace vl {

namespace {

gfx::Color white() { return gfx::Color::displayP3(1, 1, 1, 1); }

// A padding below 2 counts as 1 when the spare room is shared.
double share(double padding) { return padding < 2 ? 1 : padding; }

// Each rectangle becomes its own closed part of the path. An empty list gives an empty path, and
// as a mask that hides the whole slot.
gfx::Path pathOf(const std::vector<gfx::Rect>& rects) {
    gfx::Path path;
    for (const gfx::Rect& r : rects) path.addRect(r);
    return path;
}

}  // namespace

void OneBrokenView::initView() {
    LabBaseView::initView();
    auto& s = mutableSettings();
    s.allowPaper = true;
    s.paddingLeft = thumb() ? 10 : 20;
    s.paddingTop = thumb() ? 10 : 20;
    s.itemSpacing = thumb() ? 3 : 6;
    s.paddingRight = s.paddingLeft;
    s.paddingBottom = s.paddingTop;
    s.canvasRatio = -1;
    s.canvasRatioString = base::localized("Auto");
    s.allowCanvasRatio = true;
    s.autoCanvasRatio = true;
    // A ratio of zero or less means that the slot takes the photo's own ratio; slotFrame resolves
    // it.
    s.itemRatio = -1;
    s.itemRatioString = base::localized("Auto");
    s.allowItemRatio = true;
    s.canvasColorArray = {white()};
    // The strip functions index both arrays from 0 to 5 without a check, so each needs at least
    // six entries.
    topRatioArray = kTopRatios;
    heightRatioArray = kHeightRatios;

    auto node = LabNode::make();
    if (thumb())
        node->setupWithPhoto(labDemoImage(2), s.itemRatio);
    else
        node->reloadWithTargetRatio(s.itemRatio);
    nodeArray = {node};

    // The view and its mask are created once. A repeated call keeps them and only refreshes their
    // settings below.
    if (!srcItemView) {
        srcItemView = ui::make<LabItemView>(gfx::Rect{});
        srcItemView->setBackgroundColor(white());
        addSubview(srcItemView);
        shapeMaskLayer = ui::ShapeLayer::make();
        shapeMaskLayer->setContentsScale(screenScale());
        // A mask works by alpha: the opaque fill lets the photo show inside the strips, and the
        // clear background hides it elsewhere.
        shapeMaskLayer->setFillColor(white());
        shapeMaskLayer->setBackgroundColor(gfx::Color::displayP3(0, 0, 0, 0));
        srcItemView->layer()->setMask(shapeMaskLayer);
    }
    shapeMaskLayer->setFrame(srcItemView->bounds());
    srcItemView->setThumb(thumb());
    srcItemView->setAllowTap(false);
    if (thumb()) reloadDataAtIndex(-1);
}

// Fits the slot to the width first and falls back to the height when that would be too tall. For a
// 375 by 375 view with paddings of 20 and a ratio of 0.75, the width 335 needs a height of 446.67,
// which does not fit; so the height becomes 335, the width 251.25, and x = 123.75 * 20 / 40 =
// 61.875.
gfx::Rect OneBrokenView::slotFrame(double W, double H) const {
    const LabSettings& s = settings();
    const double pL = double(s.paddingLeft), pR = double(s.paddingRight), pT = double(s.paddingTop),
                 pB = double(s.paddingBottom);
    double r = s.itemRatio;
    if (r <= 0) r = nodeArray.empty() || !nodeArray.front() ? 1 : nodeArray.front()->srcRatio();
    // Written as a negated test so that NaN is caught as well as zero and negative ratios; the
    // slot is then square.
    if (!(r > 0) || !std::isfinite(r)) r = 1;
    double o = W - pL - pR, t = o / r, x = pL, y = pT;
    if (H < t + pT + pB) {
        t = H - pT - pB;
        o = r * t;
        // The spare width is split in proportion to the two paddings. Since share never returns
        // less than 1, paddings of 0 centre the slot instead of dividing by zero.
        x = (W - o) * share(pL) / (share(pL) + share(pR));
    } else {
        y = (H - t) * share(pT) / (share(pT) + share(pB));
    }
    // Paddings larger than the view would give negative sides. They are clamped to 0, for which
    // stripRects returns no strips.
    return {x, y, std::max(0.0, o), std::max(0.0, t)};
}

// Six strips have seven gaps, one before each strip and one after the last. With o = 335 and s = 6
// a strip is trunc(293 / 6) = 48 wide, the lefts are 6, 60, 114 and so on, and the last strip ends
// at 324. What truncation drops gathers at the right edge, 11 points here instead of 6.
std::vector<gfx::Rect> OneBrokenView::stripRects(double o, double t, double s) const {
    const double P = std::trunc(t);
    const double w = std::trunc((o - 7 * s) / 6);
    std::vector<gfx::Rect> rects;
    if (w <= 0 || P <= 0) return rects;
    for (std::size_t i = 0; i < 6; ++i) {
        const double left = s + double(i) * (w + s);
        // The product is formed in float before it is truncated. Near a whole number that can give
        // a different point than double would, so changing the type can shift a strip by one.
        const double top = std::trunc(double(float(topRatioArray[i]) * float(P)));
        const double height = std::trunc(double(float(heightRatioArray[i]) * float(P)));
        rects.push_back({left, top, w, height});
    }
    return rects;
}

// Works out the strips afresh at the export's size instead of scaling those on screen. It uses the
// ratios without the casts to float and also truncates the left edges: w = 321.6 and s = 5.76 give
// a width of 46 and a second left of trunc(57.52) = 57.
std::vector<gfx::Rect> OneBrokenView::exportStripRects(double w, double h, double s) const {
    const double L = std::trunc((w - 7 * s) / 6);
    const double P = std::trunc(h);
    std::vector<gfx::Rect> rects;
    if (L <= 0 || P <= 0) return rects;
    for (std::size_t i = 0; i < 6; ++i) {
        const double left = std::trunc(s + double(i) * (s + L));
        rects.push_back({left, std::trunc(topRatioArray[i] * P), L, std::trunc(heightRatioArray[i] * P)});
    }
    return rects;
}

void OneBrokenView::setupViews() {
    LabBaseView::setupViews();
    // Without the view there is no mask either, so nothing can be laid out.
    if (!srcItemView) return;
    const gfx::Rect frame = slotFrame(bounds().width(), bounds().height());
    srcItemView->setFrame(frame);
    // The mask copies the bounds of the view, so this has to follow setFrame. The path below is in
    // the slot's own coordinates, starting at 0, 0.
    shapeMaskLayer->setFrame(srcItemView->bounds());
    srcItemView->setAllowTap(!thumb());
    srcItemView->tapBlock = nullptr;   // a tap never selects the photo
    shapeMaskLayer->setPath(pathOf(stripRects(frame.width(), frame.height(), double(settings().itemSpacing))));
}

void OneBrokenView::reloadDataAtIndex(long index) {
    LabBaseView::reloadDataAtIndex(index);
    if (srcItemView) srcItemView->configWithNode(nodeArray.empty() ? nullptr : nodeArray.front(), allowLoadImage);
}

// --- Export -------------------------------------------------------------------------------------------

gfx::Size OneBrokenView::prepareWithMinWidth(double minWidth) {
    LabBaseView::prepareWithMinWidth(minWidth);
    const gfx::Size size = shorterSideExportSize(viewSize, minWidth);
    // The cast is unchecked: the state being prepared must be a OneBrokenExportState. Copying the
    // slot frame and screen scale here lets the drawing code work without touching a view.
    auto& state = static_cast<OneBrokenExportState&>(preparingState());
    state.pixelSize = size;
    state.slotFrame = srcItemView ? srcItemView->frame() : gfx::Rect{};
    state.screenScale = screenScale();
    return size;
}

namespace {

// The export's photo at the size the slot draws it (fetched once for all the trees that draw it).
gfx::ImagePtr exportPhoto(OneBrokenExportState& state, const LabNode* node, double w, double h, double S) {
    // An empty node or slot yields no photo and is not counted as missing; only a failed fetch is.
    // The size asked for is rounded up to whole pixels, so the photo is not requested smaller than
    // its slot.
    if (!node || node->emptyNode() || !(w > 0 && h > 0)) return nullptr;
    bool missing = false;
    gfx::ImagePtr photo = LabSlotScreenshot::fetchPhoto(*node, {std::ceil(w * S), std::ceil(h * S)}, &missing);
    if (missing) ++state.missingPhotoCount;
    return photo;
}

}  // namespace

// Converts the slot from view points to export points, which are pixels divided by S. For a view
// whose shorter side is 375, an export of 1080 and S = 3, k = 1080 / 375 / 3 = 0.96, so a slot 335
// wide becomes 321.6 points or 964.8 pixels. A view without size falls back to 1 / S.
gfx::Rect OneBrokenView::exportSlotRect(const OneBrokenExportState& state) {
    const double W = state.pixelSize.width, H = state.pixelSize.height;
    const double S = state.screenScale > 0 ? state.screenScale : 1;
    const double shorter = std::min(state.viewSize.width, state.viewSize.height);
    const double k = shorter > 0 ? std::min(W, H) / shorter / S : 1 / S;
    const gfx::Rect f = state.slotFrame;
    return {f.x() * k, f.y() * k, f.width() * k, f.height() * k};
}

std::shared_ptr<ui::Layer> OneBrokenView::exportRoot(const OneBrokenExportState& state, const gfx::ImagePtr& photo) const {
    const LabNode* node = state.nodeArray.empty() ? nullptr : state.nodeArray.front().get();
    const gfx::Rect slotRect = exportSlotRect(state);
    // Here the photo is whole, so its frame comes from the node's crop at the slot's width. Bands
    // call the other overload with the frame of their part.
    return exportRoot(state, photo, node ? node->frameWithWidth(slotRect.width()) : gfx::Rect{});
}

// Gets just the piece of the photo that the rows from top to bottom show, both in export points. A
// band that misses the slot returns early without a picture, so no photo is read for it.
PhotoPart OneBrokenView::exportPhotoPart(const OneBrokenExportState& state, double top, double bottom, bool streamedOnly,
                                         const base::Value::Data* fileBytes) {
    const LabNode* node = state.nodeArray.empty() ? nullptr : state.nodeArray.front().get();
    if (!node || node->emptyNode()) return {nullptr, {}, false, false, true};
    const double S = state.screenScale > 0 ? state.screenScale : 1;
    const gfx::Rect slotRect = exportSlotRect(state);
    const double w = slotRect.width(), h = slotRect.height();
    if (!(w > 0 && h > 0)) return {nullptr, {}, false, false, true};
    const gfx::Rect photoFrame = node->frameWithWidth(w);
    // The band is moved into the slot's coordinates before it is cut to the slot. With the slot at
    // y = 19.2, a band from 0 to 100 becomes -19.2 to 80.8, and the rows 0 to 80.8 remain.
    const gfx::Rect rows{-slotRect.x(), top - slotRect.y(), state.pixelSize.width / S, bottom - top};
    const gfx::Rect visible = rows.intersection({0, 0, w, h});
    if (visible.isNull() || visible.isEmpty()) return {nullptr, photoFrame, false, false, true};
    return photoPart(*node, photoFrame, visible, S, 2, streamedOnly, fileBytes);
}

// Builds a new tree on each call and only reads the state, which lets the JPEG export build one
// per band. Frames are in points, so the pixel size is divided by S while the contents scale is S.
std::shared_ptr<ui::Layer> OneBrokenView::exportRoot(const OneBrokenExportState& state, const gfx::ImagePtr& photo,
                                                     const gfx::Rect& photoFrame) const {
    const LabNode* node = state.nodeArray.empty() ? nullptr : state.nodeArray.front().get();
    const double W = state.pixelSize.width, H = state.pixelSize.height;
    const double S = state.screenScale > 0 ? state.screenScale : 1;
    const double shorter = std::min(state.viewSize.width, state.viewSize.height);
    const double k = shorter > 0 ? std::min(W, H) / shorter / S : 1 / S;
    const LabSettings& s = *state.settings;

    auto root = ui::Layer::make();
    root->setFrame({0, 0, W / S, H / S});
    root->setContentsScale(S);
    root->setMasksToBounds(true);
    const gfx::ImagePtr background = state.allowCanvasBg ? state.bgGradientImg : nullptr;
    // A background picture wins over the colours, and of the colours only the first is used.
    if (background) {
        root->setContents(background);
    } else if (!s.canvasColorArray.empty()) {
        root->setBackgroundColor(s.canvasColorArray.front());
    }

    const gfx::Rect slotRect = exportSlotRect(state);
    const double w = slotRect.width(), h = slotRect.height();
    auto slot = ui::Layer::make();
    slot->setContentsScale(S);
    slot->setFrame(slotRect);
    root->addSublayer(slot);
    // Without a photo the slot stays empty, and the canvas shows where the strips would be.
    if (node && photo) {
        auto picture = ui::Layer::make();
        picture->setContentsScale(S);
        picture->setFrame(photoFrame);
        picture->setContents(photo);
        slot->addSublayer(picture);
    }
    auto mask = ui::ShapeLayer::make();
    mask->setContentsScale(S);
    mask->setFrame({0, 0, w, h});
    mask->setFillColor(white());
    mask->setBackgroundColor(gfx::Color::displayP3(0, 0, 0, 0));
    // The spacing is scaled by the same k as the slot, which keeps the gaps in proportion. The
    // mask sits on the slot, not on the root, so it cuts the photo and leaves the canvas whole.
    mask->setPath(pathOf(exportStripRects(w, h, k * double(s.itemSpacing))));
    slot->setMask(mask);
    return root;
}

// The width argument has no effect here, because the size was fixed in the state by
// prepareWithMinWidth. Returns null when there is no matching state, the size is under one pixel,
// or the bitmap cannot be created.
gfx::ImagePtr OneBrokenView::labScreenshotWithMinWidth(double minWidth) {
    (void)minWidth;
    auto state = std::dynamic_pointer_cast<OneBrokenExportState>(exportState());
    if (!state) return nullptr;
    // Reset so that exporting the same state twice does not add up the counts.
    state->missingPhotoCount = 0;
    const LabNode* node = state->nodeArray.empty() ? nullptr : state->nodeArray.front().get();
    // The photo's own metadata, read again for every export.
    state->imageInfo = node ? effects::ownMetadata(*node) : std::nullopt;
    const double W = state->pixelSize.width, H = state->pixelSize.height;
    if (!(W >= 1 && H >= 1)) return nullptr;
    const double S = state->screenScale > 0 ? state->screenScale : 1;
    const LabSettings& s = *state->settings;
    const gfx::ImagePtr background = state->allowCanvasBg ? state->bgGradientImg : nullptr;
    const bool opaque = effects::opaqueCanvas(background, background ? std::vector<gfx::Color>{} : s.canvasColorArray);
    const gfx::Rect slotRect = exportSlotRect(*state);
    const gfx::ImagePtr photo = exportPhoto(*state, node, slotRect.width(), slotRect.height(), S);
    const std::shared_ptr<ui::Layer> root = exportRoot(*state, photo);

    // Drawn once, straight into the picture of the reported size.
    state->bgGradientImg = nullptr;
    // The bitmap is sized in pixels but drawn in points through its scale S: 1080 pixels at S = 3
    // are 360 points.
    auto context = gfx::BitmapContext::create(int(W), int(H), opaque ? gfx::AlphaInfo::NoneSkipLast : gfx::AlphaInfo::PremultipliedLast,
                                              gfx::ColorSpace::displayP3(), gfx::BitmapContext::Origin::TopLeft, S);
    if (!context) return nullptr;
    // An opaque bitmap keeps no alpha, so white is laid under the tree for edges that are only
    // partly covered. Otherwise the bitmap starts clear and keeps its transparency.
    if (opaque) {
        context->setFillColor(white());
        context->fillRect({0, 0, W / S, H / S});
    }
    root->renderInContext(*context);
    return context->makeImage();
}

// Encodes in bands only when the canvas is opaque, as JPEG has no alpha. With a see-through
// canvas, no state or no size, the base class does the work.
std::vector<std::uint8_t> OneBrokenView::labJPEGWithMinWidth(double minWidth, double quality, std::string* error) {
    auto state = std::dynamic_pointer_cast<OneBrokenExportState>(exportState());
    const gfx::Size px = state ? state->pixelSize : gfx::Size{};
    const gfx::ImagePtr background = state && state->allowCanvasBg ? state->bgGradientImg : nullptr;
    if (!state || !(px.width >= 1 && px.height >= 1) ||
        !effects::opaqueCanvas(background, background ? std::vector<gfx::Color>{} : state->settings->canvasColorArray))
        return LabBaseView::labJPEGWithMinWidth(minWidth, quality, error);
    state->missingPhotoCount = 0;
    const LabNode* node = state->nodeArray.empty() ? nullptr : state->nodeArray.front().get();
    const double S = state->screenScale > 0 ? state->screenScale : 1;
    std::optional<base::Value> info;
    // The metadata is read while the bands are drawn. The thread writes to info by reference, so
    // info must not be read before the join below.
    std::thread metadata([&] { info = node ? effects::ownMetadata(*node) : std::nullopt; });
    // Strips drawn and encoded at once, a few bands at a time, each with the part of the photo its
    // rows show, streamed from the file (read once for every strip) on the strip's own thread.
    const bool photoShown = node && !node->emptyNode();
    const base::Value::Data file = photoShown ? photoFileBytes(*node) : base::Value::Data{};
    // The bands get a pointer into file, which therefore has to outlive the encoding call. An
    // empty read is passed on as null.
    const base::Value::Data* fileBytes = file.empty() ? nullptr : &file;
    bool missing = false;
    std::vector<std::uint8_t> bytes = effects::bandedPhotoJPEG(
        [&](double top, double bottom, bool streamedOnly) {
            // The bytes already read are handed over only for a streamed request; otherwise the
            // part is fetched without them.
            return exportPhotoPart(*state, top, bottom, streamedOnly, streamedOnly ? fileBytes : nullptr);
        },
        [&](const PhotoPart& part) { return exportRoot(*state, part.picture, part.frame); }, int(px.width), int(px.height), S,
        quality, &missing, error);
    metadata.join();
    // All bands share one flag, so a photo missing from several bands still counts once.
    state->missingPhotoCount = photoShown && missing ? 1 : 0;
    state->imageInfo = std::move(info);
    state->bgGradientImg = nullptr;
    return bytes;
}

// --- Editor -------------------------------------------------------------------------------------------

size_rules::Result OneBrokenView::canvasSize(const size_rules::Input& in) {
    return size_rules::paperOr(in, [](const size_rules::Input& i) { return size_rules::singleSlot(i); });
}

// Registers two ways to create the lab: the registry's passes the thumbnail flag on, while the
// editor's makes the full view. The setup is moved into its registry, so its fields have to be
// filled in before that.
void OneBrokenView::registerLabs() {
    LabRegistry::shared().registerLab(kLabType, [](LabType, bool thumb) {
        return std::static_pointer_cast<LabBaseView>(ui::make<OneBrokenView>(gfx::Rect{}, thumb));
    });
    LabSetup setup;
    setup.firstType = setup.lastType = kLabType;
    setup.instanceKey = "oneBrokenView";
    setup.create = [](LabSetupContext&) { return std::static_pointer_cast<LabBaseView>(ui::make<OneBrokenView>(gfx::Rect{}, false)); };
    setup.size = [](LabBaseView& view, LabSetupContext& context) { return canvasSize(labSizeInput(view, context)).size(); };
    LabSetupRegistry::shared().registerSetup(std::move(setup));
}

}  // namespace vl
