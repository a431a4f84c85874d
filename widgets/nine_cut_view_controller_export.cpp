// The cutting editor's Next: the cut frozen into one value on the main thread, then saved.

#include "app/shell/window_manager.h"
#include "controls/gradient_bg_button.h"
#include "panels/cut_sheet_view.h"
#include "platform/base/dispatch.h"
#include "platform/base/localization.h"
#include "platform/services/share_sheet.h"
#include "platform/ui/image_view.h"
#include "platform/ui/screen.h"
#include "toolkit/prompt_function.h"
#include "widgets/nine_cut_view_controller.h"

namespace vl {

// Turns a press of Next into saved pieces. This method copies the editor's current state into one
// value, so later edits don't reach a cut already under way. nextAction puts up the save sheet and
// hands that value to CutExporter::save, whose callback leads to exportFinished. There the pieces
// are kept for the sheet's share button, and the outcome is shown a second later. exporting_ stays
// true from the start of the save until exportFinished, and a second press in that time is
// ignored.
CutSnapshot NineCutViewController::makeSnapshot() const {
    CutSnapshot snap;
    snap.type = type;
    snap.source = srcImage;
    snap.screenScale = ui::Screen::main().scale();
    CutGeometryInput in;
    if (srcImage) in.source = srcImage->pixelSize();
    in.sourceScale = srcImage ? std::max(1.0, srcImage->scale()) : 1;
    in.screenScale = snap.screenScale;
    in.picture = srcImageView->frame();
    in.pictureFrame = imageMaskView->frame();
    in.contentFit = contentFit;
    in.hasMask = maskImage != nullptr;
    snap.geometry = cutGeometry(in);
    snap.grid = grid;
    snap.widgetFrames = itemFrameArray;
    snap.canvasColors = canvasColorArray;
    snap.canvasDirection = canvasDirection;
    snap.maskPicture = maskImage;
    snap.captions = cutCaptionPainter(textNodeArray);
    return snap;
}

void NineCutViewController::nextAction() {
    if (exporting_) return;
    if (!srcImage) {
        // Nothing to cut: no pieces and no "saved"; the user is asked for a picture instead.
        pickPhotoAction();
        return;
    }
    exporting_ = true;
    nextButton->setEnabled(false);
    // An open sheet is used again. closeBlock drops the pointer, so the next press after a close
    // builds a new sheet.
    if (!saveSheetView) {
        saveSheetView = ui::make<CutSheetView>(gfx::Rect{});
        // The editor owns the sheet and the sheet owns these blocks, so a strong capture would
        // keep both alive for good.
        auto weak = weakSelf<NineCutViewController>();
        saveSheetView->closeBlock = [weak] {
            if (auto self = weak.lock()) self->saveSheetView.reset();
        };
        saveSheetView->moreBlock = [weak] {
            auto self = weak.lock();
            // The array is emptied before each save, so sharing does nothing until pieces have
            // arrived.
            if (!self || self->exportImageArray.empty()) return;
            std::vector<services::ActivityItem> items;
            for (const auto& piece : self->exportImageArray) items.push_back(services::ActivityItem::picture(piece));
            auto share = ui::makeController<services::ShareSheetController>(items);
            std::shared_ptr<ui::View> anchor;
            // The anchor stays null except on iPad, where the share sheet is attached to the
            // button that opened it.
            if (self->iPad && self->saveSheetView) anchor = self->saveSheetView->moreButton();
            std::shared_ptr<ui::ViewController> presenter;
            if (auto window = WindowManager::sharedInstance().window) presenter = window->rootViewController();
            if (presenter) share->presentFrom(*presenter, anchor, true);
            else share->presentFrom(*self, anchor, true);
        };
    }
    saveSheetView->setFrame(view()->bounds());
    view()->addSubview(saveSheetView);
    saveSheetView->setupViews();
    saveSheetView->show();
    // Pieces of an earlier cut go first, or they could be shared while the new save is running.
    exportImageArray.clear();
    auto weak = weakSelf<NineCutViewController>();
    CutExporter::save(makeSnapshot(), imageInfo, [weak](const CutExportResult& result) {
        if (auto self = weak.lock()) self->exportFinished(result);
    });
}

void NineCutViewController::exportFinished(const CutExportResult& result) {
    // The flag and the button are restored before the outcome is looked at, so a refusal or a
    // failure also leaves Next usable.
    exporting_ = false;
    nextButton->setEnabled(true);
    if (result.outcome == CutExportResult::Outcome::AccessRefused) {
        PublicFunction::showPhotoAuthorization();
        return;
    }
    exportImageArray = result.pieces;
    const bool saved = result.outcome == CutExportResult::Outcome::Saved;
    std::string message = "🎉" + base::localized("Saved successfully");
    if (fullScreen) message += ", " + base::localized("edit widget on Home Screen");
    const bool moment = type == NineCutType::Moment;
    auto weak = weakSelf<NineCutViewController>();
    // The block holds copies because the result reference need not outlive this call. The sheet is
    // tested again inside, since it may be closed within that second.
    base::DispatchQueue::main().asyncAfter(1.0, [weak, saved, message, moment] {
        auto self = weak.lock();
        if (!self) return;
        if (saved) {
            if (self->saveSheetView) self->saveSheetView->updateWithText(message, moment);
        } else {
            WindowManager::sharedInstance().showToastViewWithIcon(
                nullptr, base::localized("Unable to save image, try again"), ToastPosition::Center, 1.5);
        }
    });
}

}  // namespace vl
