#pragma once
// WidgetsLabView (lab type 0): the catalogue tile of the widgets tool: two small
// rounded squares over a wide bar, like a phone's home screen widgets.
// It only draws: no slots the user fills, no export and no editor set-up.

#include <memory>
#include <vector>

#include "canvas/lab_base_view.h"
#include "platform/ui/view.h"

namespace vl {

class WidgetsLabView : public LabBaseView {
public:
    static constexpr LabType kLabType = 0;
    explicit WidgetsLabView(bool thumb = true) : LabBaseView(thumb) {}

    // The two squares, then the bar.
    std::vector<std::shared_ptr<ui::View>> viewArray;

    void setupViews() override;

    static void registerLabs();

protected:
    void initView() override;
};

}  // namespace vl
