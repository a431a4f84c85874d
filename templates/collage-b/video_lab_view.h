#pragma once
// VideoLabView (lab type 5): the catalogue tile of the video frames tool: a white
// card with a thin grey border and a camera icon in its middle.
// It only draws: no slots the user fills, no export and no editor set-up.

#include <memory>
#include <vector>

#include "canvas/lab_base_view.h"
#include "platform/ui/image_view.h"
#include "platform/ui/view.h"

namespace vl {

class VideoLabView : public LabBaseView {
public:
    static constexpr LabType kLabType = 5;
    explicit VideoLabView(bool thumb = true) : LabBaseView(thumb) {}

    std::shared_ptr<ui::ImageView> videoImageView;

    void setupViews() override;

    static void registerLabs();

protected:
    void initView() override;
};

}  // namespace vl
