#pragma once
// LabelCell: a collection cell that is one label over its whole bounds. The host sets the label's
// text or attributed text (and any other look) when it configures the cell.

#include <memory>

#include "platform/ui/collection_view.h"
#include "platform/ui/label.h"

namespace vl {

class LabelCell : public ui::CollectionViewCell {
public:
    const std::shared_ptr<ui::Label>& cellLabel() const { return cellLabel_; }

    void layoutSubviews() override;

protected:
    void initView() override;

private:
    std::shared_ptr<ui::Label> cellLabel_;
};

}  // namespace vl
