/*
 * Edits a music lab's title, subtitle, elapsed time and total on a sheet: readFrom copies them in,
 * and writeTo copies them back. Both times are kept as whole seconds; setupViews turns their
 * quotient into the thumb's place, and a drag turns the thumb's place back into seconds. The
 * setters touch the labels and wheels but run no layout, so setupViews has to follow for the
 * progress row to match. The progress row is sized in multiples of u, a 420th of the content
 * width.
 */
#include "templates/collage-b/music_edit_view.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/base/localization.h"
#include "platform/gfx/font.h"
#include "platform/gfx/path.h"
#include "platform/ui/animation.h"
#include "platform/ui/blur_view.h"
#include "platform/ui/device.h"
#include "platform/ui/label.h"
#include "platform/ui/layer.h"
#include "platform/ui/make.h"
#include "platform/ui/pan.h"
#include "platform/ui/text_input.h"
#include "templates/collage-b/music_lab_view.h"

namespace vl {

namespace {

gfx::Color p3(int r, int g, int b) { return gfx::Color::displayP3(r / 255.0, g / 255.0, b / 255.0, 1); }
gfx::Color green() { return p3(4, 178, 106); }
gfx::Color idleGrey() { return p3(192, 192, 192); }

// A 64-bit long takes at most 20 characters with its sign, so 24 bytes hold it with the ending
// zero. 5 gives 05.
std::string twoDigits(long n) {
    char text[24];
    std::snprintf(text, sizeof text, "%02ld", n);
    return text;
}

}  // namespace

// --- Values -------------------------------------------------------------------------------------------

std::string MusicEditView::title() const { return titleTextField ? titleTextField->text() : std::string(); }
void MusicEditView::setTitle(const std::string& title) {
    if (titleTextField) titleTextField->setText(title);
}
std::string MusicEditView::subtitle() const { return subtitleTextField ? subtitleTextField->text() : std::string(); }
void MusicEditView::setSubtitle(const std::string& subtitle) {
    if (subtitleTextField) subtitleTextField->setText(subtitle);
}

void MusicEditView::setLeftTime(std::int64_t seconds) {
    leftTime_ = seconds;
    if (leftTimeLabel) leftTimeLabel->setText(MusicLabView::timeString(seconds));
}

// Splits the total for the wheels as it stores it: 270 seconds become minute row 4 and second row
// 30. initView calls this too, once the wheels have their data source.
void MusicEditView::setRightTime(std::int64_t seconds) {
    rightTime_ = seconds;
    maxMint = seconds / 60;
    maxSecs = seconds % 60;
    if (rightTimeLabel) rightTimeLabel->setText(MusicLabView::timeString(seconds));
    if (pickerView) {
        // A total the wheels cannot show (never made by this sheet) leaves them as they are.
        if (maxMint >= 0 && maxMint < 10) pickerView->selectRow(long(maxMint), 0, false);
        if (maxSecs >= 0) pickerView->selectRow(long(maxSecs), 1, false);
    }
}

// Another kind of lab is ignored, and a missing node or wording reads as an empty text, so the
// fields do not keep the text of the lab read before.
void MusicEditView::readFrom(const LabBaseView& lab) {
    const auto* music = dynamic_cast<const MusicLabView*>(&lab);
    if (!music) return;
    setTitle(music->titleNode && music->titleNode->wording ? *music->titleNode->wording : std::string());
    setSubtitle(music->subtitleNode && music->subtitleNode->wording ? *music->subtitleNode->wording : std::string());
    setLeftTime(music->leftTime());
    setRightTime(music->rightTime());
}

void MusicEditView::writeTo(LabBaseView& lab) const {
    auto* music = dynamic_cast<MusicLabView*>(&lab);
    if (!music) return;
    music->setTitleWording(title());
    music->setSubtitleWording(subtitle());
    music->setLeftTime(leftTime_);
    music->setRightTime(rightTime_);
}

void MusicEditView::setKeyboardHeight(double height) {
    keyboardHeight = height;
    setupViews();
}

// --- Building -----------------------------------------------------------------------------------------

void MusicEditView::initView() {
    LabTextSheet::initView();
    // The pan handler captures this weak pointer. The view holds the recognizer, so a strong
    // capture would make a cycle and neither would be freed.
    auto weak = weakSelf<MusicEditView>();
    blurView = ui::make<ui::VisualEffectView>(bounds(), ui::BlurStyle::SystemMaterialLight);
    addSubview(blurView);
    bodyView = ui::make<ui::View>(gfx::Rect{});
    addSubview(bodyView);

    auto field = [&](std::shared_ptr<ui::View>& item, std::shared_ptr<ui::TextField>& text, std::shared_ptr<ui::ShapeLayer>& dash,
                     const char* placeholder, const gfx::Font& font, const gfx::Color& colour) {
        item = ui::make<ui::View>(gfx::Rect{});
        item->setClipsToBounds(true);
        bodyView->addSubview(item);
        text = ui::make<ui::TextField>(gfx::Rect{});
        text->setTintColor(green());
        text->setReturnKeyType(ui::ReturnKeyType::Done);
        text->setClearButtonMode(ui::TextFieldViewMode::WhileEditing);
        text->setTextAlignment(gfx::TextAlignment::Center);
        text->setDelegate(std::static_pointer_cast<ui::TextFieldDelegate>(weak.lock()));
        text->setPlaceholder(base::localized(placeholder));
        text->setFont(font);
        text->setTextColor(colour);
        item->addSubview(text);
        dash = ui::ShapeLayer::make();
        dash->setFillColor(std::nullopt);
        // The path follows the item's own edge and the item clips, so only the inner half of the
        // stroke, 2.5 units, shows.
        dash->setLineWidth(5);
        dash->setLineCap(gfx::LineCap::Butt);
        dash->setLineDashPattern({5, 5});
        dash->setStrokeColor(p3(64, 64, 64));
        item->layer()->addSublayer(dash);
    };
    field(titleItemView, titleTextField, titleDashLayer, "Your Song", gfx::Font::systemFont(24, gfx::Font::Weight::Semibold),
          p3(0, 0, 0));
    field(subtitleItemView, subtitleTextField, subtitleDashLayer, "Great artist", gfx::Font::systemFont(18), p3(64, 64, 64));

    progItemView = ui::make<ui::View>(gfx::Rect{});
    progItemView->setClipsToBounds(true);
    bodyView->addSubview(progItemView);
    progBarView = ui::make<ui::View>(gfx::Rect{});
    progBarView->setBackgroundColor(p3(108, 104, 103));
    progBarView->setClipsToBounds(true);
    progItemView->addSubview(progBarView);
    progRailView = ui::make<ui::View>(gfx::Rect{});
    progRailView->setBackgroundColor(p3(43, 39, 38));
    progRailView->setClipsToBounds(true);
    progBarView->addSubview(progRailView);
    progThumbView = ui::make<ui::View>(gfx::Rect{});
    progThumbView->setBackgroundColor(p3(6, 5, 3));
    progThumbView->setClipsToBounds(true);
    // The thumb goes into the row and not into the bar: the bar clips its children and is 4 * u
    // high, which would cut the 24 * u thumb to a strip.
    progItemView->addSubview(progThumbView);
    thumbPanGesture = std::make_shared<ui::PanGestureRecognizer>([weak](ui::GestureRecognizer& g) {
        if (auto self = weak.lock()) self->panAction(static_cast<ui::PanGestureRecognizer&>(g));
    });
    progThumbView->addGestureRecognizer(thumbPanGesture);

    leftTimeLabel = ui::make<ui::Label>(gfx::Rect{});
    leftTimeLabel->setFont(gfx::Font::systemFont(32));
    leftTimeLabel->setText("02:00");
    leftTimeLabel->setTextColor(p3(102, 102, 102));
    // placeTimeLabel scales the label about this point and puts this point at the given position,
    // so the left edge stays put while the text's width changes. The total's label does the same
    // with its right edge.
    leftTimeLabel->layer()->setAnchorPoint({0, 0.5});
    bodyView->addSubview(leftTimeLabel);
    rightTimeLabel = ui::make<ui::Label>(gfx::Rect{});
    rightTimeLabel->setFont(gfx::Font::systemFont(32));
    rightTimeLabel->setText("04:30");
    rightTimeLabel->setTextColor(p3(0, 0, 0));
    rightTimeLabel->layer()->setAnchorPoint({1, 0.5});
    rightTimeLabel->setTextAlignment(gfx::TextAlignment::Right);
    bodyView->addSubview(rightTimeLabel);

    // Layout moves the picker but leaves its size alone, so this height also goes into the height
    // of the body.
    pickerView = ui::make<ui::PickerView>(gfx::Rect{0, 0, 200, 140});
    pickerView->setBackgroundColor(gfx::Color::clear());
    pickerView->setDelegate(std::static_pointer_cast<ui::PickerViewDelegate>(weak.lock()));
    pickerView->setDataSource(std::static_pointer_cast<ui::PickerViewDataSource>(weak.lock()));
    bodyView->addSubview(pickerView);
    dotLabel = ui::make<ui::Label>(gfx::Rect{0, 0, 60, 40});
    dotLabel->setFont(gfx::Font::boldSystemFont(20));
    dotLabel->setText(":");
    dotLabel->setTextColor(p3(0, 0, 0));
    dotLabel->setTextAlignment(gfx::TextAlignment::Center);
    dotLabel->setUserInteractionEnabled(false);
    bodyView->addSubview(dotLabel);
    // The rows have to be loaded before setRightTime can select any, so this pair stays after the
    // delegate and data source.
    pickerView->reloadAllComponents();
    setRightTime(rightTime_);
}

// --- Layout -------------------------------------------------------------------------------------------

double MusicEditView::contentWidth() const {
    // The shorter side is used so that the width is the same upright and sideways. A phone sheet
    // of 390 by 844 gets 350, a pad sheet of 768 by 1024 gets 499.2.
    const double m = std::min(bounds().width(), bounds().height());
    return ui::Device::isPad() ? m * 0.65 : m - 40;
}

void MusicEditView::placeTimeLabel(ui::Label& label, gfx::Point anchor, double height) {
    // The last call's scale is taken off first, so measuring and sizing happen at full size. A
    // fitting height of 40 for a wanted 16 then gives k 0.4; a fitting height of 0 would divide by
    // zero, so k stays 1.
    label.setTransform(gfx::AffineTransform::identity());
    const gfx::Size fit = label.sizeThatFits(bounds().size);
    label.setBounds({0, 0, fit.width, fit.height});
    const double k = fit.height > 0 ? height / fit.height : 1;
    label.setTransform(gfx::AffineTransform::scale(k, k));
    label.setCenter(anchor);
}

void MusicEditView::setupViews() {
    LabTextSheet::setupViews();
    if (!bodyView) return;
    blurView->setFrame(bounds());
    const double W = contentWidth(), u = W / 420;
    auto box = [](ui::View& item, ui::TextField& field, ui::ShapeLayer& dash, const gfx::Rect& frame) {
        item.setFrame(frame);
        field.setFrame(item.bounds());
        dash.setFrame(item.bounds());
        dash.setPath(gfx::Path::roundedRect(item.bounds(), 10));
    };
    const gfx::Rect titleBox{0.1 * W, 0, 0.8 * W, 50};
    box(*titleItemView, *titleTextField, *titleDashLayer, titleBox);
    box(*subtitleItemView, *subtitleTextField, *subtitleDashLayer, {0.1 * W, titleBox.maxY() + 12 * u, 0.8 * W, 50});
    // The progress row is placed from the title box.
    progItemView->setFrame({0.1 * W, titleBox.maxY() + 80 * u, 0.8 * W, 24 * u});
    const double barWidth = 0.8 * W, barHeight = 4 * u;
    progBarView->setFrame({0, 10 * u, barWidth, barHeight});
    // A total below one second gives 0 and no division. 120 of 270 seconds gives 0.444, so with W
    // 350 the rail covers 124.4 of the bar's 280.
    const double p = rightTime_ >= 1 ? double(float(leftTime_) / float(rightTime_)) : 0.0;
    progRailView->setFrame({0, 0, p * barWidth, barHeight});
    progBarView->layer()->setCornerRadius(barHeight / 2);
    progRailView->layer()->setCornerRadius(barHeight / 2);
    const double side = 24 * u;
    progThumbView->setBounds({0, 0, side, side});
    progThumbView->layer()->setCornerRadius(side / 2);
    // The bar starts at the row's left edge, so the rail's end can be used as it is for the
    // thumb's centre; 12 * u is the middle of the bar's height, 10 * u + 2 * u.
    progThumbView->setCenter({progRailView->frame().maxX(), 12 * u});

    const double rowY = progItemView->frame().maxY() + 16 * u;
    placeTimeLabel(*leftTimeLabel, {0.1 * W, rowY}, 16 * u);
    placeTimeLabel(*rightTimeLabel, {0.9 * W, leftTimeLabel->center().y}, 16 * u);
    const double pickerHeight = pickerView->bounds().height();
    pickerView->setCenter({W / 2, rightTimeLabel->frame().maxY() + pickerHeight / 2});
    dotLabel->setCenter(pickerView->center());

    const double bodyHeight = pickerView->frame().maxY();
    bodyView->setBounds({0, 0, W, bodyHeight});
    const double SW = bounds().width(), SH = bounds().height();
    if (keyboardHeight > 0) {
        gfx::Point c{SW / 2, SH - keyboardHeight - bodyHeight / 2};
        // Too tall a body is held at the top edge and runs behind the keyboard. With SH 390, a
        // keyboard of 200 and a body of 300, c.y would be 40 and the top at -110, so the centre
        // becomes 150.
        if (c.y - bodyHeight / 2 < 0) c = {SW / 2, bodyHeight / 2};
        bodyView->setCenter(c);
    } else {
        bodyView->setCenter({SW / 2, SH / 2});
    }
}

// --- Typing -------------------------------------------------------------------------------------------

bool MusicEditView::becomeFirstResponder() {
    if (titleTextField && subtitleTextField && !titleTextField->isEditing() && !subtitleTextField->isEditing())
        titleTextField->becomeFirstResponder();
    return true;
}

bool MusicEditView::resignFirstResponder() {
    if (titleTextField) titleTextField->resignFirstResponder();
    if (subtitleTextField) subtitleTextField->resignFirstResponder();
    return true;
}

// Colours both dashes at once, so moving straight from one field to the other leaves one green and
// one grey.
bool MusicEditView::textFieldShouldBeginEditing(ui::TextField& field) {
    const bool title = &field == titleTextField.get();
    if (titleDashLayer) titleDashLayer->setStrokeColor(title ? green() : idleGrey());
    if (subtitleDashLayer) subtitleDashLayer->setStrokeColor(title ? idleGrey() : green());
    return true;
}

bool MusicEditView::textFieldShouldReturn(ui::TextField& field) {
    ui::ShapeLayer* dash = &field == titleTextField.get() ? titleDashLayer.get() : subtitleDashLayer.get();
    if (dash) dash->setStrokeColor(idleGrey());
    field.resignFirstResponder();
    return true;
}

void MusicEditView::showTutorial() {
    if (!progThumbView) return;
    ui::Layer& layer = *progThumbView->layer();
    const gfx::Point from = layer.position();
    // Three rounds of 30 units right and back, half a second each way. It animates the layer only,
    // so the thumb's stored place and the times stay unchanged. The start is the current position,
    // so a layout must have run before.
    auto hint = ui::BasicAnimation::make("position");
    hint->fromValue = from;
    hint->toValue = gfx::Point{from.x + 30, from.y};
    hint->duration = 0.5;
    hint->autoreverses = true;
    hint->repeatCount = 3;
    hint->timingFunction = ui::TimingFunction::easeInEaseOut();
    hint->fillMode = ui::FillMode::Forwards;
    ui::startAnimation(layer, hint, "tutorial");
}

// --- The wheels of the total --------------------------------------------------------------------------

long MusicEditView::numberOfComponentsInPickerView(ui::PickerView&) { return 2; }
long MusicEditView::numberOfRowsInComponent(ui::PickerView&, long component) { return component == 0 ? 10 : 60; }
std::optional<double> MusicEditView::rowHeightForComponent(ui::PickerView&, long) { return 40.0; }

// A row's text is its own index, which is why didSelectRow can take the row number as minutes or
// seconds.
std::optional<gfx::AttributedString> MusicEditView::attributedTitleForRow(ui::PickerView&, long row, long) {
    gfx::TextAttributes attributes;
    attributes.font = gfx::Font::systemFont(16, gfx::Font::Weight::Medium);
    attributes.foregroundColor = p3(0, 0, 0);
    return gfx::AttributedString(twoDigits(row), attributes);
}

void MusicEditView::didSelectRow(ui::PickerView&, long row, long component) {
    if (component == 1)
        maxSecs = row;
    else
        maxMint = row;
    setRightTime(maxMint * 60 + maxSecs);
    // The elapsed time may not pass the total. With 120 of 270 seconds, turning the minutes to 1
    // makes the total 90 and pulls the elapsed time down to 90.
    if (rightTime_ < leftTime_) setLeftTime(rightTime_);
    setupViews();
}

// --- The thumb ----------------------------------------------------------------------------------------

void MusicEditView::panAction(ui::PanGestureRecognizer& gesture) {
    using State = ui::GestureRecognizerState;
    const State state = gesture.state();
    if (state == State::Began) {
        progThumbView->setBackgroundColor(green());
    } else if (state == State::Ended || state == State::Failed) {
        progThumbView->setBackgroundColor(p3(6, 5, 3));
    } else if (state == State::Changed || state == State::Cancelled) {
        const double boxWidth = progItemView->bounds().width();
        const double half = progThumbView->bounds().width() / 2;
        double x = progThumbView->center().x + gesture.translationInView(progItemView.get()).x;
        // Keeps the whole thumb inside the row. The row is 336 * u wide and half the thumb is 12 *
        // u, so f runs from 0.036 to 0.964, which for a total of 270 seconds gives 9 to 260.
        if (x + half > boxWidth)
            x = boxWidth - half;
        else if (x - half < 0)
            x = half;
        progThumbView->setCenter({x, progThumbView->center().y});
        // Resetting the translation makes the next call report only the movement since this one;
        // otherwise the whole drag would be added to the centre again each time.
        gesture.setTranslation({0, 0}, progItemView.get());
        const double f = boxWidth > 0 ? x / boxWidth : 0;
        setLeftTime(std::int64_t(std::trunc(f * double(rightTime_))));
        const double barWidth = progBarView->bounds().width();
        progRailView->setFrame({0, 0, f * barWidth, progBarView->bounds().height()});
        // While dragging the elapsed label is set 14 units high (the next layout makes it 16).
        const double W = bodyView->bounds().width(), u = W / 420;
        placeTimeLabel(*leftTimeLabel, {0.1 * W, progItemView->frame().maxY() + 16 * u}, 14 * u);
    }
}

}  // namespace vl
