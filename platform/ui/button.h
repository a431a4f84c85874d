#pragma once
// ui::Button: a control with a title (plain or attributed), an image and a background image per
// state, shown by a title label and an image view laid out inside it.
//
// States and fallback. Every per-state value is set for one exact state (Normal, Highlighted,
// Selected, Disabled or a combination such as Selected | Highlighted). The value shown for the
// current state is the one set for exactly that state, else the Normal one; so a value cleared or
// never set for a state shows the Normal value, and clearing the Normal value shows nothing in
// every state that has none of its own. An attributed title, where one applies, wins over the plain
// title and its colour.
//
// Look. A custom button (the default) draws titles white unless told otherwise and leaves them as
// they are when pressed; its image (and background image) is darkened while highlighted when no
// highlighted image is set (adjustsImageWhenHighlighted) and lightened while disabled when no
// disabled image is set (adjustsImageWhenDisabled). A system button takes its title colour from the
// tint, draws its image as a tinted template and fades title and image to 20 % while highlighted.
//
// Layout (layoutSubviews, every pass). The background image view fills the bounds. The content
// rectangle is the bounds inset by contentEdgeInsets; the image takes its own size in points
// (shrunk, keeping its aspect, to fit the content rectangle inset by imageEdgeInsets) and the title
// its fitting size in the width that is left. Image then title side by side form one block placed by
// the horizontal content alignment: centred, at the left or right edge, or (Fill) the title taking
// the rest of the width. Each is placed vertically on its own by the vertical alignment. Image and
// title are each positioned within the content rectangle inset by their own edge insets, so a
// positive left inset moves the item right (by half of it when centred) and the classic title
// inset (0, -imageWidth, 0, imageWidth) moves the title over the image. Subclasses may adjust the
// subviews after calling the base layoutSubviews.
//
// Touch up inside also sends PrimaryActionTriggered.

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/gfx/attributed_string.h"
#include "platform/gfx/image.h"
#include "platform/ui/control.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"

namespace ui {

// Numbered as the platform numbers them.
enum class ButtonType { Custom = 0, System = 1 };

class Button : public Control {
public:
    explicit Button(ButtonType type = ButtonType::Custom);
    ~Button() override;

    ButtonType buttonType() const { return type_; }

    // --- Per-state content (nullopt / nullptr clears the state's own value) -------------------------------
    void setTitle(std::optional<std::string> title, ControlState state = ControlState::Normal);
    void setAttributedTitle(std::optional<gfx::AttributedString> title, ControlState state = ControlState::Normal);
    void setTitleColor(std::optional<gfx::Color> color, ControlState state = ControlState::Normal);
    void setImage(gfx::ImagePtr image, ControlState state = ControlState::Normal);
    void setBackgroundImage(gfx::ImagePtr image, ControlState state = ControlState::Normal);

    // The value for `state` with the fallback to Normal.
    std::optional<std::string> title(ControlState state) const;
    std::optional<gfx::AttributedString> attributedTitle(ControlState state) const;
    gfx::Color titleColor(ControlState state) const;   // the type's default when none is set
    gfx::ImagePtr image(ControlState state) const;
    gfx::ImagePtr backgroundImage(ControlState state) const;

    // The values for the current state.
    std::optional<std::string> currentTitle() const { return title(state()); }
    std::optional<gfx::AttributedString> currentAttributedTitle() const { return attributedTitle(state()); }
    gfx::Color currentTitleColor() const { return titleColor(state()); }
    gfx::ImagePtr currentImage() const { return image(state()); }
    gfx::ImagePtr currentBackgroundImage() const { return backgroundImage(state()); }

    // --- Subviews ------------------------------------------------------------------------------------------
    // The title label (system font 15, one line, truncating in the middle) and the image view; both
    // exist for the button's whole life. Set the title's font and line settings on the label.
    Label* titleLabel() const { return titleLabel_.get(); }
    ImageView* imageView() const { return imageView_.get(); }

    // --- Geometry ------------------------------------------------------------------------------------------
    gfx::EdgeInsets contentEdgeInsets() const { return contentInsets_; }
    void setContentEdgeInsets(const gfx::EdgeInsets& insets);
    gfx::EdgeInsets titleEdgeInsets() const { return titleInsets_; }
    void setTitleEdgeInsets(const gfx::EdgeInsets& insets);
    gfx::EdgeInsets imageEdgeInsets() const { return imageInsets_; }
    void setImageEdgeInsets(const gfx::EdgeInsets& insets);

    bool adjustsImageWhenHighlighted() const { return adjustsWhenHighlighted_; }
    void setAdjustsImageWhenHighlighted(bool adjusts);
    bool adjustsImageWhenDisabled() const { return adjustsWhenDisabled_; }
    void setAdjustsImageWhenDisabled(bool adjusts);

    // The rectangles layoutSubviews uses (bounds space).
    virtual gfx::Rect backgroundRectForBounds(const gfx::Rect& bounds) const;
    virtual gfx::Rect contentRectForBounds(const gfx::Rect& bounds) const;
    virtual gfx::Rect titleRectForContentRect(const gfx::Rect& contentRect) const;
    virtual gfx::Rect imageRectForContentRect(const gfx::Rect& contentRect) const;

    // Image plus title (its single-line size, or wrapped within the given width when the title label
    // has several lines) plus the content insets.
    gfx::Size sizeThatFits(gfx::Size size) const override;
    gfx::Size intrinsicContentSize() const override;

    void setEnabled(bool enabled) override;
    void setSelected(bool selected) override;
    void setHighlighted(bool highlighted) override;

protected:
    void initView() override;
    void layoutSubviews() override;
    void tintColorDidChange() override;
    ControlEvents eventsForTouchUpInside() const override;

private:
    struct Placement {
        gfx::Rect image, title;
    };
    Placement place(const gfx::Rect& contentRect) const;
    gfx::Size imageSizeIn(const gfx::Rect& rect) const;
    bool hasTitle() const;
    void updateContent();
    gfx::ImagePtr adjusted(const gfx::ImagePtr& image, bool explicitForState, bool background) const;

    template <class T>
    using PerState = std::map<std::uint32_t, T>;
    template <class T>
    static const T* lookup(const PerState<T>& values, ControlState state);

    ButtonType type_;
    PerState<std::string> titles_;
    PerState<gfx::AttributedString> attributedTitles_;
    PerState<gfx::Color> titleColors_;
    PerState<gfx::ImagePtr> images_;
    PerState<gfx::ImagePtr> backgroundImages_;
    gfx::EdgeInsets contentInsets_, titleInsets_, imageInsets_;
    bool adjustsWhenHighlighted_ = true;
    bool adjustsWhenDisabled_ = true;

    std::shared_ptr<Label> titleLabel_;
    std::shared_ptr<ImageView> imageView_;
    std::shared_ptr<ImageView> backgroundView_;   // made when a background image is first set

    // The last adjusted pictures (darkened or lightened), by source.
    struct AdjustedCache {
        gfx::ImagePtr source;
        bool darker = false;
        gfx::ImagePtr result;
    };
    mutable AdjustedCache adjustedCache_[2];   // [0] image, [1] background
};

}  // namespace ui
