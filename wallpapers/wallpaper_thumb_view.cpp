/*
 * Builds a preview tile as a stack: colour area, picture area, an optional paper, icon, clock
 * labels, and a clear button on top that takes the touches. initView creates the stack once, and
 * the setters only change what it shows. Each layout pass sizes the picture area first, copies its
 * frame to the colour area and the paper, and then redraws the clock, whose fonts and position
 * depend on the tile's width.
 */
#include "wallpapers/wallpaper_thumb_view.h"

#include "app/shell/sd_iphone_version.h"
#include "platform/base/dates.h"
#include "platform/ui/application.h"
#include "platform/ui/make.h"
#include "platform/ui/window.h"
#include "wallpapers/wallpaper_clock.h"

namespace vl {

// One factory shared by all tiles, created on first use. initView asks it just once per tile, so
// it must be set before the tiles are made.
WallpaperThumbView::PaperFactory& WallpaperThumbView::paperFactory() {
    static PaperFactory factory;
    return factory;
}

void WallpaperThumbView::initView() {
    ui::View::initView();
    setClipsToBounds(true);
    layer()->setCornerRadius(12);
    layer()->setBorderWidth(0);
    // The colour is set while the width is 0, so setSelected only has to change the width.
    layer()->setBorderColor(gfx::Color::p3(4, 178, 106));

    colorView_ = ui::make<ColorPaperView>(gfx::Rect{});
    colorView_->setBgDirection(1);
    colorView_->layer()->setCornerRadius(10);
    colorView_->setHidden(true);
    addSubview(colorView_);

    imageView_ = ui::make<ui::ImageView>(gfx::Rect{});
    imageView_->setContentMode(ui::ContentMode::ScaleAspectFill);
    imageView_->layer()->setCornerRadius(10);
    imageView_->setClipsToBounds(true);
    imageView_->setBackgroundColor(gfx::Color::p3(45, 49, 54));
    addSubview(imageView_);

    // Without a factory, or when it answers no view, paperView_ stays null and the picture area
    // stays visible.
    if (type_ >= 2) {
        if (auto& factory = paperFactory()) {
            PaperThumbnail paper = factory(type_);
            paperView_ = std::move(paper.view);
            paperSetup_ = std::move(paper.setupViews);
        }
        if (paperView_) {
            imageView_->setHidden(true);
            paperView_->layer()->setCornerRadius(10);
            paperView_->setClipsToBounds(true);
            addSubview(paperView_);
        }
    }

    iconView_ = ui::make<ui::ImageView>(gfx::Rect{});
    iconView_->setContentMode(ui::ContentMode::ScaleAspectFill);
    addSubview(iconView_);
    timeLabel_ = ui::make<ui::Label>(gfx::Rect{});
    dayLabel_ = ui::make<ui::Label>(gfx::Rect{});
    for (const auto& label : {timeLabel_, dayLabel_}) {
        label->setTextColor(gfx::Color::whiteColor());
        addSubview(label);
    }
    updateTimeLabel();

    customButton_ = ui::make<ui::Button>(gfx::Rect{});
    // The tile owns the button and the button owns these closures; a strong capture would keep the
    // tile alive forever.
    auto weak = weakSelf<WallpaperThumbView>();
    customButton_->addTarget(
        [weak](ui::Control&, const ui::Event*) {
            if (auto self = weak.lock()) self->setAlpha(0.75);
        },
        ui::ControlEvents::TouchDown);
    customButton_->addTarget(
        [weak](ui::Control&, const ui::Event*) {
            if (auto self = weak.lock()) self->setAlpha(1);
        },
        ui::ControlEvents::TouchUpOutside | ui::ControlEvents::TouchCancel);
    customButton_->addTarget(
        [weak](ui::Control& button, const ui::Event*) {
            auto self = weak.lock();
            if (!self) return;
            // Disabled while the block runs, so a tap that arrives meanwhile is not taken as a
            // second one.
            button.setEnabled(false);
            self->setAlpha(1);
            // Runs a copy, so the block may replace or clear clickBlock while it is running.
            if (auto run = self->clickBlock) run(*self);
            button.setEnabled(true);
        },
        ui::ControlEvents::TouchUpInside);
    addSubview(customButton_);
}

void WallpaperThumbView::setBgColorArray(std::vector<gfx::Color> colors) {
    bgColorArray_ = std::move(colors);
    colorView_->setBgColorArray(bgColorArray_);
    colorView_->setupBackground();
    imageView_->setHidden(true);
    colorView_->setHidden(false);
}

void WallpaperThumbView::setImage(gfx::ImagePtr image) {
    image_ = std::move(image);
    imageView_->setImage(image_);
}

void WallpaperThumbView::setIcon(gfx::ImagePtr icon) {
    icon_ = std::move(icon);
    iconView_->setImage(icon_);
    // The icon's frame comes from the picture's size, so a new icon needs a layout pass.
    setNeedsLayout();
}

void WallpaperThumbView::setSelected(bool selected) {
    selected_ = selected;
    layer()->setBorderWidth(selected ? 3 : 0);
}

// The picture area shows still pictures only; there is no frame animation to run.
void WallpaperThumbView::startAnimating() {}
void WallpaperThumbView::stopAnimating() {}

// A phone tile 120 wide gives 120 / 375 = 0.32, which turns the 100 point clock into 32 points and
// the 22 point date into 7.04.
double WallpaperThumbView::clockScale() const {
    return SDiPhoneVersion::iPad() ? 0.5 : bounds().width() / 375;
}

void WallpaperThumbView::layoutSubviews() {
    ui::View::layoutSubviews();
    const gfx::Rect b = bounds();
    imgSize_ = b.size;
    imageView_->setBounds({0, 0, imgSize_.width, imgSize_.height});
    imageView_->setCenter({b.width() / 2, imgSize_.height / 2});
    colorView_->setFrame(imageView_->frame());
    if (paperView_) {
        paperView_->setFrame(imageView_->frame());
        // Runs after the frame is set, because the paper arranges its content for its new size.
        if (paperSetup_) paperSetup_(*paperView_);
    }
    customButton_->setFrame(b);
    if (icon_) {
        const gfx::Size s = icon_->size();
        iconView_->setFrame({b.width() - 10 - s.width, 10, s.width, s.height});
    } else {
        iconView_->setFrame({});
    }
    updateTimeLabel();
}

void WallpaperThumbView::updateTimeLabel() {
    // Before initView has made the labels there is nothing to update.
    if (!timeLabel_) return;
    const double c = clockScale();
    dayLabel_->setFont(gfx::Font::systemFont(22 * c, gfx::FontWeight::Medium));
    timeLabel_->setFont(gfx::Font::systemFont(100 * c, gfx::FontWeight::Medium));
    const base::Date now = base::currentDate();
    timeLabel_->setText(clockTimeText(now));
    dayLabel_->setText(clockDayText(now));
    double top = 0;
    // Without a key window the inset counts as 0. With an inset of 47 and a scale of 0.32 the date
    // line's top is at 0.32 * (47 + 44) = 29.12.
    if (auto window = ui::Application::shared().keyWindow()) top = window->safeAreaInsets().top;
    const gfx::Size size = bounds().size;
    // The date line's centre sits at c (T + 44) + half its height: its top at c (T + 44).
    placeClockLabels(*timeLabel_, *dayLabel_, size.width, size, c * (top + 44));
}

}  // namespace vl
