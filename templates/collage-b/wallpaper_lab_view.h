#pragma once
// WallpaperLabView (lab type 3): the catalogue tile of the wallpaper tool: a demo photo
// at the screen's portrait ratio in front of a colour card and a gradient card.
// It only draws: no slots the user fills, no export and no editor set-up.

#include <memory>
#include <vector>

#include "canvas/lab_base_view.h"
#include "canvas/lab_item_view.h"
#include "platform/ui/layer.h"
#include "platform/ui/view.h"

namespace vl {

class WallpaperLabView : public LabBaseView {
public:
    static constexpr LabType kLabType = 3;
    explicit WallpaperLabView(bool thumb = true) : LabBaseView(thumb) {}

    std::shared_ptr<LabItemView> photoView;
    std::shared_ptr<ui::View> colorView;
    std::shared_ptr<ui::View> gradientView;
    std::shared_ptr<ui::GradientLayer> gradientLayer;

    // The portrait width / height of a screen of that size; 0.75 when a side is 0.
    static double portraitRatio(gfx::Size screen);

    void setupViews() override;

    static void registerLabs();

protected:
    void initView() override;
};

}  // namespace vl
