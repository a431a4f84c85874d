#pragma once
// ui::TextField: one line of editable text, a control.
//
// Editing. A tap on an enabled field makes it the first responder (the clear button's tap clears
// instead). Becoming the first responder asks the delegate (textFieldShouldBeginEditing), then
// tells it (textFieldDidBeginEditing), sends EditingDidBegin, posts
// kTextFieldTextDidBeginEditingNotification and shows the keyboard. Resigning asks
// textFieldShouldEndEditing (a refusal keeps the field editing), commits a composition, then calls
// textFieldDidEndEditing, sends EditingDidEnd, posts kTextFieldTextDidEndEditingNotification and
// hides the keyboard, unless another input is taking over (the keyboard then stays up and is shown
// again for the newcomer). A disabled field does not become the first responder and takes no
// typing: that is the display-only field.
//
// Typing arrives through ui::TextInput (see text_input.h for the rules of user changes, compositions
// and changes from code). Every user change asks shouldChangeCharactersInRange with the UTF-16
// range of the current text and the replacement; a refusal keeps the text (and is how a delegate
// that rewrites the text itself, a length limit say, takes over). An accepted change sends
// EditingChanged and posts kTextFieldTextDidChangeNotification. Text set from code announces
// nothing. Return calls textFieldShouldReturn; when it agrees, EditingDidEndOnExit is sent, and the
// field resigns when a target listens for that event. Line breaks inside pasted text become spaces.
//
// text() during a composition includes the marked text (shown underlined); the composition is
// neither offered to the delegate nor announced until it is committed, so a filter run from the
// change notification or the delegate never rewrites text that is still being composed.
//
// Notifications carry the field as their object (its TextField* address, so an observer for one
// field passes that field's pointer) and hold it in `payload`: fromNotification() gives it back.
//
// Drawing: the border style, the text (bullets for secure entry) or the placeholder, vertically
// centred and aligned in the text rectangle; while editing, the selection and a caret in the tint
// colour (steady, no blinking), the text scrolled sideways to keep the caret in view. Main thread
// only, as every view.

#include <memory>
#include <optional>
#include <string>

#include "platform/base/notification_center.h"
#include "platform/gfx/attributed_string.h"
#include "platform/gfx/font.h"
#include "platform/ui/control.h"
#include "platform/ui/text_input.h"

namespace ui {

inline constexpr char kTextFieldTextDidBeginEditingNotification[] = "UITextFieldTextDidBeginEditingNotification";
inline constexpr char kTextFieldTextDidChangeNotification[] = "UITextFieldTextDidChangeNotification";
inline constexpr char kTextFieldTextDidEndEditingNotification[] = "UITextFieldTextDidEndEditingNotification";

enum class TextBorderStyle { None = 0, Line = 1, Bezel = 2, RoundedRect = 3 };
// When the clear button and the side views show.
enum class TextFieldViewMode { Never = 0, WhileEditing = 1, UnlessEditing = 2, Always = 3 };

class TextField;

// Held weakly; every method has a default.
class TextFieldDelegate {
public:
    virtual ~TextFieldDelegate() = default;
    virtual bool textFieldShouldBeginEditing(TextField& field) { (void)field; return true; }
    virtual void textFieldDidBeginEditing(TextField& field) { (void)field; }
    virtual bool textFieldShouldEndEditing(TextField& field) { (void)field; return true; }
    virtual void textFieldDidEndEditing(TextField& field) { (void)field; }
    // `range` in UTF-16 units of field.text() as it is now.
    virtual bool shouldChangeCharactersInRange(TextField& field, Utf16Range range, const std::string& replacement) {
        (void)field, (void)range, (void)replacement;
        return true;
    }
    virtual bool textFieldShouldClear(TextField& field) { (void)field; return true; }
    virtual bool textFieldShouldReturn(TextField& field) { (void)field; return true; }
    virtual void textFieldDidChangeSelection(TextField& field) { (void)field; }
};

class TextField : public Control, public EditableText {
public:
    // Points between the field's edge and its text for the bordered styles.
    static constexpr double kRoundedRectInset = 7;
    static constexpr double kLineInset = 2;
    static constexpr double kCaretWidth = 2;
    static constexpr double kClearButtonSize = 19;

    TextField();
    ~TextField() override;

    // The field that posted a text-field notification; nullptr for other notifications.
    static TextField* fromNotification(const base::Notification& notification);

    // --- Text: text(), setText(), setAttributedText() and the selection; style: font() (system 17
    // regular by default), textColor(), textAlignment(); the input traits: all EditableText's. -------
    const std::string& placeholder() const { return placeholder_.string(); }
    void setPlaceholder(const std::string& placeholder);
    // Characters without their own font or colour take the field's font and the placeholder grey.
    const gfx::AttributedString& attributedPlaceholder() const { return placeholder_; }
    void setAttributedPlaceholder(const gfx::AttributedString& placeholder);
    // What is drawn for the text: text() or, for secure entry, one bullet per character; empty
    // while the placeholder shows.
    std::string displayedText() const;

    // --- Field style ----------------------------------------------------------------------------------
    TextBorderStyle borderStyle() const { return borderStyle_; }
    void setBorderStyle(TextBorderStyle style);
    TextFieldViewMode clearButtonMode() const { return clearButtonMode_; }
    void setClearButtonMode(TextFieldViewMode mode);
    const ViewPtr& leftView() const { return leftView_; }
    void setLeftView(ViewPtr view);
    TextFieldViewMode leftViewMode() const { return leftViewMode_; }
    void setLeftViewMode(TextFieldViewMode mode);
    const ViewPtr& rightView() const { return rightView_; }
    void setRightView(ViewPtr view);
    TextFieldViewMode rightViewMode() const { return rightViewMode_; }
    void setRightViewMode(TextFieldViewMode mode);
    // The caret and the selection are drawn in tintColor().

    // --- Input traits (the others are EditableText's) ----------------------------------------------------
    bool isSecureTextEntry() const override { return secure_; }
    void setSecureTextEntry(bool secure);

    std::shared_ptr<TextFieldDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<TextFieldDelegate> delegate) { delegate_ = std::move(delegate); }

    // True while the field is the first responder.
    bool isEditing() const;

    // --- Geometry (bounds space) --------------------------------------------------------------------
    virtual gfx::Rect borderRectForBounds(const gfx::Rect& bounds) const { return bounds; }
    // Where the text is drawn when not editing: the bounds less the style's inset, the side views
    // and the clear button where they show.
    virtual gfx::Rect textRectForBounds(const gfx::Rect& bounds) const;
    virtual gfx::Rect editingRectForBounds(const gfx::Rect& bounds) const { return textRectForBounds(bounds); }
    virtual gfx::Rect placeholderRectForBounds(const gfx::Rect& bounds) const { return textRectForBounds(bounds); }
    virtual gfx::Rect clearButtonRectForBounds(const gfx::Rect& bounds) const;
    virtual gfx::Rect leftViewRectForBounds(const gfx::Rect& bounds) const;
    virtual gfx::Rect rightViewRectForBounds(const gfx::Rect& bounds) const;
    bool isClearButtonShown() const;
    // The caret before character `characterIndex`, kCaretWidth wide and one line high.
    gfx::Rect caretRectForPosition(std::size_t characterIndex) const override;
    // The character boundary nearest to `point`.
    std::size_t characterIndexAtPoint(gfx::Point point) const override;
    gfx::Rect caretRectInWindow() const override;

    // The text's size (or the placeholder's) plus the style's insets and the side views; one line of
    // the font high at least.
    gfx::Size sizeThatFits(gfx::Size size) const override;
    gfx::Size intrinsicContentSize() const override;

    // --- Responder ------------------------------------------------------------------------------------
    bool canBecomeFirstResponder() const override;
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;

    void setEnabled(bool enabled) override;

    void drawRect(gfx::BitmapContext& ctx, const gfx::Rect& rect) override;
    void layoutSubviews() override;
    void didMoveToWindow() override;

protected:
    void initView() override;
    void traitCollectionDidChange(const TraitCollection& previous) override;
    void tintColorDidChange() override;
    void endTracking(const Touch* touch, const Event* event) override;

    // EditableText hooks.
    bool acceptsEditing() const override;
    bool shouldChangeText(Utf16Range range, const std::string& replacement) override;
    void didChangeText() override;
    void didChangeSelection() override;
    void textStateChanged() override;
    bool handleReturn() override;
    std::string normalizedInsertion(const std::string& text) const override;
    bool isSingleLine() const override { return true; }
    std::shared_ptr<const void> retainDuringChange() override;

private:
    struct Line;
    // The text (or placeholder) as drawn, laid out on one line, and where it sits.
    Line lineFor(const gfx::Rect& bounds) const;
    gfx::AttributedString displayString() const;
    bool showsFor(TextFieldViewMode mode) const;
    void clearButtonTapped();
    void keepCaretVisible();
    void post(const char* name);
    const void* keyboardIdentity() const;

    gfx::AttributedString placeholder_;
    TextBorderStyle borderStyle_ = TextBorderStyle::None;
    TextFieldViewMode clearButtonMode_ = TextFieldViewMode::Never;
    ViewPtr leftView_, rightView_;
    TextFieldViewMode leftViewMode_ = TextFieldViewMode::Never;
    TextFieldViewMode rightViewMode_ = TextFieldViewMode::Never;
    bool secure_ = false;
    bool editing_ = false;
    double scrollX_ = 0;  // how far the text is scrolled left while editing
    std::weak_ptr<TextFieldDelegate> delegate_;
};

}  // namespace ui
