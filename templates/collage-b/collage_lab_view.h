#pragma once
// CollageLabView (lab type 1): the catalogue tile of the Grid editor: a white 3:4
// card crossed by two grey lines that cut it in three bands.
// It only draws: no slots the user fills, no export and no editor set-up.

#include <memory>
#include <vector>

#include "canvas/lab_base_view.h"
#include "platform/ui/view.h"

namespace vl {

class CollageLabView : public LabBaseView {
public:
    static constexpr LabType kLabType = 1;
    explicit CollageLabView(bool thumb = true) : LabBaseView(thumb) {}

    std::shared_ptr<ui::View> line1View;
    std::shared_ptr<ui::View> line2View;

    void setupViews() override;

    static void registerLabs();

protected:
    void initView() override;
};

}  // namespace vl
