/*
 * Arranges captioned photo cards in a strip running across or down, computes the editor canvas
 * that holds it, and draws the strip again as an export bitmap. On screen, reloadData creates the
 * cards, setupViews frames them without loading pictures, and reloadDataAtIndex loads the
 * pictures. The export does not use the cards: prepareWithMinWidth records pixel size and screen
 * scale in the export state, and labScreenshotWithMinWidth then draws from that state, so both
 * need the same size argument. The editing node links a tapped caption to the card that is redrawn
 * after an edit.
 */
#include "templates/collage-a/gallery_lab_view.h"

#include <algorithm>
#include <cmath>

#include "canvas/lab_demo_images.h"
#include "canvas/lab_registry.h"
#include "canvas/lab_slot_screenshot.h"
#include "editor/lab_setup.h"
#include "templates/collage-a/lab_template_setup.h"
#include "platform/base/log.h"
#include "platform/gfx/context.h"
#include "platform/gfx/font.h"
#include "platform/gfx/text_layout.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/layer.h"
#include "platform/ui/make.h"
#include "platform/ui/screen.h"
#include "toolkit/image_category.h"
#include "toolkit/image_manager.h"
#include "toolkit/public_function.h"
#include "toolkit/text_node.h"

namespace vl {

namespace {
// The division is done in single precision and then widened, giving about 1.33333337 instead of
// 1.33333333. Writing 4.0 / 3 would change the stored canvas ratio slightly.
constexpr double k4of3 = double(4.0f / 3.0f);
// Width over height, with the target ratio winning over the source's. Zero, negative, NaN and
// infinite results become 1, because callers both multiply and divide by this value.
double cardRatio(const LabNode& node) {
    const double r = node.targetRatio > 0 ? node.targetRatio : node.srcRatio();
    return r > 0 && std::isfinite(r) ? r : 1;
}
double mainScale() { return ui::Screen::main().scale() > 0 ? ui::Screen::main().scale() : 1; }
}  // namespace

std::int64_t GalleryLabView::layout() const { return settings().as<GallerySettings>()->layout; }
void GalleryLabView::setLayout(std::int64_t value) {
    editSettings<GallerySettings>([value](GallerySettings& s) { s.layout = value; });
}

// The card starts with an empty frame and no node; setupViews supplies both. Both closures hold
// the strip weakly, since the strip owns the cards that store them.
GalleryItemViewPtr GalleryLabView::addCard() {
    auto card = ui::make<GalleryItemView>(gfx::Rect{});
    card->thumb = thumb();
    card->tapBlock = [weak = weakSelf<GalleryLabView>()](GalleryItemView* c) {
        if (auto self = weak.lock()) self->cardTapped(c);
    };
    card->editBlock = [weak = weakSelf<GalleryLabView>()](GalleryItemView* c) {
        auto self = weak.lock();
        if (!self) return;
        // Recorded before the outer block runs, because reloadEditingView uses it to find the card
        // to redraw once the caption has been changed.
        self->editingNode = c->node;
        if (self->editBlock) self->editBlock(c->node, c->titleTextField);
    };
    addSubview(card);
    itemViewArray.push_back(card);
    return card;
}

void GalleryLabView::initView() {
    LabBaseView::initView();
    for (const auto& card : itemViewArray) card->removeFromSuperview();
    itemViewArray.clear();
    auto& s = mutableSettingsAs<GallerySettings>();
    s.maxNodeCount = 16;
    s.allowAdd = s.allowPaddingAll = s.allowItemRatio = true;
    s.canvasRatio = k4of3;
    s.itemRatio = 0.75;
    s.itemRatioString = "3:4";
    s.paddingLeft = thumb() ? 15 : 60;
    // Follows paddingLeft, so that must be set first: 60 gives a spacing of 30 in the editor,
    // while a thumbnail takes a fixed 3 beside its padding of 15.
    s.itemSpacing = thumb() ? 3 : s.paddingLeft / 2;
    s.paddingTop = s.paddingBottom = s.paddingRight = s.paddingLeft;
    s.canvasColorArray = {gfx::Color::displayP3(1, 1, 1, 1)};
    setBackgroundColor(s.canvasColorArray.front());
    s.layout = 0;
    if (!thumb()) layer()->setBorderWidth(0);
    if (thumb()) {
        for (long i = 1; i <= 4; ++i) {
            auto node = LabNode::make();
            node->nid += i - 1;
            node->setupWithPhoto(labDemoImage(i), s.itemRatio);
            nodeArray.push_back(node);
            addCard();
        }
        // Index -1 configures all four demo cards. A thumbnail builds its cards here, since
        // reloadData leaves them alone, and returns before any placeholder is made.
        reloadDataAtIndex(-1);
        return;
    }
    initPlaceholderView();
    layoutPlaceholder();
}

void GalleryLabView::layoutPlaceholder() {
    if (!placeholderView) return;
    placeholderLabel->setFrame({0, 190, 350, 20});
    placeholderView->setBounds({0, 0, 350, 210});
    placeholderButton->setFrame(placeholderView->bounds());
    placeholderLayer->setFrame({0, 0, 350, 170});
    // This method runs again on each setupViews, so the old cards are removed first or they would
    // pile up. The loop walks a copy because removing a layer changes the list being walked.
    for (const auto& sub : std::vector<std::shared_ptr<ui::Layer>>(placeholderLayer->sublayers())) sub->removeFromSuperlayer();
    // Three cards 90 wide fill the 350 points evenly: 25 at each side and 15 between them, as 25 +
    // 90 + 15 = 130. Vertically, 25 + 120 + 25 gives the layer's 170.
    for (double x : {25.0, 130.0, 235.0}) {
        auto card = ui::ShapeLayer::make();
        card->setFrame({x, 25, 90, 120});
        card->setContentsScale(mainScale());
        card->setBackgroundColor(placeholderLayer->borderColor());
        card->setCornerRadius(10);
        card->setMasksToBounds(true);
        placeholderLayer->addSublayer(card);
    }
}

void GalleryLabView::reloadData() {
    LabBaseView::reloadData();
    // Thumbnails keep the cards made in initView, and while loading is off the existing cards stay
    // as they are.
    if (thumb() || !allowLoadImage) return;
    for (const auto& card : itemViewArray) card->removeFromSuperview();
    itemViewArray.clear();
    for (std::size_t i = 0; i < nodeArray.size(); ++i) addCard();
    // With the limit of 16 set in initView, 15 slots still allow adding and 16 do not.
    mutableSettings().enableAdd = long(nodeArray.size()) < settings().maxNodeCount;
}

// One running position, along, moves down or across the strip, while the other dimension is fixed
// by the canvas less its paddings. Take a thumbnail 150 high with padding 15 and band 20: photos
// are 150 - 20 - 30 = 100 high, a 0.75 photo makes a card 75 by 120, and the next card starts at
// 15 + 75 + 3 = 93.
void GalleryLabView::setupViews() {
    LabBaseView::setupViews();
    const LabSettings& st = settings();
    const double W = bounds().width(), H = bounds().height();
    const double pl = double(st.paddingLeft), pr = double(st.paddingRight), pt = double(st.paddingTop),
                 pb = double(st.paddingBottom), sp = double(st.itemSpacing);
    const double band = thumb() ? 20 : kCaptionBand;
    const bool vertical = layout() == 1;
    double along = vertical ? pt : pl;
    for (std::size_t k = 0; k < itemViewArray.size(); ++k) {
        // There may be more cards than nodes for a moment; a card without a node is laid out as a
        // square.
        const LabNodePtr node = k < nodeArray.size() ? nodeArray[k] : nullptr;
        const double r = node ? cardRatio(*node) : 1;
        gfx::Rect frame;
        if (vertical) {
            const double w = W - pl - pr;
            frame = gfx::Rect(pl, along, w, w / r + band);
            along += frame.height() + sp;
        } else {
            const double h = H - band - pt - pb;
            frame = gfx::Rect(along, pt, r * h, h + band);
            along += frame.width() + sp;
        }
        // The frame has to be set before configWithNode, which sizes the photo and the caption
        // line from the card's bounds.
        itemViewArray[k]->setFrame(frame);
        itemViewArray[k]->setItemCorner(itemCorner());
        // The final false keeps a layout pass from asking for pictures; reloadDataAtIndex does
        // that.
        itemViewArray[k]->configWithNode(node, long(k), thumb(), false);
    }
    // Each card added a gap after itself, so the last one is taken back. Four thumbnail cards 75
    // wide end at 15 + 4 * 78 - 3 = 324, and the right padding makes the content 339 wide.
    if (!itemViewArray.empty()) along -= sp;
    if (!nodeArray.empty() || thumb()) {
        if (vertical) {
            setContentSize({W, along + pb});
            // Scrolling is enabled only when the strip is longer than the canvas; an exact fit
            // stays still.
            setScrollEnabled(along + pb > H);
        } else {
            setContentSize({along + pr, H});
            setScrollEnabled(along + pr > W);
        }
    }
    if (placeholderView) {
        placeholderView->setHidden(!nodeArray.empty());
        layoutPlaceholder();
        placeholderView->setCenter({W / 2, H * 0.45});
    }
}

void GalleryLabView::reloadDataAtIndex(long index) {
    LabBaseView::reloadDataAtIndex(index);
    // A negative index means all cards, each handled by a nested call. It also has to be dealt
    // with before the casts below, where -1 would turn into a huge unsigned number.
    if (index < 0) {
        for (std::size_t i = 0; i < itemViewArray.size(); ++i) reloadDataAtIndex(long(i));
        return;
    }
    if (std::size_t(index) >= itemViewArray.size()) return;
    const LabNodePtr node = std::size_t(index) < nodeArray.size() ? nodeArray[std::size_t(index)] : nullptr;
    itemViewArray[std::size_t(index)]->configWithNode(node, index, thumb(), allowLoadImage);
}

void GalleryLabView::reloadEditingView() {
    LabBaseView::reloadEditingView();
    if (!editingNode) return;
    // Cards are matched by nid instead of by pointer, so the right one is found even if it holds a
    // different node object with the same id. The search stops at the first match.
    for (const auto& card : itemViewArray)
        if (card->node && card->node->nid == editingNode->nid) {
            card->reloadTitleView();
            break;
        }
}

void GalleryLabView::endEditingView() {
    LabBaseView::endEditingView();
    // From here on reloadEditingView leaves the cards alone until another caption is tapped.
    editingNode = nullptr;
    for (const auto& card : itemViewArray) card->endEditingStatus();
}

void GalleryLabView::highlightAtIndex(long index, bool highlighted) {
    LabBaseView::highlightAtIndex(index, highlighted);
    for (std::size_t k = 0; k < itemViewArray.size(); ++k) {
        const bool on = long(k) == index;
        itemViewArray[k]->photoView->selected = on;
        itemViewArray[k]->photoView->showHighlightedStatus(on);
        // With index 2, card 2 stays opaque and the others fade to 0.3. A negative index selects
        // nothing and brings every card back to full opacity.
        itemViewArray[k]->setAlpha(on || index < 0 ? 1.0 : 0.3);
    }
}

void GalleryLabView::enableSubviews(bool enable) {
    LabBaseView::enableSubviews(enable);
    for (const auto& card : itemViewArray) {
        card->setUserInteractionEnabled(enable);
        card->setMultipleTouchEnabled(enable);
    }
}

void GalleryLabView::setItemCorner(std::int64_t corner) {
    LabBaseView::setItemCorner(corner);
    // Reaches the cards that exist now; cards created later receive the stored corner in
    // setupViews.
    for (const auto& card : itemViewArray) card->setItemCorner(corner);
}

void GalleryLabView::cardTapped(GalleryItemView* card) {
    auto it = std::find_if(itemViewArray.begin(), itemViewArray.end(), [card](const GalleryItemViewPtr& c) { return c.get() == card; });
    // A card that has already been replaced by reloadData is ignored. The pointer is only compared
    // until it has been found in the array.
    if (it == itemViewArray.end()) return;
    const long index = long(it - itemViewArray.begin());
    // Tapping the slot being edited ends the editing, and tapping another moves it there. The
    // select block runs in both cases.
    if (index == editingIndex())
        endEditingView();
    else
        setEditingIndex(index);
    if (selectBlock) selectBlock(card->node);
}

// Sizes the canvas to hug the strip up to a limit. Down, the width stays W0 and the height is the
// sum of cards, gaps and paddings, capped at Hmax; across, the height stays Hmax and the width is
// that sum, capped at VW. Anything beyond the cap is reached by scrolling. With no nodes the
// result is W0 by Hmax.
gfx::Size GalleryLabView::canvasSizeForWidth(double W0, double Hmax, double VW) const {
    const LabSettings& st = settings();
    const double L = double(st.paddingLeft), R = double(st.paddingRight), T = double(st.paddingTop),
                 B = double(st.paddingBottom), s = double(st.itemSpacing);
    const std::size_t n = nodeArray.size();
    double W = W0, H = Hmax;
    if (layout() == 1) {
        if (n > 0) {
            H = s * double(n - 1) + T + B;
            for (const auto& node : nodeArray) H += (W0 - L - R) / (node ? cardRatio(*node) : 1) + kCaptionBand;
            H = std::min(H, Hmax);
        }
    } else if (n > 0) {
        W = s * double(n - 1) + L + R;
        for (const auto& node : nodeArray) W += (node ? cardRatio(*node) : 1) * (Hmax - T - B - kCaptionBand);
        W = std::min(W, VW);
    }
    if (n == 1) {
        const double p = nodeArray[0] ? cardRatio(*nodeArray[0]) : 1;
        H = (W0 - L - R) / p + kCaptionBand + T + B;
        // A lone photo too tall for the limit is fitted by height, and the width is worked back
        // from its ratio so that the paddings still enclose it exactly.
        if (H > Hmax) {
            H = Hmax;
            W = p * (Hmax - T - B - kCaptionBand) + L + R;
        }
    }
    return {W, H};
}

// Here m is the fixed side in pixels: the width of a strip running down but the height of one
// running across. The other side grows with the photos. Paddings, gaps and caption bands are in
// view points and are scaled by s; a view 400 high exported at 1600 gives s = 4, so a padding of
// 60 becomes 240 pixels.
gfx::Size GalleryLabView::exportSize(const LabExportState& state, double m) {
    const LabSettings& st = *state.settings;
    const auto* gallery = state.settingsAs<GallerySettings>();
    const bool vertical = gallery && gallery->layout != 0;
    const double pl = double(st.paddingLeft), pr = double(st.paddingRight), pt = double(st.paddingTop),
                 pb = double(st.paddingBottom), sp = double(st.itemSpacing);
    const std::size_t n = state.nodeArray.size();
    const double gaps = n > 0 ? double(n - 1) : 0;
    double sum = 0;
    if (vertical) {
        const double s = state.viewSize.width > 0 ? m / state.viewSize.width : 1;
        for (const auto& node : state.nodeArray)
            sum = std::floor(sum + std::floor((m - (pl + pr) * s) / (node ? cardRatio(*node) : 1) + kCaptionBand * s));
        return {std::floor(m), std::floor((pt + pb) * s + s * sp * gaps + sum)};
    }
    const double s = state.viewSize.height > 0 ? m / state.viewSize.height : 1;
    // Each card's length is floored before it is added, so two photos 100.6 wide contribute 200,
    // not 201.
    for (const auto& node : state.nodeArray)
        sum = std::floor(sum + std::floor((node ? cardRatio(*node) : 1) * (m - kCaptionBand * s - (pt + pb) * s)));
    return {std::floor((pl + pr) * s + s * sp * gaps + sum), std::floor(m)};
}

gfx::Size GalleryLabView::prepareWithMinWidth(double minWidth) {
    LabBaseView::prepareWithMinWidth(minWidth);
    // The cast is unchecked, so the preparing state has to be a GalleryExportState. The screen
    // scale is stored with it so that the drawing step reads it from the state and not from the
    // screen.
    auto& state = static_cast<GalleryExportState&>(preparingState());
    state.screenScale = mainScale();
    state.pixelSize = exportSize(state, minWidth);
    return state.pixelSize;
}

// Renders one caption as an image J points wide and kCaptionLine high, rasterised at screenScale.
// Returns null when the node has no titleNode or J is not positive, and the caller then draws no
// caption.
gfx::ImagePtr GalleryLabView::captionImage(const LabNode& node, double J, double screenScale) {
    if (!node.titleNode || !(J > 0)) return nullptr;
    const TextNode& caption = *node.titleNode;
    const gfx::Font font = gfx::Font::named(node.textFontName(), kCaptionFontSize).value_or(gfx::Font::systemFont(kCaptionFontSize));
    gfx::TextAttributes attributes;
    attributes.font = font;
    attributes.foregroundColor = caption.textColorArray.empty() ? gfx::Color::displayP3(0, 0, 0, 1) : caption.textColorArray.front();
    gfx::ParagraphStyle paragraph = gfx::ParagraphStyle::defaultStyle();
    if (caption.alignment == 1) paragraph.alignment = gfx::TextAlignment::Center;
    if (caption.alignment == 2) paragraph.alignment = gfx::TextAlignment::Right;
    attributes.paragraphStyle = paragraph;
    const gfx::AttributedString text(caption.wording.value_or(std::string()), attributes);
    // The measured text height, capped at the line height. The frame below uses it to centre the
    // text: what is left of kCaptionLine is split equally above and below.
    const double t = std::min(kCaptionLine, gfx::boundingRect(text, {J, kCaptionLine}).height());

    auto root = ui::Layer::make();
    root->setBounds({0, 0, J, kCaptionLine});
    root->setMasksToBounds(true);
    auto textLayer = ui::TextLayer::make();
    textLayer->setContentsScale(screenScale);
    textLayer->setString(text);
    textLayer->setWrapped(true);
    if (caption.alignment == 1) textLayer->setAlignmentMode(ui::TextLayer::Alignment::Center);
    if (caption.alignment == 2) textLayer->setAlignmentMode(ui::TextLayer::Alignment::Right);
    const gfx::Rect frame(0, (kCaptionLine - t) / 2, J, t);

    gfx::ImagePtr mask = caption.maskImage();
    if (!mask && caption.maskAsset()) {
        // Must be synchronous: the callback writes to the local mask by reference, and the next
        // test reads it at once.
        ImageManager::sharedInstance().getThumbImageFromPHAsset(
            *caption.maskAsset(), {2 * J, 2 * t}, /*synchronous=*/true,
            [&mask](const gfx::ImagePtr& image, const std::string&, const std::string&) { mask = image; });
    }
    if (caption.textColorArray.size() >= 2 || mask) {
        // The text masks a fill of the caption's colours or its picture.
        std::shared_ptr<ui::Layer> fill;
        // When a caption has both several colours and a picture, the colours win.
        if (caption.textColorArray.size() >= 2) {
            auto gradient = ui::GradientLayer::make();
            gradient->setColors(caption.textColorArray);
            std::vector<double> locations;
            const std::size_t count = caption.textColorArray.size();
            // Stops are spread evenly, three colours landing at 0, 0.5 and 1. There are at least
            // two colours here, so the divisor is never zero.
            for (std::size_t k = 0; k < count; ++k) locations.push_back(std::min(1.0, double(k) / double(count - 1)));
            gradient->setLocations(locations);
            const auto [start, end] = gradientPointsForDirection(long(caption.direction));
            gradient->setStartPoint(start);
            gradient->setEndPoint(end);
            fill = gradient;
        } else {
            fill = ui::Layer::make();
            const gfx::Size ms = mask->size();
            // The larger factor makes the picture cover the whole text area. For J = 200 and t =
            // 24, a 100 by 100 picture is scaled by 2 to 200 by 200, and the overflow is clipped.
            const double k = ms.width > 0 && ms.height > 0 ? std::max(J / ms.width, t / ms.height) : 1;
            fill->setContents(PublicFunction::scaleImage(mask, {ms.width * k, ms.height * k}));
            fill->setContentsGravity(ui::ContentsGravity::ResizeAspectFill);
            fill->setMasksToBounds(true);
        }
        fill->setFrame(frame);
        // A mask is positioned in the coordinates of the layer it masks, so it starts at 0 here;
        // the fill already carries the vertical centring. The plain text below sits directly in
        // the root and takes the centred frame itself.
        textLayer->setFrame({0, 0, J, t});
        fill->setMask(textLayer);
        root->addSublayer(fill);
    } else {
        textLayer->setFrame(frame);
        textLayer->setOpacity(caption.textAlpha);
        root->addSublayer(textLayer);
    }
    return PublicFunction::screenshotWithLayer(root, screenScale);
}

// Draws the prepared strip photo by photo, then its caption, straight into a bitmap. Returns null
// without a gallery export state or when the bitmap cannot be created; a photo that cannot be
// fetched is counted and does not stop the export.
gfx::ImagePtr GalleryLabView::labScreenshotWithMinWidth(double m) {
    auto state = std::dynamic_pointer_cast<GalleryExportState>(exportState());
    if (!state) return nullptr;
    state->missingPhotoCount = 0;
    state->imageInfo = SameDayMetadataRule::imageInfo(state->nodeArray);
    const LabSettings& st = *state->settings;
    const auto* gallery = state->settingsAs<GallerySettings>();
    const bool vertical = gallery && gallery->layout != 0;
    const gfx::Size size = state->pixelSize;
    const int W = int(size.width), H = int(size.height);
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
    const double pl = double(st.paddingLeft), pr = double(st.paddingRight), pt = double(st.paddingTop),
                 pb = double(st.paddingBottom), sp = double(st.itemSpacing);
    // Has to be the same scale as in exportSize, or the cards would not fill the bitmap sized
    // there.
    const double s = vertical ? (state->viewSize.width > 0 ? m / state->viewSize.width : 1)
                              : (state->viewSize.height > 0 ? m / state->viewSize.height : 1);
    // Y is counted down from the top edge, but the bitmap's y grows upwards, so the rectangles
    // below subtract it from H. With H = 1000, Y = 100 and a photo 300 high, the photo spans 600
    // to 900, which is 100 from the top.
    double Y = s * pt, X = s * pl;
    for (const LabNodePtr& node : state->nodeArray) {
        if (!node) continue;
        const double r = cardRatio(*node);
        double pw, ph;
        gfx::Rect rect;
        if (vertical) {
            pw = m - (pl + pr) * s;
            ph = pw / r;
            rect = gfx::Rect(s * pl, double(H) - Y - ph, pw, ph);
        } else {
            ph = m - kCaptionBand * s - (pt + pb) * s;
            pw = r * ph;
            rect = gfx::Rect(X, double(H) - s * pt - ph, pw, ph);
        }
        // A photo that cannot be had keeps its card's place, drawn empty with its caption.
        bool missing = false;
        gfx::ImagePtr picture = LabSlotScreenshot::fetchPhoto(*node, rect.size, &missing);
        if (missing) ++state->missingPhotoCount;
        if (picture) {
            // The fetched picture may be smaller than the source, while the clip is in source
            // units. A source 4000 wide fetched at 1000 gives f = 0.25, so a clip 2000 wide
            // becomes 500. If cropping fails, the whole picture is kept.
            const double f = picture->pixelSize().width / node->srcWidth();
            const gfx::Rect clip = node->clipRect();
            if (auto cropped = ImageCategory::croppedImage(picture, gfx::Rect(clip.x() * f, clip.y() * f, clip.width() * f, clip.height() * f)))
                picture = std::move(cropped);
            const long radius = ph > 0 ? long(std::floor(picture->pixelSize().width * s * double(st.itemCorner) / ph)) : 0;
            if (radius > 0)
                if (auto rounded = PublicFunction::createRoundedRectImage(picture, radius)) picture = std::move(rounded);
            ctx->drawImage(rect, picture);
        } else {
            ctx->setFillColor(st.itemTintColor);
            ctx->fillRect(rect);
        }
        // The caption is rendered in view points and scaled back when drawn: a photo 901 pixels
        // wide at s = 4 asks for 225 points and gets a caption 900 pixels wide.
        if (gfx::ImagePtr caption = captionImage(*node, std::floor(pw / s), state->screenScale)) {
            const double cw = std::floor(caption->size().width * s), chh = std::floor(caption->size().height * s);
            // Down, the caption hangs directly under its photo. Across, it stands on the bottom
            // padding, inside the band that was left free when the photo height was computed.
            const gfx::Rect at = vertical ? gfx::Rect(s * pl, rect.y() - chh, cw, chh) : gfx::Rect(X, s * pb, cw, chh);
            ctx->drawImage(at, caption);
        }
        if (vertical)
            Y += ph + kCaptionBand * s + s * sp;
        else
            X += pw + s * sp;
    }
    return ctx->makeImage();
}

void GalleryLabView::registerLabs() {
    LabRegistry::shared().registerLab(kLabType, [](LabType, bool thumb) {
        return std::static_pointer_cast<LabBaseView>(ui::make<GalleryLabView>(gfx::Rect{}, thumb));
    });
    LabSetup setup;
    setup.firstType = setup.lastType = kLabType;
    setup.instanceKey = "galleryLabView";
    setup.create = [](LabSetupContext&) {
        return std::static_pointer_cast<LabBaseView>(ui::make<GalleryLabView>(gfx::Rect{}, false));
    };
    setup.size = [](LabBaseView& view, LabSetupContext& context) {
        // If the view is of another type, its current size is kept.
        auto* gallery = dynamic_cast<GalleryLabView*>(&view);
        return gallery ? gallery->canvasSizeForWidth(context.minWidth, context.maxContainerHeight, context.viewWidth)
                       : view.frame().size;
    };
    // A slot's caption goes to the text panel, which edits the slot's titleNode in place.
    setup.wire = [](LabBaseView& view, const std::weak_ptr<LabEditorHost>& host) {
        auto* gallery = dynamic_cast<GalleryLabView*>(&view);
        if (!gallery) return;
        // The block is stored in the view itself, so a strong reference would keep the view alive
        // through its own member. The host is also held weakly and may be gone by the time a
        // caption is tapped.
        std::weak_ptr<GalleryLabView> weakView = gallery->weakSelf<GalleryLabView>();
        gallery->editBlock = [host, weakView](const LabNodePtr& node, const std::shared_ptr<ui::TextField>&) {
            auto editor = host.lock();
            if (!editor || !node || !node->titleNode) return;
            // The callback depends on the strip having stored the editing node just before this
            // block ran; that is how it redraws only the caption being edited.
            editor->editCaptionNode(node->titleNode, true, [weakView] {
                if (auto self = weakView.lock()) self->reloadEditingView();
            });
        };
    };
    LabSetupRegistry::shared().registerSetup(std::move(setup));
    // Layout turns the strip between across (picture 0) and down.
    setLayoutHooks<GalleryLabView>(kLabType, [](GalleryLabView& view) {
        // Toggles 0 to 1 and back to 0; the new value is returned as the picture number.
        view.setLayout((view.layout() + 1) % 2);
        return long(view.layout());
    });
}

}  // namespace vl
