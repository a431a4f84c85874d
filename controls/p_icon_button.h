#pragma once
// PIconButton: a plain button whose image is drawn at a fixed icon size, set directly or through
// padding insets, centred where the standard button layout puts the image.

#include "platform/gfx/geometry.h"
#include "platform/ui/button.h"

namespace vl {

class PIconButton : public ui::Button {
public:
    PIconButton();

    // The size the image view is drawn at; reads as 20 x 20 while the stored width is 1 or less.
    // Takes effect at the next layout pass.
    gfx::Size iconSize() const;
    void setIconSize(gfx::Size size);

    // Insets of the icon inside the button. Setting them switches the image to aspect-fit, sets
    // iconSize to the button's current size less the insets and sizes the image view at once; later
    // size changes of the button keep that icon size.
    gfx::EdgeInsets paddingInsets() const { return paddingInsets_; }
    void setPaddingInsets(const gfx::EdgeInsets& insets);

protected:
    void layoutSubviews() override;

private:
    void sizeImageView();

    gfx::Size iconSize_;
    gfx::EdgeInsets paddingInsets_;
};

}  // namespace vl
