#pragma once
// AddBorderLabView (lab type 8): one photo framed on its own page, with paddings, background,
// stroke, corner, shadow and rotation. The batch border tool opens each of its photos here: the
// page then holds the tool's own node, so crop, stroke and rotation edits land in the tool's model.

#include "templates/collage-a/lab_single_photo_template.h"

namespace vl {

class AddBorderLabView : public LabSinglePhotoTemplate {
public:
    static constexpr LabType kLabType = 8;
    explicit AddBorderLabView(bool thumb = false) : LabSinglePhotoTemplate(thumb) {}

    // Takes the border tool's node as the page's only node (the same object, not a copy) and
    // copies its page settings: paddings, shadow, corner, background colours and direction,
    // background index, picture and asset, background blur, and its watermark.
    void useToolNode(const LabNodePtr& node);

    static void registerLabs();

protected:
    long demoNumber() const override { return 11; }
};

}  // namespace vl
