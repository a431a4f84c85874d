/*
 * Shows a photo with an editable caption line at the card's bottom edge, where a label and a text
 * field share one frame and only one of them is meant to show at a time. Configuring stores the
 * node, frames the photo, sizes the caption line and then fills in its text. Tapping the label
 * swaps in the field, Return writes the wording to the node's titleNode, and the label is redrawn
 * from there. Later layout passes repeat only the sizing.
 */
#include "templates/collage-a/gallery_item_view.h"

#include "platform/gfx/font.h"
#include "platform/gfx/path.h"
#include "platform/ui/label.h"
#include "platform/ui/layer.h"
#include "platform/ui/make.h"
#include "platform/ui/tap.h"
#include "toolkit/text_node.h"

namespace vl {

namespace {
gfx::TextAlignment alignmentOf(std::int64_t alignment) {
    // 1 is centre and 2 is right; every other value, 0 included, falls back to left.
    return alignment == 1 ? gfx::TextAlignment::Center : alignment == 2 ? gfx::TextAlignment::Right : gfx::TextAlignment::Left;
}
}  // namespace

gfx::Color GalleryItemView::outlineColor() { return gfx::Color::displayP3(0.753, 0.753, 0.753, 1); }
gfx::Color GalleryItemView::highlightColor() { return gfx::Color::displayP3(0.016, 0.698, 0.416, 1); }

void GalleryItemView::initView() {
    ui::View::initView();
    photoView = ui::make<LabItemView>(gfx::Rect{});
    // The card owns the photo view and the photo view holds this closure, so a strong capture of
    // the card would keep both alive for good.
    photoView->tapBlock = [weak = weakSelf<GalleryItemView>()](LabItemView*) {
        auto self = weak.lock();
        if (self && self->tapBlock) self->tapBlock(self.get());
    };
    addSubview(photoView);
    titleView = ui::make<ui::View>(gfx::Rect{0, 0, bounds().width(), 0});
    addSubview(titleView);
    titleLabel = ui::make<ui::Label>(gfx::Rect{});
    titleLabel->setTextColor(gfx::Color::displayP3(0, 0, 0, 1));
    titleLabel->setUserInteractionEnabled(true);
    titleView->addSubview(titleLabel);
    titleTextField = ui::make<ui::TextField>(gfx::Rect{});
    titleTextField->setTintColor(highlightColor());
    titleTextField->setReturnKeyType(ui::ReturnKeyType::Done);
    // The field's hidden flag doubles as the editing state: editing() reads nothing else.
    titleTextField->setHidden(true);
    titleTextField->setDelegate(weakSelf<GalleryItemView>());
    titleTextField->setTextAlignment(gfx::TextAlignment::Center);
    titleView->addSubview(titleTextField);
    titleDashLayer = ui::ShapeLayer::make();
    titleDashLayer->setCornerRadius(3);
    titleDashLayer->setFillColor(std::nullopt);
    titleDashLayer->setLineWidth(1);
    titleDashLayer->setLineCap(gfx::LineCap::Square);
    titleDashLayer->setLineDashPattern({3, 3});
    titleDashLayer->setStrokeColor(outlineColor());
    titleView->layer()->addSublayer(titleDashLayer);
    titleLabel->addGestureRecognizer(std::make_shared<ui::TapGestureRecognizer>([weak = weakSelf<GalleryItemView>()](ui::GestureRecognizer&) {
        if (auto self = weak.lock()) self->titleTapAction();
    }));
}

void GalleryItemView::setItemCorner(std::int64_t corner) {
    itemCorner_ = corner;
    if (photoView) photoView->setItemCorner(corner);
}

void GalleryItemView::framePhoto() {
    double r = node ? (node->targetRatio > 0 ? node->targetRatio : node->srcRatio()) : 1;
    if (!(r > 0)) r = 1;
    photoView->setFrame({0, 0, bounds().width(), bounds().width() / r});
}

void GalleryItemView::configWithNode(const LabNodePtr& newNode, long newIndex, bool asThumb, bool loadImage) {
    node = newNode;
    index = newIndex;
    thumb = asThumb;
    framePhoto();
    photoView->configWithNode(node, loadImage);
    photoView->setItemCorner(itemCorner_);
    photoView->setAllowTap(!thumb);
    photoView->setThumb(thumb);
    // Plain text goes in first because reloadTitleView returns early when there is no titleNode;
    // without this line a reconfigured card would keep its previous caption.
    titleLabel->setText(node && node->titleNode && node->titleNode->wording ? *node->titleNode->wording : std::string());
    titleDashLayer->setHidden(thumb);
    // Sizing must come before the text, since setupTitleView sets the titleFontSize that
    // reloadTitleView builds its font from.
    setupTitleView();
    reloadTitleView();
}

void GalleryItemView::setupTitleView() {
    titleFontSize = thumb ? 12 : 20;
    const double lineHeight = thumb ? 16 : 34;
    // The line is pinned to the card's bottom, independent of the photo above. A thumbnail card
    // 120 high gets its caption from y 104 to 120; if its photo is 100 high, 4 points stay free
    // between them.
    titleView->setFrame({0, bounds().height() - lineHeight, bounds().width(), lineHeight});
    if (node) {
        const std::string name = node->textFontName();
        titleLabel->setFont(gfx::Font::named(name, double(titleFontSize)).value_or(gfx::Font::systemFont(double(titleFontSize))));
        if (node->titleNode) titleLabel->setTextAlignment(alignmentOf(node->titleNode->alignment));
    }
    titleLabel->setFrame(titleView->bounds());
    titleTextField->setFrame(titleView->bounds());
    titleDashLayer->setFrame(titleView->bounds());
    titleDashLayer->setPath(gfx::Path::roundedRect(titleView->bounds(), thumb ? 2 : 4));
}

void GalleryItemView::reloadTitleView() {
    if (!node || !node->titleNode) return;
    TextNode& caption = *node->titleNode;
    const gfx::Font font = gfx::Font::named(node->textFontName(), double(titleFontSize)).value_or(gfx::Font::systemFont(double(titleFontSize)));
    titleTextField->setTextAlignment(alignmentOf(caption.alignment));
    titleTextField->setText(caption.wording.value_or(std::string()));
    titleTextField->setFont(font);
    // The field takes a single colour, so a caption with several shows just its first one while
    // being edited.
    if (!caption.textColorArray.empty()) titleTextField->setTextColor(caption.textColorArray.front());
    gfx::AttributedString text = caption.attributedTextWithLineSpacing(0);
    gfx::TextAttributes withFont;
    withFont.font = font;
    // The font is laid over the finished attributed text, so the label is set in the size chosen
    // for this card, 12 or 20.
    text.addAttributes(withFont);
    titleLabel->setAttributedText(text);
    titleLabel->setAlpha(caption.textAlpha);
}

void GalleryItemView::titleTapAction() {
    titleDashLayer->setStrokeColor(highlightColor());
    titleDashLayer->setLineWidth(2);
    titleLabel->setHidden(true);
    titleTextField->setHidden(false);
    titleTextField->becomeFirstResponder();
    // Called last, so the listener already finds editing() true and the field on screen.
    if (editBlock) editBlock(this);
}

bool GalleryItemView::editing() const { return !titleTextField->isHidden(); }

bool GalleryItemView::textFieldShouldReturn(ui::TextField& field) {
    field.resignFirstResponder();
    field.setHidden(true);
    if (&field == titleTextField.get() && node && node->titleNode) {
        // The wording is stored in the shared node, not in the card, so whatever reads the node
        // next sees it. The label is then rebuilt from the node; the outline keeps its highlight
        // until endEditingStatus.
        node->titleNode->wording = field.text();
        titleLabel->setHidden(false);
        reloadTitleView();
    }
    return true;
}

// Restores the look only and writes no wording itself; that happens on Return. The strip calls
// this on every card, so it has to be harmless on one that was not being edited.
void GalleryItemView::endEditingStatus() {
    titleTextField->resignFirstResponder();
    titleTextField->setHidden(true);
    titleLabel->setHidden(false);
    titleDashLayer->setStrokeColor(outlineColor());
    titleDashLayer->setLineWidth(1);
}

void GalleryItemView::layoutSubviews() {
    ui::View::layoutSubviews();
    if (!node) return;
    framePhoto();
    setupTitleView();
}

}  // namespace vl
