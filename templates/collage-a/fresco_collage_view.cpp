/*
 * Lays photo tiles side by side in a strip that scrolls sideways, and draws the same strip into a
 * bitmap for export. Tiles match nodes by index: initView makes the thumbnail's demo tiles or the
 * editor's placeholder, reloadData rebuilds the tiles from the nodes, and setupViews places them
 * and records their frames. For an export, prepareWithMinWidth copies those frames and fixes the
 * pixel size, so setupViews has to have run before it. labScreenshotWithMinWidth then works from
 * that prepared state instead of the live views, repeating the layout in pixels.
 */
#include "templates/collage-a/fresco_collage_view.h"

#include <algorithm>
#include <cmath>

#include "canvas/lab_demo_images.h"
#include "canvas/lab_registry.h"
#include "canvas/lab_slot_screenshot.h"
#include "editor/lab_setup.h"
#include "platform/base/log.h"
#include "platform/gfx/context.h"
#include "platform/gfx/path.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/layer.h"
#include "platform/ui/make.h"
#include "platform/ui/screen.h"
#include "toolkit/image_category.h"

namespace vl {

namespace {
// The float quotient lies slightly above 4/3, so a product that should be whole does not fall
// below it when truncated: 810 times this is 1080.00003, which gives 1080.
constexpr double k4of3 = double(4.0f / 3.0f);
// Width over height of a photo's slot. A positive itemRatio applies to the whole strip; zero or
// less lets a photo keep its own ratio.
double slotRatio(const LabSettings& s, const LabNode& node) { return s.itemRatio > 0 ? s.itemRatio : node.srcRatio(); }
}  // namespace

FrescoItemViewPtr FrescoCollageView::addTile() {
    auto tile = ui::make<FrescoItemView>(gfx::Rect{});
    // The view owns the tile and the tile owns this block, so a strong reference to the view would
    // keep both alive in a cycle.
    tile->tapBlock = [weak = weakSelf<FrescoCollageView>()](FrescoItemView* t) {
        if (auto self = weak.lock()) self->tileTapped(t);
    };
    addSubview(tile);
    itemViewArray.push_back(tile);
    return tile;
}

void FrescoCollageView::initView() {
    LabBaseView::initView();
    // The superview holds the tiles as well, so clearing the array alone would leave the old ones
    // on screen.
    for (const auto& tile : itemViewArray) tile->removeFromSuperview();
    itemViewArray.clear();
    frameArray.clear();
    LabSettings& s = mutableSettings();
    s.itemSpacing = thumb() ? 10 : 30;
    s.paddingLeft = thumb() ? 30 : 60;
    s.paddingTop = s.paddingLeft / 2;
    s.allowAdd = true;
    s.maxNodeCount = 9;
    s.canvasRatio = k4of3;
    s.itemRatio = 0.75;
    s.itemRatioString = "3:4";
    s.allowItemRatio = true;
    s.canvasColorArray = {gfx::Color::displayP3(1, 1, 1, 1)};
    setBackgroundColor(s.canvasColorArray.front());
    if (thumb()) {
        for (long i = 1; i <= 5; ++i) {
            auto node = LabNode::make();
            node->nid += i - 1;
            node->setupWithPhoto(labDemoImage(i), 0.75);
            nodeArray.push_back(node);
            addTile();
        }
        // A negative index configures all five demo tiles. The thumbnail returns here and so has
        // no placeholder.
        reloadDataAtIndex(-1);
        return;
    }
    initPlaceholderView();
    layoutPlaceholder();
}

void FrescoCollageView::layoutPlaceholder() {
    if (!placeholderView) return;
    placeholderLabel->setFrame({0, 200, 360, 20});
    placeholderView->setBounds({0, 0, 360, 220});
    placeholderButton->setFrame(placeholderView->bounds());
    placeholderLayer->setFrame({0, 0, 360, 180});
    // Iterates over a copy, because removing a sublayer changes the list being walked. The old
    // cards have to go since setupViews calls this again on each layout.
    for (const auto& sub : std::vector<std::shared_ptr<ui::Layer>>(placeholderLayer->sublayers())) sub->removeFromSuperlayer();
    const double scale = ui::Screen::main().scale() > 0 ? ui::Screen::main().scale() : 1;
    // Three 3:4 cards, the middle one 20 points lower, with 15 between them and 30 at both ends:
    // 30 + 3 * 90 + 2 * 15 + 30 = 360.
    for (const gfx::Rect& r : {gfx::Rect{30, 20, 90, 120}, gfx::Rect{135, 40, 90, 120}, gfx::Rect{240, 20, 90, 120}}) {
        auto card = ui::ShapeLayer::make();
        card->setFrame(r);
        card->setContentsScale(scale);
        card->setBackgroundColor(placeholderLayer->borderColor());
        card->setCornerRadius(12);
        card->setMasksToBounds(true);
        placeholderLayer->addSublayer(card);
    }
}

void FrescoCollageView::reloadData() {
    LabBaseView::reloadData();
    // The thumbnail keeps its demo tiles, and with loading switched off the existing tiles stay as
    // they are.
    if (thumb() || !allowLoadImage) return;
    for (const auto& tile : itemViewArray) tile->removeFromSuperview();
    itemViewArray.clear();
    // One tile per node restores the index match. The new tiles have empty frames until setupViews
    // places them.
    for (std::size_t i = 0; i < nodeArray.size(); ++i) addTile();
    // With the default limit of 9, eight photos still allow adding and nine do not.
    mutableSettings().enableAdd = long(nodeArray.size()) < settings().maxNodeCount;
}

void FrescoCollageView::setupViews() {
    LabBaseView::setupViews();
    const LabSettings& st = settings();
    const double H = bounds().height();
    const double pl = double(st.paddingLeft), pt = double(st.paddingTop), sp = double(st.itemSpacing);
    frameArray.clear();
    double x = pl;
    const std::size_t n = itemViewArray.size();
    for (std::size_t i = 0; i < n; ++i) {
        const auto& tile = itemViewArray[i];
        tile->offsetTop = st.paddingTop;
        const LabNodePtr node = i < nodeArray.size() ? nodeArray[i] : nullptr;
        const double r = node ? slotRatio(st, *node) : (st.itemRatio > 0 ? st.itemRatio : 1);
        // The photo is H - 3 * pt high and the tile one pt higher, which leaves room to set photos
        // higher or lower. With H = 360, pt = 30 and r = 0.75, the photo is 202.5 by 270 in a tile
        // 300 high, and after a spacing of 30 the second tile starts at 60 + 202.5 + 30 = 292.5.
        const gfx::Rect frame(x, pt, r * (H - 3 * pt), H - 2 * pt);
        tile->setFrame(frame);
        if (thumb()) tile->setThumbShadow();
        tile->photoView->setThumb(thumb());
        tile->photoView->setAllowTap(!thumb());
        tile->setItemCorner(itemCorner());
        // Passes false where reloadDataAtIndex passes allowLoadImage, so a layout pass does not
        // ask for pictures.
        tile->configWithNode(node, long(i), false);
        frameArray.push_back(frame);
        x += r * (H - 3 * pt);
        // The last tile is followed by the side padding instead of a gap; the export follows the
        // same rule.
        if (i + 1 < n) x += sp;
    }
    setContentSize({x + pl, H});
    setScrollEnabled(x + pl > bounds().width());
    if (placeholderView) {
        placeholderView->setHidden(!nodeArray.empty());
        layoutPlaceholder();
        placeholderView->setCenter({bounds().width() / 2, H * 0.45});
    }
}

void FrescoCollageView::reloadDataAtIndex(long index) {
    LabBaseView::reloadDataAtIndex(index);
    // A negative index means all tiles and calls back here once per tile. A tile without a node is
    // configured with null, and an index past the tiles is ignored.
    if (index < 0) {
        for (std::size_t i = 0; i < itemViewArray.size(); ++i) reloadDataAtIndex(long(i));
        return;
    }
    if (std::size_t(index) >= itemViewArray.size()) return;
    const LabNodePtr node = std::size_t(index) < nodeArray.size() ? nodeArray[std::size_t(index)] : nullptr;
    itemViewArray[std::size_t(index)]->configWithNode(node, index, allowLoadImage);
}

void FrescoCollageView::highlightAtIndex(long index, bool highlighted) {
    LabBaseView::highlightAtIndex(index, highlighted);
    for (std::size_t i = 0; i < itemViewArray.size(); ++i) {
        const bool on = long(i) == index;
        itemViewArray[i]->photoView->selected = on;
        itemViewArray[i]->photoView->showHighlightedStatus(on);
        // A negative index selects nothing and brings all tiles back to full opacity; otherwise
        // the tiles other than the chosen one fade to 0.3.
        itemViewArray[i]->setAlpha(on || index < 0 ? 1.0 : 0.3);
    }
}

void FrescoCollageView::enableSubviews(bool enable) {
    LabBaseView::enableSubviews(enable);
    for (const auto& tile : itemViewArray) {
        tile->setUserInteractionEnabled(enable);
        tile->setMultipleTouchEnabled(enable);
    }
}

void FrescoCollageView::setItemCorner(std::int64_t corner) {
    LabBaseView::setItemCorner(corner);
    for (const auto& tile : itemViewArray) tile->setItemCorner(corner);
}

long FrescoCollageView::maxItemCorner() const {
    if (itemViewArray.empty()) return 0;
    const gfx::Rect f = itemViewArray.front()->frame();
    // Half the shorter side of the first tile, beyond which the corners would meet: a 202.5 by 300
    // tile gives 101. The frame comes from setupViews, so before the first layout the limit is 0.
    return long(std::trunc(std::min(f.width(), f.height()) * 0.5));
}

void FrescoCollageView::tileTapped(FrescoItemView* tile) {
    // Looks the tile up by address, since its index can change; a tile that a reload has taken out
    // of the array is ignored.
    auto it = std::find_if(itemViewArray.begin(), itemViewArray.end(), [tile](const FrescoItemViewPtr& t) { return t.get() == tile; });
    if (it == itemViewArray.end()) return;
    const long index = long(it - itemViewArray.begin());
    if (index == editingIndex())
        endEditingView();
    else
        setEditingIndex(index);
    // Runs for selecting and deselecting alike, after the editing index has changed, so the
    // receiver can tell from the index which of the two happened.
    if (selectBlock) selectBlock(tile->node);
}

gfx::Size FrescoCollageView::canvasSizeForWidth(double width, double viewWidth) const {
    return size_rules::frescoStrip(labSizeInput(*this, width, 0, viewWidth)).size();
}

gfx::Size FrescoCollageView::prepareWithMinWidth(double minWidth) {
    LabBaseView::prepareWithMinWidth(minWidth);
    LabExportState& state = preparingState();
    state.frameArray = frameArray;
    // The height is three quarters of minWidth and the width follows the view's ratio. For
    // minWidth 1080 and a 720 by 360 view this gives 1620 by 810 pixels.
    const double H = std::trunc(0.75 * minWidth);
    const double ratio = viewSize.width > 0 && viewSize.height > 0 ? viewSize.width / viewSize.height : k4of3;
    state.pixelSize = {std::trunc(ratio * H), H};
    return state.pixelSize;
}

gfx::ImagePtr FrescoCollageView::labScreenshotWithMinWidth(double minWidth) {
    LabExportStatePtr statePtr = exportState();
    if (!statePtr) return nullptr;
    LabExportState& state = *statePtr;
    state.missingPhotoCount = 0;
    const LabSettings& st = *state.settings;
    const int W = int(state.pixelSize.width), H = int(state.pixelSize.height);
    auto ctx = gfx::BitmapContext::create(W, H, gfx::AlphaInfo::NoneSkipFirst);
    if (!ctx) {
        base::log::warning("export: no bitmap of " + std::to_string(W) + " x " + std::to_string(H) + " pixels");
        return nullptr;
    }
    (void)minWidth;
    if (state.allowCanvasBg) {
        if (state.bgGradientImg) ctx->drawImage(gfx::Rect(0, 0, W, H), state.bgGradientImg);
    } else if (!st.canvasColorArray.empty()) {
        ctx->setFillColor(st.canvasColorArray.front());
        ctx->fillRect(gfx::Rect(0, 0, W, H));
    }
    // Pixels per point, from the heights: 810 pixels for a 360 point view give 2.25. Paddings,
    // spacing, shadow and card radius are scaled by it.
    const double s = state.viewSize.height > 0 ? double(H) / state.viewSize.height : 1;
    const double pl = double(st.paddingLeft), pt = double(st.paddingTop), sp = double(st.itemSpacing);
    // The photo height in pixels, matching H - 3 * pt on screen: 810 - 3 * 2.25 * 30 = 607.5,
    // which is 270 * 2.25.
    const double S = double(H) - 3 * s * pt;
    const double cardRadius = st.itemCorner >= 1 ? (2 * double(st.itemCorner) + 1) * s : 0;
    double x = s * pl;
    const std::size_t n = state.nodeArray.size();
    for (std::size_t i = 0; i < n; ++i) {
        const LabNodePtr& node = state.nodeArray[i];
        if (!node) continue;
        const double w = slotRatio(st, *node) * S;
        // Even tiles start one top padding down and odd ones two, here 67.5 and 135 pixels. The S
        // above leaves room for both.
        const double top = s * pt * double(1 + i % 2);
        // Top-left rectangle on screen, drawn into the bottom-left bitmap.
        const gfx::Rect rect(x, double(H) - top - S, w, S);
        // The white card casting the tile's shadow, the photo over it.
        ctx->save();
        // The offset is negated because y grows upwards in this bitmap, while the shadow has to
        // fall downwards.
        ctx->setShadow({0, -FrescoItemView::kShadowOffsetY * s}, FrescoItemView::kShadowRadius * s,
                       FrescoItemView::shadowColor().withAlpha(FrescoItemView::kShadowOpacity));
        ctx->setFillColor(gfx::Color::displayP3(1, 1, 1, 1));
        ctx->fillPath(gfx::Path::roundedRect(rect, cardRadius));
        ctx->restore();
        bool missing = false;
        gfx::ImagePtr picture = LabSlotScreenshot::fetchPhoto(*node, rect.size, &missing);
        // A photo that could not be fetched is counted, and its white card stays in the picture as
        // an empty tile.
        if (missing) ++state.missingPhotoCount;
        if (picture) {
            const double fetchedWidth = picture->pixelSize().width;
            // The clip rectangle is in source pixels, but the fetched picture may be smaller. A
            // 4000 pixel wide source fetched at 1000 gives f = 0.25, so a clip starting at x = 800
            // starts at 200.
            const double f = fetchedWidth / node->srcWidth();
            const gfx::Rect clip = node->clipRect();
            if (auto cropped = ImageCategory::croppedImage(picture, gfx::Rect(clip.x() * f, clip.y() * f, clip.width() * f, clip.height() * f)))
                picture = std::move(cropped);
            const double tileWidth = i < state.frameArray.size() ? state.frameArray[i].width() : 0;
            // Converts the corner from points on the tile to pixels of the picture, which is
            // scaled only when drawn. Corner 8 on a 202.5 point tile with 810 pixels fetched gives
            // 32; a result below 2 leaves the corners square.
            const double R = tileWidth > 0 ? std::trunc(double(st.itemCorner) * fetchedWidth / tileWidth) : 0;
            if (R >= 2)
                if (auto rounded = ImageCategory::imageWithCornerRadius(picture, R)) picture = std::move(rounded);
            ctx->drawImage(rect, picture);
        }
        // Moves on even when no picture came back, so the later tiles keep their places.
        x += w;
        if (i + 1 < n) x += s * sp;
    }
    return ctx->makeImage();
}

void FrescoCollageView::registerLabs() {
    // Two registrations are needed: this one creates the lab by type for editor or thumbnail,
    // while the setup below supplies the creation and sizing steps for the same type.
    LabRegistry::shared().registerLab(kLabType, [](LabType, bool thumb) {
        return std::static_pointer_cast<LabBaseView>(ui::make<FrescoCollageView>(gfx::Rect{}, thumb));
    });
    LabSetup setup;
    setup.firstType = setup.lastType = kLabType;
    setup.instanceKey = "frescoCollageView";
    setup.create = [](LabSetupContext&) {
        return std::static_pointer_cast<LabBaseView>(ui::make<FrescoCollageView>(gfx::Rect{}, false));
    };
    setup.size = [](LabBaseView& view, LabSetupContext& context) {
        // Uses the same strip rule as canvasSizeForWidth, so a change to the rule reaches both.
        return size_rules::frescoStrip(labSizeInput(view, context)).size();
    };
    LabSetupRegistry::shared().registerSetup(std::move(setup));
}

}  // namespace vl
