/*
 * Builds the catalogue cell and switches it between its normal and selected looks. The subviews
 * are made once in initView, and layoutSubviews fits them to the current bounds on later passes.
 * Highlight changes and direct calls both end in showSelectedStatus, so the latest call decides
 * the colours and selectedLook_.
 */
#include "canvas/lab_type_cell.h"

#include "platform/gfx/image_tint.h"
#include "platform/gfx/font.h"
#include "platform/gfx/named_image.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/layer.h"
#include "platform/ui/make.h"

namespace vl {

gfx::Color LabTypeCell::selectedColor() { return gfx::Color::p3(4, 178, 106, 0.9); }

void LabTypeCell::initView() {
    ui::CollectionViewCell::initView();
    const gfx::Size size = bounds().size;
    contentView()->setClipsToBounds(true);
    contentView()->layer()->setCornerRadius(10);

    cellContainerView = ui::make<ui::View>(gfx::Rect{0, 0, size.width, size.height - kTitleHeight});
    // The container clips on its own account: the card's rounding can't reach the container's
    // lower corners, which lie above the title strip.
    cellContainerView->setClipsToBounds(true);
    cellContainerView->layer()->setCornerRadius(10);

    cellTitleLabel = ui::make<ui::Label>(gfx::Rect{0, size.height - kTitleHeight, size.width, kTitleHeight});
    cellTitleLabel->setTextAlignment(gfx::TextAlignment::Center);
    cellTitleLabel->setFont(gfx::Font::systemFont(16, gfx::FontWeight::Medium));
    cellTitleLabel->setTextColor(titleTextColor);

    // Only the 18 x 18 size lasts, as layoutSubviews places the icon by its centre.
    configImgView = ui::make<ui::ImageView>(gfx::Rect{0, 0, 18, 18});
    configImgView->setImage(gfx::imageWithTintColor(gfx::imageNamed("config"), gfx::Color::p3(235, 239, 242, 0.85)));
    configImgView->setContentMode(ui::ContentMode::ScaleAspectFit);
    configImgView->setHidden(true);

    contentView()->addSubview(cellContainerView);
    contentView()->addSubview(cellTitleLabel);
    // Added last so that it draws over the title label, which spans the full width.
    contentView()->addSubview(configImgView);
}

void LabTypeCell::layoutSubviews() {
    ui::CollectionViewCell::layoutSubviews();
    const gfx::Size size = bounds().size;
    cellContainerView->setFrame({0, 0, size.width, size.height - kTitleHeight});
    cellTitleLabel->setFrame({0, size.height - kTitleHeight, size.width, kTitleHeight});
    // Needs the label's new frame first: in a cell 135 high the strip starts at 100, so the icon's
    // centre is (20, 117.5).
    configImgView->setCenter({20, cellTitleLabel->center().y});
}

void LabTypeCell::setHighlighted(bool highlighted) {
    // Compared before the base call, which updates the state isHighlighted() reports.
    const bool changed = highlighted != isHighlighted();
    ui::CollectionViewCell::setHighlighted(highlighted);
    // The collection view clears the highlight of every cell it shows; a cell that was not
    // highlighted keeps the look the catalogue gave it (the sidebar's chosen entry).
    if (changed) showSelectedStatus(highlighted);
}

void LabTypeCell::showSelectedStatus(bool selected) {
    selectedLook_ = selected;
    if (selected) {
        contentView()->setBackgroundColor(selectedColor());
        cellTitleLabel->setTextColor(gfx::Color::displayP3(1, 1, 1, 1));
    } else {
        contentView()->setBackgroundColor(gfx::Color::clear());
        // titleTextColor is read here, so a later change to it shows only after another call with
        // false.
        cellTitleLabel->setTextColor(titleTextColor);
    }
}

}  // namespace vl
