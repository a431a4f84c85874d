/*
 * Builds, lays out and exports two photo grids that share one class and part ways on bevel_. Nodes
 * and slot views are paired by index; setupViews turns their ratios into frames, stacking each
 * column downwards in contentView points. The export does not photograph the views: it redraws
 * from the saved export state, so prepareWithMinWidth has to run before labScreenshotWithMinWidth.
 * After the node count changes, reloadData must rebuild the views before the next layout, since
 * new views start with empty frames.
 */
#include "templates/collage-a/tangram_grid_view.h"

#include <cmath>
#include <numbers>

#include "canvas/lab_demo_images.h"
#include "canvas/lab_registry.h"
#include "editor/lab_setup.h"
#include "platform/base/localization.h"
#include "platform/base/log.h"
#include "platform/base/random.h"
#include "platform/gfx/context.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/layer.h"
#include "platform/ui/make.h"
#include "platform/ui/screen.h"
#include "toolkit/image_category.h"
#include "toolkit/public_function.h"

namespace vl {

namespace {
// The quotient is taken in single precision and then widened, so it is slightly above 4/3. Compare
// against this constant, not against 4.0 / 3.0.
constexpr double k4of3 = double(4.0f / 3.0f);
// The bevel columns' offsets, in cell widths (single-precision constants).
const double kBevelOffsets[5] = {double(1.88f), double(0.88f), 0, double(0.18f), double(1.2f)};
}  // namespace

// Removing each drawn ratio from the pool makes a column hold all three once. For c = 1 the slots
// are 1, 4 and 7; if the first draw gives j = 2, slot 1 gets 4:3 and 0.75 and 1 remain. The last
// draw has one choice but still uses up a random number.
std::vector<double> TangramGridView::drawColumnRatios() {
    std::vector<double> ratios(9, 1.0);
    for (int c = 0; c < 3; ++c) {
        std::vector<double> pool = {0.75, 1.0, k4of3};
        for (int slot = c; slot < 9; slot += 3) {
            const std::size_t j = base::random32() % pool.size();
            ratios[std::size_t(slot)] = pool[j];
            pool.erase(pool.begin() + long(j));
        }
    }
    return ratios;
}

// The reference points into the settings object and must not outlive it. The cast relies on
// makeSettings having created TangramGridSettings.
const std::vector<double>& TangramGridView::ratioArray() const {
    return settings().as<TangramGridSettings>()->ratioArray;
}

// Appends to itemViewArray, so calls must follow node order. contentView must already exist.
void TangramGridView::addItemView(bool asThumb) {
    auto view = ui::make<LabItemView>(gfx::Rect{});
    view->setThumb(asThumb);
    contentView->addSubview(view);
    itemViewArray.push_back(view);
}

void TangramGridView::initView() {
    LabSlotTemplate::initView();
    auto& s = mutableSettingsAs<TangramGridSettings>();
    s.itemSpacing = thumb() ? 0 : 10;
    s.canvasColorArray = {thumb() ? gfx::Color::displayP3(1, 1, 1, 1) : gfx::Color::displayP3(0, 0.141, 0.224, 1)};
    setBackgroundColor(s.canvasColorArray.front());
    // Drops the container of an earlier call, so that running initView again doesn't stack two of
    // them.
    if (contentView) contentView->removeFromSuperview();
    contentView = ui::make<ui::View>(gfx::Rect{});
    addSubview(contentView);
    if (bevel_) {
        s.allowCanvasRatio = true;
        s.allowAdd = true;
        s.canvasRatio = 0.75;
        // A ratio that isn't positive means the photo's own: setupViews then falls back to
        // srcRatio.
        s.itemRatio = -1;
        s.itemRatioString = base::localized("Auto");
        s.maxNodeCount = 30;
        contentView->setTransform(gfx::AffineTransform::rotation(-std::numbers::pi / 4));
        if (!thumb()) {
            initPlaceholderView();
            layoutPlaceholder();
        }
        // The bevel grid leaves here without nodes or slot views; what follows belongs to the
        // tangram.
        return;
    }
    s.canvasRatio = k4of3;
    s.ratioArray = drawColumnRatios();
    for (long i = 0; i < 9; ++i) {
        auto node = LabNode::make();
        node->nid += i;
        const double r = s.ratioArray[std::size_t(i)];
        if (thumb())
            node->setupWithPhoto(labDemoImage(i + 1), r);
        else
            node->reloadWithTargetRatio(r);
        nodeArray.push_back(node);
        addItemView(thumb());
    }
    // The limit equals the nine slots just made, so the tangram starts full.
    s.maxNodeCount = long(nodeArray.size());
    if (thumb()) reloadDataAtIndex(-1);
}

void TangramGridView::layoutPlaceholder() {
    if (!placeholderView) return;
    placeholderLabel->setFrame({0, 180, 330, 20});
    placeholderView->setBounds({0, 0, 330, 200});
    placeholderButton->setFrame(placeholderView->bounds());
    placeholderLayer->setFrame({0, 0, 330, 160});
    // Walks a copy of the list, because removing a layer changes the original during the loop.
    // Clearing first keeps repeated layouts from piling up cards.
    for (const auto& sub : std::vector<std::shared_ptr<ui::Layer>>(placeholderLayer->sublayers())) sub->removeFromSuperlayer();
    // Cards 90 wide with gaps of 10 end at 220 + 90 = 310, leaving the same 20 margin on both
    // sides of the 330 width.
    for (double x : {20.0, 120.0, 220.0}) {
        auto card = ui::Layer::make();
        card->setFrame({x, 20, 90, 120});
        card->setContentsScale(ui::Screen::main().scale() > 0 ? ui::Screen::main().scale() : 1);
        card->setBackgroundColor(placeholderLayer->borderColor());
        card->setCornerRadius(10);
        card->setMasksToBounds(true);
        placeholderLayer->addSublayer(card);
    }
}

void TangramGridView::reloadData() {
    LabSlotTemplate::reloadData();
    // The base class has already reloaded at this point; the flag guards just the rebuilding of
    // the slot views.
    if (!allowLoadImage) return;
    for (const auto& view : itemViewArray) view->removeFromSuperview();
    itemViewArray.clear();
    for (std::size_t i = 0; i < nodeArray.size(); ++i) addItemView(false);
}

void TangramGridView::setupViews() {
    LabSlotTemplate::setupViews();
    const double W = bounds().width(), H = bounds().height();
    const double s = double(settings().itemSpacing);
    if (bevel_) {
        // The size is recorded on every layout, so that a canvas ratio chosen after photos were
        // added holds on screen and in the export.
        if (W > 0 && H > 0 && !(viewSize == bounds().size)) setContentSize(bounds().size);
        row_ = 5;
        // A square as wide as the canvas diagonal covers the canvas at any angle; the extra 2 * s
        // makes up for the spacing along its edges. A 300 x 400 canvas with s = 10 gives 500 + 20
        // = 520.
        contentWidth_ = std::sqrt(W * W + H * H) + 2 * s;
        // The frame is set with the rotation taken off, so that it describes the unturned square;
        // the rotation goes back on afterwards.
        contentView->setTransform(gfx::AffineTransform::identity());
        contentView->setFrame({(W - contentWidth_) / 2, (H - contentWidth_) / 2, contentWidth_, contentWidth_});
        contentView->setTransform(gfx::AffineTransform::rotation(-std::numbers::pi / 4));
        mutableSettings().enableAdd = long(nodeArray.size()) < settings().maxNodeCount;
    } else {
        contentView->setFrame(bounds());
    }
    // Must be emptied before the loop, which reads back the frames placed earlier in the same
    // pass.
    frameArray.clear();
    // Slot width after the gaps, one more than there are columns. With a 520 square and s = 10 it
    // is (520 - 60) / 5 = 92.
    const double d = bevel_ ? (contentWidth_ - double(row_ + 1) * s) / double(row_) : (W - 4 * s) / 3;
    for (std::size_t i = 0; i < itemViewArray.size(); ++i) {
        const LabNodePtr node = i < nodeArray.size() ? nodeArray[i] : nullptr;
        double q = node ? (node->targetRatio > 0 ? node->targetRatio : node->srcRatio()) : 1;
        // A zero, negative, infinite or NaN ratio becomes square, since q divides the width below.
        if (!(q > 0) || !std::isfinite(q)) q = 1;
        const long c = long(i) % row_, r = long(i) / row_;
        const double x = s + double(c) * (d + s);
        double y = s;
        // Adds up the slots above in the same column: with three columns, slot 7 sums frames 1 and
        // 4. This needs placeSlot to have stored each frame at its index.
        for (long j = 0; j < r; ++j) y += frameArray[std::size_t(c + j * row_)].height() + s;
        // The offset scales with the slot width: at d = 92 the first column starts 1.88 * 92,
        // about 173 points, lower. The table has five entries, so row_ must not exceed 5 here.
        if (bevel_) y += d * kBevelOffsets[c];
        const gfx::Rect frame(x, y, d, d / q);
        placeSlot(i, frame);
        if (bevel_) itemViewArray[i]->setShowBorder(thumb());
        // The view is owned by this object, so the block holds a weak reference; a strong one
        // would form a cycle.
        itemViewArray[i]->tapBlock = [weak = weakSelf<LabSlotTemplate>()](LabItemView* itemView) {
            if (auto self = weak.lock()) self->slotTapped(itemView);
        };
    }
    if (placeholderView) {
        placeholderView->setHidden(!nodeArray.empty());
        layoutPlaceholder();
        placeholderView->setCenter({W / 2, H * 0.45});
    }
}

gfx::Size TangramGridView::canvasSizeForWidth(double width, double maxHeight) const {
    const size_rules::Input in = labSizeInput(*this, width, maxHeight, width);
    // The setup.size callback in registerLabs makes the same choice of rule; change both together.
    return (bevel_ ? size_rules::canvasRatio(in) : size_rules::tangram(in)).size();
}

gfx::Size TangramGridView::prepareWithMinWidth(double minWidth) {
    return LabSlotTemplate::prepareWithMinWidth(minWidth);
}

gfx::ImagePtr TangramGridView::labScreenshotWithMinWidth(double minWidth) {
    LabExportStatePtr statePtr = exportState();
    if (!statePtr) return nullptr;
    LabExportState& state = *statePtr;
    // Reset for each render, so a repeated export doesn't add to the previous count.
    state.missingPhotoCount = 0;
    const gfx::Size size = state.pixelSize;
    const double vw = state.viewSize.width, vh = state.viewSize.height;
    const double p = vw > vh ? vh : vw;
    // Pixels per point, measured on the shorter side: a 300 x 400 view at minWidth 900 gives 3.
    const double k = p > 0 ? minWidth / p : 1;
    const LabSettings& st = *state.settings;
    int BW = int(size.width), BH = int(size.height);
    // Repeats the layout's square in pixels. A 900 x 1200 export with spacing 10 and k = 3 gives
    // 1500 + 60 = 1560, which is 3 * 520.
    if (bevel_) BW = BH = int(std::trunc(std::sqrt(size.width * size.width + size.height * size.height) + 2 * double(st.itemSpacing) * k));
    auto ctx = gfx::BitmapContext::create(BW, BH, gfx::AlphaInfo::NoneSkipFirst);
    if (!ctx) {
        base::log::warning("export: no bitmap of " + std::to_string(BW) + " x " + std::to_string(BH) + " pixels");
        return nullptr;
    }
    if (state.allowCanvasBg) {
        if (state.bgGradientImg) ctx->drawImage(gfx::Rect(0, 0, BW, BH), state.bgGradientImg);
    } else if (!st.canvasColorArray.empty()) {
        ctx->setFillColor(st.canvasColorArray.front());
        ctx->fillRect(gfx::Rect(0, 0, BW, BH));
    }
    for (std::size_t i = 0; i < state.nodeArray.size() && i < state.frameArray.size(); ++i) {
        const LabNodePtr& node = state.nodeArray[i];
        // Uses the bitmap's height BH and not size.height, because the bevel frames lie in the
        // larger square.
        const gfx::Rect rect = LabSlotScreenshot::drawingRect(state.frameArray[i], k, double(BH));
        gfx::ImagePtr picture;
        if (node) {
            bool missing = false;
            if (bevel_) {
                // The whole photo at its own ratio: fetched at the size it is drawn.
                LabNode whole = *node;
                whole.reloadWithTargetRatio(0);
                picture = LabSlotScreenshot::fetchPhoto(whole, rect.size, &missing);
            } else {
                picture = LabSlotScreenshot::fetchPhoto(*node, rect.size, &missing);
                if (picture) {
                    // The clip rectangle is in source pixels, but the fetched picture may be
                    // smaller. A 4000 wide source fetched at 1000 gives f = 0.25, so a clip
                    // starting at 400 starts at 100. If cropping fails, the uncropped picture is
                    // drawn.
                    const double f = picture->pixelSize().width / node->srcWidth();
                    const gfx::Rect clip = node->clipRect();
                    if (auto cropped = ImageCategory::croppedImage(
                            picture, gfx::Rect(clip.x() * f, clip.y() * f, clip.width() * f, clip.height() * f)))
                        picture = std::move(cropped);
                }
            }
            if (missing) ++state.missingPhotoCount;
        }
        if (picture) {
            ctx->drawImage(rect, picture);
        } else {
            // A slot without a picture is filled with the tint colour. An empty node pointer ends
            // here too, but isn't counted as missing.
            ctx->setFillColor(st.itemTintColor);
            ctx->fillRect(rect);
        }
    }
    gfx::ImagePtr image = ctx->makeImage();
    // The turn comes last, on the finished square, and is given the canvas's pixel size for its
    // result.
    if (bevel_ && image) image = PublicFunction::rotateImage(image, 45, size, false);
    return image;
}

std::vector<std::uint8_t> TangramGridView::labJPEGWithMinWidth(double minWidth, double quality, std::string* error) {
    // Calls LabBaseView by name, which bypasses any version LabSlotTemplate may have.
    return LabBaseView::labJPEGWithMinWidth(minWidth, quality, error);
}

void TangramGridView::registerLabs() {
    LabRegistry::shared().registerLabs(kTangramType, kBevelType, [](LabType labType, bool thumb) {
        auto view = ui::make<TangramGridView>(gfx::Rect{}, labType, thumb);
        // The constructor path leaves a bevel grid empty, so the thumbnail gets its nodes here,
        // followed by the views and their refresh.
        if (thumb && view->bevel()) {
            // The catalogue's bevel grid: 25 empty square slots.
            view->nodeArray.clear();
            for (long i = 0; i < kBevelThumbSlots; ++i) view->nodeArray.push_back(LabNode::make());
            view->reloadData();
            view->reloadDataAtIndex(-1);
        }
        return std::static_pointer_cast<LabBaseView>(view);
    });
    // One setup serves both types, so create passes the context's type on and size picks its rule
    // by it.
    LabSetup setup;
    setup.firstType = kTangramType;
    setup.lastType = kBevelType;
    setup.instanceKey = "tangramGridView";
    setup.keyedByType = true;
    setup.create = [](LabSetupContext& context) {
        return std::static_pointer_cast<LabBaseView>(ui::make<TangramGridView>(gfx::Rect{}, context.labType, false));
    };
    setup.size = [](LabBaseView& view, LabSetupContext& context) {
        const size_rules::Input in = labSizeInput(view, context);
        return (context.labType == kBevelType ? size_rules::canvasRatio(in) : size_rules::tangram(in)).size();
    };
    LabSetupRegistry::shared().registerSetup(std::move(setup));
}

}  // namespace vl
