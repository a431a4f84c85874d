/*
 * Builds, animates and tears down a modal panel for composing a list of colours. Construction lays
 * out the controls for all three ways at once, most of them transparent; choosing a way then
 * resizes the panel and fades in what that way needs. Slider moves, taps on swatches, additions
 * and deletions all work on one shared state: the colour list, the parallel list of swatch views,
 * and the index of the colour being edited. These must stay the same length and order, because the
 * index is used on both. A photo takes a detour through a background queue and replaces both lists
 * on return. Closing is final: it sets a flag that later steps check, and the result is delivered
 * only after the fade-out ends.
 */
#include "panels/add_color_popup_view.h"

#include <algorithm>
#include <array>
#include <string>
#include <cmath>

#include "app/shell/window_manager.h"
#include "platform/base/dispatch.h"
#include "platform/base/localization.h"
#include "platform/base/random.h"
#include "platform/gfx/named_image.h"
#include "platform/gfx/pixel_ops.h"
#include "platform/ui/make.h"
#include "platform/ui/screen.h"
#include "platform/ui/touch.h"
#include "platform/ui/view_animation.h"
#include "platform/ui/window.h"
#include "toolkit/color_function.h"

namespace vl {

namespace {

const gfx::Color kAccent = gfx::Color::p3(4, 178, 106);
const gfx::Color kEdge = gfx::Color::p3(168, 174, 176);
// Start or end scale for things that pop in or shrink away: the panel, added and deleted swatches,
// and the add button. Unlike a scale of zero, this is still an invertible transform.
const gfx::AffineTransform kTiny = gfx::AffineTransform::scale(0.01, 0.01);

// A colour's first three components in its own space, times 255, truncated (a grey colour's one
// component stands for all three).
std::array<long, 3> components255(const gfx::Color& color) {
    const std::vector<double>& c = color.components();
    std::array<long, 3> out{0, 0, 0};
    for (std::size_t i = 0; i < 3; ++i) {
        // Clamping the index repeats the last component when there are fewer than three, and an
        // empty list reads as 0. With four components the fourth is never reached.
        const double v = c.empty() ? 0 : c[std::min(i, c.size() - 1)];
        // Truncates rather than rounds, so 0.5 gives 127.5 and then 127. Components outside 0 to 1
        // are pinned: 1.2 gives 306 and then 255, and -0.1 gives -25 and then 0.
        out[i] = std::clamp(long(std::trunc(v * 255)), 0L, 255L);
    }
    return out;
}

// "Red: %ld" and its kin, through the localisation table.
std::string componentText(const char* name, long value) {
    // The whole pattern, placeholder included, is the lookup key, so the table needs entries such
    // as "Red: %ld" and not just "Red".
    std::string text = base::localized(std::string(name) + ": %ld");
    const std::size_t at = text.find("%ld");
    // The number is put in by text replacement, not by a printf call, so a translation cannot
    // cause a bad format read. A translation without the placeholder comes back as it is, with no
    // number.
    if (at != std::string::npos) text.replace(at, 3, std::to_string(value));
    return text;
}

}  // namespace

double AddColorPopupView::panelWidth() {
    const gfx::Rect screen = ui::Screen::main().bounds();
    // The smaller side is used so that the width is the same in portrait and landscape. A 390 by
    // 844 screen gives 370; an 834 by 1194 screen gives 814, cut to 500.
    return std::min(std::min(screen.width(), screen.height()) - 20, 500.0);
}

std::shared_ptr<AddColorPopupView> AddColorPopupView::showInVC(const std::shared_ptr<ui::ViewController>& vc,
                                                               AddColorCallback block) {
    auto popup = ui::make<AddColorPopupView>(ui::Screen::main().bounds());
    // The host and callback are stored after construction, so initView must not read them. The
    // closures it installs reach them later through the popup.
    popup->vc_ = vc;
    popup->callback_ = std::move(block);
    if (auto window = WindowManager::sharedInstance().window) window->addSubview(popup);
    popup->open();
    return popup;
}

// Creates every control up front and leaves those of the later steps at alpha 0 for chooseSource
// to reveal. The closures hold the popup weakly: the popup owns the controls and the controls own
// the closures, so a strong capture would form a cycle and keep the popup alive.
void AddColorPopupView::initView() {
    ui::View::initView();
    const double L = panelWidth();
    const double w = itemWidth();
    setBackgroundColor(gfx::Color::p3(0, 0, 0, 0));

    // The starting height fits only the three rows, which run from y = 80 to 230. Controls placed
    // further down are cut off by clipping until chooseSource enlarges the panel.
    bodyView_ = ui::make<ui::View>(gfx::Rect{0, 0, L, 260});
    bodyView_->setCenter({bounds().width() / 2, bounds().height() / 2});
    bodyView_->setBackgroundColor(gfx::Color::p3(0, 0, 0));
    bodyView_->layer()->setCornerRadius(16);
    bodyView_->setClipsToBounds(true);
    bodyView_->layer()->setBorderWidth(0.5);
    bodyView_->layer()->setBorderColor(kEdge.withAlpha(0.5));
    bodyView_->setTransform(kTiny);
    addSubview(bodyView_);

    titleLabel_ = ui::make<ui::Label>(gfx::Rect{0, 10, L, 60});
    titleLabel_->setTextAlignment(gfx::TextAlignment::Center);
    titleLabel_->setFont(gfx::Font::systemFont(18, gfx::FontWeight::Semibold));
    titleLabel_->setTextColor(gfx::Color::whiteColor());
    titleLabel_->setText(base::localized("Customize Color"));
    bodyView_->addSubview(titleLabel_);

    closeButton_ = ui::make<ui::Button>(gfx::Rect{0, 0, 50, 50});
    closeButton_->setImage(gfx::imageNamed("close-3"));
    closeButton_->setCenter({L - 35, 40});
    closeButton_->addTarget(
        [weak = weakSelf<AddColorPopupView>()](ui::Control& button, const ui::Event*) {
            // Never enabled again, since closing cannot be undone.
            button.setEnabled(false);
            if (auto self = weak.lock()) self->close(nullptr);
        },
        ui::ControlEvents::TouchUpInside);
    bodyView_->addSubview(closeButton_);

    // The three ways.
    struct Row {
        // Points at the member that will own the row, so one loop can both build the rows and fill
        // the three members.
        std::shared_ptr<ColorOptionView>* view;
        const char* title;
        long source;
    } rows[] = {{&solidColorView_, "Solid Color", SourceSolid},
                {&gradColorView_, "Gradient Color", SourceGradient},
                {&imgColorView_, "Colors from image", SourceImage}};
    double y = 80;
    for (const Row& r : rows) {
        auto row = ui::make<ColorOptionView>(gfx::Rect{15, y, L - 30, 50});
        row->titleLabel()->setText(base::localized(r.title));
        row->clickBlock = [weak = weakSelf<AddColorPopupView>(), source = r.source](ColorOptionView&) {
            if (auto self = weak.lock()) self->chooseSource(source);
        };
        bodyView_->addSubview(row);
        *r.view = row;
        y += 50;
    }
    // The previews take the first entry of each list, so neither list may be empty.
    solidColorView_->colorView()->setBackgroundColor(ColorFunction::allColorList().front());
    gradColorView_->gradLayer()->setColors(ColorFunction::thumbGradientList().front());
    imgColorView_->colorView()->setHidden(true);
    imgColorView_->iconView()->setImage(gfx::imageNamed("album"));

    // Hidden until a way is chosen.
    photoButton_ = ui::make<ui::Button>(gfx::Rect{0, 0, 100, 75});
    photoButton_->setCenter({L / 2, 117.5});
    photoButton_->setContentMode(ui::ContentMode::ScaleAspectFill);
    if (auto* imageView = photoButton_->imageView()) imageView->setContentMode(ui::ContentMode::ScaleAspectFill);
    photoButton_->setClipsToBounds(true);
    photoButton_->layer()->setCornerRadius(8);
    photoButton_->layer()->setBorderWidth(1);
    photoButton_->layer()->setBorderColor(kEdge);
    photoButton_->setAlpha(0);
    photoButton_->addTarget(
        [weak = weakSelf<AddColorPopupView>()](ui::Control& button, const ui::Event*) {
            auto self = weak.lock();
            if (!self) return;
            button.setEnabled(false);
            self->openPhotoPicker();
            button.setEnabled(true);
        },
        ui::ControlEvents::TouchUpInside);
    bodyView_->addSubview(photoButton_);

    addButton_ = ui::make<ui::Button>(gfx::Rect{0, 0, w, 45});
    addButton_->setImage(gfx::imageNamed("add"));
    // The button is 45 high and a swatch item 75, so centres at 102.5 and 117.5 put both tops at y
    // = 80.
    addButton_->setCenter({L / 2, 102.5});
    addButton_->setAlpha(0);
    addButton_->setEnabled(false);  // until the gradient way has faded in
    addButton_->addTarget(
        [weak = weakSelf<AddColorPopupView>()](ui::Control&, const ui::Event*) {
            if (auto self = weak.lock()) self->addColor();
        },
        ui::ControlEvents::TouchUpInside);
    bodyView_->addSubview(addButton_);

    // The first swatch has no click or delete block yet. In the solid way it stays like that; in
    // the gradient way addColor wires it once there is a second colour to choose between.
    auto first = makeItem({L / 2, 117.5});
    first->updateWithRed(255, 255, 255);
    first->setAlpha(0);
    bodyView_->addSubview(first);
    itemViewArray_ = {first};

    // Vertical plan: the labels sit at 170, 240 and 310, each with its slider 30 below. The last
    // slider ends at 370.
    const double swatchBottom = 117.5 + 75.0 / 2;  // 155
    double top = swatchBottom + 15;
    makeComponentLabel(redLabel_, top, "Red");
    redSlider_ = makeSlider(top + 30, 0);
    top += 70;
    makeComponentLabel(greenLabel_, top, "Green");
    greenSlider_ = makeSlider(top + 30, 1);
    top += 70;
    makeComponentLabel(blueLabel_, top, "Blue");
    blueSlider_ = makeSlider(top + 30, 2);

    // With top at 310 this gives y = 400: 30 down to the slider, 30 for its height and 30 of gap.
    // The button ends at 445, inside the 480 high panel of the solid and gradient ways.
    doneButton_ = ui::make<ui::Button>(gfx::Rect{20, top + 30 + 30 + 30, L - 40, 45});
    doneButton_->setTitle(base::localized("Submit"));
    doneButton_->setTitleColor(gfx::Color::whiteColor());
    if (auto* label = doneButton_->titleLabel()) label->setFont(gfx::Font::systemFont(18, gfx::FontWeight::Semibold));
    doneButton_->setBackgroundColor(kAccent);
    doneButton_->layer()->setCornerRadius(10);
    doneButton_->setAlpha(0);
    doneButton_->addTarget(
        [weak = weakSelf<AddColorPopupView>()](ui::Control& button, const ui::Event*) {
            button.setEnabled(false);
            if (auto self = weak.lock()) self->submit();
        },
        ui::ControlEvents::TouchUpInside);
    bodyView_->addSubview(doneButton_);

    // One white entry to match the one white swatch above, so the index is valid from the start
    // and the sliders have a colour to edit.
    colorArray_ = {gfx::Color::p3(255, 255, 255)};
    idx_ = 0;

    tapGesture_ = std::make_shared<ui::TapGestureRecognizer>([weak = weakSelf<AddColorPopupView>()](ui::GestureRecognizer&) {
        if (auto self = weak.lock()) self->close(nullptr);
    });
    tapGesture_->setDelegate(std::static_pointer_cast<ui::GestureRecognizerDelegate>(weakSelf<AddColorPopupView>().lock()));
    addGestureRecognizer(tapGesture_);
}

// Stores the label in the caller's member and starts it at 255, in step with the sliders and the
// white first colour.
ui::Label* AddColorPopupView::makeComponentLabel(std::shared_ptr<ui::Label>& label, double y, const char* name) {
    label = ui::make<ui::Label>(gfx::Rect{20, y, panelWidth() - 40, 20});
    label->setFont(gfx::Font::systemFont(16, gfx::FontWeight::Medium));
    label->setTextColor(gfx::Color::p3(240, 240, 240));
    label->setText(componentText(name, 255));
    label->setAlpha(0);
    bodyView_->addSubview(label);
    return label.get();
}

// The component number (0 red, 1 green, 2 blue) is fixed in the closure, which lets the three
// sliders share sliderMoved.
std::shared_ptr<ColorSliderView> AddColorPopupView::makeSlider(double y, int component) {
    auto slider = ui::make<ColorSliderView>(gfx::Rect{20, y, panelWidth() - 40, 30});
    slider->setMinimumValue(0);
    slider->setMaximumValue(255);
    slider->setValue(255);
    slider->setAlpha(0);
    slider->valueChangedBlock = [weak = weakSelf<AddColorPopupView>(), component](double value) {
        if (auto self = weak.lock()) self->sliderMoved(component, value);
    };
    bodyView_->addSubview(slider);
    return slider;
}

std::shared_ptr<ColorItemView> AddColorPopupView::makeItem(gfx::Point center) {
    // The item is 45 + 30 = 75 high, so a centre at y = 117.5 spans 80 to 155. The slider layout
    // in initView counts on that lower edge.
    auto item = ui::make<ColorItemView>(gfx::Rect{0, 0, itemWidth(), double(kItemHeight) + 30});
    item->setCenter(center);
    return item;
}

// Lets the closing tap begin only outside the panel. The panel is a direct subview, so its frame
// and the touch location are in the same coordinates. A null touch is refused.
bool AddColorPopupView::shouldReceiveTouch(ui::GestureRecognizer*, const ui::Touch* touch) {
    return touch && !bodyView_->frame().contains(touch->locationInView(this));
}

void AddColorPopupView::open() {
    auto weak = weakSelf<AddColorPopupView>();
    // The animation blocks here capture by reference and so must run before animate returns. The
    // completion runs later and therefore carries only a weak pointer.
    ui::animate(0.2, [&] { setBackgroundColor(gfx::Color::p3(0, 0, 0, 0.65)); });
    ui::animate(0.5, 0, ui::Spring{0.5, 0}, ui::AnimationOptions::None, [&] { bodyView_->setTransform({}); },
                [weak](bool) {
                    // If closing began while the panel was still springing open, close has already
                    // disabled the tap, and this check keeps it from being enabled again.
                    if (auto self = weak.lock(); self && !self->closing_) self->tapGesture_->setEnabled(true);
                });
}

void AddColorPopupView::chooseSource(long source) {
    // The choice is made once. Rows stay in place while they fade, so a tap on a second row must
    // be ignored here.
    if (source_ >= 0 || closing_) return;
    source_ = source;
    const double L = panelWidth();
    const double w = itemWidth();
    const double height = source == SourceImage ? 325 : 480;
    // The photo way has no sliders, so the button moves up: at 45 high its centre is 282.5 and its
    // bottom 305, leaving 20 of the 325 high panel. The move is made before the animation, while
    // the button is still transparent.
    if (source == SourceImage) doneButton_->setCenter({L / 2, 305 - doneButton_->bounds().height() / 2});
    auto weak = weakSelf<AddColorPopupView>();
    ui::animate(
        0.3,
        [&] {
            // Restoring the centre after the resize makes the panel grow equally upwards and
            // downwards.
            const gfx::Point centre = bodyView_->center();
            bodyView_->setBounds({0, 0, L, height});
            bodyView_->setCenter(centre);
            for (auto* row : {&solidColorView_, &gradColorView_, &imgColorView_}) (*row)->setAlpha(0);
            doneButton_->setAlpha(1);
            if (source == SourceImage) {
                photoButton_->setAlpha(1);
                return;
            }
            itemViewArray_.front()->setAlpha(1);
            for (auto* v : {redLabel_.get(), greenLabel_.get(), blueLabel_.get()}) v->setAlpha(1);
            for (auto* v : {redSlider_.get(), greenSlider_.get(), blueSlider_.get()}) v->setAlpha(1);
            if (source == SourceGradient) {
                addButton_->setAlpha(1);
                const double addW = addButton_->bounds().width();
                // Centres the swatch and the add button as a pair. With L = 370 and both about
                // 69.2 wide, x0 is about 115.8, and the centres land near 150.4 and 219.6.
                // addColor gives the same layout for a count of one.
                const double x0 = (L - addW - w) / 2;
                itemViewArray_.front()->setCenter({x0 + w / 2, itemViewArray_.front()->center().y});
                addButton_->setCenter({x0 + w + addW / 2, addButton_->center().y});
            }
        },
        [weak](bool) {
            auto self = weak.lock();
            if (!self) return;
            // The rows are not needed again, so they leave the panel and their members become
            // null. After this the row accessors return null pointers.
            for (auto* row : {&self->solidColorView_, &self->gradColorView_, &self->imgColorView_}) {
                if (*row) (*row)->removeFromSuperview();
                row->reset();
            }
            if (self->source_ == SourceGradient) self->addButton_->setEnabled(true);
        });
    // Opens the picker at once, without a second tap. The photo button stays as the way to try
    // again after a cancel or to pick another picture.
    if (source == SourceImage) openPhotoPicker();
}

// Loads a colour into the red, green and blue fields, sliders and labels. It does not touch the
// colour list or the swatches, so callers set those themselves.
void AddColorPopupView::showComponentsOf(const gfx::Color& color) {
    const auto c = components255(color);
    red_ = c[0];
    green_ = c[1];
    blue_ = c[2];
    redSlider_->setValue(double(red_));
    greenSlider_->setValue(double(green_));
    blueSlider_->setValue(double(blue_));
    redLabel_->setText(componentText("Red", red_));
    greenLabel_->setText(componentText("Green", green_));
    blueLabel_->setText(componentText("Blue", blue_));
}

void AddColorPopupView::sliderMoved(int component, double value) {
    // The slider's fraction is dropped, so 127.9 is stored and shown as 127.
    const long v = std::clamp(long(value), 0L, 255L);
    if (component == 0) {
        red_ = v;
        redLabel_->setText(componentText("Red", v));
    } else if (component == 1) {
        green_ = v;
        greenLabel_->setText(componentText("Green", v));
    } else {
        blue_ = v;
        blueLabel_->setText(componentText("Blue", v));
    }
    // The edit goes to the selected entry, in both the list and its swatch, so that the two keep
    // showing the same colour.
    if (idx_ < 0 || idx_ >= long(colorArray_.size())) return;
    colorArray_[std::size_t(idx_)] = ColorItemView::srgbColor(red_, green_, blue_);
    if (idx_ < long(itemViewArray_.size())) itemViewArray_[std::size_t(idx_)]->updateWithRed(red_, green_, blue_);
}

long AddColorPopupView::indexOf(const ColorItemView& item) const {
    for (std::size_t i = 0; i < itemViewArray_.size(); ++i)
        if (itemViewArray_[i].get() == &item) return long(i);
    // A deleted swatch stays on screen while it shrinks but is no longer in the array. A tap on it
    // gets -1 here, which selectItem and deleteItem ignore.
    return -1;
}

void AddColorPopupView::wireGradientItem(const std::shared_ptr<ColorItemView>& item) {
    auto weak = weakSelf<AddColorPopupView>();
    item->clickBlock = [weak](ColorItemView& swatch) {
        if (auto self = weak.lock()) self->selectItem(swatch);
    };
    item->deleteBlock = [weak](ColorItemView& swatch) {
        if (auto self = weak.lock()) self->deleteItem(swatch);
    };
}

// Appends a random colour, selects it and slides the row along to make room. The new swatch is
// created at its final place and grows there while the others move.
void AddColorPopupView::addColor() {
    if (long(colorArray_.size()) >= kMaxColors) return;
    // Blocks another add until this animation ends. The completion enables the button even at five
    // colours, where the size check above turns the tap away.
    addButton_->setEnabled(false);
    const std::vector<gfx::Color> list = ColorFunction::thumbColorList();
    // The remainder needs a list that is not empty; with no entries it would divide by zero.
    const gfx::Color color = list[base::random32() % list.size()];
    colorArray_.push_back(color);
    idx_ = long(colorArray_.size()) - 1;
    showComponentsOf(color);

    const double L = panelWidth(), w = itemWidth(), addW = addButton_->bounds().width();
    const long n = long(colorArray_.size());
    const double x0WithAdd = (L - double(n) * w - addW) / 2;
    // Up to four swatches share the row with the add button; at five the button shrinks away and
    // the swatches are centred alone. With L = 370, two swatches start at about 81.2 and five at
    // about 11.9. The 4 is tied to kMaxColors, so a new limit needs a change here and in the
    // transform test below.
    const double x0 = n > 4 ? (L - double(n) * w) / 2 : x0WithAdd;
    auto item = makeItem({x0 + w * double(n - 1) + w / 2, 117.5});
    item->colorView()->setBackgroundColor(color);
    item->updateWithRed(red_, green_, blue_);
    item->setTransform(kTiny);
    bodyView_->addSubview(item);
    itemViewArray_.push_back(item);

    auto weak = weakSelf<AddColorPopupView>();
    ui::animate(
        0.3,
        [&] {
            double x = x0;
            for (std::size_t i = 0; i < itemViewArray_.size(); ++i) {
                const auto& v = itemViewArray_[i];
                v->setCenter({x + w / 2, v->center().y});
                x += w;
                v->deleteButton()->setAlpha(1);
                v->setSelected(long(i) == idx_);
            }
            item->setTransform({});
            if (n > 4) addButton_->setTransform(kTiny);
            addButton_->setCenter({x0WithAdd + double(n) * w + addW / 2, addButton_->center().y});
        },
        [weak](bool) {
            if (auto self = weak.lock()) self->addButton_->setEnabled(true);
        });
    // Wires the whole row, not just the new swatch, because the first one was created without
    // blocks. Setting them again on the others simply replaces equal ones.
    for (const auto& v : itemViewArray_) wireGradientItem(v);
}

void AddColorPopupView::selectItem(ColorItemView& item) {
    const long i = indexOf(item);
    if (i < 0 || i >= long(colorArray_.size())) return;
    idx_ = i;
    for (std::size_t k = 0; k < itemViewArray_.size(); ++k) itemViewArray_[k]->setSelected(long(k) == idx_);
    showComponentsOf(colorArray_[std::size_t(idx_)]);
}

void AddColorPopupView::deleteItem(ColorItemView& item) {
    const long removed = indexOf(item);
    // The last swatch cannot be deleted, so the list is never empty and the index always has an
    // entry to point at.
    if (removed < 0 || itemViewArray_.size() < 2 || removed >= long(colorArray_.size())) return;
    // Keeps the view alive after the array drops it. The completion below shares this pointer
    // until the shrink has finished and the view is removed.
    std::shared_ptr<ColorItemView> gone = itemViewArray_[std::size_t(removed)];
    colorArray_.erase(colorArray_.begin() + removed);
    itemViewArray_.erase(itemViewArray_.begin() + removed);
    // Selection moves to the left neighbour of the deleted colour, whichever one was selected
    // before. Deleting the third of three (index 2) selects index 1; deleting the first selects
    // the new first.
    idx_ = removed == 0 ? 0 : removed - 1;

    const double L = panelWidth(), w = itemWidth(), addW = addButton_->bounds().width();
    const long n = long(colorArray_.size());
    // At most four swatches remain, so there is always a place for the add button. The second w
    // stands for its width, since initView made it one item wide.
    const double x0 = (L - double(n) * w - w) / 2;
    ui::animate(
        0.3,
        [&] {
            double x = x0;
            for (std::size_t i = 0; i < itemViewArray_.size(); ++i) {
                const auto& v = itemViewArray_[i];
                v->setCenter({x + w / 2, v->center().y});
                x += w;
                v->deleteButton()->setAlpha(n >= 2 ? 1 : 0);
                v->setSelected(long(i) == idx_);
            }
            addButton_->setCenter({x0 + double(n) * w + addW / 2, addButton_->center().y});
            // Brings the add button back to full size when the row drops from five to four;
            // otherwise it changes nothing.
            addButton_->setTransform({});
            gone->setTransform(kTiny);
        },
        [gone](bool) { gone->removeFromSuperview(); });
    showComponentsOf(colorArray_[std::size_t(idx_)]);
}

void AddColorPopupView::openPhotoPicker() {
    auto vc = vc_.lock();
    // A picker that is still held means one is already showing. Both delegate answers clear the
    // member, which is what allows the next one to open.
    if (!vc || imgPicker_) return;
    imgPicker_ = std::make_shared<services::ImagePickerController>();
    imgPicker_->setDelegate(std::static_pointer_cast<services::ImagePickerDelegate>(weakSelf<AddColorPopupView>().lock()));
    vc->presentViewController(imgPicker_, true);
}

void AddColorPopupView::didCancel(services::ImagePickerController& picker) {
    picker.dismissViewControllerAnimated(true);
    imgPicker_.reset();
}

void AddColorPopupView::didFinishPickingImage(services::ImagePickerController& picker, const gfx::ImagePtr& originalImage,
                                              const std::string&) {
    // The member may be the last owner of the picker that is making this call. The local copy
    // keeps it alive until the function returns.
    auto keepPicker = imgPicker_;
    picker.dismissViewControllerAnimated(true);
    imgPicker_.reset();
    if (!originalImage) return;
    image_ = originalImage;
    photoButton_->setImage(originalImage);
    auto weak = weakSelf<AddColorPopupView>();
    // The picture is immutable and shared; nothing else is read off the main thread.
    base::DispatchQueue::global(base::QueuePriority::High).async([weak, picture = originalImage] {
        std::vector<gfx::Color> colors;
        // An image without a bitmap leaves the list empty, which applyPhotoColors treats as
        // nothing found.
        if (picture->bitmap()) colors = gfx::dominantColors(*picture->bitmap(), int(kMaxColors));
        base::DispatchQueue::main().async([weak, colors = std::move(colors)] {
            auto self = weak.lock();
            // A popup that has left the photo way (closing or gone) drops the answer.
            if (!self || self->closing_ || self->source_ != SourceImage) return;
            self->applyPhotoColors(colors);
        });
    });
}

void AddColorPopupView::applyPhotoColors(const std::vector<gfx::Color>& colors) {
    const double L = panelWidth(), w = itemWidth();
    // Both lists are replaced together, dropping the initial white swatch or those of an earlier
    // photo. With no colours found, the previous lists and index stay as they are.
    if (!colors.empty()) {
        for (const auto& v : itemViewArray_) v->removeFromSuperview();
        itemViewArray_.clear();
        colorArray_ = colors;
        idx_ = 0;
    }
    showComponentsOf(colorArray_[std::size_t(idx_)]);
    for (const gfx::Color& color : colors) {
        auto item = makeItem({L / 2, 212.5});
        item->colorView()->setBackgroundColor(color);
        // Photo swatches start marked and each tap flips only its own mark, so several can be
        // marked at once. The editing index plays no part in that.
        item->setSelected(true);
        const auto c = components255(color);
        item->updateWithRed(c[0], c[1], c[2]);
        item->clickBlock = [](ColorItemView& swatch) { swatch.setSelected(!swatch.selected()); };
        bodyView_->addSubview(item);
        itemViewArray_.push_back(item);
    }
    if (colors.empty()) return;
    // The new swatches start stacked in the middle and fan out. Three of them with L = 370 end up
    // centred near 115.8, 185 and 254.2.
    ui::animate(0.3, [&] {
        double x = (L - double(colorArray_.size()) * w) / 2;
        for (const auto& v : itemViewArray_) {
            v->setCenter({x + w / 2, v->center().y});
            x += w;
        }
    });
}

// Collects the colours before the fade starts, from the swatches in row order rather than from the
// colour list. Marks are consulted only in the photo way, because elsewhere selected means the one
// being edited.
void AddColorPopupView::submit() {
    std::vector<gfx::Color> colors;
    for (const auto& item : itemViewArray_)
        if (source_ != SourceImage || item->selected()) colors.push_back(item->fillColor());
    close([weak = weakSelf<AddColorPopupView>(), colors]() mutable {
        // This lock succeeds because close holds the popup strongly while it runs the completion.
        auto self = weak.lock();
        if (!self) return;
        if (auto block = std::move(self->callback_)) block(std::move(colors));
    });
}

void AddColorPopupView::close(std::function<void()> completion) {
    // Only the first close counts. A later one returns here and its completion is dropped, so the
    // callback cannot run twice.
    if (closing_) return;
    closing_ = true;
    tapGesture_->setEnabled(false);
    // Removal from the window may release the last other reference, so the completion owns the
    // popup until it has finished.
    auto self = weakSelf<AddColorPopupView>().lock();  // kept until removed
    ui::animate(
        0.3, 0, ui::AnimationOptions::None,
        [&] {
            bodyView_->setAlpha(0);
            setBackgroundColor(gfx::Color::p3(0, 0, 0, 0));
        },
        [self, completion = std::move(completion)](bool) {
            // The popup leaves the window before the completion runs, so a host can put up new
            // views from its callback without this one still lying on top.
            self->removeFromSuperview();
            if (completion) completion();
        });
}

}  // namespace vl
