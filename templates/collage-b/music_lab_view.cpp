/*
 * Shows a music-player card (square cover, two lines of text, progress bar, two times and a strip
 * of controls) over a blurred copy of the cover's picture, and exports it as an image or JPEG. The
 * wordings, times, size and centre live in MusicSettings; setupViews turns them into a
 * MusicCardLayout and places the views from it. Pinch and pan move the container directly and
 * store the outcome in the settings when they end. For export, prepareWithMinWidth copies the
 * layout and the measured texts into a state object, from which a separate layer tree is built. It
 * therefore has to run after a layout and before either export method.
 */
#include "templates/collage-b/music_lab_view.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "canvas/lab_demo_images.h"
#include "canvas/lab_registry.h"
#include "canvas/layer_tree_export.h"
#include "canvas/photo_part.h"
#include "editor/lab_setup.h"
#include "editor/lab_setup_rules.h"
#include "platform/base/localization.h"
#include "platform/gfx/font.h"
#include "platform/gfx/named_image.h"
#include "platform/gfx/path.h"
#include "platform/ui/blur_view.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/layer.h"
#include "platform/ui/make.h"
#include "platform/ui/pan.h"
#include "platform/ui/pinch.h"
#include "platform/ui/touch.h"
#include "platform/ui/view.h"
#include "toolkit/image_category.h"
#include "templates/collage-b/music_edit_view.h"

namespace vl {

namespace {

// Channels are given as 0 to 255 and divided by a floating-point 255, since an integer division
// would turn every value below 255 into 0. The colour is opaque.
gfx::Color p3(int r, int g, int b) { return gfx::Color::displayP3(r / 255.0, g / 255.0, b / 255.0, 1); }
gfx::Color white() { return gfx::Color::displayP3(1, 1, 1, 1); }

// The card's height over its width: 7/11 in single precision.
const double kCardRatio = double(7.0f / 11.0f);
// The card's width in design units. A length of n units is drawn as n * a / 420 points on a card a
// points wide, so 14 units on a 210-point card are 7 points.
constexpr double kUnits = 420;

// The player controls along the card's bottom, recoloured once.
gfx::ImagePtr bottomBarPicture() {
    // A function-local static: the tinting runs on the first call and every card, thumb or full
    // size, shares the one picture.
    static const gfx::ImagePtr picture = ImageCategory::changedWithTintColor(gfx::imageNamed("music-btm-bar"), p3(16, 16, 16));
    return picture;
}

}  // namespace

// --- Layout arithmetic --------------------------------------------------------------------------------

std::string MusicLabView::timeString(std::int64_t seconds) {
    // Minutes and seconds are padded to two digits and minutes don't roll over into hours: 270
    // gives "04:30" and 6000 gives "100:00". The casts make the arguments match %lld whatever type
    // std::int64_t is on the platform.
    char text[48];
    std::snprintf(text, sizeof text, "%02lld:%02lld", static_cast<long long>(seconds / 60), static_cast<long long>(seconds % 60));
    return text;
}

// Computes every frame in the card's own coordinates from its width alone. With a = 420, u is 1,
// the height b is about 660 and the margin c is 42; the cover spans 42 to 378, the title is
// centred at y 441, the subtitle at 483, the bar starts at 528, the times sit on 548 and the
// controls fill the last 120 units from 540.
MusicCardLayout MusicCardLayout::make(double a, std::int64_t leftTime, std::int64_t rightTime) {
    MusicCardLayout l;
    l.a = a;
    l.u = a / kUnits;
    l.b = a / kCardRatio;
    l.c = 0.1 * a;
    const double u = l.u;
    l.cover = {l.c, l.c, 0.8 * a, 0.8 * a};
    // Cut to whole points, because the item view and the export state take the corner as an
    // integer: a 336-point cover gives 33.6, used as 33.
    l.coverCorner = std::trunc(0.1 * l.cover.width());
    // A total below 1 counts as no progress, which avoids dividing by zero. 120 of 270 gives about
    // 0.444. The ratio isn't clamped, so callers have to keep the elapsed time between 0 and the
    // total for the rail and thumb to stay on the bar.
    l.progress = rightTime >= 1 ? double(float(leftTime) / float(rightTime)) : 0.0;
    l.bar = {l.c, l.cover.maxY() + 150 * u, 0.8 * a, 4 * u};
    l.rail = {0, 0, l.progress * l.bar.width(), l.bar.height()};
    const double side = 14 * u;
    // The thumb is centred on the rail's right end. The rail is in the bar's coordinates, so the
    // bar's x is added: with a = 420 and progress 0.444 the centre is at about 42 + 149.3 = 191.3.
    l.thumb = {l.bar.x() + l.rail.maxX() - side / 2, l.bar.midY() - side / 2, side, side};
    l.leftTimeAnchor = {l.c, l.cover.maxY() + 170 * u};
    l.rightTimeAnchor = {0.9 * a, l.cover.maxY() + 170 * u};
    l.titleCenter = {a / 2, l.cover.maxY() + 63 * u};
    l.subtitleCenter = {a / 2, l.cover.maxY() + 105 * u};
    l.bottomBar = {0, l.b - 120 * u, a, 120 * u};
    return l;
}

// --- Settings -----------------------------------------------------------------------------------------

const MusicSettings& MusicLabView::own() const {
    // Defaults handed out when the view's settings aren't MusicSettings, so the getters below need
    // no null check. The result is a reference, so read it afresh after replacing the settings.
    static const MusicSettings fallback;
    const auto* s = settings().as<MusicSettings>();
    return s ? *s : fallback;
}

std::int64_t MusicLabView::leftTime() const { return own().leftTime; }
std::int64_t MusicLabView::rightTime() const { return own().rightTime; }
// Changes just the stored value; the label, rail and thumb take it up when setupViews runs. The
// same holds for the total below.
void MusicLabView::setLeftTime(std::int64_t seconds) {
    editSettings<MusicSettings>([&](MusicSettings& s) { s.leftTime = seconds; });
}
void MusicLabView::setRightTime(std::int64_t seconds) {
    editSettings<MusicSettings>([&](MusicSettings& s) { s.rightTime = seconds; });
}
double MusicLabView::contentRatio() const { return own().contentRatio; }
gfx::Point MusicLabView::contentCenter() const { return {own().contentCenter.width, own().contentCenter.height}; }
std::string MusicLabView::titleWording() const { return own().titleWording; }
std::string MusicLabView::subtitleWording() const { return own().subtitleWording; }
void MusicLabView::setTitleWording(const std::string& wording) {
    editSettings<MusicSettings>([&](MusicSettings& s) { s.titleWording = wording; });
    // The node is kept in step with the settings, but the settings are the source: reloadTextView
    // copies them into the node again. The node doesn't exist until initView has run, hence the
    // check.
    if (titleNode) titleNode->wording = wording;
}
void MusicLabView::setSubtitleWording(const std::string& wording) {
    editSettings<MusicSettings>([&](MusicSettings& s) { s.subtitleWording = wording; });
    if (subtitleNode) subtitleNode->wording = wording;
}

// --- Building -----------------------------------------------------------------------------------------

void MusicLabView::initView() {
    // The base goes first so that the defaults set here replace the ones it leaves.
    LabBaseView::initView();
    auto& s = mutableSettingsAs<MusicSettings>();
    s.allowCanvasRatio = true;
    s.bgBlurRadius = 20;
    s.allowBlurBg = true;
    s.canvasRatio = 0.7;
    s.canvasRatioString = "7:10";
    s.itemRatio = 1;
    s.itemRatioString = "1:1";
    s.canvasColorArray = {white()};
    s.titleWording = base::localized("Your Song");
    s.subtitleWording = base::localized("Great artist");
    s.leftTime = 120;
    s.rightTime = 270;
    s.contentRatio = 0.5;
    s.contentCenter = {0.5, 0.5};
    // These sizes are for measuring the text. reloadTextView then scales the measured box to a
    // fixed row height, so the size seen on the card follows the card's width rather than these
    // numbers.
    titleFontSize = thumb() ? 12 : 32;
    subtitleFontSize = thumb() ? 8 : 16;

    titleNode = TextNode::make();
    titleNode->wording = s.titleWording;
    titleNode->alignment = 1;
    titleNode->fontType = FontStyleTypeMedium;
    titleNode->fontSize = titleFontSize;
    titleNode->paddingTop = titleNode->paddingLeft = 0;
    titleNode->textColorArray = {p3(0, 0, 0)};
    subtitleNode = TextNode::make();
    subtitleNode->wording = s.subtitleWording;
    subtitleNode->alignment = 1;
    subtitleNode->fontType = FontStyleTypeRegular;
    subtitleNode->fontSize = subtitleFontSize;
    subtitleNode->paddingTop = subtitleNode->paddingLeft = 0;
    subtitleNode->textColorArray = {p3(64, 64, 64)};

    auto node = LabNode::make();
    if (thumb())
        node->setupWithPhoto(labDemoImage(6), s.itemRatio);
    else
        node->reloadWithTargetRatio(s.itemRatio);
    // The card has a single cell: reloadDataAtIndex and coverParts take the front node and ignore
    // others.
    nodeArray = {node};
    // Clearing this lets the item view's update block accept the next picture, even one it has
    // already seen.
    srcImage = nullptr;
    bgImage = nullptr;
    bgBlurImage = nullptr;

    // The blocks below are kept by objects that this view owns, so a strong reference to it would
    // form a cycle and the view would never be freed.
    auto weak = weakSelf<MusicLabView>();
    // The view tree is built once. A later initView resets the settings, nodes and images above
    // but keeps the views and recognisers, so nothing is added twice. The container carries the
    // shadow and the gesture transform; the content view inside it clips to the rounded corners,
    // which would cut off a shadow of its own.
    if (!containerView) {
        containerView = ui::make<ui::View>(gfx::Rect{});
        containerView->setMultipleTouchEnabled(true);
        addSubview(containerView);
        contentView = ui::make<ui::View>(gfx::Rect{});
        contentView->setClipsToBounds(true);
        containerView->addSubview(contentView);
        blurEffectView = ui::make<ui::VisualEffectView>(gfx::Rect{}, ui::BlurStyle::SystemThinMaterialLight);
        contentView->addSubview(blurEffectView);

        itemView = ui::make<LabItemView>(gfx::Rect{});
        contentView->addSubview(itemView);
        itemView->updateBlock = [weak](LabItemView* item) {
            auto self = weak.lock();
            if (!self || !item || !item->imageView()) return;
            gfx::ImagePtr picture = item->imageView()->image();
            // Pictures are compared by pointer. An update that brings the same picture stops here,
            // so the background isn't set up again for it.
            if (!picture || picture == self->srcImage) return;
            // The background is the cover's picture, blurred.
            self->srcImage = picture;
            // The old blurred copy has to go before the background is set up, or it could still be
            // shown for the new picture.
            self->bgBlurImage = nullptr;
            self->bgImage = picture;
            self->setupContainerBackground();
        };

        // Three levels per text: the item has the final size on the card and clips, the body has
        // the text's measured size and carries the scale, and the label fills the body. The text
        // is thus laid out at its natural size and then scaled as a whole.
        auto row = [this](std::shared_ptr<ui::View>& item, std::shared_ptr<ui::View>& body, std::shared_ptr<ui::Label>& label) {
            item = ui::make<ui::View>(gfx::Rect{});
            item->setClipsToBounds(true);
            contentView->addSubview(item);
            body = ui::make<ui::View>(gfx::Rect{});
            item->addSubview(body);
            label = ui::make<ui::Label>(gfx::Rect{});
            body->addSubview(label);
        };
        row(titleItemView, titleBodyView, titleLabel);
        row(subtitleItemView, subtitleBodyView, subtitleLabel);

        progBarView = ui::make<ui::View>(gfx::Rect{});
        progBarView->setBackgroundColor(p3(108, 104, 103));
        progBarView->setClipsToBounds(true);
        contentView->addSubview(progBarView);
        progRailView = ui::make<ui::View>(gfx::Rect{});
        progRailView->setBackgroundColor(p3(43, 39, 38));
        progRailView->setClipsToBounds(true);
        progBarView->addSubview(progRailView);
        // A child of the content view and not of the bar: the bar clips to its height of 4 units
        // and would cut the 14-unit thumb.
        progThumbView = ui::make<ui::View>(gfx::Rect{});
        progThumbView->setBackgroundColor(p3(6, 5, 3));
        progThumbView->setClipsToBounds(true);
        contentView->addSubview(progThumbView);

        auto timeLabel = [this](bool right) {
            auto label = ui::make<ui::Label>(gfx::Rect{});
            label->setFont(gfx::Font::systemFont(36));
            label->setTextColor(p3(64, 64, 64));
            // With the anchor on the outer edge, setting the label's centre places that edge: the
            // left time grows rightwards from its point and the right time leftwards.
            label->layer()->setAnchorPoint({right ? 1.0 : 0.0, 0.5});
            if (right) label->setTextAlignment(gfx::TextAlignment::Right);
            contentView->addSubview(label);
            return label;
        };
        leftTimeLabel = timeLabel(false);
        rightTimeLabel = timeLabel(true);

        bottomBarView = ui::make<ui::ImageView>(gfx::Rect{});
        bottomBarView->setContentMode(ui::ContentMode::ScaleAspectFit);
        contentView->addSubview(bottomBarView);

        contentPinchGesture = std::make_shared<ui::PinchGestureRecognizer>([weak](ui::GestureRecognizer& g) {
            if (auto self = weak.lock()) self->contentPinchAction(static_cast<ui::PinchGestureRecognizer&>(g));
        });
        contentPanGesture = std::make_shared<ui::PanGestureRecognizer>([weak](ui::GestureRecognizer& g) {
            if (auto self = weak.lock()) self->contentPanAction(static_cast<ui::PanGestureRecognizer&>(g));
        });
        // This view is the delegate of both recognisers, so shouldReceiveTouch decides which
        // touches they get.
        auto delegate = std::static_pointer_cast<ui::GestureRecognizerDelegate>(weak.lock());
        contentPinchGesture->setDelegate(delegate);
        contentPanGesture->setDelegate(delegate);
        containerView->addGestureRecognizer(contentPinchGesture);
        containerView->addGestureRecognizer(contentPanGesture);
    }
    // From here on the lines run at every initView, whether the views are new or kept.
    bottomBarView->setImage(bottomBarPicture());
    containerView->setUserInteractionEnabled(!thumb());
    itemView->setThumb(thumb());
    itemView->setAllowTap(false);
    if (bgPinchGesture) bgPinchGesture->setEnabled(true);
    if (bgPanGesture) bgPanGesture->setEnabled(true);
    // A thumb already has its demo picture, so it is shown at once. For a full-size card nothing
    // here hands the node to the item view; that takes a call to reloadDataAtIndex.
    if (thumb()) reloadDataAtIndex(-1);
}

// --- Layout -------------------------------------------------------------------------------------------

void MusicLabView::setupViews() {
    LabBaseView::setupViews();
    setupShadow();
    if (!containerView) return;
    const MusicSettings& s = own();
    const double W = bounds().width(), H = bounds().height();
    // The stored ratio and centre are fractions of this view, so the card keeps its place when the
    // view is resized. On a view 300 points wide, a ratio of 0.5 gives a card 150 wide and about
    // 236 high.
    cardLayout = MusicCardLayout::make(W * s.contentRatio, s.leftTime, s.rightTime);
    const MusicCardLayout& l = cardLayout;
    // The transform is reset before the bounds and centre are set; otherwise a scale left by a
    // pinch would be applied on top of the new size.
    containerView->setTransform(gfx::AffineTransform::identity());
    containerView->setBounds({0, 0, l.a, l.b});
    containerView->setCenter({W * s.contentCenter.width, H * s.contentCenter.height});
    contentView->setFrame({0, 0, l.a, l.b});
    contentView->layer()->setCornerRadius(l.c);
    blurEffectView->setFrame(contentView->bounds());
    itemView->setFrame(l.cover);
    itemView->setItemCorner(std::int64_t(l.coverCorner));
    // Has to come after cardLayout and the content view's frame are set, since it takes the text
    // centres from the one and the unit from the width of the other.
    reloadTextView();
    progBarView->setFrame(l.bar);
    progRailView->setFrame(l.rail);
    progBarView->layer()->setCornerRadius(l.bar.height() / 2);
    progRailView->layer()->setCornerRadius(l.bar.height() / 2);
    progThumbView->setBounds({0, 0, l.thumb.width(), l.thumb.height()});
    progThumbView->layer()->setCornerRadius(l.thumb.height() / 2);
    progThumbView->setCenter({l.thumb.midX(), l.thumb.midY()});
    layoutTimeLabel(*leftTimeLabel, timeString(s.leftTime), l.leftTimeAnchor, 14 * l.u);
    layoutTimeLabel(*rightTimeLabel, timeString(s.rightTime), l.rightTimeAnchor, 14 * l.u);
    bottomBarView->setFrame(l.bottomBar);
}

// Sizes the label to its text at the font's own size and then shrinks or enlarges it with a
// transform to the wanted height. If the text measures 42 points high and 14 are wanted, k is 1/3.
// The transform is cleared first so the new bounds aren't set under an old scale, and a text
// without height keeps a scale of 1.
void MusicLabView::layoutTimeLabel(ui::Label& label, const std::string& text, gfx::Point anchor, double height) {
    label.setTransform(gfx::AffineTransform::identity());
    label.setText(text);
    const gfx::Size fit = label.sizeThatFits(bounds().size);
    label.setBounds({0, 0, fit.width, fit.height});
    const double k = fit.height > 0 ? height / fit.height : 1;
    label.setTransform(gfx::AffineTransform::scale(k, k));
    label.setCenter(anchor);
}

void MusicLabView::reloadTextView() {
    if (!contentView || !titleNode || !subtitleNode) return;
    const MusicSettings& s = own();
    titleNode->wording = s.titleWording;
    subtitleNode->wording = s.subtitleWording;
    const double u = contentView->bounds().width() / kUnits;
    auto fill = [u](TextNode& node, ui::View& item, ui::View& body, ui::Label& label, double rowHeight, gfx::Point center) {
        // Measures the node with its current wording, so it has to follow the copying of the
        // wordings above and precede the reading of the bounds.
        node.setupBounds();
        const gfx::Rect nb = node.bounds;
        // Scales the measured height to the row height. With u = 0.5, a title box of 90 by 40 and
        // a row of 36 units, k is 18 / 40 = 0.45 and the item becomes 40.5 by 18.
        // prepareWithMinWidth repeats this formula with the same 36 and 25, so change the two
        // places together.
        const double k = nb.height() > 0 ? rowHeight * u / nb.height() : 1;
        item.setBounds({0, 0, nb.width() * k, nb.height() * k});
        item.setCenter(center);
        body.setTransform(gfx::AffineTransform::identity());
        body.setBounds({0, 0, nb.width(), nb.height()});
        // The body is centred in the item, so once scaled by k its measured box covers the item
        // exactly.
        body.setCenter({nb.width() * k / 2, nb.height() * k / 2});
        body.setTransform(gfx::AffineTransform::scale(k, k));
        label.setFrame({0, 0, nb.width(), nb.height()});
        label.setAttributedText(node.attributedTextWithLineSpacing(0));
        // One line, never wrapped: a box measured a hair narrower than the text must not drop a word.
        label.setLineBreakMode(gfx::LineBreakMode::Clip);
    };
    fill(*titleNode, *titleItemView, *titleBodyView, *titleLabel, 36, cardLayout.titleCenter);
    fill(*subtitleNode, *subtitleItemView, *subtitleBodyView, *subtitleLabel, 25, cardLayout.subtitleCenter);
}

void MusicLabView::reloadDataAtIndex(long index) {
    LabBaseView::reloadDataAtIndex(index);
    // The index matters only to the base; the one cover is configured again on every call. The
    // view doesn't exist until initView has built it, and an empty node array passes null.
    if (itemView) itemView->configWithNode(nodeArray.empty() ? nullptr : nodeArray.front(), allowLoadImage);
}

void MusicLabView::setupShadow() {
    LabBaseView::setupShadow();
    // setupViews calls this before its own check for the container, so the check is needed here
    // too.
    if (!containerView) return;
    const LabSettings& s = settings();
    ui::Layer& layer = *containerView->layer();
    layer.setShadowColor(s.shadowColor);
    layer.setShadowRadius(double(s.shadowRadius));
    layer.setShadowOpacity(s.shadowOpacity);
    layer.setShadowOffset(s.shadowOffset);
}

void MusicLabView::setupContainerBackground() {
    LabBaseView::setupContainerBackground();
    // The background photo takes its own pinch and pan.
    if (bgImageView) bgImageView->setUserInteractionEnabled(true);
}

// --- Gestures -----------------------------------------------------------------------------------------

bool MusicLabView::shouldReceiveTouch(ui::GestureRecognizer* recognizer, const ui::Touch* touch) {
    // Filters touches for the card's own pinch and pan only; other recognisers get the base's
    // answer. Touches on the progress thumb or the cover are refused, so a drag that begins there
    // doesn't move the card. The point is taken in the content view because both frames are in its
    // coordinates.
    const bool content = recognizer && (recognizer == contentPinchGesture.get() || recognizer == contentPanGesture.get());
    if (!content || !touch || !contentView) return LabBaseView::shouldReceiveTouch(recognizer, touch);
    const gfx::Point p = touch->locationInView(contentView.get());
    if (progThumbView && progThumbView->frame().contains(p)) return false;
    if (itemView && itemView->frame().contains(p)) return false;
    return true;
}

void MusicLabView::contentPinchAction(ui::PinchGestureRecognizer& gesture) {
    using State = ui::GestureRecognizerState;
    const State state = gesture.state();
    if (state == State::Began || state == State::Changed) {
        const double k = gesture.scale();
        containerView->setTransform(containerView->transform().concat(gfx::AffineTransform::scale(k, k)));
        // Back to 1 so that the next event brings only its own change. Without it the scales would
        // compound: events at 1.1 and 1.2 would give 1.32 instead of 1.2.
        gesture.setScale(1);
    } else if (state == State::Ended) {
        const double W = bounds().width();
        // The frame includes the pinch's transform, so it has to be read before the transform is
        // cleared. A 150-point card pinched by 1.2 on a 300-point view gives 180 / 300 = 0.6.
        double ratio = W > 0 ? containerView->frame().width() / W : contentRatio();
        containerView->setTransform(gfx::AffineTransform::identity());
        // The card can't become narrower than a tenth of the view; there is no upper limit. The
        // layout below then builds the card at the new width in place of a scaled one.
        ratio = std::max(ratio, 0.1);
        editSettings<MusicSettings>([&](MusicSettings& s) { s.contentRatio = ratio; });
        setupViews();
    }
}

void MusicLabView::contentPanAction(ui::PanGestureRecognizer& gesture) {
    using State = ui::GestureRecognizerState;
    const State state = gesture.state();
    if (state == State::Changed || state == State::Cancelled) {
        // The translation is measured in this view, the container's parent, as its centre is.
        // Setting it back to zero makes each event carry only the movement since the last.
        const gfx::Point t = gesture.translationInView(this);
        const gfx::Point c = containerView->center();
        containerView->setCenter({c.x + t.x, c.y + t.y});
        gesture.setTranslation({0, 0}, this);
    } else if (state == State::Ended || state == State::Failed) {
        const double W = bounds().width(), H = bounds().height();
        const gfx::Point c = containerView->center();
        // Stored as fractions of the view, so x = 180 on a 300-point view is 0.6. The card already
        // stands there, so no layout follows. The check keeps a view without size from dividing by
        // zero. The centre isn't limited to the view.
        if (W > 0 && H > 0)
            editSettings<MusicSettings>([&](MusicSettings& s) { s.contentCenter = {c.x / W, c.y / H}; });
    }
}

// --- Export -------------------------------------------------------------------------------------------

gfx::Size MusicLabView::prepareWithMinWidth(double minWidth) {
    // Gathers from the live views what the export draws, so that coverParts and exportRoot work
    // from the state alone. The layout, text boxes and label scales are those of the last
    // setupViews. The cast below requires the state being prepared to be a MusicExportState.
    LabBaseView::prepareWithMinWidth(minWidth);
    const gfx::Size size = shorterSideExportSize(viewSize, minWidth);
    auto& state = static_cast<MusicExportState&>(preparingState());
    state.pixelSize = size;
    state.screenScale = screenScale();
    state.card = cardLayout;
    state.cardCenter = containerView ? containerView->center() : gfx::Point{};
    auto part = [](const TextNodePtr& node, const ui::View* item, double rowHeight, double u) {
        MusicTextPart p;
        if (!node) return p;
        p.text = node->attributedTextWithLineSpacing(0);
        p.box = node->bounds.size;
        p.scale = p.box.height > 0 ? rowHeight * u / p.box.height : 1;
        if (item) p.center = item->center();
        return p;
    };
    state.title = part(titleNode, titleItemView.get(), 36, cardLayout.u);
    state.subtitle = part(subtitleNode, subtitleItemView.get(), 25, cardLayout.u);
    auto time = [](const ui::Label* label) {
        MusicTextPart p;
        if (!label) return p;
        p.text = label->attributedText();
        p.box = label->bounds().size;
        // layoutTimeLabel gives the label a uniform scale without rotation, so the transform's a
        // is the whole factor.
        p.scale = label->transform().a;
        p.center = label->center();
        return p;
    };
    state.leftTime = time(leftTimeLabel.get());
    state.rightTime = time(rightTimeLabel.get());
    // What the background view shows: the blurred copy (made now when it is still on its way), or
    // the picture itself at a radius of 2 or less.
    state.background = bgImageView ? bgImageView->image() : nullptr;
    if (bgImage && settings().bgBlurRadius > 2 && bgBlurImage) state.background = bgBlurImage;
    state.backgroundFrame = bgImageView ? bgImageView->frame() : gfx::Rect{};
    state.bottomBarImage = bottomBarView ? bottomBarView->image() : nullptr;
    state.itemCorner = itemView ? std::int64_t(cardLayout.coverCorner) : 0;
    const LabSettings& s = settings();
    state.shadowColor = s.shadowColor;
    state.shadowRadius = double(s.shadowRadius);
    state.shadowOpacity = s.shadowOpacity;
    state.shadowOffset = s.shadowOffset;
    return size;
}

namespace {

// Root points per canvas point.
double rootScale(const MusicExportState& state) {
    // Canvas points become root points by this factor, and root points become pixels by S. For a
    // 300 by 400 view exported at 1200 by 1600 with S = 3 it is 1200 / 300 / 3 = 4/3, so the root
    // is 400 points wide. A scale of 0 or less counts as 1, and a view without size gives 1 / S.
    const double S = state.screenScale > 0 ? state.screenScale : 1;
    const double shorter = std::min(state.viewSize.width, state.viewSize.height);
    return shorter > 0 ? std::min(state.pixelSize.width, state.pixelSize.height) / shorter / S : 1 / S;
}

gfx::Rect scaled(const gfx::Rect& r, double k) { return {r.x() * k, r.y() * k, r.width() * k, r.height() * k}; }

// The cover's part of its photo, at the pixels it is drawn at: made in bands of rows at once, since
// the one photo's decoding comes before any band of the export can be drawn.
std::vector<PhotoPart> coverParts(MusicExportState& state) {
    const LabNode* node = state.nodeArray.empty() ? nullptr : state.nodeArray.front().get();
    if (!node || node->emptyNode()) return {};
    const double k = rootScale(state), S = state.screenScale > 0 ? state.screenScale : 1;
    const double w = state.card.cover.width() * k;
    if (!(w > 0)) return {};
    const gfx::Rect frame = node->frameWithWidth(w);
    std::vector<PhotoPart> parts = photoPartInBands(*node, frame, {0, 0, w, w}, S, kPhotoBands);
    // One photo counts once, however many of its bands are missing.
    if (photoPartsMissing(parts)) ++state.missingPhotoCount;
    return parts;
}

// The holder keeps the measured text box and does the scaling, as the body view does on screen.
std::shared_ptr<ui::Layer> textLayer(const MusicTextPart& part, double k, double S, ui::TextLayer::Alignment alignment) {
    auto holder = ui::Layer::make();
    holder->setContentsScale(S);
    holder->setBounds({0, 0, part.box.width, part.box.height});
    holder->setPosition({part.center.x * k, part.center.y * k});
    holder->setAffineTransform(gfx::AffineTransform::scale(part.scale * k, part.scale * k));
    auto text = ui::TextLayer::make();
    // The text's resolution includes the holder's scale, so glyphs are drawn at the pixels they
    // end up on. With a part scale of 0.45, k = 4/3 and S = 3 that is 1.8 pixels per text point.
    text->setContentsScale(S * part.scale * k);
    text->setFrame({0, 0, part.box.width, part.box.height});
    text->setAlignmentMode(alignment);
    text->setString(part.text);
    holder->addSublayer(text);
    return holder;
}

}  // namespace

// Builds a new tree on every call, since the JPEG export needs one per strip; the decoded cover
// and the backdrop are passed in to be shared. Frames are card or canvas values times k. Sublayers
// are painted in the order they are added, so the background goes in before the card and the
// frosted face before the parts upon it. The state's settings must not be null.
std::shared_ptr<ui::Layer> MusicLabView::exportRoot(const MusicExportState& state, const std::vector<PhotoPart>& cover,
                                                    const std::shared_ptr<ui::KeptBackdrop>& backdrop) {
    const double W = state.pixelSize.width, H = state.pixelSize.height;
    const double S = state.screenScale > 0 ? state.screenScale : 1;
    const double k = rootScale(state);
    const LabSettings& s = *state.settings;
    const MusicCardLayout& l = state.card;

    auto root = ui::Layer::make();
    root->setFrame({0, 0, W / S, H / S});
    root->setContentsScale(S);
    root->setMasksToBounds(true);
    root->setBackgroundColor(s.canvasColorArray.empty() ? white() : s.canvasColorArray.front());
    if (state.background) {
        auto background = ui::Layer::make();
        background->setContentsScale(S);
        background->setFrame(scaled(state.backgroundFrame, k));
        background->setContents(state.background);
        background->setContentsGravity(ui::ContentsGravity::ResizeAspectFill);
        background->setMasksToBounds(true);
        root->addSublayer(background);
    }

    // The card: its shadow on the container, the frosted face and its parts in the clipped content.
    auto container = ui::Layer::make();
    // As on screen, the container doesn't mask, so its shadow can spread outside the card, while
    // the content layer clips to the corners.
    container->setContentsScale(S);
    container->setBounds({0, 0, l.a * k, l.b * k});
    container->setPosition({state.cardCenter.x * k, state.cardCenter.y * k});
    container->setShadowColor(state.shadowColor);
    container->setShadowRadius(state.shadowRadius * k);
    container->setShadowOpacity(state.shadowOpacity);
    container->setShadowOffset({state.shadowOffset.width * k, state.shadowOffset.height * k});
    root->addSublayer(container);
    auto content = ui::Layer::make();
    content->setContentsScale(S);
    content->setFrame({0, 0, l.a * k, l.b * k});
    content->setCornerRadius(l.c * k);
    content->setMasksToBounds(true);
    container->addSublayer(content);

    auto face = ui::Layer::make();
    face->setContentsScale(S);
    face->setFrame({0, 0, l.a * k, l.b * k});
    const ui::BlurMaterial material = ui::BlurMaterial::forStyle(ui::BlurStyle::SystemThinMaterialLight, false);
    // The face keeps this block, so a strong reference to the face inside it would keep the layer
    // alive for good. The backdrop is captured as a shared pointer and lives as long as the block;
    // without one, null is passed on.
    std::weak_ptr<ui::Layer> weakFace = face;
    face->renderPassDrawBlock = [weakFace, material, backdrop](gfx::BitmapContext& ctx, const ui::RenderPass& pass) {
        if (auto self = weakFace.lock()) ui::drawMaterial(ctx, *self, self->bounds(), material, pass, backdrop.get());
    };
    content->addSublayer(face);

    auto coverLayer = ui::Layer::make();
    coverLayer->setContentsScale(S);
    coverLayer->setFrame(scaled(l.cover, k));
    // At most half the cover's width, the radius at which the square becomes a circle.
    coverLayer->setCornerRadius(double(std::min<std::int64_t>(state.itemCorner, std::int64_t(l.cover.width() / 2))) * k);
    coverLayer->setMasksToBounds(true);
    bool drawn = false;
    for (const PhotoPart& part : cover) {
        if (!part.picture) continue;
        auto picture = ui::Layer::make();
        picture->setContentsScale(S);
        picture->setFrame(part.frame);
        picture->setContents(part.picture);
        coverLayer->addSublayer(picture);
        drawn = true;
    }
    // Only bands that have a picture count. With none, the cover shows the empty cell's tint;
    // otherwise it stays clear, so see-through parts of a photo show the card's face.
    coverLayer->setBackgroundColor(drawn ? gfx::Color::clear() : s.itemTintColor);
    content->addSublayer(coverLayer);

    content->addSublayer(textLayer(state.title, k, S, ui::TextLayer::Alignment::Center));
    content->addSublayer(textLayer(state.subtitle, k, S, ui::TextLayer::Alignment::Center));

    auto bar = ui::Layer::make();
    bar->setContentsScale(S);
    bar->setFrame(scaled(l.bar, k));
    bar->setBackgroundColor(p3(108, 104, 103));
    bar->setCornerRadius(l.bar.height() * k / 2);
    bar->setMasksToBounds(true);
    auto rail = ui::Layer::make();
    rail->setContentsScale(S);
    rail->setFrame(scaled(l.rail, k));
    rail->setBackgroundColor(p3(43, 39, 38));
    rail->setCornerRadius(l.bar.height() * k / 2);
    rail->setMasksToBounds(true);
    bar->addSublayer(rail);
    content->addSublayer(bar);
    auto thumbLayer = ui::Layer::make();
    thumbLayer->setContentsScale(S);
    thumbLayer->setFrame(scaled(l.thumb, k));
    thumbLayer->setBackgroundColor(p3(6, 5, 3));
    thumbLayer->setCornerRadius(l.thumb.height() * k / 2);
    thumbLayer->setMasksToBounds(true);
    content->addSublayer(thumbLayer);

    content->addSublayer(textLayer(state.leftTime, k, S, ui::TextLayer::Alignment::Left));
    content->addSublayer(textLayer(state.rightTime, k, S, ui::TextLayer::Alignment::Right));

    if (state.bottomBarImage) {
        auto bottom = ui::Layer::make();
        bottom->setContentsScale(S);
        bottom->setFrame(scaled(l.bottomBar, k));
        bottom->setContents(state.bottomBarImage);
        bottom->setContentsGravity(ui::ContentsGravity::ResizeAspect);
        content->addSublayer(bottom);
    }
    return root;
}

gfx::ImagePtr MusicLabView::labScreenshotWithMinWidth(double minWidth) {
    (void)minWidth;
    // The size was settled by prepareWithMinWidth, which has to run first; the width given here
    // isn't used. Without a state of the right type the result is null.
    auto state = std::dynamic_pointer_cast<MusicExportState>(exportState());
    if (!state) return nullptr;
    // Reset for each export, since coverParts adds to it and a second run on the same state would
    // count the same photo twice.
    state->missingPhotoCount = 0;
    state->imageInfo = std::nullopt;   // the card carries no photo's metadata
    const double W = state->pixelSize.width, H = state->pixelSize.height;
    // Written as a negated test so that a size that isn't a number is refused as well.
    if (!(W >= 1 && H >= 1)) return nullptr;
    const double S = state->screenScale > 0 ? state->screenScale : 1;
    // Cut once, outside the builder, so building the tree doesn't decode the photo again.
    const std::vector<PhotoPart> cover = coverParts(*state);
    gfx::ImagePtr out = renderLayerTree([&] { return exportRoot(*state, cover); }, int(W), int(H), S, true);
    state->bgGradientImg = nullptr;
    return out;
}

std::vector<std::uint8_t> MusicLabView::labJPEGWithMinWidth(double minWidth, double quality, std::string* error) {
    auto state = std::dynamic_pointer_cast<MusicExportState>(exportState());
    const gfx::Size px = state ? state->pixelSize : gfx::Size{};
    // Without a usable music state or size the base makes the JPEG; beyond this point the picture
    // is drawn in strips.
    if (!state || !(px.width >= 1 && px.height >= 1)) return LabBaseView::labJPEGWithMinWidth(minWidth, quality, error);
    state->missingPhotoCount = 0;
    state->imageInfo = std::nullopt;
    const double S = state->screenScale > 0 ? state->screenScale : 1;
    const std::vector<PhotoPart> cover = coverParts(*state);
    // The shadow reaches its blur and offset beyond the card.
    const double k = rootScale(*state);
    // In pixels: twice the blur radius plus the larger offset, rounded up. A radius of 10 and an
    // offset of (0, 4) with k = 4/3 and S = 3 give 24 * 4 = 96. A strip that ignored this reach
    // could lose the shadow of a card edge lying just outside it.
    const int margin = int(std::ceil((state->shadowRadius * 2 + std::max(std::fabs(state->shadowOffset.width),
                                                                         std::fabs(state->shadowOffset.height))) * k * S));
    // Every strip draws a copy of the tree; the face's backdrop (the whole card's, blurred) is the
    // same in each, so the first band to reach the face makes it for all.
    const std::shared_ptr<ui::KeptBackdrop> backdrop = ui::makeBackdropForCopies();
    std::vector<std::uint8_t> bytes = layerTreeJPEG([&] { return exportRoot(*state, cover, backdrop); },
                                                    int(px.width), int(px.height), S, true, margin, quality, error);
    state->bgGradientImg = nullptr;
    return bytes;
}

// --- Editor -------------------------------------------------------------------------------------------

size_rules::Result MusicLabView::canvasSize(const size_rules::Input& in) { return size_rules::canvasRatio(in); }

// Registers the type twice: the registry's maker builds a thumb or a full card as asked, while the
// editor's set-up always builds a full one.
void MusicLabView::registerLabs() {
    LabRegistry::shared().registerLab(kLabType, [](LabType, bool thumb) {
        return std::static_pointer_cast<LabBaseView>(ui::make<MusicLabView>(gfx::Rect{}, thumb));
    });
    LabSetup setup;
    setup.firstType = setup.lastType = kLabType;
    setup.instanceKey = "musicLabView";
    setup.create = [](LabSetupContext&) { return std::static_pointer_cast<LabBaseView>(ui::make<MusicLabView>(gfx::Rect{}, false)); };
    setup.size = [](LabBaseView& view, LabSetupContext& context) { return canvasSize(labSizeInput(view, context)).size(); };
    // The music edit sheet: made over the editor's view with the card's values, and written back
    // when it is done.
    auto& hooks = setup.hooks.panel;
    // The sheet is filled from the card before it is returned, so its fields and wheels start with
    // the card's values and not its own defaults.
    hooks.makeTextSheet = [](LabBaseView& view, const gfx::Rect& frame) -> std::shared_ptr<LabTextSheet> {
        auto sheet = ui::make<MusicEditView>(frame);
        sheet->readFrom(view);
        return sheet;
    };
    // The set-up is moved away here, and hooks refers into it, so every hook has to be assigned
    // before this line.
    LabSetupRegistry::shared().registerSetup(std::move(setup));
}

}  // namespace vl
