#include "controls/label_cell.h"

#include "platform/ui/make.h"

namespace vl {

void LabelCell::initView() {
    ui::CollectionViewCell::initView();
    cellLabel_ = ui::make<ui::Label>(bounds());
    contentView()->addSubview(cellLabel_);
}

void LabelCell::layoutSubviews() {
    ui::CollectionViewCell::layoutSubviews();
    cellLabel_->setFrame(bounds());
}

}  // namespace vl
