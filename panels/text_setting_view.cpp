/*
 * Builds a horizontally scrolling row of columns that edit one shared text node, and a sheet that
 * slides up over the host with fonts, styles or more colours. initView creates the controls and
 * binds a fresh node; setTextNode swaps the node and copies its values into the controls. In the
 * other direction, a control's handler writes to textNode_ in place and calls changed(), which
 * hands the same pointer to updateBlock. initExtraView raises the sheet, the action that asked for
 * it adds the content, and extraCloseAction takes it down after its animation. The content views
 * outlive a closed sheet and are reused.
 */
#include "panels/text_setting_view.h"

#include <cmath>
#include <cstdlib>

#include "app/shell/sd_iphone_version.h"
#include "app/shell/window_manager.h"
#include "panels/recent_colors.h"
#include "platform/base/localization.h"
#include "platform/base/log.h"
#include "platform/gfx/named_image.h"
#include "platform/ui/make.h"
#include "platform/ui/screen.h"
#include "platform/ui/view_animation.h"

namespace vl {

namespace {

const gfx::Color kLabelColor = gfx::Color::p3(241, 244, 248);
const gfx::Color kSheetColor = gfx::Color::p3(26, 30, 42);
constexpr double kColumnWidth = 250;
constexpr double kControlHeight = 35;

// Columns are 250 wide with a gap of 25, after a left margin of 30: column 0 starts at 30, column
// 1 at 305, column 2 at 580.
double columnX(long k) { return 30 + 275 * double(k); }

// The number a preset title starts with ("20pt" -> 20, "75%" -> 75).
long presetNumber(const std::string& title) { return std::strtol(title.c_str(), nullptr, 10); }

}  // namespace

// The titles double as data: the handlers get the value by parsing the leading digits with
// presetNumber. A title that does not start with a number would parse as 0.
const std::vector<std::string>& TextSettingView::fontSizeArray() {
    static const std::vector<std::string> presets = {"10pt", "20pt", "50pt", "80pt", "100pt"};
    return presets;
}

const std::vector<std::string>& TextSettingView::textAlphaArray() {
    static const std::vector<std::string> presets = {"20%", "50%", "75%", "80%"};
    return presets;
}

const std::vector<std::string>& TextSettingView::angleArray() {
    static const std::vector<std::string> presets = {"30\u00ba", "45\u00ba", "60\u00ba", "90\u00ba"};
    return presets;
}

// Maps a node's angle onto the slider's range of 0 to 360. 450 gives 90 and -30 gives 330. A
// negative whole turn lands on the upper end: -360 gives 360 - 0 = 360, while +360 gives 0.
std::int64_t TextSettingView::sliderAngle(std::int64_t angle) {
    if (angle >= 0) return angle % 360;
    return 360 - ((-angle) % 360);
}

// The sheet hangs in a view above the panel, not in the panel itself, so it would stay on screen
// if it were not removed here.
TextSettingView::~TextSettingView() {
    // The full colour strip goes first, while the text colour strip it may store is still here.
    if (extraView_) extraView_->removeFromSuperview();
    // The strip's deallocBlock reaches the text thumbs through a weak pointer. Left to member
    // destruction, the thumbs could be gone first, the lock would fail and the recent colours
    // would not be written.
    if (colorMoreView_) {
        colorMoreView_->removeFromSuperview();
        colorMoreView_.reset();
    }
}

// --- Building ----------------------------------------------------------------------------------------

double TextSettingView::addColumnLabel(const std::string& key, bool regularWeight) {
    // Each call claims the next column, so the order of calls is the order on screen and a column
    // that is left out leaves no gap. The returned x places the column's controls under the label.
    const double x = columnX(columns_++);
    auto label = ui::make<ui::Label>(gfx::Rect{x, 0, kColumnWidth, 25});
    label->setTextColor(kLabelColor);
    label->setFont(gfx::Font::systemFont(16, regularWeight ? gfx::FontWeight::Regular : gfx::FontWeight::Medium));
    label->setText(base::localized(key));
    contentScrollView_->addSubview(label);
    labels_.push_back(label);
    return x;
}

std::shared_ptr<TextSegmentedControl> TextSettingView::addSegments(std::vector<TextSegmentedControl::Item> items,
                                                                   const gfx::Rect& frame, std::int64_t selected) {
    auto control = TextSegmentedControl::initWithItems(std::move(items));
    control->setFrame(frame);
    // A selection of -1 starts with no segment marked. Callers assign valueChangedBlock after this
    // returns, so the starting selection cannot reach a handler.
    control->setSelectedSegmentIndex(selected);
    contentScrollView_->addSubview(control);
    return control;
}

std::shared_ptr<CustomSliderView> TextSettingView::addSlider(const gfx::Rect& frame, double minimum, double maximum,
                                                             std::int64_t numberType, const std::string& unit) {
    // No starting value is set here. The callers that set none, font size and rotation, get theirs
    // from setTextNode at the end of initView.
    auto slider = ui::make<CustomSliderView>(frame);
    slider->setMinimumValue(minimum);
    slider->setMaximumValue(maximum);
    slider->setNumberType(numberType);
    slider->setUnitString(unit);
    contentScrollView_->addSubview(slider);
    return slider;
}

std::shared_ptr<TextColorThumbs> TextSettingView::addThumbs(const gfx::Rect& frame, bool allowClear, const char* key,
                                                            MoreColorType role) {
    auto thumbs = ui::make<TextColorThumbs>(frame, allowClear, false);
    // With nothing stored under the key, the thumbs keep the list they were created with.
    if (auto stored = readRecentColors(key)) showStoredColors(*thumbs, *stored);
    contentScrollView_->addSubview(thumbs);
    (void)role;
    return thumbs;
}

// Every handler that edits the node ends here, after its write, so the host sees the new value.
// Without a block the edit still stands in the node, but nobody is told.
void TextSettingView::changed() {
    if (updateBlock && textNode_) updateBlock(textNode_);
}

// The allow flags are read while the columns are built, so they must be set before this runs.
// Handlers hold the panel weakly: the panel owns the controls and the controls own the handlers,
// so a strong pointer would form a cycle and the panel would never be freed.
void TextSettingView::initView() {
    ui::View::initView();
    contentScrollView_ = ui::make<ui::ScrollView>(bounds());
    contentScrollView_->setShowsHorizontalScrollIndicator(false);
    contentScrollView_->setShowsVerticalScrollIndicator(false);
    // Keeps safe area insets from shifting the content, so the columns stay at the offsets
    // computed here.
    contentScrollView_->setContentInsetAdjustmentBehavior(ui::ScrollViewContentInsetAdjustmentBehavior::Never);
    addSubview(contentScrollView_);
    auto weak = weakSelf<TextSettingView>();
    auto item = [](const char* key) { return TextSegmentedControl::Item(base::localized(key)); };
    auto picture = [](const char* name) { return TextSegmentedControl::Item(gfx::imageNamed(name)); };
    auto titles = [](const std::vector<std::string>& list) {
        std::vector<TextSegmentedControl::Item> items;
        for (const auto& t : list) items.emplace_back(t);
        return items;
    };

    // Font name and style.
    double x = addColumnLabel("Font Name:", false);
    fontNameButton_ = ui::make<ui::Button>(gfx::Rect{x, 40, kColumnWidth, kControlHeight});
    fontNameButton_->setContentHorizontalAlignment(ui::ContentHorizontalAlignment::Left);
    fontNameButton_->titleLabel()->setFont(gfx::Font::systemFont(24, gfx::FontWeight::Medium));
    fontNameButton_->setTitleColor(gfx::Color::whiteColor());
    // Only a first title; the setTextNode call that ends initView replaces it with the node's font
    // name.
    fontNameButton_->setTitle(std::string("HelveticaNeue"));
    fontNameButton_->addTarget(
        [weak](ui::Control&, const ui::Event*) {
            if (auto self = weak.lock()) self->fontNameAction();
        },
        ui::ControlEvents::TouchUpInside);
    contentScrollView_->addSubview(fontNameButton_);
    styleControl_ = addSegments({item("Regular"), item("Font Medium"), item("Bold"), picture("more")},
                                {x, 90, kColumnWidth, kControlHeight}, 0);
    // Segments 0 to 2 are stored directly as fontType. Segment 3 is the "more" picture: it opens
    // the sheet and leaves the node as it is.
    styleControl_->valueChangedBlock = [weak](std::int64_t index) {
        auto self = weak.lock();
        if (!self) return;
        if (index == 3) {
            self->moreStyleAction();
            return;
        }
        if (index < 0 || index > 2) return;
        self->textNode_->fontType = index;
        self->changed();
        // The title is read back after changed(), because the host's block receives the node and
        // may have altered its fontName in response to the new style.
        self->fontNameButton_->setTitle(self->textNode_->fontName);
    };

    // Size.
    if (allowFontSize_) {
        x = addColumnLabel("Font Size:", false);
        // The upper limit follows the device: on a screen 390 points wide the slider runs from 5
        // to 390.
        fontSizeSlider_ = addSlider({x, 40, kColumnWidth, kControlHeight}, 5, ui::Screen::main().bounds().width(), 0, "pt");
        fontSizeSlider_->valueChangedBlock = [weak](double value) {
            auto self = weak.lock();
            if (!self) return;
            // The node holds whole sizes, so the fraction is dropped, not rounded: 23.9 becomes
            // 23.
            self->textNode_->fontSize = std::int64_t(std::trunc(value));
            self->changed();
        };
        fontSizeControl_ = addSegments(titles(fontSizeArray()), {x, 90, kColumnWidth, kControlHeight}, -1);
        // Picking "50pt" parses to 50, moves the slider there and stores 50 in the node. The node
        // is written directly, so the result does not depend on whether setValue calls the
        // slider's own handler.
        fontSizeControl_->valueChangedBlock = [weak](std::int64_t index) {
            auto self = weak.lock();
            // An index of -1 means no segment; the range check keeps it, and any index past the
            // list, from reaching the array.
            if (!self || index < 0 || index >= std::int64_t(fontSizeArray().size())) return;
            const long size = presetNumber(fontSizeArray()[std::size_t(index)]);
            self->fontSizeSlider_->setValue(double(size));
            self->textNode_->fontSize = size;
            self->changed();
        };
    }

    // Text colour.
    x = addColumnLabel("Text Color:", false);
    colorTypeControl_ = addSegments({picture("singlecolor"), picture("multicolor")}, {x, 40, 80, kControlHeight}, 0);
    // Shares the row with the type control: 80 wide, a gap of 35, then 135, which together fill
    // the column's 250. It is hidden until a gradient is in use, since a direction means nothing
    // for a single colour.
    colorDirectionControl_ = addSegments(
        {picture("gradient-horizon"), picture("gradient-vertical"), picture("gradient-diagonal")},
        {x + 115, 40, 135, kControlHeight}, 0);
    colorDirectionControl_->setHidden(true);
    textColorThumbView_ = addThumbs({x, 90, kColumnWidth, kControlHeight}, true, kRecentTextColorKey, MoreColorTypeText);
    // Switching between single and multiple colours changes only what is offered. The node keeps
    // its colours until a swatch is picked, so changed() is not called.
    colorTypeControl_->valueChangedBlock = [weak](std::int64_t index) {
        auto self = weak.lock();
        if (!self) return;
        const bool multi = index == 1;
        self->colorDirectionControl_->setHidden(!multi);
        self->textColorThumbView_->setShowGradient(multi);
    };
    colorDirectionControl_->valueChangedBlock = [weak](std::int64_t index) {
        auto self = weak.lock();
        if (!self || index < 0) return;
        self->textNode_->direction = index;
        self->changed();
    };
    // "more" passes on the current type choice, so the full strip opens on gradients when the
    // second segment is selected. A missing value is ignored, but an empty one is stored, unlike
    // in the role strips below, which need a first colour.
    textColorThumbView_->selectedBlock = [weak](const std::optional<ColorValue>& colors, bool more) {
        auto self = weak.lock();
        if (!self) return;
        if (more) {
            self->moreColorWithType(MoreColorTypeText, self->colorTypeControl_->selectedSegmentIndex() == 1);
            return;
        }
        if (!colors) return;
        self->textNode_->textColorArray = *colors;
        self->changed();
    };

    // Opacity.
    x = addColumnLabel("Text Alpha:", false);
    textAlphaSlider_ = addSlider({x, 40, kColumnWidth, kControlHeight}, 0, 1, 1, "");
    textAlphaSlider_->setValue(1);
    textAlphaSlider_->valueChangedBlock = [weak](double value) {
        auto self = weak.lock();
        if (!self) return;
        self->textNode_->textAlpha = value;
        self->changed();
    };
    textAlphaControl_ = addSegments(titles(textAlphaArray()), {x, 90, kColumnWidth, kControlHeight}, 1);
    textAlphaControl_->valueChangedBlock = [weak](std::int64_t index) {
        auto self = weak.lock();
        if (!self || index < 0 || index >= std::int64_t(textAlphaArray().size())) return;
        // "75%" parses to 75 and becomes 0.75. The division is done in float, so "80%" is stored
        // as about 0.80000001; do not compare the node's value with 0.8 for equality.
        const double alpha = double(float(presetNumber(textAlphaArray()[std::size_t(index)])) / 100.0f);
        self->textAlphaSlider_->setValue(alpha);
        self->textNode_->textAlpha = alpha;
        self->changed();
    };

    // Rotation.
    if (allowRotate_) {
        x = addColumnLabel("Rotate:", false);
        // Covers one whole turn. A node's angle outside this range is folded by sliderAngle for
        // display only.
        rotateSlider_ = addSlider({x, 40, kColumnWidth, kControlHeight}, 0, 360, 0, "\u00ba");
        rotateSlider_->valueChangedBlock = [weak](double value) {
            auto self = weak.lock();
            if (!self) return;
            self->textNode_->transformAngle = std::int64_t(std::trunc(value));
            self->changed();
        };
        rotateControl_ = addSegments(titles(angleArray()), {x, 90, kColumnWidth, kControlHeight}, -1);
        rotateControl_->valueChangedBlock = [weak](std::int64_t index) {
            auto self = weak.lock();
            if (!self || index < 0 || index >= std::int64_t(angleArray().size())) return;
            const long angle = presetNumber(angleArray()[std::size_t(index)]);
            self->rotateSlider_->setValue(double(angle));
            self->textNode_->transformAngle = angle;
            self->changed();
        };
    }

    // A recent colour strip of one role: a swatch writes the role's colour, "more" opens the full strip.
    auto roleThumbs = [&](const gfx::Rect& frame, const char* key, MoreColorType role,
                          std::function<void(TextNode&, const gfx::Color&)> write) {
        auto thumbs = addThumbs(frame, false, key, role);
        // The handler outlives initView, so it takes copies of role and write instead of using the
        // outer lambda's references, which would dangle once initView returns.
        thumbs->selectedBlock = [weak, role, write](const std::optional<ColorValue>& colors, bool more) {
            auto self = weak.lock();
            if (!self) return;
            if (more) {
                self->moreColorWithType(role, false);
                return;
            }
            // front() is undefined on an empty list, so an empty value is dropped along with a
            // missing one.
            if (!colors || colors->empty()) return;
            write(*self->textNode_, colors->front());
            self->changed();
        };
        return thumbs;
    };
    // Makes a slider handler for a whole-number field: it truncates the value, 7.8 to 7, lets
    // write store it in the node and then reports the change.
    auto intSlider = [weak](std::function<void(TextNode&, std::int64_t)> write) {
        return [weak, write](double value) {
            auto self = weak.lock();
            if (!self) return;
            write(*self->textNode_, std::int64_t(std::trunc(value)));
            self->changed();
        };
    };

    // The colour thumbs and the slider of a column are created together. setTextNode relies on
    // this and tests only the thumbs before using both.
    if (allowShadow_) {
        x = addColumnLabel("Shadow:", false);
        shadowColorThumbView_ = roleThumbs({x, 40, kColumnWidth, kControlHeight}, kRecentShadowColorKey,
                                           MoreColorTypeShadow, [](TextNode& n, const gfx::Color& c) { n.shadowColor = c; });
        shadowRadiusSlider_ = addSlider({x, 90, kColumnWidth, kControlHeight}, 0, 20, 0, "pt");
        shadowRadiusSlider_->setValue(0);
        shadowRadiusSlider_->valueChangedBlock = intSlider([](TextNode& n, std::int64_t v) { n.shadowRadius = v; });
    }
    if (allowStroke_) {
        x = addColumnLabel("Stroke:", false);
        strokeColorThumbView_ = roleThumbs({x, 40, kColumnWidth, kControlHeight}, kRecentStrokeColorKey,
                                           MoreColorTypeStroke, [](TextNode& n, const gfx::Color& c) { n.strokeColor = c; });
        strokeWidthSlider_ = addSlider({x, 90, kColumnWidth, kControlHeight}, 0, 20, 0, "pt");
        strokeWidthSlider_->setValue(0);
        strokeWidthSlider_->valueChangedBlock = intSlider([](TextNode& n, std::int64_t v) { n.strokeWidth = v; });
    }
    // One flag brings three columns: fill, border and corner. setTextNode tests only
    // fillColorThumbView_ before touching all five controls, so none of them may be made optional
    // alone.
    if (allowFill_) {
        x = addColumnLabel("Fill:", true);
        fillColorThumbView_ = roleThumbs({x, 40, kColumnWidth, kControlHeight}, kRecentFillColorKey, MoreColorTypeFill,
                                         [](TextNode& n, const gfx::Color& c) { n.fillColor = c; });
        fillAlphaSlider_ = addSlider({x, 90, kColumnWidth, kControlHeight}, 0, 1, 1, "");
        fillAlphaSlider_->setValue(1);
        fillAlphaSlider_->valueChangedBlock = [weak](double value) {
            auto self = weak.lock();
            if (!self) return;
            self->textNode_->fillAlpha = value;
            self->changed();
        };

        x = addColumnLabel("Border:", true);
        borderColorThumbView_ = roleThumbs({x, 40, kColumnWidth, kControlHeight}, kRecentBorderColorKey,
                                           MoreColorTypeBorder, [](TextNode& n, const gfx::Color& c) { n.borderColor = c; });
        borderWidthSlider_ = addSlider({x, 85, kColumnWidth, kControlHeight}, 0, 20, 0, "");
        borderWidthSlider_->setValue(0);
        borderWidthSlider_->valueChangedBlock = intSlider([](TextNode& n, std::int64_t v) { n.borderWidth = v; });

        x = addColumnLabel("Corner:", true);
        cornerSlider_ = addSlider({x, 40, kColumnWidth, kControlHeight}, 0, 100, 0, "");
        cornerSlider_->setValue(0);
        cornerSlider_->valueChangedBlock = intSlider([](TextNode& n, std::int64_t v) { n.bgCorner = v; });
    }

    // The width is where the next column would start, which leaves 25 points after the last one.
    // With all ten columns it is 30 + 2750 = 2780, and the last column ends at 2755.
    contentScrollView_->setContentSize({columnX(columns_), bounds().height()});
    // Must come last, because setTextNode uses the controls built above. It also gives the
    // handlers a node from the start; they dereference textNode_ without a check.
    setTextNode(TextNode::make());
}

void TextSettingView::layoutSubviews() {
    ui::View::layoutSubviews();
    contentScrollView_->setFrame(bounds());
}

// --- Binding -----------------------------------------------------------------------------------------

void TextSettingView::setTextNode(TextNodePtr node) {
    // Ignoring null keeps the previous node bound, so textNode_ stays non-null once initView has
    // run.
    if (!node) return;
    // The pointer is shared, not cloned: later edits go straight into the caller's node. Binding
    // does not call changed() itself, as the values come from the node.
    textNode_ = std::move(node);
    const TextNode& n = *textNode_;
    fontNameButton_->setTitle(n.fontName);
    styleControl_->setSelectedSegmentIndex(n.fontType);
    // A node without text colours leaves the colour controls as they were. One colour selects the
    // single mode and hides the direction control; two or more select the gradient mode and show
    // it.
    if (!n.textColorArray.empty()) {
        const bool gradient = n.textColorArray.size() >= 2;
        textColorThumbView_->setShowGradient(gradient);
        colorTypeControl_->setSelectedSegmentIndex(gradient ? 1 : 0);
        colorDirectionControl_->setHidden(!gradient);
        textColorThumbView_->replaceWithColors(n.textColorArray, 0);
    }
    textAlphaSlider_->setValue(n.textAlpha);
    if (fontSizeSlider_) fontSizeSlider_->setValue(double(n.fontSize));
    // Only the slider gets the folded angle. A node at -30 shows 330 and keeps -30 until the user
    // picks another angle.
    if (rotateSlider_) rotateSlider_->setValue(double(sliderAngle(n.transformAngle)));
    if (shadowColorThumbView_) {
        shadowColorThumbView_->replaceWithColors({n.shadowColor}, 0);
        shadowRadiusSlider_->setValue(double(n.shadowRadius));
    }
    if (strokeColorThumbView_) {
        strokeColorThumbView_->replaceWithColors({n.strokeColor}, 0);
        strokeWidthSlider_->setValue(double(n.strokeWidth));
    }
    // Absent columns have null controls, so each optional group is tested before it is filled.
    if (fillColorThumbView_) {
        fillColorThumbView_->replaceWithColors({n.fillColor}, 0);
        fillAlphaSlider_->setValue(n.fillAlpha);
        borderColorThumbView_->replaceWithColors({n.borderColor}, 0);
        borderWidthSlider_->setValue(double(n.borderWidth));
        cornerSlider_->setValue(double(n.bgCorner));
    }
}

// --- The sheet ---------------------------------------------------------------------------------------

ui::View* TextSettingView::sheetHeightSource() const {
    // Two levels up from the panel. With the panel in a body, the body in a container and the
    // container in a root view, this is the container, whose height the sheet copies.
    ui::View* first = superview();
    return first ? first->superview() : nullptr;
}

ui::View* TextSettingView::sheetParent() const {
    // One level further up, the root in that example. The sheet is added there so that it can
    // cover the container instead of being laid out inside it.
    ui::View* second = sheetHeightSource();
    return second ? second->superview() : nullptr;
}

// Makes sure a sheet exists and returns whether it does. Callers must stop on false, since
// extraView_ and its header may then be null. The sheet comes with only a header and a close
// button; the caller adds the content from y = 50 down.
bool TextSettingView::initExtraView() {
    ui::View* parent = sheetParent();
    ui::View* heightSource = sheetHeightSource();
    if (!parent || !heightSource) {
        base::log::warning("text style panel: the sheet needs the panel three levels deep in its host; not raised");
        return false;
    }
    const bool iPad = SDiPhoneVersion::iPad();
    gfx::Point target;
    if (!extraView_) {
        extraView_ = ui::make<ui::View>();
        extraView_->setUserInteractionEnabled(true);
        extraView_->setMultipleTouchEnabled(true);
        extraView_->setClipsToBounds(true);
        extraView_->setBackgroundColor(kSheetColor);
        extraView_->layer()->setCornerRadius(25);
        if (iPad) {
            extraView_->layer()->setBorderWidth(1);
            extraView_->layer()->setBorderColor(gfx::Color::displayP3(0, 0, 0));
        }
        parent->addSubview(extraView_);
        extraHeaderView_ = ui::make<ui::View>();
        extraHeaderView_->setUserInteractionEnabled(true);
        extraHeaderView_->setMultipleTouchEnabled(true);
        auto weak = weakSelf<TextSettingView>();
        extraHeaderView_->addGestureRecognizer(std::make_shared<ui::PanGestureRecognizer>([weak](ui::GestureRecognizer& g) {
            if (auto self = weak.lock()) self->extraPanAction(static_cast<ui::PanGestureRecognizer&>(g));
        }));
        extraView_->addSubview(extraHeaderView_);
        // The 50 by 50 frame with a radius of 25 makes the button a circle.
        extraCloseButton_ = ui::make<CustomBlurButton>(gfx::Rect{0, 0, 50, 50});
        extraCloseButton_->setIcon(gfx::imageNamed("close-3"));
        extraCloseButton_->setClipsToBounds(true);
        extraCloseButton_->layer()->setCornerRadius(25);
        extraCloseButton_->bgBlurView()->setHidden(true);
        extraCloseButton_->clickBlock = [weak](CustomBlurButton&) {
            if (auto self = weak.lock()) self->extraCloseAction();
        };
        extraHeaderView_->addSubview(extraCloseButton_);

        // On iPad the sheet floats above the bottom edge by the safe area inset, but by at least
        // 10 points. Elsewhere it sits flush with the edge.
        const double c = iPad ? std::max(WindowManager::sharedInstance().safeBottom(), 10.0) : 0;
        const double pw = parent->bounds().width(), ph = parent->bounds().height();
        const double gh = heightSource->bounds().height();
        // Starts with its top on the parent's bottom edge and already centred, so the slide is
        // purely vertical. With a parent 844 high, a source 250 high and no lift, the centre goes
        // from 969 to 844 - 125 = 719.
        extraView_->setFrame({(pw - bounds().width()) / 2, ph, bounds().width(), gh});
        target = {pw / 2, ph - gh / 2 - c};
        // Recorded once per sheet. extraPanAction uses it both as the upper stop and as the origin
        // for measuring a drag.
        restingCenter_ = target;
    } else {
        // An open sheet is kept where it is: the target is its present centre, so the animation
        // below moves nothing and only the content changes.
        target = extraView_->center();
    }
    const double w = extraView_->bounds().width();
    // Half the button's size in from the right and the top, which puts it in the header's right
    // end.
    extraCloseButton_->setCenter({w - 25, 25});
    extraHeaderView_->setFrame({0, 0, w, 50});
    auto sheet = extraView_;
    ui::animate(0.3, 0, ui::AnimationOptions::CurveEaseInOut, [sheet, target] { sheet->setCenter(target); });
    return true;
}

// Slides the sheet out and dismantles it when the animation completes. extraView_ stays set until
// then, so the panel counts the sheet as open during the slide.
void TextSettingView::extraCloseAction() {
    fontNameButton_->setSelected(false);
    if (!extraView_) return;
    ui::View* parent = extraView_->superview();
    if (!parent) return;
    auto sheet = extraView_;
    // Half the sheet's height below the parent's bottom edge, so that the top ends exactly on that
    // edge and nothing remains visible.
    const gfx::Point below{parent->bounds().width() / 2, parent->bounds().height() + sheet->bounds().height() / 2};
    auto weak = weakSelf<TextSettingView>();
    ui::animate(0.3, 0, ui::AnimationOptions::CurveEaseInOut, [sheet, below] { sheet->setCenter(below); },
                [weak, sheet](bool) {
                    // The panel may be destroyed during the animation. The block owns the sheet
                    // through its own pointer and can still detach it.
                    auto self = weak.lock();
                    if (!self) {
                        sheet->removeFromSuperview();
                        return;
                    }
                    // The panel keeps these views for the next sheet, so they are taken out of
                    // this one. The superview test leaves alone a view that has already moved
                    // elsewhere.
                    for (ui::View* kept : {static_cast<ui::View*>(self->colorMoreView_.get()),
                                           static_cast<ui::View*>(self->fontCollectionView_.get()),
                                           static_cast<ui::View*>(self->fontStyleControl_.get())}) {
                        if (kept && kept->superview() == sheet.get()) kept->removeFromSuperview();
                    }
                    // Guards against two closes overlapping, such as a second tap during the
                    // slide. The first completion resets extraView_; the second finds it different
                    // from its own sheet and must not clear the members again.
                    if (self->extraView_ != sheet) {
                        sheet->removeFromSuperview();
                        return;
                    }
                    if (self->extraCloseButton_) self->extraCloseButton_->removeFromSuperview();
                    self->extraCloseButton_.reset();
                    sheet->removeFromSuperview();
                    self->extraView_.reset();
                });
}

// Works as a toggle. The button is disabled while this runs, so each of the three ways out has to
// enable it again.
void TextSettingView::fontNameAction() {
    fontNameButton_->setEnabled(false);
    // Any open sheet is closed, even one showing styles or colours; a further tap then brings up
    // the font list.
    if (extraView_) {
        extraCloseAction();
        fontNameButton_->setEnabled(true);
        return;
    }
    if (!initExtraView()) {
        fontNameButton_->setEnabled(true);
        return;
    }
    auto weak = weakSelf<TextSettingView>();
    if (!fontTypeControl_) {
        fontTypeControl_ = TextSegmentedControl::initWithItems(
            {base::localized("All"), base::localized("Chinese"), base::localized("English")});
        fontTypeControl_->setSelectedSegmentIndex(0);
        fontTypeControl_->setBounds({0, 0, 210, 30});
        // The segment order matches FontSuit: 0 all, 1 Chinese, 2 English. fontCollectionView_ is
        // created further down in the same call, before the user can tap a segment.
        fontTypeControl_->valueChangedBlock = [weak](std::int64_t index) {
            if (auto self = weak.lock()) self->fontCollectionView_->setShowSuit(long(index));
        };
    }
    // The control is kept between sheets, but each new sheet has a new header, so it is moved over
    // every time.
    fontTypeControl_->removeFromSuperview();
    extraHeaderView_->addSubview(fontTypeControl_);
    // Half its width of 210 plus 15 puts the centre at 120 and the left edge at 15, halfway down
    // the header.
    fontTypeControl_->setCenter({fontTypeControl_->bounds().width() / 2 + 15, 25});

    const gfx::Rect sheet = extraView_->bounds();
    const gfx::Rect listFrame{0, 50, sheet.width(), sheet.height() - 50};
    if (!fontCollectionView_) {
        fontCollectionView_ = ui::make<FontCollectionView>(listFrame);
        // The node is completed before changed() runs: systemFont is cleared along with the new
        // name, so the host receives both together.
        fontCollectionView_->selectedBlock = [weak](const std::string& name) {
            auto self = weak.lock();
            if (!self) return;
            self->fontName = name;
            self->textNode_->systemFont = false;
            self->textNode_->fontName = name;
            self->fontNameButton_->setTitle(name);
            self->changed();
        };
    } else {
        fontCollectionView_->setFrame(listFrame);
    }
    fontCollectionView_->removeFromSuperview();
    extraView_->addSubview(fontCollectionView_);
    // The button's title follows the node's font name, so the list is given the family in use each
    // time it opens.
    fontCollectionView_->setFontName(fontNameButton_->currentTitle().value_or(""));
    fontNameButton_->setEnabled(true);
}

void TextSettingView::moreStyleAction() {
    if (!initExtraView()) return;
    auto weak = weakSelf<TextSettingView>();
    if (!fontStyleControl_) {
        fontStyleControl_ = TextSegmentedControl::initWithItems({base::localized("Regular"), base::localized("Font Medium"),
                                                                 base::localized("Bold"), base::localized("Italic"),
                                                                 base::localized("Semibold")});
        // Indexes are stored as fontType, and the first three agree with the column's own style
        // control. Italic is 3 and Semibold is 4, which can be chosen only here.
        fontStyleControl_->valueChangedBlock = [weak](std::int64_t index) {
            auto self = weak.lock();
            if (!self || index < 0) return;
            self->textNode_->fontType = index;
            self->changed();
            self->fontNameButton_->setTitle(self->textNode_->fontName);
        };
    }
    fontStyleControl_->removeFromSuperview();
    const gfx::Rect sheet = extraView_->bounds();
    // Centred in the area under the header by its top edge, then moved down: for a sheet 250 high,
    // 100 + 33 = 133.
    fontStyleControl_->setFrame({20, (sheet.height() - 50) / 2 + 33, sheet.width() - 40, 35});
    fontStyleControl_->setSelectedSegmentIndex(-1);
    extraView_->addSubview(fontStyleControl_);
}

// One strip serves all five roles. Its blocks are replaced on every call, so picks go to the role
// it was last opened for.
void TextSettingView::moreColorWithType(MoreColorType type, bool gradient) {
    if (!initExtraView()) return;
    const gfx::Rect frame{0, 50, extraView_->bounds().width(), 150};
    if (!colorMoreView_) {
        colorMoreView_ = ui::make<TextColorStrip>(frame);
    } else {
        colorMoreView_->setFrame(frame);
    }
    colorMoreView_->setShowGradient(gradient);
    colorMoreView_->removeFromSuperview();
    extraView_->addSubview(colorMoreView_);

    std::weak_ptr<TextColorThumbs> textThumbs = textColorThumbView_;
    // Writes the thumbs' list as it stands when the block runs, not as it was on opening, and only
    // if the last opening was for text. The weak pointer keeps the strip from extending the
    // thumbs' life.
    colorMoreView_->deallocBlock = [type, textThumbs] {
        if (type != MoreColorTypeText) return;
        if (auto thumbs = textThumbs.lock()) writeRecentColors(kRecentTextColorKey, thumbs->dataSource);
    };
    auto weak = weakSelf<TextSettingView>();
    // Text takes the whole value, so a gradient survives; the other roles take only the first
    // colour. The empty check comes first because front() needs an element.
    colorMoreView_->selectedBlock = [weak, type](const ColorValue& colors, long) {
        auto self = weak.lock();
        if (!self || colors.empty()) return;
        TextNode& n = *self->textNode_;
        std::shared_ptr<TextColorThumbs> thumbs;
        switch (type) {
        case MoreColorTypeText:
            n.textColorArray = colors;
            thumbs = self->textColorThumbView_;
            break;
        case MoreColorTypeFill:
            n.fillColor = colors.front();
            thumbs = self->fillColorThumbView_;
            break;
        case MoreColorTypeBorder:
            n.borderColor = colors.front();
            thumbs = self->borderColorThumbView_;
            break;
        case MoreColorTypeShadow:
            n.shadowColor = colors.front();
            thumbs = self->shadowColorThumbView_;
            break;
        case MoreColorTypeStroke:
            n.strokeColor = colors.front();
            thumbs = self->strokeColorThumbView_;
            break;
        }
        // Shows the pick in the role's small strip too. The pointer is null when that role's
        // column was not built, and the node is still updated.
        if (thumbs) thumbs->replaceWithColors(colors, 0);
        self->changed();
    };
}

// The sheet follows the finger downwards only; released less than a tenth of its height below its
// resting place it springs back there, otherwise it closes.
void TextSettingView::extraPanAction(ui::PanGestureRecognizer& pan) {
    if (!extraView_) return;
    using State = ui::GestureRecognizerState;
    const State state = pan.state();
    if (state == State::Changed || state == State::Cancelled) {
        const double dy = pan.translationInView(extraHeaderView_.get()).y;
        gfx::Point c = extraView_->center();
        // The centre cannot rise above its resting place. With rest at 719, a step of 30 moves it
        // to 749, and a step of -50 from there stops at 719 instead of 699.
        c.y = std::max(c.y + dy, restingCenter_.y);
        extraView_->setCenter(c);
        // Zeroing the translation makes the next dy a step since this event. Without it the whole
        // distance would be added again each time and the sheet would outrun the finger.
        pan.setTranslation({0, 0}, extraHeaderView_.get());
        return;
    }
    if (state == State::Ended || state == State::Failed) {
        const double tenth = double(0.1f) * extraView_->bounds().height();
        const double moved = extraView_->center().y - restingCenter_.y;
        if (moved < tenth) {
            auto sheet = extraView_;
            const gfx::Point rest = restingCenter_;
            // The time shrinks with the distance. For a sheet 250 high, a tenth is 25: a release
            // 10 points down returns in 0.3 * 0.4 = 0.12 seconds, and one 30 points down closes.
            ui::animate(0.3 * (moved / tenth), 0, ui::AnimationOptions::CurveEaseInOut,
                        [sheet, rest] { sheet->setCenter(rest); });
        } else {
            extraCloseAction();
        }
    }
}

}  // namespace vl
