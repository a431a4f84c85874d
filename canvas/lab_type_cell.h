#pragma once
// LabTypeCell: the catalogue's cell: a rounded card whose container on top borrows the entry's
// thumbnail and a 35-point title strip below it, with the small config icon at the strip's left.
// The selected look (green card, white title) shows while the finger is down, for half a second
// after a choice on the phone and for the chosen entry of the tablet sidebar.

#include <memory>

#include "canvas/lab_base_view.h"
#include "platform/gfx/color.h"
#include "platform/ui/collection_view.h"

namespace ui {
class ImageView;
class Label;
}  // namespace ui

namespace vl {

class LabTypeCell : public ui::CollectionViewCell {
public:
    static constexpr const char* kReuseIdentifier = "LabTypeCell";
    static constexpr double kTitleHeight = 35;

    std::shared_ptr<ui::View> cellContainerView;   // holds the thumbnail
    std::shared_ptr<ui::Label> cellTitleLabel;
    std::shared_ptr<ui::ImageView> configImgView;   // hidden until the catalogue shows it
    gfx::Color titleTextColor = gfx::Color::displayP3(1, 1, 1, 1);
    LabType labType = 0;

    // The selected look's card colour: Display P3 (4, 178, 106) at alpha 0.9.
    static gfx::Color selectedColor();

    void setHighlighted(bool highlighted) override;
    // The selected look (true) or the normal one.
    void showSelectedStatus(bool selected);
    bool showsSelectedStatus() const { return selectedLook_; }

    void layoutSubviews() override;

protected:
    void initView() override;

private:
    bool selectedLook_ = false;
};

using LabTypeCellPtr = std::shared_ptr<LabTypeCell>;

}  // namespace vl
