// The editor screen: entries, state, navigation bar, layout pass, appearing, Clear and leaving.
#include "editor/laboratory_view_controller.h"

#include "editor/lab_item_sheet.h"
#include "editor/lab_style_options.h"
#include "editor/lab_tool_panel.h"

#include <algorithm>

#include "app/shell/picture_table.h"
#include "app/shell/view_frame.h"
#include "app/shell/window_manager.h"
#include "canvas/sticker_node_view.h"
#include "canvas/text_node_view.h"
#include "controls/custom_blur_button.h"
#include "controls/gradient_bg_button.h"
#include "panels/save_sheet_view.h"
#include "platform/base/localization.h"
#include "platform/base/log.h"
#include "platform/gfx/attributed_string.h"
#include "platform/gfx/font.h"
#include "platform/services/analytics.h"
#include "platform/ui/button.h"
#include "platform/ui/device.h"
#include "platform/ui/keyboard.h"
#include "platform/ui/label.h"
#include "platform/ui/make.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/text_field.h"
#include "platform/ui/text_view.h"
#include "platform/ui/view.h"

namespace vl {

namespace {

// The notification on which every editor re-lays its tool menu.
constexpr char kNotificationSimplifyToolbar[] = "NOTIFICATION_SIMPLIFY_TOOLBAR";

// A 40 x 40 button whose origin stays at zero; setupViews gives it its place by centre, so only
// the size counts here.
std::shared_ptr<ui::Button> iconButton(const char* picture) {
    auto button = ui::make<ui::Button>(gfx::Rect{0, 0, 40, 40});
    button->setImage(pictureNamed(picture));
    return button;
}

}  // namespace

// Resets the collections, registers the observers, builds the bars and then hands the stored
// labType to setupWithLabType. The bars must come first, because that method writes to the title
// label and the edit buttons without checking them.
void LaboratoryViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    bottomHeaderHeight = 50;
    menuArray.clear();
    extraThumbArray.clear();
    extraOptionArray.clear();
    maskFilePathArray.clear();
    textNodeArray.clear();
    stickerNodeArray.clear();
    textViewDictionary.clear();
    stickerViewDictionary.clear();
    auto weak = weakSelf<LaboratoryViewController>();
    // The blocks hold the controller weakly, so a registration doesn't keep a closed editor alive.
    // Each one locks the pointer before use and does nothing once the controller is gone.
    observers_.push_back(base::NotificationCenter::defaultCenter().addObserver(
        kNotificationSimplifyToolbar, nullptr, [weak](const base::Notification&) {
            if (auto self = weak.lock()) self->setupTabView();
        }));
    // Text changes: only the editor's own inputs are followed, and only theirs lose their undo
    // history (other screens' fields keep theirs).
    observers_.push_back(base::NotificationCenter::defaultCenter().addObserver(
        ui::kTextViewTextDidChangeNotification, nullptr, [weak](const base::Notification& n) {
            if (auto self = weak.lock()) self->textDidChange(n.object);
        }));
    observers_.push_back(base::NotificationCenter::defaultCenter().addObserver(
        ui::kTextFieldTextDidChangeNotification, nullptr, [weak](const base::Notification& n) {
            if (auto self = weak.lock()) self->textDidChange(n.object);
        }));
    // The keyboard, whoever brings it up.
    observers_.push_back(base::NotificationCenter::defaultCenter().addObserver(
        ui::kKeyboardWillShow, nullptr, [weak](const base::Notification& n) {
            if (auto self = weak.lock()) self->keyboardWillShow(n);
        }));
    observers_.push_back(base::NotificationCenter::defaultCenter().addObserver(
        ui::kKeyboardWillHide, nullptr, [weak](const base::Notification& n) {
            if (auto self = weak.lock()) self->keyboardWillHide(n);
        }));
    observers_.push_back(base::NotificationCenter::defaultCenter().addObserver(
        ui::kKeyboardWillChangeFrame, nullptr, [weak](const base::Notification& n) {
            if (auto self = weak.lock()) self->keyboardWillChangeFrame(n);
        }));
    initNavigationView();
    initEditToolView();
    setupWithLabType(labType);
    // Lets the next layout pass run setupViews once more, when the view may have a different size
    // from the one it had while loading.
    forbidLayoutSubviews = false;
}

// The picker check runs on the first appearance only, since viewAppeared is never set back here.
// Returning from a pushed screen therefore doesn't open the picker again, and a tablet skips the
// check altogether.
void LaboratoryViewController::viewDidAppear(bool animated) {
    BaseViewController::viewDidAppear(animated);
    if (!viewAppeared && !ui::Device::isPad()) appearAction();
    viewAppeared = true;
}

// setupViews runs in one pass and then blocks itself through forbidLayoutSubviews. To have a later
// pass place everything again, for example after a size change, the flag must first be set to
// false.
void LaboratoryViewController::viewDidLayoutSubviews() {
    BaseViewController::viewDidLayoutSubviews();
    if (forbidLayoutSubviews) return;
    setupViews();
    forbidLayoutSubviews = true;
}

// Like the next two entries, this only stores the type and its sources. The layout is built when
// viewDidLoad passes labType on, so call it before the view loads; a later call would change the
// stored values without rebuilding anything.
void LaboratoryViewController::setupWithShotType(long type, std::vector<gfx::ImagePtr> images, double itemRatio) {
    labType = 10;
    shotType = type;
    srcImageArray = std::move(images);
    srcItemRatio = itemRatio;
}

void LaboratoryViewController::setupWithVideoImages(PickedMediaListPtr images) {
    labType = 6;
    srcVideoImages = std::move(images);
}

// The layout number goes to exifType, while labType is 7 for each of these layouts.
void LaboratoryViewController::setupWithExifLayout(std::int64_t layout, ExifNodePtr exif, LabNodePtr node) {
    labType = 7;
    exifNode = std::move(exif);
    exifType = layout;
    srcNode = std::move(node);
}

// Switches the editor to another template: stores the type, takes down the old layout with its
// pictures, captions and stickers, then builds the new one. Before the view is loaded it stops
// after storing type and export width, and viewDidLoad calls it again with the stored type.
void LaboratoryViewController::setupWithLabType(long type) {
    // The tablet's start asks for the first template; while it has no set-up the editor takes the
    // full nine grid.
    if (type == 11 && !LabSetupRegistry::shared().hasSetup(11) && LabSetupRegistry::shared().hasSetup(28)) type = 28;
    labType = type;
    exportWidth = lab_editor::defaultExportWidth(type);
    if (!isViewLoaded()) return;

    // The popup of the old template goes with its picker.
    if (photoContainerView || photoPickerView) dismissPhotoPicker();
    // Ends the open tool before the captions and stickers it may be working on are discarded.
    finishActionWithAnimated(false);
    discardCaptionsAndStickers();
    if (baseView_) {
        clearAction(clearButton_.get());
        baseView_->removeFromSuperview();
        baseView_.reset();
    }
    // The extra options depend on the template, so the choice returns to the first one and the
    // lists are refilled before the views are built. A kept index could point past the end of a
    // shorter list, such as index 9 of 16 masks when the next type has 3 thumbs.
    allowExtra = lab_editor::allowExtra(type);
    extraIndex = 0;
    fillExtraOptions();
    titleLabel_->setText(lab_editor::titleForLabType(type));
    editMaskButton_->setHidden(!lab_editor::showsEditMask(type));
    editTextButton_->setHidden(!lab_editor::showsEditText(type));
    if (bottomContainerView) finishActionWithAnimated(false);
    // Needs the new title text, because the title's measured width decides how far the menu button
    // reaches.
    setupViews();
    initTabView();
    if (homeRoot) setupLabView();
    if (baseView_) baseView_->reloadDataAtIndex(-1);
    // Shown only when switching to type 22 or 58 on a screen that has already appeared. During
    // viewDidLoad viewAppeared is still false, so opening the editor directly with one of these
    // types doesn't start the tutorial here.
    if (viewAppeared && (type == 22 || type == 58) && baseView_) baseView_->showTutorial();
    appearAction();
    // The event name is built from the title label, so changing a template's title also changes
    // the name it is logged under.
    services::Analytics::logEvent("Layout-" + titleLabel_->text(), {});
}

// Rebuilds the option lists for the current labType, which must be set before the call. Types
// without a branch here start with empty lists, and fillDrawnOptions runs last for every type.
void LaboratoryViewController::fillExtraOptions() {
    extraThumbArray.clear();
    extraOptionArray.clear();
    maskFilePathArray.clear();
    // A picture that can't be found is skipped, so this helper never stores a null image.
    auto addNamed = [&](const std::string& thumb, const std::string& option) {
        if (auto image = pictureNamed(thumb)) extraThumbArray.push_back(image);
        if (auto image = pictureNamed(option)) extraOptionArray.push_back(image);
    };
    if (labType == 11) {
        for (int i = 1; i <= 16; ++i) {
            // Masks are numbered from 1 but stored from 0: index 0 belongs to lab-mask1.png and
            // index 15 to lab-mask16.png. The same picture serves as thumb and as option.
            addNamed("thumb-lab-mask" + std::to_string(i), "thumb-lab-mask" + std::to_string(i));
            maskFilePathArray.push_back("lab-mask" + std::to_string(i) + ".png");
        }
    } else if (labType == 19) {
        for (int i = 1; i <= 3; ++i) addNamed("thumb-double-" + std::to_string(i), "thumb-double-" + std::to_string(i));
    } else if (labType == 76) {
        for (int i = 1; i <= 5; ++i)
            if (auto image = pictureNamed("thumb-part" + std::to_string(i))) extraThumbArray.push_back(image);
    }
    // Runs after the lists are cleared and the named pictures added, so whatever it adds isn't
    // wiped.
    LabStyleOptions::fillDrawnOptions(*this);
}

// Drops the caption and sticker nodes together with their views, then resets the editing state so
// that no id or view pointer still refers to something removed.
void LaboratoryViewController::discardCaptionsAndStickers() {
    textNodeArray.clear();
    // Clearing the map only drops the controller's pointers; taking each view out of the view tree
    // is a separate step and has to come first, while the views can still be reached.
    for (auto& [tid, view] : textViewDictionary)
        if (view) view->removeFromSuperview();
    textViewDictionary.clear();
    stickerNodeArray.clear();
    for (auto& [tid, view] : stickerViewDictionary)
        if (view) view->removeFromSuperview();
    stickerViewDictionary.clear();
    esid.clear();
    editingSticker = false;
    etid.clear();
    editingTextView.reset();
    hideEditTool();
}

// Creates the navigation bar's controls and wires their actions. Most get no useful position here:
// setupViews and setupResolutionButton place them, as that depends on the title's width and on
// which buttons are visible.
void LaboratoryViewController::initNavigationView() {
    const double width = frame::width(view());
    navigationView_ = ui::make<ui::View>(gfx::Rect{0, 0, width, safeTop() + 44});
    view()->addSubview(navigationView_);
    auto weak = weakSelf<LaboratoryViewController>();

    titleLabel_ = ui::make<ui::Label>(gfx::Rect{});
    titleLabel_->setFont(gfx::Font::systemFont(18, gfx::Font::Weight::Medium));
    titleLabel_->setTextColor(gfx::Color::whiteColor());
    navigationView_->addSubview(titleLabel_);

    menuButton_ = ui::make<ui::Button>(gfx::Rect{});
    // The menu button lies over the title, so the title shows the press by dimming. A release
    // outside restores it here, and a release inside restores it at the end of menuAction.
    menuButton_->addTarget([weak](ui::Control&, const ui::Event*) {
        if (auto self = weak.lock()) self->titleLabel_->setAlpha(0.5);
    }, ui::ControlEvents::TouchDown);
    menuButton_->addTarget([weak](ui::Control&, const ui::Event*) {
        if (auto self = weak.lock()) self->titleLabel_->setAlpha(1);
    }, ui::ControlEvents::TouchUpOutside);
    menuButton_->addTarget([weak](ui::Control&, const ui::Event*) {
        if (auto self = weak.lock()) self->menuAction();
    }, ui::ControlEvents::TouchUpInside);
    navigationView_->addSubview(menuButton_);

    // On a tablet where the editor is the home root there is no back button and backButton_ stays
    // null, so other code has to check it before use.
    if (!(ui::Device::isPad() && homeRoot)) {
        backButton_ = ui::make<CustomBlurButton>(gfx::Rect{0, 0, 38, 38});
        backButton_->setIcon(pictureNamed("back"));
        backButton_->setIconSize({18, 18});
        backButton_->bgBlurView()->setHidden(true);
        backButton_->clickBlock = [weak](CustomBlurButton&) {
            if (auto self = weak.lock()) self->backAction();
        };
        navigationView_->addSubview(backButton_);
    }

    nextButton_ = ui::make<GradientBgButton>(gfx::Rect{0, 0, 34, 28});
    nextButton_->setBackgroundColor(gfx::Color::p3(4, 178, 106, 1));
    nextButton_->setImage(pictureNamed("next-2"));
    nextButton_->setIconSize({16, 16});
    nextButton_->setClipsToBounds(true);
    // Half of the 28 point height, which gives the button fully round ends.
    nextButton_->layer()->setCornerRadius(14);
    nextButton_->addTarget([weak](ui::Control& sender, const ui::Event*) {
        if (auto self = weak.lock()) self->saveAction(&sender);
    }, ui::ControlEvents::TouchUpInside);
    navigationView_->addSubview(nextButton_);

    addButton_ = iconButton("add");
    addButton_->addTarget([weak](ui::Control& sender, const ui::Event*) {
        if (auto self = weak.lock()) self->addAction(&sender);
    }, ui::ControlEvents::TouchUpInside);
    navigationView_->addSubview(addButton_);

    clearButton_ = iconButton("delete");
    clearButton_->addTarget([weak](ui::Control& sender, const ui::Event*) {
        if (auto self = weak.lock()) self->clearAction(&sender);
    }, ui::ControlEvents::TouchUpInside);
    navigationView_->addSubview(clearButton_);

    resolutionButton_ = ui::make<ui::Button>(gfx::Rect{});
    // Zero means no limit on the number of lines.
    resolutionButton_->titleLabel()->setNumberOfLines(0);
    resolutionButton_->addTarget([weak](ui::Control& sender, const ui::Event*) {
        if (auto self = weak.lock()) self->resolutionAction(&sender);
    }, ui::ControlEvents::TouchUpInside);
    navigationView_->addSubview(resolutionButton_);

    editMaskButton_ = iconButton("edit");
    editMaskButton_->setHidden(true);
    editMaskButton_->addTarget([weak](ui::Control& sender, const ui::Event*) {
        if (auto self = weak.lock()) self->editMaskAction(&sender);
    }, ui::ControlEvents::TouchUpInside);
    navigationView_->addSubview(editMaskButton_);
    editTextButton_ = iconButton("edit");
    editTextButton_->setHidden(true);
    editTextButton_->addTarget([weak](ui::Control& sender, const ui::Event*) {
        auto self = weak.lock();
        // The locked pointer keeps the controller alive for the whole action, and the button is
        // disabled meanwhile so that it can't be pressed again before the action returns.
        if (!self) return;
        sender.setEnabled(false);
        self->editTextAction();
        sender.setEnabled(true);
    }, ui::ControlEvents::TouchUpInside);
    navigationView_->addSubview(editTextButton_);

    if (backButton_) navigationView_->bringSubviewToFront(backButton_);
    // With a borderNode these four buttons are hidden once, here. setupViews respects that by
    // leaving the add button's visibility alone in this case.
    if (borderNode) {
        nextButton_->setHidden(true);
        resolutionButton_->setHidden(true);
        addButton_->setHidden(true);
        clearButton_->setHidden(true);
    }
}

// Places everything from the current view size, so it can be called repeatedly. The bar is laid
// out from the right edge inwards, next, add, clear, number, resolution, and each step reads the
// frame set by the one before; keep that order.
void LaboratoryViewController::setupViews() {
    const double W = frame::width(view()), H = frame::height(view());
    const double M = WindowManager::specificToolbar() ? 54 : 44;
    // The height left for the collage between the bars, with 20 points of spacing. For a height of
    // 844, insets of 47 and 34 and a 44 point toolbar: 844 - 44 - 78 - 47 - 20 = 655.
    maxContainerHeight = H - 44 - (safeBottom() + M) - safeTop() - 20;
    const double y0 = safeTop() + 22;
    navigationView_->setFrame({0, 0, W, safeTop() + 44});
    if (backButton_) backButton_->setCenter({frame::width(*backButton_) / 2 + 5, y0});
    nextButton_->setCenter({W - 15 - frame::width(*nextButton_) / 2, y0});
    double titleStart = 15;
    // The back button is 38 wide and centred at 19 + 5 = 24, so its right edge, and the title's
    // start, is at 43. Without it the title starts at 15.
    if (!(ui::Device::isPad() && homeRoot) && backButton_) titleStart = frame::maxX(*backButton_);
    const gfx::Size titleSize = titleLabel_->sizeThatFits({W, 999});
    titleLabel_->setBounds({0, 0, titleSize.width, titleSize.height});
    titleLabel_->setCenter({titleStart + titleSize.width / 2, y0});
    // Reaches from the left edge to the end of the title, so it also covers the area of the back
    // button; initNavigationView brings that button to the front to keep it tappable.
    menuButton_->setFrame({0, safeTop(), frame::maxX(*titleLabel_), 44});

    setupLabView();

    // Read after setupLabView, so that the settings are those of the lab view now in place.
    const bool allowAdd = baseView_ && baseView_->settings().allowAdd;
    addButton_->setCenter({frame::x(*nextButton_) - 10 - frame::width(*addButton_) / 2, y0});
    if (!borderNode) addButton_->setHidden(!allowAdd);
    // When the add button is hidden, clear takes its place. At a width of 390 the next button
    // starts at 341, so add is centred at 311 and clear at 271, or clear at 311 without add.
    const double clearRight = !addButton_->isHidden() ? frame::x(*addButton_) : frame::x(*nextButton_) - 10;
    clearButton_->setCenter({clearRight - frame::width(*clearButton_) / 2, y0});
    if (numberView) numberView->setCenter({frame::x(*clearButton_) - frame::width(*numberView) / 2 - 10, y0});
    setupResolutionButton();
    if (resolutionBodyView) showResolutionView();

    if (baseView_) {
        // Whatever covers the lower part of the screen decides where the collage goes: the item
        // sheet first, then the photo picker, then the bottom panel. For the sheet, the collage is
        // centred in the height above it.
        if (sheetContainerView) {
            baseView_->setCenter({W / 2, (H - frame::height(*sheetContainerView)) / 2});
        } else if (photoContainerView && photoBodyView) {
            // The picker takes 60 percent of the height, or nearly all of it when adding. At 844
            // high with a bottom inset of 34, P is 506.4 and the picker's top is at 303.6, so the
            // collage is centred at 151.8. Without an inset, a 10 point gap stays below the
            // picker.
            const double P = isAdd ? H - safeTop() - 44 - 20 : 0.6 * H;
            photoContainerView->setFrame(view()->bounds());
            photoBodyView->setBounds({0, 0, minWidth - 20, P});
            photoBodyView->setCenter({W / 2, H - P / 2 - std::max(safeBottom(), 10.0)});
            baseView_->setCenter({W / 2, frame::y(*photoBodyView) / 2});
        } else if (bottomContainerView) {
            placeBaseView(false);
        }
    }
    if (labType == 14 || labType == 46) setupLabView();
    if (saveSheetView_) {
        saveSheetView_->setFrame(view()->bounds());
        saveSheetView_->setupViews();
    }
    laidOutOnce_ = true;
}

// Expects the add, clear and number views to be placed already, since it takes its height and
// right edge from them.
void LaboratoryViewController::setupResolutionButton() {
    // "4032(16:9)": the whole title regular in the light grey, the width's digits medium in white.
    const std::string width = std::to_string(exportWidth);
    const std::string ratio = baseView_ ? baseView_->settings().resolutionRatioString : std::string();
    const std::string text = ratio.empty() ? width : width + "(" + ratio + ")";
    gfx::TextAttributes whole;
    whole.font = gfx::Font::systemFont(18);
    whole.foregroundColor = gfx::Color::p3(235, 239, 242, 1);
    gfx::ParagraphStyle centred;
    centred.alignment = gfx::TextAlignment::Center;
    whole.paragraphStyle = centred;
    gfx::AttributedString title(text, whole);
    gfx::TextAttributes digits;
    digits.font = gfx::Font::systemFont(18, gfx::Font::Weight::Medium);
    digits.foregroundColor = gfx::Color::whiteColor();
    // The range starts at 0 and is as long as the width's text, so for 4032 it covers four
    // characters and leaves the ratio in the base style. Digits are plain ASCII, so bytes and
    // characters count the same.
    title.addAttributes(digits, {0, width.size()});
    resolutionButton_->setAttributedTitle(title);
    const gfx::Size fits = resolutionButton_->sizeThatFits({999, 999});
    resolutionButton_->setBounds({0, 0, fits.width + 20, fits.height});
    const double y0 = addButton_->center().y;
    const double right = numberView ? frame::x(*numberView) - 10 : frame::x(*clearButton_);
    resolutionButton_->setCenter({right - frame::width(*resolutionButton_) / 2, y0});
    // Both edit buttons share one spot. They are 40 wide, so centring them 20 left of the
    // resolution button makes the edges meet; setupWithLabType decides their visibility.
    const double editX = frame::x(*resolutionButton_) - frame::width(*editMaskButton_) / 2;
    editMaskButton_->setCenter({editX, safeTop() + 22});
    editTextButton_->setCenter({editX, safeTop() + 22});
}

// Opens the photo picker for a layout that is still empty. One node with an asset or an image is
// enough to stop it, and so are settings that allow adding, except for type 80.
void LaboratoryViewController::appearAction() {
    if (!baseView_) return;
    if (baseView_->settings().allowAdd && labType != 80) return;
    for (const LabNodePtr& node : baseView_->nodeArray)
        if (node && (node->asset() || node->image())) return;
    pickPhotoAction();
}

// Empties the collage. Fixed layouts keep their nodes and lose only the contents, while layouts
// that allow adding lose the nodes themselves. A null sender is accepted; otherwise the button is
// disabled until the work is done.
void LaboratoryViewController::clearAction(ui::Control* sender) {
    if (sender) sender->setEnabled(false);
    if (baseView_) {
        LabBaseView& lab = *baseView_;
        // Both flags are raised only around the reloads below and lowered again before returning,
        // so code that reads them sees them set just while the clearing runs.
        lab.allowLoadImage = true;
        lab.cleared = true;
        if (lab.settings().allowAdd) {
            if (labType == 80) {
                // Type 80 keeps its nodes but goes back to at most four: seven become four, three
                // stay three.
                if (lab.nodeArray.size() >= 5) lab.nodeArray.resize(4);
                for (const LabNodePtr& node : lab.nodeArray) {
                    node->setAsset(std::nullopt);
                    node->setImage(nullptr);
                }
                setupLabView();
            } else if (!lab.nodeArray.empty()) {
                lab.nodeArray.clear();
                lab.reloadData();
                setupLabView();
            }
        } else {
            for (const LabNodePtr& node : lab.nodeArray) {
                if (!node) continue;
                node->setAsset(std::nullopt);
                node->setImage(nullptr);
            }
            lab.reloadDataAtIndex(-1);
        }
        lab.allowLoadImage = false;
        lab.cleared = false;
    }
    if (sender) sender->setEnabled(true);
}

// The strong pointer keeps the controller alive after the pop may have released it, because
// labType, updateBlock and borderNode are still read afterwards.
void LaboratoryViewController::backAction() {
    auto keep = weakSelf<LaboratoryViewController>().lock();
    if (auto* nav = navigationController()) nav->popViewControllerAnimated(true);
    if (labType == 8 && updateBlock) updateBlock(borderNode);
}

void LaboratoryViewController::menuAction() {
    if (ui::Device::isPad() && homeRoot) {
        if (sidebarBlock) sidebarBlock();
    } else if (auto* nav = navigationController()) {
        // Stays disabled once the pop has begun, so a second tap can't pop another screen.
        menuButton_->setEnabled(false);
        nav->popViewControllerAnimated(true);
    }
    titleLabel_->setAlpha(1);
}

void LaboratoryViewController::editTextAction() {
    // Only the music card has a text editor (editor/lab_editor_text_sheet.cpp).
    if (labType != 108) return;
    // Made transparent rather than removed, so the bar keeps its layout and can be shown again by
    // restoring the alpha.
    navigationView_->setAlpha(0);
    initMusicEditView();
}

// Finds the input by comparing addresses, the number field first and then each caption's text
// view. A sender that matches none of them is ignored.
void LaboratoryViewController::textDidChange(const void* sender) {
    if (!sender) return;
    if (numberTextField && sender == numberTextField.get()) {
        numberFieldDidChange();
        if (auto* undo = numberTextField->undoManager()) undo->removeAllActions();
        return;
    }
    for (auto& [tid, view] : textViewDictionary) {
        if (!view || sender != view->textView.get()) continue;
        // While an input method is still composing, the text holds a marked range and the caption
        // isn't updated from it. The undo history is cleared in either case.
        if (view == editingTextView && !view->textView->markedTextRange()) updateEditingTextView();
        if (auto* undo = view->textView->undoManager()) undo->removeAllActions();
        return;
    }
}

// The item sheet (editor/lab_item_sheet.cpp); the bottom panel's tools are in editor/lab_bottom_panel.cpp.
void LaboratoryViewController::showSheetView() { LabItemSheet::show(*this); }
void LaboratoryViewController::dismissSheetView() { LabItemSheet::dismiss(*this); }
// Does nothing when no item sheet is open, so callers needn't check first.
void LaboratoryViewController::closeItemSheet() {
    if (itemSheet || sheetContainerView) dismissSheetView();
}

}  // namespace vl
