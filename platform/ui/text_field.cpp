#include "platform/ui/text_field.h"

#include <algorithm>
#include <any>
#include <cmath>
#include <utility>

#include "platform/base/text.h"
#include "platform/gfx/context.h"
#include "platform/gfx/path.h"
#include "platform/gfx/text_layout.h"
#include "platform/ui/keyboard.h"

namespace ui {

namespace {

constexpr char kBullet[] = "\u2022";

gfx::Color placeholderGrey(bool dark) {
    return dark ? gfx::Color::srgb255(235, 235, 245, 0.3) : gfx::Color::srgb255(60, 60, 67, 0.3);
}

double styleInset(TextBorderStyle style) {
    switch (style) {
        case TextBorderStyle::RoundedRect: return TextField::kRoundedRectInset;
        case TextBorderStyle::Line:
        case TextBorderStyle::Bezel: return TextField::kLineInset;
        case TextBorderStyle::None: break;
    }
    return 0;
}

}  // namespace

// The shown string on its one line: where it starts and how big it is (bounds space).
struct TextField::Line {
    gfx::AttributedString shown;
    bool placeholder = false;
    gfx::Rect area;        // the text, editing or placeholder rectangle
    double x = 0, y = 0;   // top-left of the line
    double width = 0, height = 0;
    double emptyCaretX = 0;             // the caret of an empty field: where typed text would start
    double caretY = 0, caretHeight = 0;

    double xAt(std::size_t index) const { return x + EditableText::widthOf(shown, {0, index}); }
};

TextField::TextField() : EditableText(gfx::Font::systemFont(17)) {}

TextField::~TextField() {
    if (editing_) Keyboard::shared().hide(keyboardIdentity());
}

void TextField::initView() {
    setContentMode(ContentMode::Redraw);
    dark_ = traitCollection().isDark();
    enableDrawRect();
}

TextField* TextField::fromNotification(const base::Notification& notification) {
    if (const auto* p = std::any_cast<std::shared_ptr<TextField>>(&notification.payload)) return p->get();
    return nullptr;
}

// --- Text and style ---------------------------------------------------------------------------------------

void TextField::setPlaceholder(const std::string& placeholder) {
    placeholder_ = gfx::AttributedString(placeholder);
    setNeedsDisplay();
}

void TextField::setAttributedPlaceholder(const gfx::AttributedString& placeholder) {
    placeholder_ = placeholder;
    setNeedsDisplay();
}

void TextField::setBorderStyle(TextBorderStyle style) {
    borderStyle_ = style;
    setNeedsLayout();
    setNeedsDisplay();
}

void TextField::setClearButtonMode(TextFieldViewMode mode) {
    clearButtonMode_ = mode;
    setNeedsDisplay();
}

void TextField::setLeftView(ViewPtr view) {
    if (leftView_ && leftView_->superview() == this) leftView_->removeFromSuperview();
    leftView_ = std::move(view);
    if (leftView_) addSubview(leftView_);
    setNeedsLayout();
    setNeedsDisplay();
}

void TextField::setLeftViewMode(TextFieldViewMode mode) {
    leftViewMode_ = mode;
    setNeedsLayout();
    setNeedsDisplay();
}

void TextField::setRightView(ViewPtr view) {
    if (rightView_ && rightView_->superview() == this) rightView_->removeFromSuperview();
    rightView_ = std::move(view);
    if (rightView_) addSubview(rightView_);
    setNeedsLayout();
    setNeedsDisplay();
}

void TextField::setRightViewMode(TextFieldViewMode mode) {
    rightViewMode_ = mode;
    setNeedsLayout();
    setNeedsDisplay();
}

void TextField::setSecureTextEntry(bool secure) {
    secure_ = secure;
    setNeedsDisplay();
}

void TextField::traitCollectionDidChange(const TraitCollection& previous) {
    Control::traitCollectionDidChange(previous);
    dark_ = traitCollection().isDark();
    setNeedsDisplay();
}

void TextField::tintColorDidChange() {
    Control::tintColorDidChange();
    setNeedsDisplay();
}

gfx::AttributedString TextField::displayString() const {
    gfx::AttributedString s;
    if (secure_) {
        std::string bullets;
        const std::size_t n = length();
        bullets.reserve(n * 3);
        for (std::size_t i = 0; i < n; ++i) bullets += kBullet;
        s = gfx::AttributedString(bullets, attributedText().empty() ? gfx::TextAttributes{} : attributedText().attributesAt(0));
    } else {
        s = attributedText();
    }
    const gfx::Color color = textColor();
    editRunsOf(s, [&](gfx::TextAttributes& a) {
        if (!a.font) a.font = font();
        if (!a.foregroundColor) a.foregroundColor = color;
        gfx::ParagraphStyle ps = a.paragraphStyle.value_or(gfx::ParagraphStyle::defaultStyle());
        ps.alignment = gfx::TextAlignment::Left;   // placed by lineFor
        ps.lineBreakMode = gfx::LineBreakMode::Clip;
        a.paragraphStyle = ps;
    });
    if (auto marked = markedTextRange()) {
        gfx::TextAttributes underline;
        underline.underline = true;
        s.addAttributes(underline, *marked);
    }
    return s;
}

std::string TextField::displayedText() const {
    if (!hasText()) return {};
    return displayString().string();
}

// --- Geometry ----------------------------------------------------------------------------------------------

bool TextField::showsFor(TextFieldViewMode mode) const {
    switch (mode) {
        case TextFieldViewMode::Never: return false;
        case TextFieldViewMode::WhileEditing: return isEditing();
        case TextFieldViewMode::UnlessEditing: return !isEditing();
        case TextFieldViewMode::Always: return true;
    }
    return false;
}

bool TextField::isClearButtonShown() const { return hasText() && showsFor(clearButtonMode_); }

gfx::Rect TextField::leftViewRectForBounds(const gfx::Rect& bounds) const {
    if (!leftView_) return {bounds.x(), bounds.y(), 0, 0};
    const gfx::Size s = leftView_->frame().size;
    return {bounds.x(), bounds.y() + (bounds.height() - s.height) / 2, s.width, s.height};
}

gfx::Rect TextField::rightViewRectForBounds(const gfx::Rect& bounds) const {
    if (!rightView_) return {bounds.maxX(), bounds.y(), 0, 0};
    const gfx::Size s = rightView_->frame().size;
    return {bounds.maxX() - s.width, bounds.y() + (bounds.height() - s.height) / 2, s.width, s.height};
}

gfx::Rect TextField::clearButtonRectForBounds(const gfx::Rect& bounds) const {
    double right = bounds.maxX() - std::max(5.0, styleInset(borderStyle_));
    if (rightView_ && showsFor(rightViewMode_)) right = rightViewRectForBounds(bounds).x();
    return {right - kClearButtonSize, bounds.y() + (bounds.height() - kClearButtonSize) / 2, kClearButtonSize,
            kClearButtonSize};
}

gfx::Rect TextField::textRectForBounds(const gfx::Rect& bounds) const {
    const double inset = styleInset(borderStyle_);
    double left = bounds.x() + inset, right = bounds.maxX() - inset;
    if (leftView_ && showsFor(leftViewMode_)) left = std::max(left, leftViewRectForBounds(bounds).maxX());
    if (rightView_ && showsFor(rightViewMode_)) right = std::min(right, rightViewRectForBounds(bounds).x());
    if (isClearButtonShown()) right = std::min(right, clearButtonRectForBounds(bounds).x());
    return {left, bounds.y(), std::max(0.0, right - left), bounds.height()};
}

TextField::Line TextField::lineFor(const gfx::Rect& bounds) const {
    Line line;
    const bool editing = isEditing();
    if (!hasText()) {
        line.placeholder = true;
        line.area = placeholderRectForBounds(bounds);
        line.shown = placeholder_;
        const gfx::Color grey = placeholderGrey(dark_);
        editRunsOf(line.shown, [&](gfx::TextAttributes& a) {
            if (!a.font) a.font = font();
            if (!a.foregroundColor) a.foregroundColor = grey;
            gfx::ParagraphStyle ps = a.paragraphStyle.value_or(gfx::ParagraphStyle::defaultStyle());
            ps.alignment = gfx::TextAlignment::Left;
            ps.lineBreakMode = gfx::LineBreakMode::Clip;
            a.paragraphStyle = ps;
        });
    } else {
        line.area = editing ? editingRectForBounds(bounds) : textRectForBounds(bounds);
        line.shown = displayString();
    }
    const double typingHeight = gfx::textSize(gfx::AttributedString(" ", defaultTypingAttributes())).height;
    const gfx::Size size = line.shown.empty() ? gfx::Size{} : gfx::textSize(line.shown);
    line.width = size.width;
    line.height = line.shown.empty() ? typingHeight : size.height;
    const gfx::Rect& r = line.area;
    const auto aligned = [&](double width) {
        switch (textAlignment()) {
            case gfx::TextAlignment::Center: return r.x() + (r.width() - width) / 2;
            case gfx::TextAlignment::Right: return r.maxX() - width;
            default: return r.x();
        }
    };
    line.x = line.width <= r.width() ? aligned(line.width) : r.x() - (editing ? scrollX_ : 0);
    line.y = r.y() + (r.height() - line.height) / 2;
    line.emptyCaretX = aligned(0);
    line.caretHeight = line.placeholder ? typingHeight : line.height;
    line.caretY = r.y() + (r.height() - line.caretHeight) / 2;
    return line;
}

gfx::Rect TextField::caretRectForPosition(std::size_t characterIndex) const {
    const Line line = lineFor(bounds());
    double x = line.placeholder ? line.emptyCaretX : line.xAt(std::min(characterIndex, line.shown.length()));
    // A caret at the very end stays inside the text rectangle.
    if (x + kCaretWidth > line.area.maxX() && x <= line.area.maxX()) x = line.area.maxX() - kCaretWidth;
    return {x, line.caretY, kCaretWidth, line.caretHeight};
}

std::size_t TextField::characterIndexAtPoint(gfx::Point point) const {
    const Line line = lineFor(bounds());
    if (line.placeholder) return 0;
    return nearestIndex(0, line.shown.length(), point.x, [&](std::size_t i) { return line.xAt(i); });
}

gfx::Rect TextField::caretRectInWindow() const {
    return convertRectTo(caretRectForPosition(selectedTextRange().location), nullptr);
}

void TextField::keepCaretVisible() {
    if (!isEditing()) {
        scrollX_ = 0;
        return;
    }
    const double before = scrollX_;
    scrollX_ = 0;
    const Line line = lineFor(bounds());
    const gfx::Rect& r = line.area;
    if (line.placeholder || line.width <= r.width()) return;
    // Where the caret would be unscrolled; keep the scroll if it already shows it.
    const double caret = line.xAt(activeEnd()) - r.x();
    double scroll = before;
    if (caret - scroll + kCaretWidth > r.width()) scroll = caret + kCaretWidth - r.width();
    if (caret - scroll < 0) scroll = caret;
    scrollX_ = std::clamp(scroll, 0.0, std::max(0.0, line.width + kCaretWidth - r.width()));
}

gfx::Size TextField::sizeThatFits(gfx::Size) const {
    const gfx::AttributedString shown = hasText() ? displayString() : placeholder_;
    gfx::AttributedString measured = shown;
    editRunsOf(measured, [&](gfx::TextAttributes& a) {
        if (!a.font) a.font = font();
    });
    const gfx::Size text = measured.empty() ? gfx::Size{} : gfx::textSize(measured);
    const double lineHeight = gfx::textSize(gfx::AttributedString(" ", defaultTypingAttributes())).height;
    const double inset = styleInset(borderStyle_);
    double width = text.width + 2 * inset;
    double height = std::max(text.height, lineHeight) + 2 * inset;
    for (const auto* side : {&leftView_, &rightView_}) {
        const bool shown = side == &leftView_ ? showsFor(leftViewMode_) : showsFor(rightViewMode_);
        if (*side && shown) {
            width += (*side)->frame().width();
            height = std::max(height, (*side)->frame().height());
        }
    }
    if (isClearButtonShown()) width += kClearButtonSize + 5;
    return {std::ceil(width), std::ceil(height)};
}

gfx::Size TextField::intrinsicContentSize() const { return sizeThatFits({0, 0}); }

void TextField::layoutSubviews() {
    Control::layoutSubviews();
    const gfx::Rect b = bounds();
    if (leftView_) {
        leftView_->setFrame(leftViewRectForBounds(b));
        leftView_->setHidden(!showsFor(leftViewMode_));
    }
    if (rightView_) {
        rightView_->setFrame(rightViewRectForBounds(b));
        rightView_->setHidden(!showsFor(rightViewMode_));
    }
}

// --- Editing ------------------------------------------------------------------------------------------------

bool TextField::isEditing() const { return editing_ && isFirstResponder(); }

const void* TextField::keyboardIdentity() const { return static_cast<const Responder*>(this); }

bool TextField::canBecomeFirstResponder() const { return isEnabled(); }

void TextField::post(const char* name) {
    base::Notification n;
    n.name = name;
    n.object = static_cast<const void*>(this);
    if (auto self = weakSelf<TextField>().lock()) n.payload = self;
    base::NotificationCenter::defaultCenter().post(n);
}

bool TextField::becomeFirstResponder() {
    if (isFirstResponder()) return true;
    if (!canBecomeFirstResponder()) return false;
    auto keep = sharedSelf();
    if (auto d = delegate(); d && !d->textFieldShouldBeginEditing(*this)) return false;
    {
        TakingOver takingOver(this);
        if (!Control::becomeFirstResponder()) return false;
    }
    editing_ = true;
    commitComposition();   // one left from before editing began
    setSelectionQuietly({length(), 0});
    keepCaretVisible();
    setNeedsLayout();
    setNeedsDisplay();
    if (auto d = delegate()) d->textFieldDidBeginEditing(*this);
    sendActions(ControlEvents::EditingDidBegin);
    post(kTextFieldTextDidBeginEditingNotification);
    if (isFirstResponder()) Keyboard::shared().show(keyboardIdentity());
    return isFirstResponder();
}

bool TextField::resignFirstResponder() {
    if (!isFirstResponder()) return true;
    if (!canResignFirstResponder()) return false;
    auto keep = sharedSelf();
    if (auto d = delegate(); d && !d->textFieldShouldEndEditing(*this)) return false;
    commitComposition();
    if (!Control::resignFirstResponder()) return false;
    editing_ = false;
    scrollX_ = 0;
    setNeedsLayout();
    setNeedsDisplay();
    if (auto d = delegate()) d->textFieldDidEndEditing(*this);
    sendActions(ControlEvents::EditingDidEnd);
    post(kTextFieldTextDidEndEditingNotification);
    if (!anotherInputIsTakingOver(this)) Keyboard::shared().hide(keyboardIdentity());
    return true;
}

void TextField::setEnabled(bool enabled) {
    Control::setEnabled(enabled);
    if (!enabled && isFirstResponder()) resignFirstResponder();
}

void TextField::didMoveToWindow() {
    Control::didMoveToWindow();
    if (!window() && isFirstResponder()) resignFirstResponder();
}

bool TextField::acceptsEditing() const { return isEnabled(); }

bool TextField::shouldChangeText(Utf16Range range, const std::string& replacement) {
    if (auto d = delegate()) return d->shouldChangeCharactersInRange(*this, range, replacement);
    return true;
}

void TextField::didChangeText() {
    auto keep = sharedSelf();
    sendActions(ControlEvents::EditingChanged);
    post(kTextFieldTextDidChangeNotification);
}

void TextField::didChangeSelection() {
    if (auto d = delegate()) d->textFieldDidChangeSelection(*this);
}

void TextField::textStateChanged() {
    keepCaretVisible();
    setNeedsDisplay();
}

bool TextField::handleReturn() {
    auto keep = sharedSelf();
    const auto d = delegate();
    if (d && !d->textFieldShouldReturn(*this)) return true;
    const bool listens = any(allControlEvents() & ControlEvents::EditingDidEndOnExit);
    sendActions(ControlEvents::EditingDidEndOnExit);
    if (listens) resignFirstResponder();
    return true;
}

std::string TextField::normalizedInsertion(const std::string& text) const {
    std::string t = base::text::replace(text, "\r\n", " ");
    for (const char* lineBreak : {"\r", "\n", "\u2028", "\u2029"}) t = base::text::replace(t, lineBreak, " ");
    return t;
}

std::shared_ptr<const void> TextField::retainDuringChange() { return sharedSelf(); }

void TextField::clearButtonTapped() {
    auto keep = sharedSelf();
    if (auto d = delegate(); d && !d->textFieldShouldClear(*this)) return;
    if (!isEditing()) becomeFirstResponder();
    clearAllAsUser();
}

void TextField::endTracking(const Touch* touch, const Event* event) {
    Control::endTracking(touch, event);
    if (!touch || !isEnabled()) return;
    const gfx::Point p = touch->locationInView(this);
    const gfx::Rect b = bounds();
    if (!b.contains(p)) return;
    if (isClearButtonShown() && clearButtonRectForBounds(b).insetBy(-6, -6).contains(p)) {
        clearButtonTapped();
        return;
    }
    if (!isFirstResponder() && !becomeFirstResponder()) return;
    setSelectedTextRange({characterIndexAtPoint(p), 0});
}

// --- Drawing -------------------------------------------------------------------------------------------------

void TextField::drawRect(gfx::BitmapContext& ctx, const gfx::Rect&) {
    const gfx::Rect b = bounds();
    switch (borderStyle_) {
        case TextBorderStyle::RoundedRect: {
            const gfx::Path outline = gfx::Path::roundedRect(b.insetBy(0.25, 0.25), 5);
            ctx.setFillColor(dark_ ? gfx::Color::srgb255(28, 28, 30) : gfx::Color::whiteColor());
            ctx.fillPath(outline);
            ctx.setStrokeColor(gfx::Color::white(0.8));
            ctx.setLineWidth(0.5);
            ctx.strokePath(outline);
            break;
        }
        case TextBorderStyle::Line:
            ctx.setStrokeColor(textColor());
            ctx.setLineWidth(1);
            ctx.strokeRect(b.insetBy(0.5, 0.5));
            break;
        case TextBorderStyle::Bezel:
            ctx.setStrokeColor(gfx::Color::white(0.6));
            ctx.setLineWidth(1);
            ctx.strokeRect(b.insetBy(0.5, 0.5));
            ctx.setStrokeColor(gfx::Color::white(0.3));
            ctx.strokeLine({b.x(), b.y() + 0.5}, {b.maxX(), b.y() + 0.5});
            break;
        case TextBorderStyle::None: break;
    }

    const Line line = lineFor(b);
    const bool editing = isEditing();
    const gfx::Color tint = tintColor();
    ctx.save();
    ctx.clipToRect(line.area);
    const gfx::CharacterRange sel = selectedTextRange();
    if (editing && sel.length > 0 && !line.placeholder) {
        const double x0 = line.xAt(sel.location), x1 = line.xAt(sel.end());
        ctx.setFillColor(tint.withAlpha(0.2));
        ctx.fillRect({x0, line.caretY, x1 - x0, line.caretHeight});
    }
    if (!line.shown.empty()) {
        const gfx::TextLayout layout(line.shown, {0, 0}, gfx::kTextLineFragmentsAndLeading);
        layout.draw(ctx, {line.x, line.y, line.width, line.height}, gfx::TextOrientation::YDown);
    }
    if (editing && sel.length == 0) {
        ctx.setFillColor(tint);
        ctx.fillRect(caretRectForPosition(sel.location));
    }
    ctx.restore();

    if (isClearButtonShown()) {
        const gfx::Rect c = clearButtonRectForBounds(b);
        ctx.setFillColor(gfx::Color::white(0.7));
        ctx.fillEllipse(c);
        ctx.setStrokeColor(gfx::Color::whiteColor());
        ctx.setLineWidth(1.5);
        const double d = c.width() * 0.28;
        ctx.strokeLine({c.midX() - d, c.midY() - d}, {c.midX() + d, c.midY() + d});
        ctx.strokeLine({c.midX() - d, c.midY() + d}, {c.midX() + d, c.midY() - d});
    }
}

}  // namespace ui
