#include "platform/ui/text_view.h"

#include <algorithm>
#include <any>
#include <cmath>
#include <utility>

#include "platform/base/text.h"
#include "platform/gfx/context.h"
#include "platform/gfx/text_layout.h"
#include "platform/ui/keyboard.h"

namespace ui {

namespace {

// Movement before a touch counts as a drag rather than a tap.
constexpr double kDragThreshold = 6;

}  // namespace

// The text laid out in the container, in content coordinates.
struct TextView::Layout {
    gfx::AttributedString shown;
    std::vector<gfx::TextLineInfo> lines;
    gfx::Point origin;           // the container's top-left, padding included
    double width = 0;            // the container's width, padding excluded
    double height = 0;           // of the text, an empty last line included
    double emptyLineHeight = 0;  // a line of the typing font
    bool trailingEmptyLine = false;  // the text ends with a line break: the caret may stand below it

    // The index of the line a caret at `index` stands on; lines.size() for the empty last line.
    std::size_t lineOf(std::size_t index) const {
        if (lines.empty()) return 0;
        if (trailingEmptyLine && index >= shown.length()) return lines.size();
        std::size_t k = 0;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (lines[i].characters.location <= index) k = i;
        }
        return k;
    }
    // The last caret position on line k.
    std::size_t lastIndexOf(std::size_t k) const {
        if (k + 1 < lines.size()) {
            const std::size_t next = lines[k + 1].characters.location;
            return next > lines[k].characters.location ? next - 1 : next;
        }
        const std::size_t end = shown.length();
        return trailingEmptyLine && end > 0 ? end - 1 : end;
    }
    double xAt(std::size_t k, std::size_t index) const {
        if (k >= lines.size()) return origin.x + emptyLineX();
        const auto& line = lines[k];
        return origin.x + line.rect.x() +
               EditableText::widthOf(shown, {line.characters.location, index - line.characters.location});
    }
    double emptyLineX() const { return alignedX(0); }
    gfx::TextAlignment alignment = gfx::TextAlignment::Natural;
    double alignedX(double w) const {
        switch (alignment) {
            case gfx::TextAlignment::Center: return (width - w) / 2;
            case gfx::TextAlignment::Right: return width - w;
            default: return 0;
        }
    }
    // Top and height of line k (the empty last line below the others).
    std::pair<double, double> rowOf(std::size_t k) const {
        if (lines.empty()) return {origin.y, emptyLineHeight};
        if (k >= lines.size()) return {origin.y + lines.back().rect.maxY(), emptyLineHeight};
        return {origin.y + lines[k].rect.y(), lines[k].rect.height()};
    }
};

TextView::TextView() : EditableText(gfx::Font::systemFont(12)) {}

TextView::~TextView() {
    if (editing_) Keyboard::shared().hide(keyboardIdentity());
}

void TextView::initView() {
    setContentMode(ContentMode::Redraw);
    dark_ = traitCollection().isDark();
    enableDrawRect();
}

TextView* TextView::fromNotification(const base::Notification& notification) {
    if (const auto* p = std::any_cast<std::shared_ptr<TextView>>(&notification.payload)) return p->get();
    return nullptr;
}

// --- Text and style ---------------------------------------------------------------------------------------

void TextView::setEditable(bool editable) {
    editable_ = editable;
    if (!editable && isFirstResponder()) resignFirstResponder();
}

void TextView::traitCollectionDidChange(const TraitCollection& previous) {
    View::traitCollectionDidChange(previous);
    dark_ = traitCollection().isDark();
    setNeedsDisplay();
}

void TextView::tintColorDidChange() {
    View::tintColorDidChange();
    setNeedsDisplay();
}

std::string TextView::normalizedInsertion(const std::string& text) const {
    return base::text::replace(base::text::replace(text, "\r\n", "\n"), "\r", "\n");
}

gfx::AttributedString TextView::displayString() const {
    gfx::AttributedString s = attributedText();
    const gfx::Color color = textColor();
    editRunsOf(s, [&](gfx::TextAttributes& a) {
        if (!a.font) a.font = font();
        if (!a.foregroundColor) a.foregroundColor = color;
        gfx::ParagraphStyle ps = a.paragraphStyle.value_or(gfx::ParagraphStyle::defaultStyle());
        if (!a.paragraphStyle) ps.alignment = textAlignment();
        ps.lineBreakMode = gfx::LineBreakMode::WordWrap;
        a.paragraphStyle = ps;
    });
    if (auto marked = markedTextRange()) {
        gfx::TextAttributes underline;
        underline.underline = true;
        s.addAttributes(underline, *marked);
    }
    return s;
}

// --- Layout and scrolling -----------------------------------------------------------------------------------

double TextView::containerWidth(double boundsWidth) const {
    const double w = boundsWidth - contentInset_.left - contentInset_.right - textContainerInset_.left -
                     textContainerInset_.right - 2 * padding_;
    return std::max(1.0, w);
}

TextView::Layout TextView::layoutFor(double boundsWidth) const {
    Layout l;
    l.shown = displayString();
    l.width = containerWidth(boundsWidth);
    l.origin = {textContainerInset_.left + padding_, textContainerInset_.top};
    l.alignment = textAlignment();
    l.emptyLineHeight = gfx::textSize(gfx::AttributedString(" ", defaultTypingAttributes())).height;
    if (!l.shown.empty()) {
        const gfx::TextLayout layout(l.shown, {l.width, 0}, gfx::kTextLineFragmentsAndLeading);
        l.lines = layout.lines();
        l.height = layout.size().height;
        l.trailingEmptyLine = base::text::hasSuffix(l.shown.string(), "\n");
        if (l.trailingEmptyLine && !l.lines.empty()) {
            // The layout may already end with the empty line; otherwise it stands below the last one.
            const auto& last = l.lines.back();
            if (last.characters.location >= l.shown.length()) {
                l.lines.pop_back();
            }
            l.height = std::max(l.height, (l.lines.empty() ? 0.0 : l.lines.back().rect.maxY()) + l.emptyLineHeight);
        }
    } else {
        l.height = l.emptyLineHeight;
    }
    return l;
}

int TextView::lineCount() const {
    const Layout l = layoutFor(bounds().width());
    if (l.lines.empty()) return 1;
    return int(l.lines.size()) + (l.trailingEmptyLine ? 1 : 0);
}

gfx::Size TextView::contentSize() const {
    const gfx::Rect b = bounds();
    const Layout l = layoutFor(b.width());
    return {std::max(0.0, b.width() - contentInset_.left - contentInset_.right),
            std::ceil(l.height + textContainerInset_.top + textContainerInset_.bottom)};
}

gfx::Size TextView::sizeThatFits(gfx::Size size) const {
    const double width = (size.width > 0 && size.width < 1e6) ? size.width : bounds().width();
    const Layout l = layoutFor(width + contentInset_.left + contentInset_.right);
    return {width, std::ceil(l.height + textContainerInset_.top + textContainerInset_.bottom)};
}

gfx::Point TextView::minimumOffset() const { return {-contentInset_.left, -contentInset_.top}; }

gfx::Point TextView::maximumOffset() const {
    const gfx::Point lo = minimumOffset();
    const double maxY = contentSize().height + contentInset_.bottom - bounds().height();
    return {lo.x, std::max(lo.y, maxY)};
}

void TextView::setContentOffset(gfx::Point offset) {
    gfx::Rect b = bounds();
    if (b.origin == offset) return;
    b.origin = offset;
    setBounds(b);
}

void TextView::setTextContainerInset(const gfx::EdgeInsets& inset) {
    textContainerInset_ = inset;
    setNeedsDisplay();
}

void TextView::setLineFragmentPadding(double padding) {
    padding_ = std::max(0.0, padding);
    setNeedsDisplay();
}

void TextView::setContentInset(const gfx::EdgeInsets& inset) {
    const gfx::Point restingBefore = minimumOffset();
    contentInset_ = inset;
    if (contentOffset() == restingBefore) setContentOffset(minimumOffset());
    setNeedsDisplay();
}

void TextView::scrollRangeToVisible(gfx::CharacterRange range) {
    if (!scrollEnabled_) return;
    const gfx::Rect first = caretRectForPosition(range.location);
    const gfx::Rect last = caretRectForPosition(range.end());
    const double top = std::min(first.y(), last.y()), bottom = std::max(first.maxY(), last.maxY());
    const gfx::Rect b = bounds();
    // The content shown spans [y + inset top, y + inset top + visible height].
    const double visible = b.height() - contentInset_.top - contentInset_.bottom;
    double y = b.y();
    if (bottom > y + contentInset_.top + visible) y = bottom - visible - contentInset_.top;
    if (top < y + contentInset_.top) y = top - contentInset_.top;
    y = std::clamp(y, minimumOffset().y, maximumOffset().y);
    setContentOffset({b.x(), y});
}

// --- Positions --------------------------------------------------------------------------------------------

gfx::Rect TextView::caretRectForPosition(std::size_t characterIndex) const {
    const Layout l = layoutFor(bounds().width());
    const std::size_t index = std::min(characterIndex, l.shown.length());
    const std::size_t k = l.lineOf(index);
    const auto [top, height] = l.rowOf(k);
    double x = l.lines.empty() ? l.origin.x + l.alignedX(0) : l.xAt(k, index);
    x = std::min(x, l.origin.x + l.width - kCaretWidth / 2);
    return {x, top, kCaretWidth, height};
}

std::size_t TextView::characterIndexAtPoint(gfx::Point point) const {
    const Layout l = layoutFor(bounds().width());
    if (l.lines.empty()) return 0;
    std::size_t k = l.lines.size() - 1;
    for (std::size_t i = 0; i < l.lines.size(); ++i) {
        if (point.y < l.origin.y + l.lines[i].rect.maxY()) {
            k = i;
            break;
        }
    }
    if (l.trailingEmptyLine && point.y >= l.origin.y + l.lines.back().rect.maxY()) return l.shown.length();
    const std::size_t first = l.lines[k].characters.location;
    return nearestIndex(first, std::max(first, l.lastIndexOf(k)), point.x,
                        [&](std::size_t i) { return l.xAt(k, i); });
}

gfx::Rect TextView::caretRectInWindow() const {
    return convertRectTo(caretRectForPosition(selectedTextRange().location), nullptr);
}

// --- Editing ------------------------------------------------------------------------------------------------

bool TextView::isEditing() const { return editing_ && isFirstResponder(); }

const void* TextView::keyboardIdentity() const { return static_cast<const Responder*>(this); }

bool TextView::canBecomeFirstResponder() const { return editable_; }

void TextView::post(const char* name) {
    base::Notification n;
    n.name = name;
    n.object = static_cast<const void*>(this);
    if (auto self = weakSelf<TextView>().lock()) n.payload = self;
    base::NotificationCenter::defaultCenter().post(n);
}

bool TextView::becomeFirstResponder() {
    if (isFirstResponder()) return true;
    if (!canBecomeFirstResponder()) return false;
    auto keep = sharedSelf();
    if (auto d = delegate(); d && !d->textViewShouldBeginEditing(*this)) return false;
    {
        TakingOver takingOver(this);
        if (!View::becomeFirstResponder()) return false;
    }
    editing_ = true;
    commitComposition();   // one left from before editing began
    setSelectionQuietly({length(), 0});
    setNeedsDisplay();
    if (auto d = delegate()) d->textViewDidBeginEditing(*this);
    post(kTextViewTextDidBeginEditingNotification);
    if (isFirstResponder()) Keyboard::shared().show(keyboardIdentity());
    return isFirstResponder();
}

bool TextView::resignFirstResponder() {
    if (!isFirstResponder()) return true;
    if (!canResignFirstResponder()) return false;
    auto keep = sharedSelf();
    if (auto d = delegate(); d && !d->textViewShouldEndEditing(*this)) return false;
    commitComposition();
    if (!View::resignFirstResponder()) return false;
    editing_ = false;
    setNeedsDisplay();
    if (auto d = delegate()) d->textViewDidEndEditing(*this);
    post(kTextViewTextDidEndEditingNotification);
    if (!anotherInputIsTakingOver(this)) Keyboard::shared().hide(keyboardIdentity());
    return true;
}

void TextView::didMoveToWindow() {
    View::didMoveToWindow();
    if (!window() && isFirstResponder()) resignFirstResponder();
}

bool TextView::shouldChangeText(Utf16Range range, const std::string& replacement) {
    if (auto d = delegate()) return d->shouldChangeTextInRange(*this, range, replacement);
    return true;
}

void TextView::didChangeText() {
    auto keep = sharedSelf();
    if (auto d = delegate()) d->textViewDidChange(*this);
    post(kTextViewTextDidChangeNotification);
}

void TextView::didChangeSelection() {
    if (auto d = delegate()) d->textViewDidChangeSelection(*this);
}

void TextView::textStateChanged() {
    if (isEditing()) scrollRangeToVisible(selectedTextRange());
    setNeedsDisplay();
}

std::shared_ptr<const void> TextView::retainDuringChange() { return sharedSelf(); }

// --- Touches ------------------------------------------------------------------------------------------------

void TextView::touchesBegan(const TouchSet& touches, const Event*) {
    if (touches.empty() || touch_.lock()) return;
    touch_ = touches.front();
    touchStart_ = touches.front()->locationInView(nullptr);
    dragging_ = false;
}

void TextView::touchesMoved(const TouchSet& touches, const Event*) {
    const auto touch = touch_.lock();
    if (!touch || std::find(touches.begin(), touches.end(), touch) == touches.end()) return;
    const gfx::Point now = touch->locationInView(nullptr);
    if (!dragging_ && std::hypot(now.x - touchStart_.x, now.y - touchStart_.y) < kDragThreshold) return;
    dragging_ = true;
    if (!scrollEnabled_) return;
    const gfx::Point before = touch->previousLocationInView(nullptr);
    const gfx::Point offset = contentOffset();
    const double y = std::clamp(offset.y - (now.y - before.y), minimumOffset().y, maximumOffset().y);
    setContentOffset({offset.x, y});
}

void TextView::touchesEnded(const TouchSet& touches, const Event*) {
    const auto touch = touch_.lock();
    if (!touch || std::find(touches.begin(), touches.end(), touch) == touches.end()) return;
    touch_.reset();
    if (dragging_) return;
    auto keep = sharedSelf();
    const gfx::Point p = touch->locationInView(this);
    if (!bounds().contains(p)) return;
    if (!isFirstResponder()) {
        if (!editable_ || !becomeFirstResponder()) return;
    }
    if (selectable_ || isEditing()) setSelectedTextRange({characterIndexAtPoint(p), 0});
}

void TextView::touchesCancelled(const TouchSet& touches, const Event*) {
    const auto touch = touch_.lock();
    if (touch && std::find(touches.begin(), touches.end(), touch) != touches.end()) touch_.reset();
}

// --- Drawing -------------------------------------------------------------------------------------------------

void TextView::drawRect(gfx::BitmapContext& ctx, const gfx::Rect&) {
    const Layout l = layoutFor(bounds().width());
    const bool editing = isEditing();
    const gfx::CharacterRange sel = selectedTextRange();
    const gfx::Color tint = tintColor();
    if (editing && sel.length > 0 && !l.lines.empty()) {
        ctx.setFillColor(tint.withAlpha(0.2));
        const std::size_t k0 = l.lineOf(sel.location), k1 = l.lineOf(sel.end());
        for (std::size_t k = k0; k <= k1 && k < l.lines.size(); ++k) {
            const std::size_t from = std::max(sel.location, l.lines[k].characters.location);
            const std::size_t to = std::min(sel.end(), l.lastIndexOf(k));
            const double x0 = l.xAt(k, from);
            // A selection that goes on past this line reaches the container's edge.
            const double x1 = sel.end() > l.lastIndexOf(k) ? l.origin.x + l.width : l.xAt(k, to);
            const auto [top, height] = l.rowOf(k);
            ctx.fillRect({x0, top, std::max(0.0, x1 - x0), height});
        }
    }
    if (!l.shown.empty()) {
        const gfx::TextLayout layout(l.shown, {l.width, 0}, gfx::kTextLineFragmentsAndLeading);
        layout.draw(ctx, {l.origin.x, l.origin.y, l.width, l.height}, gfx::TextOrientation::YDown);
    }
    if (editing && sel.length == 0) {
        ctx.setFillColor(tint);
        ctx.fillRect(caretRectForPosition(sel.location));
    }
}

}  // namespace ui
