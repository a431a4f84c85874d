#pragma once
// ui::TextView: editable text over several lines, scrolling its content.
//
// Editing follows ui::TextField (see text_field.h and text_input.h): becoming the first responder
// asks textViewShouldBeginEditing, tells textViewDidBeginEditing, posts
// kTextViewTextDidBeginEditingNotification and shows the keyboard; resigning asks
// textViewShouldEndEditing, commits a composition, tells textViewDidEndEditing, posts
// kTextViewTextDidEndEditingNotification and hides the keyboard (unless another input takes over).
// A view that is not editable does not become the first responder and takes no typing. Every user
// change asks shouldChangeTextInRange (UTF-16 range of the current text, replacement); Return is
// the replacement "\n", so a delegate sees it and may refuse it. An accepted change calls
// textViewDidChange and posts kTextViewTextDidChangeNotification with the view as object (its
// TextView* address) and in `payload` (fromNotification). Text set from code announces nothing and
// drops the view's undo history. text() during a composition includes the marked text.
//
// Layout. The text wraps at words in the width of the bounds less the content inset, the text
// container inset (default 8 top and bottom) and the line-fragment padding (default 5 each side).
// Content coordinates: the text container's top-left is at (textContainerInset.left,
// textContainerInset.top) plus the padding on x. contentOffset is the bounds origin (the point of
// the content at the view's top-left corner); it rests at (-contentInset.left, -contentInset.top)
// and goes down to contentSize.height + contentInset.bottom - the bounds height. With scrollEnabled
// (the default) a drag scrolls and typing keeps the caret in view; without it the offset stays
// where code puts it.
//
// Drawing: the text, and while editing the selection and a steady caret in the tint colour; marked
// text underlined. Main thread only, as every view.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/notification_center.h"
#include "platform/gfx/attributed_string.h"
#include "platform/gfx/font.h"
#include "platform/ui/text_input.h"
#include "platform/ui/view.h"

namespace ui {

inline constexpr char kTextViewTextDidBeginEditingNotification[] = "UITextViewTextDidBeginEditingNotification";
inline constexpr char kTextViewTextDidChangeNotification[] = "UITextViewTextDidChangeNotification";
inline constexpr char kTextViewTextDidEndEditingNotification[] = "UITextViewTextDidEndEditingNotification";

class TextView;

// Held weakly; every method has a default.
class TextViewDelegate {
public:
    virtual ~TextViewDelegate() = default;
    virtual bool textViewShouldBeginEditing(TextView& view) { (void)view; return true; }
    virtual void textViewDidBeginEditing(TextView& view) { (void)view; }
    virtual bool textViewShouldEndEditing(TextView& view) { (void)view; return true; }
    virtual void textViewDidEndEditing(TextView& view) { (void)view; }
    // `range` in UTF-16 units of view.text() as it is now.
    virtual bool shouldChangeTextInRange(TextView& view, Utf16Range range, const std::string& replacement) {
        (void)view, (void)range, (void)replacement;
        return true;
    }
    virtual void textViewDidChange(TextView& view) { (void)view; }
    virtual void textViewDidChangeSelection(TextView& view) { (void)view; }
};

class TextView : public View, public EditableText {
public:
    static constexpr gfx::EdgeInsets kDefaultTextContainerInset{8, 0, 8, 0};
    static constexpr double kDefaultLineFragmentPadding = 5;
    static constexpr double kCaretWidth = 2;

    TextView();
    ~TextView() override;

    // The view that posted a text-view notification; nullptr for other notifications.
    static TextView* fromNotification(const base::Notification& notification);

    // --- Text and style: text(), setText(), setAttributedText(), font() (system 12 regular by
    // default), textColor(), textAlignment(), the selection and the input traits are EditableText's.
    bool isEditable() const { return editable_; }
    // Stopping editability ends editing.
    void setEditable(bool editable);
    bool isSelectable() const { return selectable_; }
    void setSelectable(bool selectable) { selectable_ = selectable; }

    // --- Scrolling ----------------------------------------------------------------------------------
    bool isScrollEnabled() const { return scrollEnabled_; }
    void setScrollEnabled(bool enabled) { scrollEnabled_ = enabled; }
    gfx::EdgeInsets textContainerInset() const { return textContainerInset_; }
    void setTextContainerInset(const gfx::EdgeInsets& inset);
    double lineFragmentPadding() const { return padding_; }
    void setLineFragmentPadding(double padding);
    gfx::EdgeInsets contentInset() const { return contentInset_; }
    // An offset resting at the old inset moves to rest at the new one.
    void setContentInset(const gfx::EdgeInsets& inset);
    gfx::Point contentOffset() const { return bounds().origin; }
    void setContentOffset(gfx::Point offset);
    gfx::Size contentSize() const;
    // Scrolls (when scrolling is enabled) so that the characters of `range` are in view.
    void scrollRangeToVisible(gfx::CharacterRange range);

    std::shared_ptr<TextViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<TextViewDelegate> delegate) { delegate_ = std::move(delegate); }

    bool isEditing() const;

    // --- Geometry (bounds space, which is content space) --------------------------------------------
    gfx::Rect caretRectForPosition(std::size_t characterIndex) const override;
    std::size_t characterIndexAtPoint(gfx::Point point) const override;
    gfx::Rect caretRectInWindow() const override;
    // The number of laid-out lines (an empty last line after a final line break counts).
    int lineCount() const;
    // The width asked for (the bounds width when it is 0 or huge) and the height of the text in that
    // width plus the text container inset (not the content inset).
    gfx::Size sizeThatFits(gfx::Size size) const override;

    // --- Responder ------------------------------------------------------------------------------------
    bool canBecomeFirstResponder() const override;
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    void touchesBegan(const TouchSet& touches, const Event* event) override;
    void touchesMoved(const TouchSet& touches, const Event* event) override;
    void touchesEnded(const TouchSet& touches, const Event* event) override;
    void touchesCancelled(const TouchSet& touches, const Event* event) override;

    void drawRect(gfx::BitmapContext& ctx, const gfx::Rect& rect) override;
    void didMoveToWindow() override;

protected:
    void initView() override;
    void traitCollectionDidChange(const TraitCollection& previous) override;
    void tintColorDidChange() override;

    bool acceptsEditing() const override { return editable_; }
    bool shouldChangeText(Utf16Range range, const std::string& replacement) override;
    void didChangeText() override;
    void didChangeSelection() override;
    void textStateChanged() override;
    bool handleReturn() override { return false; }
    std::string normalizedInsertion(const std::string& text) const override;
    bool isSingleLine() const override { return false; }
    std::shared_ptr<const void> retainDuringChange() override;

private:
    struct Layout;
    Layout layoutFor(double boundsWidth) const;
    gfx::AttributedString displayString() const;
    double containerWidth(double boundsWidth) const;
    gfx::Point minimumOffset() const;
    gfx::Point maximumOffset() const;
    void post(const char* name);
    const void* keyboardIdentity() const;

    bool editable_ = true;
    bool selectable_ = true;
    bool scrollEnabled_ = true;
    gfx::EdgeInsets textContainerInset_ = kDefaultTextContainerInset;
    double padding_ = kDefaultLineFragmentPadding;
    gfx::EdgeInsets contentInset_;
    bool editing_ = false;
    // The touch being followed: where it went down, and whether it became a drag.
    std::weak_ptr<Touch> touch_;
    gfx::Point touchStart_;
    bool dragging_ = false;
    std::weak_ptr<TextViewDelegate> delegate_;
};

}  // namespace ui
