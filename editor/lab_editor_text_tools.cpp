// The editors of the templates' own texts: the brief text editor for the shot-information
// template's captions and the text-mask editor for the text that masks the photo, both compact text
// panels in the bottom panel; the shared done button's actions; the palette colours and the border
// tool's captions and stickers.
#include "editor/laboratory_view_controller.h"

#include <algorithm>

#include "app/shell/view_frame.h"
#include "canvas/sticker_node_view.h"
#include "canvas/text_node_view.h"
#include "editor/lab_frame_panels.h"
#include "panels/brief_text_tool_view.h"
#include "platform/ui/button.h"
#include "platform/ui/device.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/view.h"

namespace vl {

namespace {

// This is only the height the panels open with; fitTextToolPanel later sizes them from the tool's
// own scroll view.
constexpr double kTextToolHeight = 220;

// Null means the type has no setup, and a setup may still leave single hooks empty, so callers
// test both before calling. The callbacks below look the hooks up again on each call instead of
// keeping this pointer.
const LabPanelHooks* hooksOf(LabType type) {
    LabSetupPtr setup = LabSetupRegistry::shared().setupFor(type);
    return setup ? &setup->hooks.panel : nullptr;
}

}  // namespace

// --- The brief text editor -------------------------------------------------------------------------

void LaboratoryViewController::initBriefTextView() {
    if (!baseView_) return;
    // The header, body and close button are read only after this call, because the done button and
    // the tool are placed into them.
    initBottomViewWithHeight(kTextToolHeight);
    if (!bottomHeaderView || !bottomBodyView || !bottomCloseButton) return;
    auto weak = weakSelf<LaboratoryViewController>();

    // One done button serves both text editors, so each opening gives it that editor's action. The
    // weak capture keeps the button from holding the controller alive.
    ui::Button& done = textDoneButtonWithAction([weak](ui::Control* sender) {
        if (auto self = weak.lock()) self->textDoneAction(sender);
    });
    done.removeFromSuperview();
    // The done button's right edge meets the close button's left edge: with the close button at x
    // 340 and a width of 60, the centre is 310 and the button spans 280 to 340.
    done.setCenter({frame::x(*bottomCloseButton) - frame::width(done) / 2, bottomHeaderHeight / 2});
    bottomHeaderView->addSubview(textDoneButton);

    const double W = frame::width(*bottomContainerView);
    // The tool outlives its panel: a later opening moves the same object into the current body,
    // and the constructor arguments count only the first time.
    if (briefToolView) {
        briefToolView->removeFromSuperview();
    } else {
        briefToolView = ui::make<BriefTextToolView>(gfx::Rect{0, 0, W, kTextToolHeight}, false, labType == 7, false,
                                                   true);
    }
    bottomBodyView->addSubview(briefToolView);

    // If the hook is missing or returns null, setTextNode is not called and a reused tool keeps
    // the node it had.
    const LabPanelHooks* hooks = hooksOf(labType);
    if (hooks && hooks->briefTextNode)
        if (TextNodePtr node = hooks->briefTextNode(*baseView_)) briefToolView->setTextNode(node);
    // The node is ignored because the hook re-reads the template's texts itself. The hook must run
    // before setupLabView, or the rebuild would use the old size.
    briefToolView->updateBlock = [weak](const TextNodePtr&) {
        auto self = weak.lock();
        if (!self || !self->baseView_) return;
        const LabPanelHooks* h = hooksOf(self->labType);
        if (!h || !h->briefTextChanged) return;
        // The template's size follows its texts.
        h->briefTextChanged(*self->baseView_);
        self->setupLabView();
    };
    // The controller owns the tool and the tool owns this block, so a strong capture would keep
    // both alive for good.
    briefToolView->frameBlock = [weak] {
        auto self = weak.lock();
        if (self && self->briefToolView) self->fitTextToolPanel(*self->briefToolView);
    };
}

void LaboratoryViewController::editBriefText(bool another) {
    // A second tap on the caption being edited puts the keyboard away, and the open panel stays as
    // it is (opening it again would hand the keyboard back when it stands); another caption keeps
    // the keyboard.
    if (!another && briefToolOpen()) {
        briefToolView->resignFirstResponder();
        return;
    }
    initBriefTextView();
    // With another false, this is reached only if briefToolOpen() was false; the tool is then
    // asked to give up the keyboard right after opening.
    if (!another && briefToolView) briefToolView->resignFirstResponder();
}

// --- The text-mask editor --------------------------------------------------------------------------

void LaboratoryViewController::editMaskAction(ui::Control* sender) {
    // The button stays disabled while the panel is being built. A null sender is accepted, for
    // calls that come from no button.
    if (sender) sender->setEnabled(false);
    initTextMaskView();
    if (sender) sender->setEnabled(true);
}

void LaboratoryViewController::initTextMaskView() {
    if (!baseView_) return;
    initBottomViewWithHeight(kTextToolHeight);
    if (!bottomHeaderView || !bottomBodyView || !bottomCloseButton) return;
    auto weak = weakSelf<LaboratoryViewController>();

    ui::Button& done = textDoneButtonWithAction([weak](ui::Control* sender) {
        if (auto self = weak.lock()) self->maskDoneAction(sender);
    });
    done.removeFromSuperview();
    done.setCenter({frame::x(*bottomCloseButton) - frame::width(done) / 2, bottomHeaderHeight / 2});
    bottomHeaderView->addSubview(textDoneButton);

    const double W = frame::width(*bottomContainerView);
    if (maskToolView)
        maskToolView->removeFromSuperview();
    else
        maskToolView = ui::make<TextMaskToolView>(gfx::Rect{0, 0, W, kTextToolHeight}, true);
    bottomBodyView->addSubview(maskToolView);

    // A type without a masking text shows the panel without one; its changes reach nothing.
    const LabPanelHooks* hooks = hooksOf(labType);
    if (hooks && hooks->maskTextNode)
        if (TextNodePtr node = hooks->maskTextNode(*baseView_)) maskToolView->setTextNode(node);
    // The node is measured before the hook sees it, so the template works with the new bounds. The
    // hook's result decides the rest: true rebuilds the canvas, false leaves it at what the hook
    // did itself.
    maskToolView->updateBlock = [weak](const TextNodePtr& node) {
        auto self = weak.lock();
        if (!self || !self->baseView_ || !node) return;
        const LabPanelHooks* h = hooksOf(self->labType);
        if (!h || !h->maskTextChanged) return;
        node->setupBounds();
        if (h->maskTextChanged(*self->baseView_, node)) self->setupLabView();
    };
    maskToolView->frameBlock = [weak] {
        auto self = weak.lock();
        if (self && self->maskToolView) self->fitTextToolPanel(*self->maskToolView);
    };
}

// The test is whether the tool was ever built, not whether its panel is showing. The first call
// opens the editor; later ones only end typing, and reopening goes through editMaskAction.
void LaboratoryViewController::editMaskText() {
    if (maskToolView) {
        if (maskToolView->isFirstResponder()) maskToolView->resignFirstResponder();
        return;
    }
    editMaskAction(editMaskButton_.get());
}

void LaboratoryViewController::maskDoneAction(ui::Control* sender) {
    if (sender) sender->setEnabled(false);
    if (maskToolView) maskToolView->resignFirstResponder();
    if (sender) sender->setEnabled(true);
}

void LaboratoryViewController::textDoneAction(ui::Control* sender) {
    if (sender) sender->setEnabled(false);
    // The first of these that exists is the only one told to resign; the order decides, not which
    // one holds the keyboard.
    if (editingTextView)
        editingTextView->resignFirstResponder();
    else if (briefToolView)
        briefToolView->resignFirstResponder();
    else if (maskToolView)
        maskToolView->resignFirstResponder();
    else if (baseView_)
        baseView_->resignFirstResponder();
    if (sender) sender->setEnabled(true);
}

// The tool survives a closed panel, so its existence proves nothing; it counts as open only while
// it sits in the current body.
bool LaboratoryViewController::briefToolOpen() const {
    return labType == 7 && briefToolView && bottomBodyView && briefToolView->superview() == bottomBodyView.get();
}

// Under a type other than 93 and 94 this is false even while the mask tool is on screen.
bool LaboratoryViewController::maskToolOpen() const {
    return (labType == 93 || labType == 94) && maskToolView && bottomBodyView &&
           maskToolView->superview() == bottomBodyView.get();
}

// --- The panel fit ---------------------------------------------------------------------------------

void LaboratoryViewController::fitTextToolPanel(BriefTextToolView& tool) {
    // On a phone with a safe area of 34, a header of 50 and a scroll view ending at 120, hc is
    // 204, the body gets 154, and the background is 254, reaching 50 below the container. A tablet
    // drops the safe area and that extra, and takes 10 off each side.
    if (!bottomContainerView || !bottomBgView || !bottomBodyView) return;
    const bool pad = ui::Device::isPad();
    const double a = pad ? 0 : safeBottom();
    const double hh = pad ? 0 : bottomHeaderHeight;
    const double m = pad ? 10 : 0;
    const double scrollBottom = tool.contentScrollView() ? frame::maxY(*tool.contentScrollView()) : 0;
    const double hc = a + scrollBottom + bottomHeaderHeight;
    const double cw = minWidth - 2 * m;
    const gfx::Point c = bottomContainerView->center();
    bottomContainerView->setBounds({0, 0, cw, hc});
    bottomBgView->setFrame({0, 0, cw, hh + hc});
    bottomBodyView->setFrame({0, bottomHeaderHeight, cw, hc - bottomHeaderHeight});

    const double VH = frame::height(view());
    double y;
    // A height of 1 or less counts as no keyboard. The container's lower edge then rests on the
    // view's bottom, or on tablets at least 10 above it.
    if (keyboardHeight <= 1) {
        const double e = pad ? std::max(safeBottom(), 10.0) : 0;
        y = VH - hc / 2 - e;
    } else {
        // The header and the tool's own input row stay 15 points above the keyboard.
        const double top = tool.topView() ? frame::height(*tool.topView()) : 0;
        // With VH 800, keyboard 300, input row 50 and header 50, the container's top is at 385;
        // header and row end at 485, 15 above the keyboard at 500. The rest of the panel lies
        // behind the keyboard.
        y = VH - keyboardHeight - 15 - top - bottomHeaderHeight + hc / 2;
    }
    bottomContainerView->setCenter({c.x, y});
    // Read after the centre is set, so that bottomY is the container's new top edge.
    bottomY = frame::y(*bottomContainerView);
}

// --- Palette colours -------------------------------------------------------------------------------

void LaboratoryViewController::editPaletteColor(bool first) {
    auto self = weakSelf<LaboratoryViewController>().lock();
    if (!self || !baseView_) return;
    if (bottomContainerView) finishActionWithAnimated(false);
    // Target 2 is the first palette entry and 3 the second; the strokeColor hook receives this
    // number. The tool menu stores 0 and 4 in the same field.
    colorActionType = first ? 2 : 3;
    const LabPanelHooks* hooks = hooksOf(labType);
    // This stays empty when the type has no hook or the hook has no colour; the panel is requested
    // either way.
    std::optional<gfx::Color> colour;
    if (hooks && hooks->strokeColor) colour = hooks->strokeColor(*baseView_, colorActionType);
    if (auto panel = LabFramePanels::editBorderColorAction(self, colour)) {
        toolPanel = panel;
        registerSharedControls();
    }
}

// --- The border tool's captions and stickers -------------------------------------------------------

void LaboratoryViewController::takeOverBorderNode() {
    if (!borderNode || !baseView_) return;
    // The node's lists are the editor's from now on: every later change is written back to it.
    const std::vector<TextNodePtr> captions = borderNode->textNodeArray;
    const std::vector<StickerNodePtr> stickers = borderNode->stickerNodeArray;
    for (const TextNodePtr& node : captions) {
        if (!node) continue;
        // Nodes are compared by identity, not content, so a repeated take-over adds nothing while
        // two captions with equal wording both join.
        if (std::any_of(textNodeArray.begin(), textNodeArray.end(), [&](const TextNodePtr& n) { return n == node; }))
            continue;
        textNodeArray.push_back(node);
        if (auto caption = addTextNodeView(node)) {
            caption->setHighlighted(false);
            caption->setEditing(false);
        }
    }
    for (const StickerNodePtr& node : stickers) {
        if (!node) continue;
        if (std::any_of(stickerNodeArray.begin(), stickerNodeArray.end(),
                        [&](const StickerNodePtr& n) { return n == node; }))
            continue;
        stickerNodeArray.push_back(node);
        if (auto sticker = addStickerView(node)) sticker->setHighlighted(false);
    }
    // The whole editor list is written back, including what it held before: an editor with x and a
    // border with a and b both end with x, a, b. Null entries are dropped.
    borderNode->textNodeArray = textNodeArray;
    borderNode->stickerNodeArray = stickerNodeArray;
}

}  // namespace vl
