// Building, wiring and placing the template, and the slot tap rule.
#include "editor/laboratory_view_controller.h"

#include <algorithm>

#include "app/shell/view_frame.h"
#include "canvas/text_node_view.h"
#include "controls/custom_blur_button.h"
#include "platform/ui/button.h"
#include "platform/ui/device.h"
#include "platform/ui/view.h"
#include "toolkit/prompt_function.h"

namespace vl {

// Builds the template view for the current labType, wires its callbacks to the controller, and
// places it in the space that open panels leave free. setupLabView is the entry point and runs
// again for each rebuild: it gathers the editor's state into a context, obtains the view, reloads
// it, then calls wireBaseView and placeBaseView. Taps on a slot come back through selectBlock to
// didSelectLabNode, which keeps the selected slot in editingNodeId and opens or closes the picker
// and sheet.
void LaboratoryViewController::setupLabView() {
    if (baseView_) baseView_->removeFromSuperview();

    LabSetupContext context;
    context.labType = labType;
    context.minWidth = minWidth;
    context.maxContainerHeight = maxContainerHeight;
    context.viewWidth = frame::width(view());
    context.isPad = ui::Device::isPad();
    context.extraIndex = extraIndex;
    context.shotType = long(shotType);
    context.shotImages = srcImageArray;
    context.shotRatio = srcItemRatio;
    context.videoImages = srcVideoImages;
    context.toolNode = borderNode;
    context.exifType = exifType;
    context.exifNode = exifNode;
    context.exifSlot = srcNode;
    // Has to be read before prepare, after which an entry for this type may exist and a first
    // build could no longer be told from a rebuild.
    const bool firstMade = instances_.entryFor(labType) == nullptr;
    if (LabBaseViewPtr lab = instances_.prepare(context)) {
        baseView_ = lab;
        extraIndex = context.extraIndex;
        if (LabInstances::Entry* entry = instances_.entryFor(labType))
            LabInstances::wire(*entry, weakSelf<LaboratoryViewController>());
    }
    // When prepare returns nothing, an earlier baseView_ is kept and added again below; only an
    // editor that has no view at all stops here, with just its tab bar.
    if (!baseView_) {
        setupTabView();
        return;
    }
    LabBaseView& lab = *baseView_;
    if (labType == 18) requestLocationString();
    lab.reloadDataAtIndex(-1);
    if (menuView_) menuView_->setRatioString(lab.settings().itemRatioString);
    view()->addSubview(baseView_);
    // The border tool's captions and stickers join the editor's once; rebuilds keep the user's.
    if (firstMade && labType == 8) takeOverBorderNode();
    lab.reloadWatermarkView();
    setupTabView();
    setupMenuSwatch();
    if (lab.settings().allowAdd) addButton_->setEnabled(lab.settings().enableAdd);
    lab.currentCount = long(lab.nodeArray.size());
    wireBaseView();
    placeBaseView(true);
    // Handles that currently sit inside the template go back on top of it; those with another
    // parent, or not made yet, are left alone.
    for (auto* handle : {&deleteButton, &panButton, &dragButton})
        if (*handle && (*handle)->superview() == baseView_.get()) baseView_->bringSubviewToFront(*handle);
    setupResolutionButton();
    for (const TextNodePtr& node : textNodeArray) {
        auto it = textViewDictionary.find(node->tid);
        if (it != textViewDictionary.end() && it->second) it->second->setupViews();
    }
}

// One colour is shown plain; two or more are shown as a gradient in the template's
// canvasDirection.
void LaboratoryViewController::setupMenuSwatch() {
    if (!menuView_ || !baseView_) return;
    const std::vector<gfx::Color>& colors = baseView_->settings().canvasColorArray;
    // No colour at all shows an empty swatch rather than reading a first colour that is not there.
    if (colors.empty())
        menuView_->setCanvasColor(gfx::Color::clear());
    else if (colors.size() < 2)
        menuView_->setCanvasColor(colors.front());
    else
        menuView_->showGradientColor(colors, long(baseView_->settings().canvasDirection));
}

// The controller holds baseView_ and baseView_ holds these blocks, so a strong capture would make
// a cycle and neither would be freed.
void LaboratoryViewController::wireBaseView() {
    auto weak = weakSelf<LaboratoryViewController>();
    baseView_->placeholderBlock = [weak] {
        if (auto self = weak.lock()) self->addAction(self->addButton_.get());
    };
    baseView_->selectBlock = [weak](const LabNodePtr& node) {
        if (auto self = weak.lock()) self->didSelectLabNode(node);
    };
    baseView_->beganBlock = [weak](gfx::Point p) {
        if (auto self = weak.lock()) self->canvasTouchBegan(p);
    };
    baseView_->movedBlock = [weak](gfx::Point p) {
        if (auto self = weak.lock()) self->canvasTouchMoved(p);
    };
    baseView_->endedBlock = [weak](gfx::Point p) {
        if (auto self = weak.lock()) self->canvasTouchEnded(p);
    };
}

void LaboratoryViewController::placeBaseView(bool centreAbovePanel) {
    if (!baseView_) return;
    const double W = frame::width(view()), H = frame::height(view());
    const double height = frame::height(*baseView_);
    if (photoContainerView && photoBodyView) {
        view()->bringSubviewToFront(photoContainerView);
        baseView_->setCenter({W / 2, frame::y(*photoBodyView) / 2});
    } else if (bottomContainerView) {
        const double panelY = frame::y(*bottomContainerView);
        // The template's bottom edge sits 10 above the panel: with panelY 600 and height 300, y is
        // 440 and the edge is at 590.
        double y = panelY - 10 - height / 2;
        // The keyboard goes before centring. With H 844 and a keyboard of 336 the limit is 498, so
        // the 300 high template moves from y 440 to 348.
        if (y + height / 2 > H - keyboardHeight - 10) {
            y = H - keyboardHeight - 10 - height / 2;
        } else if (centreAbovePanel && height < panelY - 10) {
            // Without a keyboard in the way, the same template is centred in the 590 points above
            // the panel, at y 295. A template too tall for that space keeps its bottom edge above
            // the panel instead.
            y = (panelY - 10) / 2;
        }
        baseView_->setCenter({W / 2, y});
    } else if (sheetContainerView) {
        baseView_->setCenter({W / 2, (H - frame::height(*sheetContainerView)) / 2});
    } else {
        const double menuY = tabView_ ? frame::y(*tabView_) : H - safeBottom();
        baseView_->setCenter({W / 2, (menuY + frame::maxY(*navigationView_)) / 2});
    }
}

void LaboratoryViewController::didSelectLabNode(const LabNodePtr& node) {
    if (!node) return;
    PublicFunction::vibrateAction();
    // A second tap on the selected slot closes what the first one opened.
    if (node->nid == editingNodeId) {
        bottomDoneAction();
        if (sheetContainerView)
            dismissSheetView();
        else if (photoContainerView)
            dismissPhotoPicker();
        return;
    }
    editingNodeId = node->nid;
    const bool allowAdd = baseView_ && baseView_->settings().allowAdd;
    // An empty slot goes straight to choosing a photo, unless the template allows adding.
    if (node->emptyNode() && !allowAdd) {
        pickPhotoAction();
    } else if (!photoContainerView || (baseView_ && baseView_->editingIndex() >= 0)) {
        showSheetView();
    } else if (sheetContainerView) {
        dismissSheetView();
    }
}

}  // namespace vl
