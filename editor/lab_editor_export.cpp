// Next: the save sheet, the render job and the save targets. The main thread freezes the export
// (editor/lab_export_render.h) and never waits: the render, the file writes and the album save run
// on a global queue, and every change of the screen hops back to the main queue.
#include "editor/laboratory_view_controller.h"

#include <filesystem>

#include "app/shell/window_manager.h"
#include "controls/gradient_bg_button.h"
#include "editor/lab_export_render.h"
#include "editor/lab_export_targets.h"
#include "panels/save_sheet_view.h"
#include "platform/base/dispatch.h"
#include "platform/base/log.h"
#include "platform/gfx/codec.h"
#include "platform/photos/image_manager.h"
#include "platform/services/files_browser.h"
#include "platform/services/share_sheet.h"
#include "platform/ui/control.h"
#include "platform/ui/device.h"
#include "platform/ui/make.h"
#include "platform/ui/window.h"
#include "toolkit/save_function.h"

namespace fs = std::filesystem;

namespace vl {

// Opens the save sheet, building it on the first call and reusing it until its close block drops
// it. With no template the canvas ratio given to a new sheet is 1.
void LaboratoryViewController::saveAction(ui::Control* sender) {
    if (sender) sender->setEnabled(false);
    endEditingSticker();
    if (!saveSheetView_) {
        const double ratio = baseView_ ? baseView_->settings().canvasRatio : 1;
        saveSheetView_ = ui::make<SaveSheetView>(view()->bounds(), ratio);
        view()->addSubview(saveSheetView_);
    }
    saveSheetView_->setFrame(view()->bounds());
    saveSheetView_->setupViews();
    saveSheetView_->show();
    // The controller owns the sheet and the sheet owns these blocks, so they hold the controller
    // weakly: a strong capture would close a cycle and keep both alive.
    auto weak = weakSelf<LaboratoryViewController>();
    saveSheetView_->saveBlock = [weak](long saveType) {
        if (auto self = weak.lock()) self->saveToTarget(saveType);
    };
    saveSheetView_->closeBlock = [weak] {
        if (auto self = weak.lock()) self->saveSheetView_.reset();
    };
    if (sender) sender->setEnabled(true);
}

// Common end of a save, for success, failure and a cancelled file export alike. A negative status
// means that the sheet keeps what it shows, while the counter, lastSaveStatus and saveResultBlock
// are still served.
void LaboratoryViewController::finishSave(long saveType, long status) {
    nextButton_->setEnabled(true);
    if (saveType == SaveSheetSaveTypeShare) WindowManager::sharedInstance().hideLoadingView();
    if (saveSheetView_ && status >= 0) saveSheetView_->updateStatus(status);
    ++finishedSaves;
    lastSaveStatus = status;
    if (saveResultBlock) saveResultBlock(saveType, status);
}

// Freezes the export on the calling thread, then renders and stores it on a global queue. The
// share target shows the loading view first; finishSave or deliver hides it again.
void LaboratoryViewController::saveToTarget(long saveType) {
    if (saveType == SaveSheetSaveTypeShare) WindowManager::sharedInstance().showLoadingView();
    // Runs before the snapshot is taken, so that the export is prepared from the template as this
    // call leaves it.
    if (baseView_ && labType == 34) baseView_->endEditingView();
    // Shared, because the queued block outlives this method and both it and the export functions
    // work on the same snapshot. Without a template it carries just an error text, and the job is
    // queued all the same.
    auto snapshot = std::make_shared<LabExportSnapshot>();
    if (baseView_)
        *snapshot = prepareLabExport(*baseView_, double(exportWidth), textNodeArray, stickerNodeArray, screenScale);
    else
        snapshot->error = "no template";
    auto weak = weakSelf<LaboratoryViewController>();
    // The export fetches its own photos at their export size: picture loads for the screen that
    // have not started (or stop part-way) wait until it has rendered, or for the album until the
    // library has the picture, and it goes ahead of queued work.
    std::shared_ptr<const void> screenLoadsWait = photos::ImageManager::deferAsyncRequests();
    // The block keeps its own reference to the load hold, as the local one ends with this method.
    // It is mutable so that it can drop that reference before the block itself is destroyed.
    base::DispatchQueue::global(base::QueuePriority::High).async([weak, snapshot, saveType, screenLoadsWait]() mutable {
        // The album takes a bare template's own JPEG as it is encoded, without a full-size bitmap.
        if (saveType == SaveSheetSaveTypeAlbum && snapshot->bare()) {
            LabExportEncoded encoded = renderLabExportJPEG(*snapshot);
            // A wrong size does not end the save here: control falls through to the bitmap render
            // below, which still needs snapshot->job. That is why the job is cleared only inside
            // this branch.
            if (!encoded.wrongSize) {
                snapshot->job = {};
                const bool ok = encoded.ok();
                if (!ok) base::log::warning("LaboratoryViewController: the export failed: " + encoded.error);
                // Queued before the library write starts. A failed encode goes through the saving
                // stage and on to failed within this one main-thread step.
                base::DispatchQueue::main().async([weak, ok] {
                    auto self = weak.lock();
                    if (!self) return;
                    if (self->saveSheetView_) self->saveSheetView_->updateStatus(SaveSheetStatusSaving);
                    if (!ok) self->finishSave(SaveSheetSaveTypeAlbum, SaveSheetStatusFailed);
                });
                // The block queued above already reports the failure; going on would write a bad
                // picture and finish the same save twice.
                if (!ok) return;
                // The screen's loads wait until the library has the picture too: its check and
                // write are the last of the export's work.
                PublicFunction::saveEncodedImage(std::move(encoded.bytes), [weak, screenLoadsWait](bool saved) mutable {
                    // Released before the controller is looked up, so the waiting loads can go on
                    // even when the editor is gone by now.
                    screenLoadsWait.reset();
                    if (auto self = weak.lock())
                        self->finishSave(SaveSheetSaveTypeAlbum, saved ? SaveSheetStatusSaved : SaveSheetStatusFailed);
                });
                return;
            }
        }
        // Held by a shared pointer because the main-thread steps and the writing code below both
        // use the outcome, and std::function needs captures that can be copied.
        auto outcome = std::make_shared<LabExportOutcome>(renderLabExport(*snapshot));
        // Unlike the direct JPEG path, this one lets go of the hold right after the render, before
        // the picture is stored.
        screenLoadsWait.reset();
        snapshot->job = {};   // the canvas is released on the main thread
        if (!outcome->ok()) base::log::warning("LaboratoryViewController: the export failed: " + outcome->error);
        // Runs a step on the main queue with a live controller, or drops it when the controller
        // has gone. Steps sent from this block keep their order.
        auto onMain = [weak](std::function<void(LaboratoryViewController&)> step) {
            base::DispatchQueue::main().async([weak, step = std::move(step)] {
                if (auto self = weak.lock()) step(*self);
            });
        };
        onMain([saveType, outcome](LaboratoryViewController& self) {
            if (saveType != SaveSheetSaveTypeShare && self.saveSheetView_)
                self.saveSheetView_->updateStatus(SaveSheetStatusSaving);
            if (!outcome->ok()) {
                self.finishSave(saveType, SaveSheetStatusFailed);
                return;
            }
            // Album and Files are completed by the background code further down, so only sharing
            // and the widget lists are handed to deliver.
            if (saveType != SaveSheetSaveTypeAlbum && saveType != SaveSheetSaveTypeFiles) self.deliver(saveType, outcome);
        });
        if (!outcome->ok()) return;
        if (saveType == SaveSheetSaveTypeAlbum) {
            PublicFunction::saveImageWithInfo(outcome->image, outcome->imageInfo, [weak](bool saved) {
                if (auto self = weak.lock())
                    self->finishSave(SaveSheetSaveTypeAlbum, saved ? SaveSheetStatusSaved : SaveSheetStatusFailed);
            });
        } else if (saveType == SaveSheetSaveTypeFiles) {
            const std::string path = PublicFunction::reserveExportFile();
            // An empty path means that no file could be reserved: it counts as not written, and
            // saveImage is not called.
            const bool written = !path.empty() &&
                                 PublicFunction::saveImage(outcome->image, outcome->imageInfo ? &*outcome->imageInfo : nullptr, path);
            if (!written) PublicFunction::removeExportFile(path);
            onMain([path, written, outcome](LaboratoryViewController& self) {
                if (!written) {
                    self.finishSave(SaveSheetSaveTypeFiles, SaveSheetStatusFailed);
                    return;
                }
                // The outcome is captured to keep its image alive until here, where the image
                // decides between the .png and .jpg name.
                self.presentFilesExport(path, gfx::preferredTypeFor(*outcome->image) == gfx::ImageFileType::PNG);
            });
        }
    });
}

// Offers the written file under a name with its picture extension: a path ending in "abc" is
// offered as "abc.png" when png is true, otherwise as "abc.jpg". The file at path is not renamed
// here.
void LaboratoryViewController::presentFilesExport(const std::string& path, bool png) {
    const std::string name = fs::path(path).filename().string() + (png ? ".png" : ".jpg");
    auto browser = services::FilesBrowserController::forExporting({fs::path(path)}, name);
    auto weak = weakSelf<LaboratoryViewController>();
    browser->completion = [weak, path](const services::FilesResult& result) {
        // Comes first, so that the reserved file is removed after a save or a cancel, and also
        // when the editor no longer exists.
        PublicFunction::removeExportFile(path);
        auto self = weak.lock();
        if (!self) return;
        if (result.status == services::FilesResult::Status::Saved && !result.paths.empty()) {
            self->finishSave(SaveSheetSaveTypeFiles, SaveSheetStatusSaved);
        } else {
            // Cancelled: back to "Save to", quietly.
            if (self->saveSheetView_) self->saveSheetView_->resetStatus();
            // The -1 keeps finishSave from overwriting the status just reset, yet still enables
            // the button and reports the end of the save.
            self->finishSave(SaveSheetSaveTypeFiles, -1);
        }
    };
    filesBrowser = browser;
    presentViewController(browser, true);
}

// Main-thread end for sharing and the widget lists. Sharing counts as finished once the share
// sheet is presented, whatever the user then does in it, and so does not go through finishSave.
void LaboratoryViewController::deliver(long saveType, const std::shared_ptr<LabExportOutcome>& outcome) {
    if (saveType == SaveSheetSaveTypeShare) {
        WindowManager::sharedInstance().hideLoadingView();
        auto share = ui::makeController<services::ShareSheetController>(
            std::vector<services::ActivityItem>{services::ActivityItem::picture(outcome->image)});
        std::shared_ptr<ui::View> anchor;
        // The anchor is set only on an iPad with the save sheet open; otherwise it stays null.
        if (ui::Device::isPad() && saveSheetView_) anchor = saveSheetView_->moreButton();
        shareSheet = share;
        // The window's root controller presents the share sheet when there is one, and this
        // controller stands in when there is not.
        std::shared_ptr<ui::ViewController> presenter;
        if (auto window = WindowManager::sharedInstance().window) presenter = window->rootViewController();
        if (presenter)
            share->presentFrom(*presenter, anchor, true);
        else
            share->presentFrom(*this, anchor, true);
        nextButton_->setEnabled(true);
        ++finishedSaves;
        if (saveResultBlock) saveResultBlock(saveType, lastSaveStatus);
        return;
    }
    // The widget lists (1 small, 2 medium, 3 large; any other value as small).
    const long widgetType = saveType >= 1 && saveType <= 3 ? saveType : 1;
    const LabWidgetSaver& saver = labWidgetSaver();
    if (!saver) {
        base::log::warning("LaboratoryViewController: no widget store is installed");
        finishSave(saveType, SaveSheetStatusFailed);
        return;
    }
    auto weak = weakSelf<LaboratoryViewController>();
    // The save stays open until the store calls back; a single picture that was not stored turns
    // the whole result into failed.
    saver({outcome->image}, widgetType, [weak, saveType](bool allStored) {
        if (auto self = weak.lock()) self->finishSave(saveType, allStored ? SaveSheetStatusSaved : SaveSheetStatusFailed);
    });
}

}  // namespace vl
