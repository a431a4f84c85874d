/*
 * Lays out a text-editing panel and keeps it and one shared text node in step. initView builds the
 * input and the columns; user input then runs through a control's block, which writes into
 * textNode_ and calls changed() to hand that node to updateBlock. setTextNode goes the other way,
 * from node to controls, and uses controls unchecked, so initView must have run first. The font
 * list, extra styles and colour strip share one sheet: initExtraView creates or reuses it, the
 * opening method fills it, and extraCloseAction discards it once it has slid out.
 */
#include "panels/brief_text_tool_view.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "app/shell/sd_iphone_version.h"
#include "app/shell/window_manager.h"
#include "panels/recent_colors.h"
#include "platform/base/localization.h"
#include "platform/gfx/named_image.h"
#include "platform/ui/make.h"
#include "platform/ui/screen.h"
#include "platform/ui/view_animation.h"
#include "platform/ui/window.h"
#include "panels/text_setting_view.h"

namespace vl {

namespace {

const gfx::Color kAccent = gfx::Color::p3(4, 178, 106);
const gfx::Color kHeaderColor = gfx::Color::p3(16, 16, 16);
const gfx::Color kPlaceholderColor = gfx::Color::p3(215, 215, 217);
const gfx::Color kLabelColor = gfx::Color::p3(241, 244, 248);
const gfx::Color kSheetColor = gfx::Color::p3(26, 30, 42);
constexpr double kColumnWidth = 250;
constexpr double kControlHeight = 35;

// strtol stops at the first character that is not part of the number, so "80pt" gives 80. A title
// that doesn't begin with a number gives 0.
long presetNumber(const std::string& title) { return std::strtol(title.c_str(), nullptr, 10); }

}  // namespace

// These strings are both the segment titles and the source of the sizes, so each entry has to
// start with its number.
const std::vector<std::string>& BriefTextToolView::fontSizeArray() {
    static const std::vector<std::string> presets = {"20pt", "50pt", "80pt", "100pt"};
    return presets;
}

const std::vector<std::string>& BriefTextToolView::textAlphaArray() { return TextSettingView::textAlphaArray(); }

const std::vector<std::string>& BriefTextToolView::angleArray() { return TextSettingView::angleArray(); }

BriefTextToolView::~BriefTextToolView() {
    textObserver_.reset();
    // The sheet is a subview of the window, not of this panel, so it would stay on screen after
    // the panel is gone unless it is removed here.
    if (extraView_) extraView_->removeFromSuperview();
}

// --- Building ----------------------------------------------------------------------------------------

double BriefTextToolView::addColumnLabel(double x, const std::string& key) {
    // Labels fill the top 25 points of the strip, above the two control rows at y 40 and y 90. The
    // x passed in is returned unchanged, so a caller can place the label and keep the column's x
    // in one statement.
    auto label = ui::make<ui::Label>(gfx::Rect{x, 0, kColumnWidth, 25});
    label->setTextColor(kLabelColor);
    label->setFont(gfx::Font::systemFont(16, gfx::FontWeight::Medium));
    label->setText(base::localized(key));
    contentScrollView_->addSubview(label);
    labels_.push_back(label);
    return x;
}

std::shared_ptr<TextSegmentedControl> BriefTextToolView::addSegments(std::vector<TextSegmentedControl::Item> items,
                                                                     const gfx::Rect& frame, std::int64_t selected) {
    auto control = TextSegmentedControl::initWithItems(std::move(items));
    control->setFrame(frame);
    // The start index is set before the caller attaches a valueChangedBlock, so this selection
    // can't reach the node. Callers pass -1 where no segment should look chosen.
    control->setSelectedSegmentIndex(selected);
    contentScrollView_->addSubview(control);
    return control;
}

std::shared_ptr<CustomSliderView> BriefTextToolView::addSlider(const gfx::Rect& frame, double minimum, double maximum,
                                                               std::int64_t numberType, const std::string& unit) {
    auto slider = ui::make<CustomSliderView>(frame);
    slider->setMinimumValue(minimum);
    slider->setMaximumValue(maximum);
    slider->setNumberType(numberType);
    slider->setUnitString(unit);
    contentScrollView_->addSubview(slider);
    return slider;
}

// Call this after the node has been written, as the handler receives the node itself. Without a
// handler or a node it does nothing, and the colour strip's block relies on that.
void BriefTextToolView::changed() {
    if (updateBlock && textNode_) updateBlock(textNode_);
}

void BriefTextToolView::initView() {
    ui::View::initView();
    const double width = bounds().width();
    // The panel owns the controls and the controls own their blocks, so a strong capture would
    // form a cycle and the panel would never be destroyed. Blocks therefore lock this weak pointer
    // and give up if the panel is gone.
    auto weak = weakSelf<BriefTextToolView>();
    auto delegate = std::static_pointer_cast<BriefTextToolView>(weak.lock());

    // Header and input.
    topView_ = ui::make<ui::View>(gfx::Rect{15, 0, width - 30, 45});
    topView_->setClipsToBounds(true);
    topView_->setBackgroundColor(kHeaderColor);
    topView_->layer()->setCornerRadius(12);
    topView_->layer()->setBorderWidth(0);
    topView_->layer()->setBorderColor(kAccent);
    addSubview(topView_);
    // The input is inset by 10 on both sides of the header. A panel 375 wide gets a header of 345
    // and an input of 325.
    const gfx::Rect inputFrame{10, 0, topView_->bounds().width() - 20, 45};
    if (multiLine_) {
        textView_ = ui::make<ui::TextView>(inputFrame);
        // The text view doesn't scroll; updateView makes it as tall as its text instead. The
        // insets and line padding are zeroed below so that the fitted height is that of the text
        // alone, and updateView adds the margin itself.
        textView_->setScrollEnabled(false);
        textView_->setBackgroundColor(std::nullopt);
        textView_->setContentInset({});
        textView_->setTextContainerInset({});
        textView_->setLineFragmentPadding(0);
        textView_->setTextAlignment(gfx::TextAlignment::Center);
        textView_->setTintColor(kAccent);
        textView_->setFont(gfx::Font::systemFont(16, gfx::FontWeight::Medium));
        textView_->setDelegate(std::static_pointer_cast<ui::TextViewDelegate>(delegate));
        topView_->addSubview(textView_);
        // Passing the text view as the sender filters out notifications from other inputs. The
        // final true asks for a new layout, since a typed line break or wrapped word can change
        // the height; the single-line branch passes false.
        textObserver_ = base::NotificationCenter::defaultCenter().addObserver(
            ui::kTextViewTextDidChangeNotification, textView_.get(), [weak](const base::Notification&) {
                auto self = weak.lock();
                if (self && self->textView_) self->textDidChange(*self->textView_, self->textView_->text(), true);
            });
    } else {
        textField_ = ui::make<ui::TextField>(inputFrame);
        textField_->setReturnKeyType(ui::ReturnKeyType::Done);
        textField_->setTextColor(gfx::Color::whiteColor());
        textField_->setAutocorrectionType(ui::AutocorrectionType::No);
        textField_->setAutocapitalizationType(ui::AutocapitalizationType::None);
        textField_->setClearButtonMode(ui::TextFieldViewMode::Always);
        textField_->setTintColor(kAccent);
        textField_->setFont(gfx::Font::systemFont(16, gfx::FontWeight::Medium));
        gfx::AttributedString placeholder(base::localized("Text"));
        gfx::TextAttributes attributes;
        attributes.font = gfx::Font::systemFont(16);
        attributes.foregroundColor = kPlaceholderColor;
        placeholder.setAttributes(attributes, {0, placeholder.length()});
        textField_->setAttributedPlaceholder(placeholder);
        textField_->setDelegate(std::static_pointer_cast<ui::TextFieldDelegate>(delegate));
        topView_->addSubview(textField_);
        textObserver_ = base::NotificationCenter::defaultCenter().addObserver(
            ui::kTextFieldTextDidChangeNotification, textField_.get(), [weak](const base::Notification&) {
                auto self = weak.lock();
                if (self && self->textField_) self->textDidChange(*self->textField_, self->textField_->text(), false);
            });
    }

    // The strip starts 15 below the 45-high header and takes the remaining height, 140 in a panel
    // 200 high. updateView later moves the strip but keeps this height.
    contentScrollView_ = ui::make<ui::ScrollView>(gfx::Rect{0, 60, width, bounds().height() - 60});
    contentScrollView_->setShowsHorizontalScrollIndicator(false);
    contentScrollView_->setShowsVerticalScrollIndicator(false);
    contentScrollView_->setContentInsetAdjustmentBehavior(ui::ScrollViewContentInsetAdjustmentBehavior::Never);
    addSubview(contentScrollView_);

    auto item = [](const char* key) { return TextSegmentedControl::Item(base::localized(key)); };
    auto picture = [](const char* name) { return TextSegmentedControl::Item(gfx::imageNamed(name)); };
    // Presets are added unlocalised and in list order, so a segment index is also a valid index
    // into the same list.
    auto titles = [](const std::vector<std::string>& list) {
        std::vector<TextSegmentedControl::Item> items;
        for (const auto& t : list) items.emplace_back(t);
        return items;
    };

    // Font name and style.
    double x = addColumnLabel(30, "Font Name:");
    fontNameButton_ = ui::make<ui::Button>(gfx::Rect{x, 40, kColumnWidth, kControlHeight});
    fontNameButton_->setContentHorizontalAlignment(ui::ContentHorizontalAlignment::Left);
    fontNameButton_->titleLabel()->setFont(gfx::Font::systemFont(24, gfx::FontWeight::Medium));
    fontNameButton_->setTitleColor(kAccent);
    // This title shows until setTextNode supplies the node's font. fontNameAction also reads the
    // button's title to tell the font list which name is current.
    fontNameButton_->setTitle(std::string("HelveticaNeue"));
    fontNameButton_->addTarget(
        [weak](ui::Control&, const ui::Event*) {
            if (auto self = weak.lock()) self->fontNameAction();
        },
        ui::ControlEvents::TouchUpInside);
    contentScrollView_->addSubview(fontNameButton_);
    styleControl_ = addSegments({item("Regular"), item("Font Medium"), item("Bold"), picture("more")},
                                {x, 90, kColumnWidth, kControlHeight}, 0);
    styleControl_->valueChangedBlock = [weak](std::int64_t index) {
        auto self = weak.lock();
        if (!self) return;
        // The last segment acts as a button: it opens the style sheet and leaves fontType as it
        // is. Indices 0 to 2 are stored directly as fontType and agree with the first three
        // entries of the control in moreStyleAction.
        if (index == 3) {
            self->moreStyleAction();
            return;
        }
        if (index < 0 || index > 2 || !self->textNode_) return;
        self->textNode_->fontType = index;
        self->changed();
        // The name is read back after changed(), so if the handler switches the font to suit the
        // new style, the button shows the result.
        self->fontNameButton_->setTitle(self->textNode_->fontName);
    };

    // Size.
    x = addColumnLabel(305, "Font Size:");
    // The upper limit is the screen width in points, so the range depends on the device: 5 to 390
    // on a screen 390 wide.
    fontSizeSlider_ = addSlider({x, 40, kColumnWidth, kControlHeight}, 5, ui::Screen::main().bounds().width(), 0, "pt");
    fontSizeSlider_->valueChangedBlock = [weak](double value) {
        auto self = weak.lock();
        if (!self || !self->textNode_) return;
        // Sizes are kept whole by dropping the fraction: 37.8 becomes 37.
        self->textNode_->fontSize = std::int64_t(std::trunc(value));
        self->changed();
    };
    fontSizeControl_ = addSegments(titles(fontSizeArray()), {x, 90, kColumnWidth, kControlHeight}, -1);
    fontSizeControl_->valueChangedBlock = [weak](std::int64_t index) {
        auto self = weak.lock();
        // The range check also covers -1, the index for no selection, which would otherwise become
        // a huge value when cast to size_t.
        if (!self || index < 0 || index >= std::int64_t(fontSizeArray().size())) return;
        const long size = presetNumber(fontSizeArray()[std::size_t(index)]);
        // The slider follows the preset even when no node is set; the third segment moves it to
        // 80. The rotation presets differ, doing nothing at all without a node.
        self->fontSizeSlider_->setValue(double(size));
        if (!self->textNode_) return;
        self->textNode_->fontSize = size;
        self->changed();
    };

    // This is the x of the next optional column. Columns are 275 apart, 250 for the column and 25
    // for the gap, so the third one starts at 580. The colour and opacity columns use fixed
    // positions, 580 and 855, and move next on to 1130.
    double next = 580;
    if (allowTextColor_) {
        x = addColumnLabel(580, "Text Color:");
        colorTypeControl_ = addSegments({picture("singlecolor"), picture("multicolor")}, {x, 40, 80, kControlHeight}, 0);
        // The direction buttons share a row with the 80-wide type control. They run from 695 to
        // 830, which is the right edge of the column (580 + 250).
        colorDirectionControl_ = addSegments(
            {picture("gradient-horizon"), picture("gradient-vertical"), picture("gradient-diagonal")},
            {695, 40, 135, kControlHeight}, 0);
        // Directions apply to gradients only, so they stay hidden until the type control moves to
        // index 1.
        colorDirectionControl_->setHidden(true);
        textColorThumbView_ = ui::make<TextColorThumbs>(gfx::Rect{x, 90, kColumnWidth, kControlHeight}, true, false);
        // Colours saved earlier replace the initial thumbs; if nothing is stored, the thumbs stay
        // as they were created.
        if (auto stored = readRecentColors(kRecentTextColorKey)) showStoredColors(*textColorThumbView_, *stored);
        contentScrollView_->addSubview(textColorThumbView_);
        colorTypeControl_->valueChangedBlock = [weak](std::int64_t index) {
            auto self = weak.lock();
            if (!self) return;
            self->colorDirectionControl_->setHidden(index != 1);
            self->textColorThumbView_->setShowGradient(index == 1);
        };
        colorDirectionControl_->valueChangedBlock = [weak](std::int64_t index) {
            auto self = weak.lock();
            if (!self || !self->textNode_ || index < 0) return;
            self->textNode_->direction = index;
            self->changed();
        };
        textColorThumbView_->selectedBlock = [weak](const std::optional<ColorValue>& colors, bool more) {
            auto self = weak.lock();
            if (!self) return;
            // A press on the "more" entry picks no colour. It opens the full strip, in gradient
            // mode if the type control is on index 1.
            if (more) {
                self->moreColorWithType(MoreColorTypeText, self->colorTypeControl_->selectedSegmentIndex() == 1);
                return;
            }
            if (!self->textNode_ || !colors) return;
            // The whole list is stored, so single colours and gradients take the same path.
            self->textNode_->textColorArray = *colors;
            self->changed();
        };

        x = addColumnLabel(855, "Text Alpha:");
        textAlphaSlider_ = addSlider({x, 40, kColumnWidth, kControlHeight}, 0, 1, 1, "");
        textAlphaSlider_->setValue(1);
        textAlphaSlider_->valueChangedBlock = [weak](double value) {
            auto self = weak.lock();
            if (!self || !self->textNode_) return;
            self->textNode_->textAlpha = value;
            self->changed();
        };
        textAlphaControl_ = addSegments(titles(textAlphaArray()), {x, 90, kColumnWidth, kControlHeight}, 1);
        textAlphaControl_->valueChangedBlock = [weak](std::int64_t index) {
            auto self = weak.lock();
            if (!self || index < 0 || index >= std::int64_t(textAlphaArray().size())) return;
            // Percent becomes a fraction in float and is then widened, so a title starting with 30
            // gives about 0.30000001 rather than 0.3. Compare stored opacities with a tolerance.
            const double alpha = double(float(presetNumber(textAlphaArray()[std::size_t(index)])) / 100.0f);
            self->textAlphaSlider_->setValue(alpha);
            if (!self->textNode_) return;
            self->textNode_->textAlpha = alpha;
            self->changed();
        };
        next = 1130;
    }
    if (allowRotate_) {
        x = addColumnLabel(next, "Rotate:");
        next += 275;
        rotateSlider_ = addSlider({x, 40, kColumnWidth, kControlHeight}, 0, 360, 0, "\u00ba");
        rotateSlider_->valueChangedBlock = [weak](double value) {
            auto self = weak.lock();
            if (!self || !self->textNode_) return;
            // Angles from the slider are whole degrees, with the fraction dropped: 359.9 is stored
            // as 359.
            self->textNode_->transformAngle = std::int64_t(std::trunc(value));
            self->changed();
        };
        rotateControl_ = addSegments(titles(angleArray()), {x, 90, kColumnWidth, kControlHeight}, -1);
        rotateControl_->valueChangedBlock = [weak](std::int64_t index) {
            auto self = weak.lock();
            if (!self || !self->textNode_ || index < 0 || index >= std::int64_t(angleArray().size())) return;
            const long angle = presetNumber(angleArray()[std::size_t(index)]);
            self->textNode_->transformAngle = angle;
            self->rotateSlider_->setValue(double(angle));
            self->changed();
        };
    }
    if (allowStroke_) {
        x = addColumnLabel(next, "Stroke:");
        next += 275;
        strokeColorThumbView_ = ui::make<TextColorThumbs>(gfx::Rect{x, 40, kColumnWidth, kControlHeight}, false, false);
        if (auto stored = readRecentColors(kRecentStrokeColorKey)) showStoredColors(*strokeColorThumbView_, *stored);
        contentScrollView_->addSubview(strokeColorThumbView_);
        strokeColorThumbView_->selectedBlock = [weak](const std::optional<ColorValue>& colors, bool more) {
            auto self = weak.lock();
            if (!self) return;
            if (more) {
                self->moreColorWithType(MoreColorTypeStroke, false);
                return;
            }
            // A stroke has one colour, the first in the list. The check for an empty list is
            // needed because front() on an empty container is undefined.
            if (!self->textNode_ || !colors || colors->empty()) return;
            self->textNode_->strokeColor = colors->front();
            self->changed();
        };
        strokeWidthSlider_ = addSlider({x, 90, kColumnWidth, kControlHeight}, 0, 20, 0, "pt");
        strokeWidthSlider_->setValue(0);
        strokeWidthSlider_->valueChangedBlock = [weak](double value) {
            auto self = weak.lock();
            if (!self || !self->textNode_) return;
            // The width is cut to whole points, so a slider value below 1, such as 0.9, stores 0.
            self->textNode_->strokeWidth = std::int64_t(std::trunc(value));
            self->changed();
        };
    }
    // By now next is the last column's right edge plus the 25 gap. With rotation and stroke but no
    // colour, the last column ends at 1105 and the content is 1130 wide. The height matches the
    // strip, so it scrolls sideways only.
    contentScrollView_->setContentSize({next, contentScrollView_->bounds().height()});
}

// --- Node and input ----------------------------------------------------------------------------------

void BriefTextToolView::setTextNode(TextNodePtr node) {
    if (!node) return;
    // The panel keeps the caller's node, not a copy, so later edits show up for everyone who holds
    // it.
    textNode_ = std::move(node);
    const TextNode& n = *textNode_;
    // A node without wording shows as empty text; the node itself is not changed by this.
    const std::string wording = n.wording.value_or("");
    if (textField_) textField_->setText(wording);
    if (textView_) textView_->setText(wording);
    fontNameButton_->setTitle(n.fontName);
    styleControl_->setSelectedSegmentIndex(n.fontType);
    fontSizeSlider_->setValue(double(n.fontSize));
    // Rotation and stroke controls exist only if their flags were set at construction, hence the
    // null checks here and below.
    if (rotateSlider_) rotateSlider_->setValue(double(TextSettingView::sliderAngle(n.transformAngle)));
    if (strokeWidthSlider_) strokeWidthSlider_->setValue(double(n.strokeWidth));
}

// Both input observers end up here. The layout comes first, so the host hears of the new frame
// through frameBlock before it gets the new wording through updateBlock.
void BriefTextToolView::textDidChange(ui::EditableText& input, const std::string& text, bool relayout) {
    // The host's blocks may drop the last reference to the panel. This strong pointer keeps it
    // alive until the method returns.
    auto keep = weakSelf<BriefTextToolView>().lock();
    if (relayout) updateView();
    if (textNode_) {
        textNode_->wording = text;
        changed();
    }
    // The undo history reachable from this input is cleared after each change, so no typing step
    // is left on it to be undone.
    if (ui::UndoManager* undo = input.undoManager()) undo->removeAllActions();
}

// initView creates exactly one of the two inputs, depending on multiLine_, so the order of the
// tests doesn't matter. Before initView has run there is neither, and the result is false.
bool BriefTextToolView::becomeFirstResponder() {
    if (textField_) return textField_->becomeFirstResponder();
    if (textView_) return textView_->becomeFirstResponder();
    return false;
}

bool BriefTextToolView::resignFirstResponder() {
    if (textField_) return textField_->resignFirstResponder();
    if (textView_) return textView_->resignFirstResponder();
    return false;
}

bool BriefTextToolView::isFirstResponder() const {
    if (textView_) return textView_->isFirstResponder();
    if (textField_) return textField_->isFirstResponder();
    return false;
}

bool BriefTextToolView::textFieldShouldBeginEditing(ui::TextField&) { return true; }

bool BriefTextToolView::textFieldShouldReturn(ui::TextField& field) {
    field.endEditing(true);
    return true;
}

bool BriefTextToolView::textViewShouldBeginEditing(ui::TextView& view) {
    // setTextNode fills the text view without laying it out, so the header is fitted to the
    // current text here, before typing starts.
    if (&view == textView_.get()) updateView();
    return true;
}

void BriefTextToolView::touchesBegan(const ui::TouchSet& touches, const ui::Event* event) {
    ui::View::touchesBegan(touches, event);
    // A touch that reaches the panel itself closes the keyboard in single-line mode. The
    // multi-line text view is left in focus.
    if (textField_) textField_->endEditing(true);
}

void BriefTextToolView::updateView() {
    const double width = bounds().width();
    double y = 60;
    if (textView_) {
        // The width stays fixed and 999 is the height on offer, so the result is the height the
        // wrapped text needs.
        const double h = textView_->sizeThatFits({textView_->bounds().width(), 999}).height;
        // Short text is centred in a 45-high header, while taller text gets a margin of 10 above
        // and below. A text height of 19 gives a margin of 13 and a header of 45; a height of 57
        // gives a margin of 10 and a header of 77, which puts the strip at y 92.
        const double m = std::max((45 - h) / 2, 10.0);
        textView_->setFrame({10, m, textView_->bounds().width(), h});
        topView_->setFrame({15, 0, width - 30, 2 * m + h});
        y = topView_->frame().maxY() + 15;
    }
    contentScrollView_->setFrame({0, y, width, contentScrollView_->bounds().height()});
    // The panel ends where the strip ends, so it grows with the header: a strip of 140 gives 200
    // for one line and 232 in the 57-high case. The origin is reset to 0,0, so any offset a host
    // set on the panel is lost.
    setFrame({0, 0, width, contentScrollView_->frame().maxY()});
    // This runs last so that the host reads the final frame.
    if (frameBlock) frameBlock();
}

// --- The sheet ---------------------------------------------------------------------------------------

// The application window; a panel shown in a window of its own (a test screen) uses that one.
ui::View* BriefTextToolView::sheetWindow() const {
    if (ui::View* own = window()) return own;
    return WindowManager::sharedInstance().window.get();
}

void BriefTextToolView::initExtraView() {
    ui::View* win = sheetWindow();
    // Without a window no sheet is created. Callers therefore test extraView_ after this call
    // before adding anything to it.
    if (!win) return;
    const bool iPad = SDiPhoneVersion::iPad();
    const double W = win->bounds().width(), H = win->bounds().height();
    // On iPad the sheet floats above the bottom edge by the safe-area inset or 10, whichever is
    // larger. Elsewhere it sits right at the edge.
    const double c = iPad ? std::max(win->safeAreaInsets().bottom, 10.0) : 0;
    ui::View* first = superview();
    ui::View* second = first ? first->superview() : nullptr;
    // The sheet takes the height of the view two levels up, or the panel's own height if there is
    // no such view.
    const double e = second ? second->bounds().height() : bounds().height();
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
            extraView_->layer()->setBorderColor(kSheetColor);
        }
        win->addSubview(extraView_);
        auto weak = weakSelf<BriefTextToolView>();
        extraHeaderView_ = ui::make<ui::View>();
        // The drag recogniser sits on the header alone, so drags in the content below, such as
        // scrolling the font list, don't move the sheet.
        extraHeaderView_->addGestureRecognizer(std::make_shared<ui::PanGestureRecognizer>([weak](ui::GestureRecognizer& g) {
            if (auto self = weak.lock()) self->extraPanAction(static_cast<ui::PanGestureRecognizer&>(g));
        }));
        extraView_->addSubview(extraHeaderView_);
        extraCloseButton_ = ui::make<CustomBlurButton>(gfx::Rect{0, 0, 50, 50});
        extraCloseButton_->setIcon(gfx::imageNamed("close-3"));
        extraCloseButton_->setClipsToBounds(true);
        extraCloseButton_->layer()->setCornerRadius(25);
        extraCloseButton_->bgBlurView()->setHidden(true);
        extraCloseButton_->clickBlock = [weak](CustomBlurButton&) {
            if (auto self = weak.lock()) self->extraCloseAction();
        };
        extraHeaderView_->addSubview(extraCloseButton_);
        // A new sheet starts just below the window and slides up. With a window 844 high, a sheet
        // of 300 and no bottom margin, its top starts at 844 and its centre ends at 694, so it
        // covers 544 to 844.
        extraView_->setFrame({(W - bounds().width()) / 2, H, bounds().width(), e});
        target = {W / 2, H - e / 2 - c};
    } else {
        // An open sheet keeps its place: the target is its present centre, so the animation below
        // moves nothing.
        target = extraView_->center();
    }
    const double sw = extraView_->bounds().width();
    // The button's right edge stays 10 from the sheet's edge: on a sheet 390 wide, the 50-wide
    // button is centred at x 355.
    extraCloseButton_->setCenter({sw - extraCloseButton_->bounds().width() / 2 - 10, 25});
    extraHeaderView_->setFrame({0, 0, sw, 50});
    auto sheet = extraView_;
    ui::animate(double(0.3f), 0, ui::AnimationOptions::CurveLinear, [sheet, target] { sheet->setCenter(target); });
}

void BriefTextToolView::extraCloseAction() {
    if (!extraView_) return;
    ui::View* win = extraView_->superview();
    const double H = win ? win->bounds().height() : 0;
    auto sheet = extraView_;
    // The end position puts the sheet's top edge on the window's bottom edge: a window of 844 and
    // a sheet of 300 give a centre of 994.
    const gfx::Point below{bounds().width() / 2, H + sheet->bounds().height() / 2};
    auto weak = weakSelf<BriefTextToolView>();
    ui::animate(0.3, 0, ui::AnimationOptions::CurveEaseInOut, [sheet, below] { sheet->setCenter(below); },
                [weak, sheet](bool) {
                    auto self = weak.lock();
                    // The font list is kept for the next sheet, so it is detached from this one,
                    // but only if this sheet still holds it.
                    if (self && self->fontCollectionView_ && self->fontCollectionView_->superview() == sheet.get())
                        self->fontCollectionView_->removeFromSuperview();
                    sheet->removeFromSuperview();
                    // extraView_ stays set while the sheet slides out, so a second close can start
                    // in that time. Whichever completion comes later finds extraView_ no longer
                    // equal to its sheet and leaves the members alone.
                    if (!self || self->extraView_ != sheet) return;
                    if (self->extraCloseButton_) self->extraCloseButton_->removeFromSuperview();
                    self->extraCloseButton_.reset();
                    // Clearing this makes the next initExtraView build a new sheet. The font,
                    // style and colour controls survive as members and are moved into it.
                    self->extraView_.reset();
                });
}

// As the panel computes it: the drag bound and the spring-back target use the panel's own height.
void BriefTextToolView::extraPanAction(ui::PanGestureRecognizer& pan) {
    if (!extraView_) return;
    using State = ui::GestureRecognizerState;
    const State state = pan.state();
    const double sheetHeight = extraView_->bounds().height();
    const double panelHeight = bounds().height();
    if (state == State::Changed || state == State::Cancelled) {
        const double dy = pan.translationInView(extraHeaderView_.get()).y;
        gfx::Point c = extraView_->center();
        // The limit keeps the sheet's bottom edge from rising above y = panelHeight. With a panel
        // of 200 and a sheet of 300, the centre can't go below 50.
        c.y = std::max(c.y + dy, panelHeight - sheetHeight / 2);
        extraView_->setCenter(c);
        // Resetting the translation makes the next dy the movement since this call. Otherwise the
        // whole drag distance would be added again at every step.
        pan.setTranslation({0, 0}, extraHeaderView_.get());
        return;
    }
    if (state != State::Ended && state != State::Failed) return;
    const double t = double(0.1f) * sheetHeight;
    ui::View* win = extraView_->superview();
    const double top = win ? extraView_->convertPointTo({0, 0}, win).y : extraView_->frame().minY();
    // The threshold is a tenth of the sheet's height, 30 for a sheet of 300. A release with the
    // top at 12 springs to the rest position in (30 - 12) / 30 = 0.6 seconds; a top at 30 or lower
    // on the screen closes the sheet.
    if (top < t) {
        double d = 0;
        if (SDiPhoneVersion::iPad()) d = SDiPhoneVersion::iPadX() && win ? -10 - win->safeAreaInsets().bottom : -10;
        auto sheet = extraView_;
        const gfx::Point rest{bounds().width() / 2, panelHeight - sheetHeight / 2 + d};
        ui::animate((t - top) / t, 0, ui::AnimationOptions::CurveEaseInOut, [sheet, rest] { sheet->setCenter(rest); });
    } else {
        extraCloseAction();
    }
}

void BriefTextToolView::fontNameAction() {
    // The button is off while the sheet is being set up, and each of the three ways out of this
    // method has to turn it on again.
    fontNameButton_->setEnabled(false);
    // The button works as a toggle. A sheet opened for styles or colours counts as open too, so
    // the press closes that one instead of showing fonts.
    if (extraView_) {
        extraCloseAction();
        fontNameButton_->setEnabled(true);
        return;
    }
    initExtraView();
    if (!extraView_) {
        fontNameButton_->setEnabled(true);
        return;
    }
    auto weak = weakSelf<BriefTextToolView>();
    if (!fontTypeControl_) {
        fontTypeControl_ = TextSegmentedControl::initWithItems(
            {base::localized("All"), base::localized("Chinese"), base::localized("English")});
        fontTypeControl_->setSelectedSegmentIndex(0);
        fontTypeControl_->setBounds({0, 0, 210, 30});
        fontTypeControl_->valueChangedBlock = [weak](std::int64_t index) {
            // The list is used unchecked here. It is created further down in the same call, before
            // the user can press a segment.
            if (auto self = weak.lock()) self->fontCollectionView_->setShowSuit(long(index));
        };
    }
    // The control outlives the sheet it was shown in, so it is taken out of its old parent and put
    // into the current header.
    fontTypeControl_->removeFromSuperview();
    extraHeaderView_->addSubview(fontTypeControl_);
    fontTypeControl_->setCenter({fontTypeControl_->bounds().width() / 2 + 15, 25});
    const gfx::Rect sheet = extraView_->bounds();
    const gfx::Rect listFrame{0, 50, sheet.width(), sheet.height() - 50};
    // The list is created once and afterwards only resized.
    if (!fontCollectionView_) {
        fontCollectionView_ = ui::make<FontCollectionView>(listFrame);
        fontCollectionView_->selectedBlock = [weak](const std::string& name) {
            auto self = weak.lock();
            if (!self || !self->textNode_) return;
            self->textNode_->fontName = name;
            self->fontNameButton_->setTitle(name);
            self->changed();
        };
    } else {
        fontCollectionView_->setFrame(listFrame);
    }
    fontCollectionView_->removeFromSuperview();
    extraView_->addSubview(fontCollectionView_);
    fontCollectionView_->setFontName(fontNameButton_->currentTitle().value_or(""));
    fontNameButton_->setEnabled(true);
}

void BriefTextToolView::moreStyleAction() {
    initExtraView();
    if (!extraView_) return;
    auto weak = weakSelf<BriefTextToolView>();
    if (!fontStyleControl_) {
        // The index is stored as fontType, so the order of these titles matters: 0 to 2 must match
        // the short control in the strip, with 3 for Italic and 4 for Semibold added here.
        fontStyleControl_ = TextSegmentedControl::initWithItems({base::localized("Regular"), base::localized("Font Medium"),
                                                                 base::localized("Bold"), base::localized("Italic"),
                                                                 base::localized("Semibold")});
        fontStyleControl_->valueChangedBlock = [weak](std::int64_t index) {
            auto self = weak.lock();
            if (!self || !self->textNode_ || index < 0) return;
            self->textNode_->fontType = index;
            self->changed();
            self->fontNameButton_->setTitle(self->textNode_->fontName);
        };
    }
    fontStyleControl_->removeFromSuperview();
    const gfx::Rect sheet = extraView_->bounds();
    // This centres the 35-high control in the area under the 50-high header. A sheet of 300 gives
    // y = 125 + 50 - 17 = 158.
    fontStyleControl_->setFrame({20, (sheet.height() - 50) / 2 + 50 - 17, sheet.width() - 40, 35});
    // The selection is cleared at every opening, so the sheet starts with no style marked.
    fontStyleControl_->setSelectedSegmentIndex(-1);
    extraView_->addSubview(fontStyleControl_);
}

void BriefTextToolView::moreColorWithType(MoreColorType type, bool gradient) {
    initExtraView();
    if (!extraView_) return;
    const gfx::Rect frame{0, 50, extraView_->bounds().width(), 200};
    if (!colorMoreView_) {
        colorMoreView_ = ui::make<TextColorStrip>(frame);
    } else {
        colorMoreView_->setFrame(frame);
    }
    colorMoreView_->setShowGradient(gradient);
    colorMoreView_->removeFromSuperview();
    extraView_->addSubview(colorMoreView_);
    auto weak = weakSelf<BriefTextToolView>();
    // One strip serves both text and stroke, so the block is replaced at each opening to capture
    // the current type. Without that, colours would go to whichever target was opened first.
    colorMoreView_->selectedBlock = [weak, type](const ColorValue& colors, long) {
        auto self = weak.lock();
        if (!self || colors.empty()) return;
        // The thumbs exist only if their column was built, so the null test also ties each target
        // to its flag.
        if (type == MoreColorTypeText && self->textColorThumbView_) {
            if (self->textNode_) self->textNode_->textColorArray = colors;
            self->textColorThumbView_->replaceWithColors(colors, 0);
        } else if (type == MoreColorTypeStroke && self->strokeColorThumbView_) {
            if (self->textNode_) {
                self->textNode_->strokeColor = colors.front();
                self->strokeColorThumbView_->replaceWithColors(colors, 0);
            }
        }
        self->changed();
    };
}

}  // namespace vl
