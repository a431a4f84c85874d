/*
 * Places a title and a subtitle above a row of three equal slots and adds the caption to the
 * exported picture. The settings drive both the canvas size and setupViews(), which lays out the
 * caption block and then the slots below it. Export has two stages: prepareWithMinWidth() renders
 * the caption from the views into the export state, and labScreenshotWithMinWidth() later draws
 * that image over the photos from the state alone. The first must therefore run before the second,
 * or the picture has no caption.
 */
#include "templates/collage-a/three_horizontal_view.h"

#include <algorithm>
#include <cmath>

#include "canvas/lab_registry.h"
#include "canvas/lab_slot_screenshot.h"
#include "platform/base/clock.h"
#include "platform/base/localization.h"
#include "platform/gfx/codec.h"
#include "platform/gfx/context.h"
#include "platform/ui/label.h"
#include "platform/ui/make.h"
#include "platform/ui/screen.h"
#include "templates/collage-a/lab_template_setup.h"
#include "toolkit/date_function.h"
#include "toolkit/public_function.h"

namespace vl {

namespace {

// Carries the caption from the preparing stage to the drawing stage, so that drawing needs no
// views.
struct ThreeHorizontalExportState : LabExportState {
    gfx::ImagePtr textImage;   // the caption at the export's scale; none: the photos only
    gfx::Rect textFrame;       // where it belongs, canvas points
};

// A screen scale that is not positive counts as 1, because the result is used as a divisor.
double screenScaleNow() {
    const double s = ui::Screen::main().scale();
    return s > 0 ? s : 1;
}

TextNodePtr lineNode(const gfx::Color& colour, std::int64_t fontType, std::int64_t fontSize, const std::string& wording) {
    auto node = TextNode::make();
    node->textColorArray = {colour};
    node->fontType = fontType;
    node->fontSize = fontSize;
    node->wording = wording;
    node->alignment = 0;
    return node;
}

}  // namespace

// Falls back to shared default settings when the current ones are of another type, so callers need
// no null check.
const ThreeHorizontalSettings& ThreeHorizontalView::own() const {
    static const ThreeHorizontalSettings defaults;
    const auto* s = settings().as<ThreeHorizontalSettings>();
    return s ? *s : defaults;
}

void ThreeHorizontalView::initView() {
    LabSlotTemplate::initView();
    const bool t = thumb();
    auto& s = mutableSettingsAs<ThreeHorizontalSettings>();
    s.canvasRatio = double(4.0f / 3.0f);
    s.itemRatio = 0.75;
    s.itemRatioString = "3:4";
    s.allowItemRatio = true;
    s.titleHeight = t ? 14 : 34;
    s.subtitleHeight = t ? 10 : 26;
    s.titleFontSize = t ? 10 : 20;
    s.subtitleFontSize = t ? 8 : 16;
    s.itemSpacing = t ? 3 : 12;
    s.spacingY = t ? 5 : 10;
    s.paddingLeft = t ? 15 : 50;
    s.paddingTop = s.paddingLeft;
    s.maxNodeCount = 3;
    setWhiteCanvas();

    if (topView) topView->removeFromSuperview();
    topView = ui::make<ui::View>(gfx::Rect{});
    addSubview(topView);
    caption = std::make_shared<LabCaptionLines>();
    caption->title.defaultString = base::localized("Vistaloom Pro");
    // The default subtitle is the local time at the moment the view is set up; it does not advance
    // afterwards.
    caption->subtitle.defaultString = PublicFunction::localTimeStringWithUTCTime(base::Date{base::Clock::wallNow()});
    caption->title.node = lineNode(gfx::Color::displayP3(0, 0, 0, 1), 1, s.titleFontSize, caption->title.defaultString);
    caption->subtitle.node =
        lineNode(gfx::Color::displayP3(0.4, 0.4, 0.4, 1), 0, s.subtitleFontSize, caption->subtitle.defaultString);
    caption->build(topView, std::static_pointer_cast<LabBaseView>(weakSelf<ThreeHorizontalView>().lock()), t);

    // Clearing first means that a repeated initView() still ends with exactly three slots.
    removeSlots();
    for (long i = 0; i < 3; ++i) addSlot(i, s.itemRatio, i + 1, std::nullopt);
}

// A null node is ignored, so the title keeps a node to draw. This only swaps the node; showing it
// is left to reloadTitleView(), which setupViews() also calls.
void ThreeHorizontalView::setTitleNode(TextNodePtr node) {
    if (node) caption->title.node = std::move(node);
}

void ThreeHorizontalView::setSubtitleNode(TextNodePtr node) {
    if (node) caption->subtitle.node = std::move(node);
}

void ThreeHorizontalView::reloadTitleView() { LabCaptionLines::reloadLine(caption->title); }
void ThreeHorizontalView::reloadSubtitleView() { LabCaptionLines::reloadLine(caption->subtitle); }
void ThreeHorizontalView::titleTapAction() { caption->titleTapAction(*this); }
void ThreeHorizontalView::subtitleTapAction() { caption->subtitleTapAction(*this); }

bool ThreeHorizontalView::resignFirstResponder() {
    LabSlotTemplate::resignFirstResponder();
    return caption ? caption->resignFirstResponder() : true;
}

void ThreeHorizontalView::endEditingView() {
    LabSlotTemplate::endEditingView();
    if (caption) caption->endEditing(*this);
}

// The height is both vertical paddings, the caption lines with their gap, and one slot. Paddings
// of 50, lines of 34 and 26, gaps of 10 and 12 and ratio 0.75 at width 400 give slots 92 wide and
// a height of about 292.7. Capped at 260, the same equation solved for the width gives 326.5.
gfx::Size ThreeHorizontalView::canvasSizeForWidth(double width, double maxHeight) const {
    const ThreeHorizontalSettings& s = own();
    const double p = double(s.paddingLeft), t = double(s.paddingTop), sp = double(s.itemSpacing), sy = double(s.spacingY);
    const double r = s.itemRatio > 0 ? s.itemRatio : 1;
    const double lines = s.titleHeight + s.subtitleHeight + sy;
    double W = width, H = 2 * t + lines + (W - 2 * p - 2 * sp) / 3 / r;
    if (H > maxHeight) {
        H = maxHeight;
        W = 3 * r * (maxHeight - 2 * t - lines) + 2 * p + 2 * sp;
    }
    return {W, H};
}

LabThumbGeometry ThreeHorizontalView::thumbGeometry() const {
    LabThumbGeometry g;
    g.titleHeight = own().titleHeight;
    g.subtitleHeight = own().subtitleHeight;
    g.titleSpacingY = double(own().spacingY);
    return g;
}

void ThreeHorizontalView::setupViews() {
    LabBaseView::setupViews();
    if (!topView || !caption) return;
    const ThreeHorizontalSettings& s = own();
    const bool t = thumb();
    const double W = bounds().width();
    const double p = double(s.paddingLeft), top = double(s.paddingTop), sp = double(s.itemSpacing);
    // The extra 5 points make room for the 2 point gap between the lines: with heights 34 and 26
    // the subtitle runs from 36 to 62 inside a block of 65.
    topView->setFrame({p, top, W - 2 * p, s.titleHeight + s.subtitleHeight + (t ? 0 : 5)});
    const double lineWidth = topView->bounds().width();
    LabCaptionLines::layoutLine(caption->title, {0, 0, lineWidth, s.titleHeight}, t ? 2 : 3);
    LabCaptionLines::layoutLine(caption->subtitle, {0, s.titleHeight + (t ? 0 : 2), lineWidth, s.subtitleHeight}, t ? 2 : 3);

    frameArray.clear();
    itemWidth = (W - 2 * p - 2 * sp) / 3;
    itemHeight = itemWidth / (s.itemRatio > 0 ? s.itemRatio : 1);
    double x = p;
    const double y = top + s.titleHeight + s.subtitleHeight + double(s.spacingY);
    for (std::size_t i = 0; i < itemViewArray.size(); ++i) {
        placeSlot(i, {x, y, itemWidth, itemHeight});
        x += itemWidth + (i < 2 ? sp : 0);
        itemViewArray[i]->configWithNode(i < nodeArray.size() ? nodeArray[i] : nullptr, allowLoadImage);
    }
    // The lines are reloaded last, once their frames match the new width.
    reloadTitleView();
    reloadSubtitleView();
}

// --- Export ----------------------------------------------------------------------------------------

LabExportStatePtr ThreeHorizontalView::makeExportState() const { return std::make_shared<ThreeHorizontalExportState>(); }

// Rebuilds the caption off screen at export size, using copies of the text nodes. Without a
// caption or a usable view size it returns early with no text image, and the export then shows the
// photos only.
gfx::Size ThreeHorizontalView::prepareWithMinWidth(double minWidth) {
    const gfx::Size size = LabSlotTemplate::prepareWithMinWidth(minWidth);
    auto& state = static_cast<ThreeHorizontalExportState&>(preparingState());
    if (!topView || !caption) return size;
    const double shorter = std::min(viewSize.width, viewSize.height);
    if (!(shorter > 0)) return size;
    const double s = std::trunc(minWidth) / shorter;
    // s is pixels per canvas point, and p divides the screen scale out again because the block is
    // laid out in points. For a shorter side of 300, a minimum width of 1200 and a screen scale of
    // 3, s is 4 and p about 1.33, so a 300 point block becomes 400 points, or 1200 pixels.
    const double p = s / screenScaleNow();
    const gfx::Rect block = topView->frame();
    auto container = ui::make<ui::View>(gfx::Rect{0, 0, p * block.width(), p * block.height()});
    for (const LabCaptionLine* line : {&caption->title, &caption->subtitle}) {
        if (!line->node || !line->view || !line->label) continue;
        auto holder = ui::make<ui::View>(gfx::Rect{});
        container->addSubview(holder);
        // Anchoring at the middle of the left edge keeps the text left-aligned and centred on its
        // line when the holder is scaled down.
        holder->layer()->setAnchorPoint({0, 0.5});
        holder->layer()->setPosition({0, p * (line->label->center().y + line->view->frame().y())});
        // The font is enlarged on a copy, which leaves the node shown in the editor as it is.
        TextNodePtr copy = line->node->copiedNode();
        copy->fontSize = std::int64_t(p * double(copy->fontSize));
        copy->setupBounds();
        const double bw = copy->bounds.width(), bh = copy->bounds.height();
        auto label = ui::make<ui::Label>(gfx::Rect{0, 0, bw, bh});
        label->setAttributedText(copy->attributedTextWithLineSpacing(0));
        holder->addSubview(label);
        holder->setBounds({0, 0, bw, bh});
        // Shrinks the text to its line height first and then to the block width, and never
        // enlarges it. Text 500 by 50 in a space of 300 by 40 gets 0.8 for the height, is still
        // 400 wide, and ends at 0.6.
        double k = 1;
        const double lineHeight = line->view->bounds().height();
        if (bh > p * lineHeight) k = p * lineHeight / bh;
        if (bw * k > p * block.width()) k = k * (p * block.width()) / (bw * k);
        holder->setTransform(gfx::AffineTransform::scale(k, k));
    }
    state.textImage = PublicFunction::screenshotWithView(container, 0);
    // Kept in canvas points; the drawing stage multiplies it by its own scale.
    state.textFrame = block;
    return size;
}

// Returns the plain photos whenever the state, the caption image or the bitmap is absent, so a
// failed caption does not lose the picture.
gfx::ImagePtr ThreeHorizontalView::labScreenshotWithMinWidth(double minWidth) {
    gfx::ImagePtr photos = LabSlotTemplate::labScreenshotWithMinWidth(minWidth);
    auto state = std::dynamic_pointer_cast<ThreeHorizontalExportState>(exportState());
    if (!photos || !state || !state->textImage || !photos->bitmap()) return photos;
    const double shorter = std::min(state->viewSize.width, state->viewSize.height);
    const double s = shorter > 0 ? std::trunc(minWidth) / shorter : 1;
    // Draws on a copy of the pixels, leaving the photo image untouched. The top-left origin
    // matches the coordinates of the caption's frame.
    auto context = gfx::BitmapContext::wrap(photos->bitmap()->copy(), gfx::BitmapContext::Origin::TopLeft);
    if (!context) return photos;
    const gfx::Rect f = state->textFrame;
    context->drawImage({std::trunc(s * f.x()), std::trunc(s * f.y()), std::trunc(s * f.width()), std::trunc(s * f.height())},
                       state->textImage);
    // Drops the caption image once it is drawn, so another captioned export needs a new prepare
    // step.
    state->textImage = nullptr;
    return context->makeImage();
}

// The caption is drawn over the whole picture: encoded from it, not in bands.
std::vector<std::uint8_t> ThreeHorizontalView::labJPEGWithMinWidth(double minWidth, double quality, std::string* error) {
    return LabBaseView::labJPEGWithMinWidth(minWidth, quality, error);
}

// --- Registration ------------------------------------------------------------------------------------

void ThreeHorizontalView::registerLabs() {
    LabRegistry::shared().registerLab(kLabType, [](LabType, bool thumb) {
        return std::static_pointer_cast<LabBaseView>(ui::make<ThreeHorizontalView>(gfx::Rect{}, thumb));
    });
    registerLabSetup<ThreeHorizontalView>(
        kLabType, "threeHorizontalView", [](ThreeHorizontalView& view, const std::weak_ptr<LabEditorHost>& host) {
            if (!view.caption) return;
            // The caption stores the blocks below, so holding it strongly inside them would form a
            // cycle that is never freed. The host and the view are weak too, and a tap after
            // either the editor or the caption is gone does nothing.
            std::weak_ptr<LabCaptionLines> caption = view.caption;
            std::weak_ptr<ThreeHorizontalView> weakView = view.weakSelf<ThreeHorizontalView>();
            view.caption->editTitleBlock = [host, caption, weakView] {
                auto editor = host.lock();
                auto lines = caption.lock();
                if (!editor || !lines) return;
                // The editor may call back after the view has gone, so the view is looked up again
                // before its line is redrawn.
                editor->editCaptionNode(lines->title.node, false, [weakView] {
                    if (auto self = weakView.lock()) self->reloadTitleView();
                });
            };
            view.caption->editSubtitleBlock = [host, caption, weakView] {
                auto editor = host.lock();
                auto lines = caption.lock();
                if (!editor || !lines) return;
                editor->editCaptionNode(lines->subtitle.node, false, [weakView] {
                    if (auto self = weakView.lock()) self->reloadSubtitleView();
                });
            };
        });
}

}  // namespace vl
