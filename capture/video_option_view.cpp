/*
 * Builds the popup's views once and turns touches on them into calls to the host. A move of the
 * slider stores the value, rewrites the label and calls intervalBlock. A tap on a size button goes
 * to qualityAction, which reads the size back out of the button's own title and calls
 * maxSizeBlock, so the titles are data as well as text. initView ends by setting 0.1 s, which
 * means a host that wants another interval has to call setInterval after the view is built.
 */
#include "capture/video_option_view.h"

#include <cstdio>
#include <cstdlib>

#include "controls/custom_slider_view.h"
#include "platform/base/localization.h"
#include "platform/ui/layer.h"
#include "platform/ui/make.h"
#include "platform/ui/screen.h"

namespace vl {

namespace {

const gfx::Color kText = gfx::Color::p3(239, 239, 239);
const gfx::Color kAccent = gfx::Color::p3(4, 178, 106);

}  // namespace

// The tip is at the top edge and the body starts 12 points below it: for w = 200 the tip is (100,
// 0) and its base runs from x = 92 to 108. The corners are 12 point curves, so the outline needs w
// of at least 40 and h of at least 36, or its segments cross.
gfx::Path VideoOptionView::shapePath(double w, double h) {
    gfx::Path p;
    p.moveTo({w / 2, 0});
    p.lineTo({w / 2 - 8, 12});
    p.lineTo({12, 12});
    p.quadTo({0, 12}, {0, 24});
    p.lineTo({0, h - 12});
    p.quadTo({0, h}, {12, h});
    p.lineTo({w - 12, h});
    p.quadTo({w, h}, {w, h - 12});
    p.lineTo({w, 24});
    p.quadTo({w, 12}, {w - 12, 12});
    p.lineTo({w / 2 + 8, 12});
    p.lineTo({w / 2, 0});
    return p;
}

std::array<std::string, 4> VideoOptionView::qualityTitles(double videoRatio) {
    // A square video (ratio exactly 1) takes the upright sizes. The titles must keep the form
    // width, "x", height, because qualityAction parses them.
    if (videoRatio > 1) return {"1920x1080", "1280x720", "960x540", "640x480"};
    return {"1080x1920", "720x1280", "540x960", "480x640"};
}

std::string VideoOptionView::intervalText(double seconds) {
    char text[32];
    // One decimal is coarser than the slider: 0.14 is shown as ":(0.1s)" while the full value goes
    // to the host.
    std::snprintf(text, sizeof text, ":(%.1fs)", seconds);
    return base::localized("Interval") + text;
}

void VideoOptionView::initView() {
    const double w = bounds().width(), h = bounds().height();
    const double scale = ui::Screen::main().scale();
    contentView_ = ui::make<ui::View>(bounds());
    auto mask = ui::ShapeLayer::make();
    mask->setContentsScale(scale);
    mask->setFrame(bounds());
    mask->setPath(shapePath(w, h));
    mask->setFillColor(gfx::Color::black());
    // The mask cuts the blur and the controls to the bubble. The outline is a layer of the outer
    // view, not of the masked one, since half of its stroke lies outside the path and would be cut
    // off.
    contentView_->layer()->setMask(mask);
    addSubview(contentView_);
    auto outline = ui::ShapeLayer::make();
    outline->setContentsScale(scale);
    outline->setFrame(bounds());
    outline->setPath(shapePath(w, h));
    outline->setLineWidth(1);
    outline->setStrokeColor(gfx::Color::p3(170, 178, 189).withAlpha(0.5));
    outline->setFillColor(std::nullopt);
    outline->setLineCap(gfx::LineCap::Round);
    outline->setLineJoin(gfx::LineJoin::Round);
    layer()->addSublayer(outline);

    blurBgView_ = ui::make<ui::VisualEffectView>(bounds(), ui::BlurStyle::SystemThinMaterialDark);
    contentView_->addSubview(blurBgView_);
    intervalLabel_ = ui::make<ui::Label>(gfx::Rect{15, 25, w - 30, 20});
    intervalLabel_->setFont(gfx::Font::systemFont(16));
    intervalLabel_->setTextColor(kText);
    contentView_->addSubview(intervalLabel_);
    intervalSliderView_ = ui::make<CustomSliderView>(gfx::Rect{15, 55, w - 30, 30});
    intervalSliderView_->setMinimumValue(double(0.05f));
    intervalSliderView_->setMaximumValue(1);
    intervalSliderView_->setNumberType(2);
    // The slider holds this block and the view holds the slider, so a strong reference here would
    // keep both alive for good.
    intervalSliderView_->valueChangedBlock = [weak = weakSelf<VideoOptionView>()](double value) {
        auto self = weak.lock();
        if (!self) return;
        self->interval_ = value;
        self->intervalLabel_->setText(intervalText(value));
        if (self->intervalBlock) self->intervalBlock(value);
    };
    contentView_->addSubview(intervalSliderView_);
    qualityLabel_ = ui::make<ui::Label>(gfx::Rect{15, 100, w - 30, 20});
    qualityLabel_->setFont(gfx::Font::systemFont(16));
    qualityLabel_->setTextColor(kText);
    qualityLabel_->setText(base::localized("Quality") + ":");
    contentView_->addSubview(qualityLabel_);
    const auto titles = qualityTitles(videoRatio_);
    const double bw = (w - 30) / 2;
    for (std::size_t i = 0; i < 4; ++i) {
        // Two columns and two rows: with w = 230 a button is 100 wide, and i = 3 lands at x = 115,
        // y = 155.
        auto b = ui::make<ui::Button>(gfx::Rect{15 + bw * double(i % 2), 120 + 35.0 * double(i / 2), bw, 35});
        b->setTitle(titles[i]);
        b->titleLabel()->setFont(gfx::Font::systemFont(14, gfx::Font::Weight::Medium));
        b->setTitleColor(kText, ui::ControlState::Normal);
        b->setTitleColor(kAccent, ui::ControlState::Selected);
        b->setSelected(i == 0);
        auto weak = weakSelf<VideoOptionView>();
        b->addTarget(
            [weak](ui::Control& sender, const ui::Event*) {
                if (auto self = weak.lock()) self->qualityAction(static_cast<ui::Button&>(sender));
            },
            ui::ControlEvents::TouchUpInside);
        b->addTarget([](ui::Control& sender, const ui::Event*) { sender.setAlpha(0.5); }, ui::ControlEvents::TouchDown);
        b->addTarget([](ui::Control& sender, const ui::Event*) { sender.setAlpha(1); },
                     ui::ControlEvents::TouchUpOutside | ui::ControlEvents::TouchCancel);
        contentView_->addSubview(b);
        qualityButtons_[i] = b;
    }
    // Comes last because it fills the slider and the label made above.
    setInterval(double(0.1f));
}

void VideoOptionView::layoutSubviews() {
    ui::View::layoutSubviews();
    if (blurBgView_) blurBgView_->setFrame(bounds());
}

void VideoOptionView::setInterval(double seconds) {
    interval_ = seconds;
    // The checks allow a call before initView has made the views.
    if (intervalSliderView_) intervalSliderView_->setValue(seconds);
    if (intervalLabel_) intervalLabel_->setText(intervalText(seconds));
}

void VideoOptionView::qualityAction(ui::Button& sender) {
    sender.setEnabled(false);
    for (const auto& b : qualityButtons_) b->setSelected(b.get() == &sender);
    const std::string title = sender.title(ui::ControlState::Normal).value_or("");
    // "1280x720" splits at index 4 into 1280 and 720. Without an "x" the whole title is read as
    // the width and the height is 0.
    const auto x = title.find('x');
    const long width = std::atol(title.substr(0, x).c_str());
    const long height = x == std::string::npos ? 0 : std::atol(title.substr(x + 1).c_str());
    if (maxSizeBlock) maxSizeBlock(width, height);
    // Undoes the dimming of the touch down; the touches that end elsewhere are restored by their
    // own handler in initView.
    sender.setAlpha(1);
    sender.setEnabled(true);
}

}  // namespace vl
