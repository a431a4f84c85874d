// The cutting editor's captions: the editor hosts the shared caption component on its canvas; the
// Text tool opens the text panel in the bottom panel.

#include "panels/text_setting_view.h"
#include "platform/base/localization.h"
#include "platform/ui/button.h"
#include "platform/ui/view.h"
#include "widgets/nine_cut_view_controller.h"

namespace vl {

std::optional<CaptionCanvas::CaptionPanel> NineCutViewController::openCaptionPanel(double bodyHeight) {
    initBottomViewWithHeight(bodyHeight, base::localized("Text"));
    if (!bottomHeaderView || !bottomBodyView || !bottomCloseButton) return std::nullopt;
    return CaptionPanel{bottomHeaderView, bottomBodyView, bottomCloseButton->frame().x(), bottomHeaderHeight};
}

void NineCutViewController::textAction() {
    if (!initedCaptionHandles_) {
        initCaptionHandles();
        initedCaptionHandles_ = true;
    }
    allowMultiText = true;
    if (!textActionWithAllowAlignment(true, true, true, true, true, true, true)) return;
    if (addTextButton) addTextButton->setHidden(false);
    editingText = true;
    setCanvasDrawing(true);
    // The text panel's "more" text mask: the next pick of the photo sheet fills the caption.
    if (textSettingView) {
        auto weak = weakSelf<NineCutViewController>();
        textSettingView->maskMoreBlock = [weak] {
            if (auto self = weak.lock()) self->pickPhotoAction(true);
        };
    }
}

}  // namespace vl
