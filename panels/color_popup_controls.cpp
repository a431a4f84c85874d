/*
 * Builds three small views for choosing colours: a titled row with a round swatch, a swatch with
 * its hex text, and a slider with a draggable handle. Each creates its subviews in initView, which
 * ends with a direct layoutSubviews call so that the frames are set at once. Results leave through
 * block fields that are looked up when the event happens, so an owner can set or replace them
 * after creation. The slider works in both directions: setValue turns a value into a handle
 * position, and a pan turns the position back into a value.
 */
#include "panels/color_popup_controls.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/gfx/image_tint.h"
#include "platform/gfx/named_image.h"
#include "platform/ui/make.h"
#include "platform/ui/screen.h"

namespace vl {

namespace {

const gfx::Color kAccent = gfx::Color::p3(4, 178, 106);
const gfx::Color kEdge = gfx::Color::p3(168, 174, 176);

// A tap that disables the button while its handler runs.
template <class Self>
void onTap(const std::shared_ptr<ui::Button>& button, std::weak_ptr<Self> weak,
           std::function<void(Self&)> Self::*block) {
    // The handler holds the view weakly, since the view owns the button and the button owns the
    // handler; a strong capture would keep them all alive. Passing a pointer to the member lets
    // the current block be read at each tap. It is copied before the call, so the block may
    // replace itself while it runs.
    button->addTarget(
        [weak, block](ui::Control& control, const ui::Event*) {
            auto self = weak.lock();
            if (!self) return;
            control.setEnabled(false);
            if (auto run = (*self).*block) run(*self);
            control.setEnabled(true);
        },
        ui::ControlEvents::TouchUpInside);
}

}  // namespace

// --- ColorOptionView --------------------------------------------------------------------------------

void ColorOptionView::initView() {
    ui::View::initView();
    lineView_ = ui::make<ui::View>(gfx::Rect{});
    lineView_->setBackgroundColor(kEdge.withAlpha(0.25));
    addSubview(lineView_);

    titleLabel_ = ui::make<ui::Label>(gfx::Rect{});
    titleLabel_->setFont(gfx::Font::systemFont(16, gfx::FontWeight::Medium));
    titleLabel_->setTextColor(gfx::Color::displayP3(1, 1, 1));
    addSubview(titleLabel_);

    colorView_ = ui::make<ui::View>(gfx::Rect{0, 0, 24, 24});
    // Half of the 24 point side makes a circle. Clipping is needed as well, so that the square
    // gradient layer added below is cut to it.
    colorView_->layer()->setCornerRadius(12);
    colorView_->setClipsToBounds(true);
    colorView_->layer()->setBorderWidth(0.5);
    colorView_->layer()->setBorderColor(kEdge);
    gradLayer_ = ui::GradientLayer::make();
    gradLayer_->setFrame({0, 0, 24, 24});
    // The gradient runs straight down, from the top edge to the bottom edge.
    gradLayer_->setStartPoint({0, 0});
    gradLayer_->setEndPoint({0, 1});
    gradLayer_->setContentsScale(ui::Screen::main().scale());
    colorView_->layer()->addSublayer(gradLayer_);
    addSubview(colorView_);

    iconView_ = ui::make<ui::ImageView>(gfx::Rect{0, 0, 24, 24});
    iconView_->setContentMode(ui::ContentMode::ScaleAspectFit);
    addSubview(iconView_);

    // Added last and stretched over the whole row, so a tap on the title, swatch or icon reaches
    // it.
    button_ = ui::make<ui::Button>(gfx::Rect{});
    onTap<ColorOptionView>(button_, weakSelf<ColorOptionView>(), &ColorOptionView::clickBlock);
    addSubview(button_);
    layoutSubviews();
}

// The swatch keeps its size and is pinned 15 from the right edge: in a 300 by 50 row its centre is
// (273, 25). The icon shares that centre and lies over the swatch.
void ColorOptionView::layoutSubviews() {
    const double w = bounds().width(), h = bounds().height();
    lineView_->setFrame({15, h - 1, w - 30, 0.5});
    titleLabel_->setFrame({15, 0, w - 30, h});
    colorView_->setBounds({0, 0, 24, 24});
    colorView_->setCenter({w - 15 - 12, h / 2});
    // The gradient is a bare layer, so its frame is set by hand to follow the swatch.
    gradLayer_->setFrame(colorView_->bounds());
    iconView_->setBounds({0, 0, 24, 24});
    iconView_->setCenter(colorView_->center());
    button_->setFrame(bounds());
}

// --- ColorItemView ----------------------------------------------------------------------------------

std::string ColorItemView::hexText(long red, long green, long blue) {
    char text[32];
    // Two lowercase digits per component with a leading zero: 4, 178, 106 gives 0x04b26a. The
    // width only pads, so components are expected within 0 to 255.
    std::snprintf(text, sizeof text, "0x%02lx%02lx%02lx", red, green, blue);
    return text;
}

// The division is done in float and then widened, so an exact comparison needs a colour computed
// the same way.
gfx::Color ColorItemView::srgbColor(long red, long green, long blue) {
    return gfx::Color::sRGB(double(float(red) / 255.0f), double(float(green) / 255.0f), double(float(blue) / 255.0f), 1);
}

void ColorItemView::initView() {
    ui::View::initView();
    colorView_ = ui::make<ui::View>(gfx::Rect{});
    colorView_->setBackgroundColor(srgbColor(255, 255, 255));
    addSubview(colorView_);

    colorLabel_ = ui::make<ui::Label>(gfx::Rect{});
    colorLabel_->setTextAlignment(gfx::TextAlignment::Center);
    colorLabel_->setFont(gfx::Font::systemFont(13, gfx::FontWeight::Medium));
    colorLabel_->setTextColor(gfx::Color::whiteColor());
    colorLabel_->setAdjustsFontSizeToFitWidth(true);
    addSubview(colorLabel_);

    button_ = ui::make<ui::Button>(gfx::Rect{});
    onTap<ColorItemView>(button_, weakSelf<ColorItemView>(), &ColorItemView::clickBlock);
    addSubview(button_);

    checkedButton_ = ui::make<ui::Button>(gfx::Rect{0, 0, 20, 20});
    checkedButton_->setImage(gfx::imageWithTintColor(gfx::imageNamed("check_selected"), kAccent));
    checkedButton_->layer()->setShadowColor(gfx::Color::black());
    checkedButton_->layer()->setShadowOffset({0, 2});
    checkedButton_->layer()->setShadowRadius(5);
    checkedButton_->layer()->setShadowOpacity(0.5);
    checkedButton_->setHidden(true);
    checkedButton_->setEnabled(false);
    // The mark lies above button_, so it must let touches through or a tap on the centre of the
    // swatch would not select.
    checkedButton_->setUserInteractionEnabled(false);
    addSubview(checkedButton_);

    deleteButton_ = ui::make<CustomBlurButton>(gfx::Rect{0, 0, 20, 20});
    deleteButton_->setIcon(gfx::imageNamed("close-2"));
    // With the blur hidden, the red background set next is what shows behind the icon.
    deleteButton_->bgBlurView()->setHidden(true);
    deleteButton_->setBackgroundColor(gfx::Color::displayP3(1, 0, 0));
    deleteButton_->setClipsToBounds(true);
    // Fully transparent at first, so the button is not seen until its alpha is raised.
    deleteButton_->setAlpha(0);
    deleteButton_->clickBlock = [weak = weakSelf<ColorItemView>()](CustomBlurButton&) {
        if (auto self = weak.lock())
            if (auto run = self->deleteBlock) run(*self);
    };
    addSubview(deleteButton_);
    layoutSubviews();
}

// The bottom 30 points hold the hex text and the rest is the swatch. At 60 by 90 the swatch is 60
// by 60, the mark is centred at (30, 30) and the delete button starts at (40, 0).
void ColorItemView::layoutSubviews() {
    const double w = bounds().width(), h = bounds().height();
    colorView_->setFrame({0, 0, w, h - 30});
    colorLabel_->setFrame({0, h - 30, w, 30});
    button_->setFrame(bounds());
    checkedButton_->setBounds({0, 0, 20, 20});
    checkedButton_->setCenter({w / 2, (h - 30) / 2});
    deleteButton_->setFrame({w - 20, 0, 20, 20});
}

// Changes the state and the mark only; clickBlock is not called, so a tap's handler has to set the
// selection itself.
void ColorItemView::setSelected(bool selected) {
    selected_ = selected;
    checkedButton_->setHidden(!selected);
}

void ColorItemView::updateWithRed(long red, long green, long blue) {
    colorView_->setBackgroundColor(srgbColor(red, green, blue));
    colorLabel_->setText(hexText(red, green, blue));
}

// The swatch's background is where the colour is kept, so this follows the last updateWithRed and
// is white before the first.
gfx::Color ColorItemView::fillColor() const { return colorView_->backgroundColor().value_or(gfx::Color::clear()); }

// --- ColorSliderView --------------------------------------------------------------------------------

void ColorSliderView::initView() {
    ui::View::initView();
    lineView_ = ui::make<ui::View>(gfx::Rect{});
    lineView_->setBackgroundColor(gfx::Color::p3(45, 49, 54));
    lineView_->layer()->setCornerRadius(2);
    lineView_->setClipsToBounds(true);
    lineView_->setUserInteractionEnabled(false);
    addSubview(lineView_);

    dotView_ = ui::make<ui::View>(gfx::Rect{});
    dotView_->setBackgroundColor(kAccent);
    dotView_->setClipsToBounds(true);
    // The pan is attached to the handle alone, so a drag that starts on the track does nothing.
    pan_ = std::make_shared<ui::PanGestureRecognizer>([weak = weakSelf<ColorSliderView>()](ui::GestureRecognizer& r) {
        if (auto self = weak.lock()) self->panned(r);
    });
    dotView_->addGestureRecognizer(pan_);
    addSubview(dotView_);
    layoutSubviews();
}

double ColorSliderView::length() const { return vertical_ ? bounds().height() : bounds().width(); }

double ColorSliderView::handleSide() const { return vertical_ ? bounds().width() : bounds().height(); }

// True when there is no range or no room to move, as in a square slider. Both conversions divide
// by these differences, so they test this first. The negated comparisons make a NaN count as
// degenerate too.
bool ColorSliderView::degenerate() const {
    return !(maximumValue() > minimumValue_) || !(length() > handleSide());
}

double ColorSliderView::handleAlong() const { return vertical_ ? dotView_->center().y : dotView_->center().x; }

// Remembers the position in along_ so that a later layout can restore it, and centres the handle
// across the track.
void ColorSliderView::placeHandle(double along) {
    along_ = along;
    const double across = (vertical_ ? bounds().width() : bounds().height()) / 2;
    dotView_->setCenter(vertical_ ? gfx::Point{across, along} : gfx::Point{along, across});
}

void ColorSliderView::layoutSubviews() {
    const double w = bounds().width(), h = bounds().height();
    // The longer side sets the axis, and a square counts as horizontal. length() and handleSide()
    // depend on this flag, so it is set before anything else.
    vertical_ = w < h;
    if (vertical_) {
        lineView_->setFrame({(w - 4) / 2, 0, 4, h});
        dotView_->setBounds({0, 0, w, w});
        dotView_->layer()->setCornerRadius(w / 2);
    } else {
        lineView_->setFrame({0, (h - 4) / 2, w, 4});
        dotView_->setBounds({0, 0, h, h});
        dotView_->layer()->setCornerRadius(h / 2);
    }
    // The handle keeps its place along the axis; a slider never placed starts at the start.
    placeHandle(along_ < 0 ? handleSide() / 2 : along_);
}

// The handle's centre travels from d / 2 to length - d / 2. On a 200 by 20 slider with range 0 to
// 100, the value 25 lands at 10 + 180 * 25 / 100 = 55. The value is not clamped and no block is
// called.
void ColorSliderView::setValue(double value) {
    const double d = handleSide();
    if (degenerate()) {
        value_ = minimumValue_;
        placeHandle(d / 2);
        return;
    }
    value_ = value;
    placeHandle(d / 2 + (length() - d) * (value - minimumValue_) / (maximumValue() - minimumValue_));
}

void ColorSliderView::panned(ui::GestureRecognizer& recognizer) {
    // A block may drop the last outside reference to the slider; this one keeps it alive until the
    // method returns.
    auto keepAlive = weakSelf<ColorSliderView>().lock();
    const auto state = recognizer.state();
    if (state == ui::GestureRecognizerState::Ended || state == ui::GestureRecognizerState::Failed) {
        if (auto run = valueEndBlock) run(value_);
    } else if (state != ui::GestureRecognizerState::Began) {
        const gfx::Point t = pan_->translationInView(this);
        const double d = handleSide();
        // std::clamp needs lo <= hi, which a slider shorter than its handle would break without
        // the max.
        const double lo = d / 2, hi = std::max(lo, length() - d / 2);
        placeHandle(std::clamp(handleAlong() + (vertical_ ? t.y : t.x), lo, hi));
        // Zeroing the translation makes the next reading a step from the handle's present place;
        // otherwise earlier movement would be added again.
        pan_->setTranslation({0, 0}, this);
    }
    if (degenerate()) {
        value_ = minimumValue_;
        placeHandle(handleSide() / 2);
    } else {
        const double d = handleSide();
        // The fraction is dropped from the value but not from the position: on the 200 by 20
        // slider, a handle at 56 gives 25.56, reported as 25, and stays at 56.
        value_ = std::trunc(minimumValue_ + (maximumValue() - minimumValue_) * (handleAlong() - d / 2) / (length() - d));
    }
    // Reached in every state, the start and the end of the pan included; at the end it follows
    // valueEndBlock.
    if (auto run = valueChangedBlock) run(value_);
}

}  // namespace vl
