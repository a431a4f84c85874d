#pragma once
// LaboratoryViewController: the template editor. One screen shows the template of one LabType on a
// canvas between its navigation bar and its tool menu, fills its slots with photos, and exports
// it. On a phone every opening makes a new editor; on a tablet one editor lives as the fifth tab
// (homeRoot) and is re-targeted to each template picked in the sidebar.
//
// The template comes from the set-up record of its type (editor/lab_setup.h): the editor includes
// no template header. Each template instance is made once per record key and kept, with its style
// option, for the editor's life. A type without a record shows the bar and the menu over an empty
// canvas (logged).
//
// The source files follow the screen's parts: laboratory_view_controller.cpp (entries, state,
// navigation bar, layout pass, Clear, leaving), lab_editor_setup_view.cpp (building and placing the
// template, slot taps), lab_editor_tool_menu.cpp (the tool menu), lab_editor_photos.cpp (the photo
// popup), lab_editor_export.cpp (Next and the save targets), lab_editor_bottom_panel.cpp (the host of
// the tool panels, the keyboard, the number field) and lab_editor_captions.cpp (captions, the text
// tool and the edit tool).
//
// Main thread only. Blocks handed to the template and the controls hold the editor weakly.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/shell/base_view_controller.h"
#include "app/shell/feature_screens.h"
#include "canvas/caption_canvas.h"
#include "canvas/lab_base_view.h"
#include "controls/main_menu_view.h"
#include "editor/lab_editor_table.h"
#include "editor/lab_setup.h"
#include "picker/picked_media.h"
#include "platform/base/notification_center.h"
#include "platform/ui/gesture.h"
#include "platform/ui/text_field.h"
#include "canvas/text_node_view.h"
#include "toolkit/exif_node.h"
#include "toolkit/lab_node.h"
#include "toolkit/sticker_node.h"
#include "toolkit/text_node.h"

namespace ui {
class TextField;
class PanGestureRecognizer;
class PinchGestureRecognizer;
class TapGestureRecognizer;
class Touch;
class Button;
class Control;
class Label;
class View;
}  // namespace ui

namespace vl {

class CustomBlurButton;
class GradientBgButton;
class LabTextSheet;
class SaveSheetView;
struct LabExportOutcome;
class TextNodeView;
class PhotoPickerView;
class StickerNodeView;
class TextSettingView;
class CustomSliderView;
class ColorSettingView;
class RatioSettingView;
class ResolutionInputView;
class DevicePickerView;
class CustomSegmentedControl;
class LabItemSheet;
class LabToolPanel;
class BriefTextToolView;
class TextMaskToolView;

using LabNodeEditHandler = std::function<void(const LabNodePtr& node)>;

class LaboratoryViewController : public BaseViewController,
                                 public LabTypeScreen,
                                 public LabEditorHost,
                                 public MainMenuViewDelegate,
                                 public ui::GestureRecognizerDelegate,
                                 public ui::TextFieldDelegate,
                                 public CaptionCanvas {
public:
    // --- Configuration by the opener -----------------------------------------------------------
    LabType labType = 28;
    bool homeRoot = false;
    bool fromBorder = false;
    LabNodePtr borderNode;
    LabNodeEditHandler updateBlock;

    // Entries: each stores its data; loading the view does the work.
    void setLabType(long type) override { labType = type; }
    void setHomeRoot(bool root) override { homeRoot = root; }
    // Re-targets the editor; before the view loads it only stores the type and export width.
    void setupWithLabType(long type) override;
    // The camera modes' entry: type 10 with the shot type (1 to 4), the shots and their ratio.
    void setupWithShotType(long type, std::vector<gfx::ImagePtr> images, double itemRatio);
    // The video frames' hand-over: opens the stitch (lab type 6) filled with `images`, in order.
    void setupWithVideoImages(PickedMediaListPtr images);
    // The EXIF caption mode's hand-over: the shot-information template (type 7) in caption layout
    // `layout` (1 to 11) with that shot information and that photo slot, both kept by reference.
    void setupWithExifLayout(std::int64_t layout, ExifNodePtr exif, LabNodePtr node);

    // --- State shared by the editor's parts ----------------------------------------------------
    std::int64_t exportWidth = 4032;
    double maxContainerHeight = 0;
    double bottomHeaderHeight = 50;
    double keyboardHeight = 0;
    bool viewAppeared = false;
    std::int64_t editingNodeId = 0;
    bool isAdd = false, isMark = false, isSticker = false, pickBgPhoto = false;
    std::int64_t colorActionType = 0;
    bool allowExtra = false;
    long extraIndex = 0;
    std::vector<gfx::ImagePtr> extraThumbArray, extraOptionArray;
    std::vector<std::string> maskFilePathArray;
    std::vector<MenuItemPtr> menuArray;
    MenuItemPtr extraItem, albumItem, ratioItem, textItem, stickerItem, borderItem, cornerItem, scaleItem,
        watermarkItem;
    std::vector<StickerNodePtr> stickerNodeArray;
    std::map<std::string, std::shared_ptr<StickerNodeView>> stickerViewDictionary;
    std::optional<base::Value> imageInfo;
    std::int64_t exifType = 0;
    std::int64_t shotType = 0;
    // The camera mode's shots (type 10), in order, and the slot ratio they were taken in.
    std::vector<gfx::ImagePtr> srcImageArray;
    double srcItemRatio = 0;
    PickedMediaListPtr srcVideoImages;   // the handed-over video frames (lab type 6)
    // The title of the tool last chosen (the bottom panel's title label shows it).
    std::string bottomTitle;

    // --- Views ---------------------------------------------------------------------------------
    const std::shared_ptr<LabBaseView>& baseView() const { return baseView_; }
    void setBaseView(std::shared_ptr<LabBaseView> view) { baseView_ = std::move(view); }
    const std::shared_ptr<ui::View>& navigationView() const { return navigationView_; }
    const std::shared_ptr<ui::Label>& titleLabel() const { return titleLabel_; }
    const std::shared_ptr<CustomBlurButton>& backButton() const { return backButton_; }
    const std::shared_ptr<ui::Button>& menuButton() const { return menuButton_; }
    const std::shared_ptr<GradientBgButton>& nextButton() const { return nextButton_; }
    const std::shared_ptr<ui::Button>& addButton() const { return addButton_; }
    const std::shared_ptr<ui::Button>& clearButton() const { return clearButton_; }
    const std::shared_ptr<ui::Button>& resolutionButton() const { return resolutionButton_; }
    const std::shared_ptr<ui::Button>& editMaskButton() const { return editMaskButton_; }
    const std::shared_ptr<ui::Button>& editTextButton() const { return editTextButton_; }
    const std::shared_ptr<ui::View>& tabView() const { return tabView_; }
    const std::shared_ptr<MainMenuView>& menuView() const { return menuView_; }
    // Panels; null while closed. The placement rules read them.
    std::shared_ptr<ui::View> photoContainerView, photoBodyView;
    std::shared_ptr<ui::View> bottomContainerView;
    std::shared_ptr<ui::View> sheetContainerView;
    const std::shared_ptr<SaveSheetView>& saveSheetView() const { return saveSheetView_; }

    // The editor's templates (one per record key).
    LabInstances& instances() { return instances_; }

    // --- Life cycle ----------------------------------------------------------------------------
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewDidLayoutSubviews() override;

    // --- Operations for the editor's parts -------------------------------------------------------
    // The layout pass.
    void setupViews();
    // Opens the picker when the template has no photo (fixed-slot templates, and 80).
    void appearAction();
    // Clear: every slot loses its photo; templates that grow by adding lose their slots.
    void clearAction(ui::Control* sender);
    // Back and the title button.
    void backAction();
    void menuAction();
    void editTextAction();
    // The full-screen sheet of the template's own texts (108's music editor) and its done button:
    // shown by the edit-text button; done writes the values back and drops the sheet.
    std::shared_ptr<LabTextSheet> musicEditView;
    std::shared_ptr<GradientBgButton> musicDoneButton;
    void initMusicEditView();
    void musicDoneAction(ui::Control* sender);
    // The export size button's title ("4032(16:9)") and place, after every build and layout pass.
    void setupResolutionButton();
    // The number field of type 61 (made by the menu's composition, nil for other types).
    std::shared_ptr<ui::View> numberView;
    std::shared_ptr<ui::TextField> numberTextField;
    std::shared_ptr<GradientBgButton> numDoneButton;
    void initNumberView();
    // A text-change notification: followed for the editor's own inputs only, by sender.
    void textDidChange(const void* sender);
    // The tablet's sidebar toggle, set by the split root that holds this editor.
    std::function<void()> sidebarBlock;

    // (Re)builds, re-wires and places the template of labType.
    void setupLabView() override;
    // The slot tap rule.
    void didSelectLabNode(const LabNodePtr& node);
    void didSelectNode(const LabNodePtr& node) override { didSelectLabNode(node); }
    // A template caption handed to the text panel (lab_editor_captions.cpp).
    void editCaptionNode(const TextNodePtr& node, bool alignment, std::function<void()> reload) override;
    // The template asks for the item sheet to close; nothing happens when none is open.
    void closeItemSheet() override;
    void addCaption(const TextNodePtr& node) override;

    // Tool menu.
    void initTabView();
    void setupTabView();
    void reloadMenu() override { setupTabView(); }
    void mainMenuView(MainMenuView& menu, const MenuItemPtr& item) override;
    // The entry of `itemType` in the current menu; nullptr when it has none.
    MenuItemPtr menuItemOfType(std::int64_t itemType) const;

    // Photos: a caller sets one mode flag, then pickPhotoAction opens (or reconfigures) the popup.
    enum class PickMode { Watermark, Background, Sticker, Replace, Fill, Add };
    PickMode pickMode() const;
    void pickPhotoAction() override;
    void photoAction();
    void addAction(ui::Control* sender);
    void photoTapAction();
    // The picker's selection after every change, and its close.
    void didPickPhotos(const PickedMediaListPtr& selection);
    void closePhotoPopup();
    // After the exit: the popup's views go and the modes end.
    void dismissPhotoPicker();
    bool shouldReceiveTouch(ui::GestureRecognizer* recognizer, const ui::Touch* touch) override;
    std::shared_ptr<PhotoPickerView> photoPickerView;
    std::shared_ptr<ui::TapGestureRecognizer> photoTapGesture;
    int pickPhotoRequests = 0;
    int liveFills = 0;
    int popupCloses = 0;

    // Captions (canvas/caption_canvas.h): the host's answers, in lab_editor_captions.cpp.
    ui::View* captionContainer() override;
    gfx::Size captionContentSize() override;
    gfx::Point captionContentOffset() override;
    gfx::Point captionTouchOrigin() override;
    std::weak_ptr<CaptionCanvas> captionSelf() override;
    std::optional<CaptionPanel> openCaptionPanel(double bodyHeight) override;
    void openCaptionTool() override;
    void captionsChanged() override;
    void captionAddButtonShown() override;

    // Next: the save sheet and the export.
    void saveAction(ui::Control* sender);
    // The save sheet's choice: renders off the main thread and delivers to the target.
    void saveToTarget(long saveType);
    // Saves finished (whatever the outcome) and the status the last one showed (-1: reset).
    int finishedSaves = 0;
    // Told of every save's end: the target and the status shown (-1: back to "Save to").
    std::function<void(long saveType, long status)> saveResultBlock;
    long lastSaveStatus = -1;
    // The screens a save presented last (tests drive them).
    std::shared_ptr<ui::ViewController> filesBrowser, shareSheet;

    // --- Shot information (lab_editor_shot_info.cpp) -------------------------------------------------
    // The first photo's metadata as texts, for the templates that print it (7, 18, 93, 102, 105).
    // Each reading starts from an empty node; the place comes from the offline geocoder.
    ExifNodePtr exifNode;
    // The photo slot the EXIF caption mode handed over (type 7); null otherwise.
    LabNodePtr srcNode;
    bool readsShotInformation() const;
    // Reads the first slot's original data (the loading overlay shows until the texts are in).
    void loadImageInfo();
    // imageInfo into texts, the template's feeds and the place look-up.
    void setupExifInfo();
    // Type 7 only: "Reselect" opens the picker again, "Cancel" only closes.
    void exifFailAlert();
    // Readings finished (texts written or refused), for tests.
    int shotReadings = 0;
    // Type 18's place name: none until an answer came (an error asks again at the next build).
    std::optional<std::string> locationString;
    void requestLocationString();
    // The place name of a placemark: country, then locality and street unless already in the text,
    // each followed by a blank, or joined without one in Chinese.
    static std::string locationText(const std::string& country, const std::string& locality,
                                    const std::string& thoroughfare, bool chinese);

    // --- Template text editors (lab_editor_text_tools.cpp) -------------------------------------------
    // The brief text editor (the shot-information template's tapped caption) and the text-mask
    // editor (the text that masks the photo in 93, 94 and 110): compact text panels in the bottom
    // panel, made once and reused with their state. Both share the header's done button with the
    // caption panel; each opening gives it its own action.
    std::shared_ptr<BriefTextToolView> briefToolView;
    std::shared_ptr<TextMaskToolView> maskToolView;
    void initBriefTextView();
    // Disables the sender while the text-mask editor opens.
    void editMaskAction(ui::Control* sender);
    void initTextMaskView();
    void maskDoneAction(ui::Control* sender);
    // Ends the current text entry: the caption being edited, else the brief text editor, else the
    // text-mask editor, else the template.
    void textDoneAction(ui::Control* sender) override;
    // The bottom panel follows the brief or mask tool's height, above the keyboard when it is up.
    void fitTextToolPanel(BriefTextToolView& tool);
    // Whether the brief text editor (type 7) or the text-mask editor (93, 94) is in the open panel.
    bool briefToolOpen() const;
    bool maskToolOpen() const;
    // LabEditorHost.
    void editCaptionNodeAbovePanel(const TextNodePtr& node, bool alignment, std::function<void()> reload,
                                   double areaBottom, std::weak_ptr<ui::TextField> field) override;
    void editBriefText(bool another) override;
    void editMaskText() override;
    void editPaletteColor(bool first) override;
    // The border tool's captions and stickers join the editor's lists when the border template is
    // first made (neither highlighted nor editing).
    void takeOverBorderNode();

    // --- Bottom panel (lab_editor_bottom_panel.cpp) -----------------------------------------------
    // The host of every tool panel: a dark sheet springing up from the bottom with a header (title,
    // close button) over a body the opening tool fills. While it is open the bar fades out and the
    // canvas stands above it.
    std::shared_ptr<ui::View> bottomBgView, bottomHeaderView, bottomBodyView;
    std::shared_ptr<ui::Label> bottomTitleLabel;
    std::shared_ptr<ui::Button> bottomCloseButton;
    std::shared_ptr<ui::TapGestureRecognizer> bottomTapGesture;
    // Opens the panel with a body of `h` points for the tool (re-lays and slides it in again when
    // open). Afterwards bottomBodyView and bottomHeaderView exist; the caller sets the title and adds
    // its controls, and registers every control property it made (registerBottomControl).
    void initBottomViewWithHeight(double h);
    // Closes the panel with animation (the close button, a tap on the header).
    void bottomDoneAction();
    void bottomTapAction();
    // Ends every editing mode a panel may have started and closes the panel; at once when not
    // animated (re-targeting).
    void finishActionWithAnimated(bool animated);
    // Where the panel and the canvas stand for the keyboard and the editing mode.
    void updateBottomViewPosition();
    // A control a panel made: closing removes it from its superview and clears the property, after
    // running `beforeRemoval` (the watermark panel stores its settings there). In registration order.
    template <class V>
    void registerBottomControl(std::shared_ptr<V>& property, std::function<void()> beforeRemoval = {}) {
        std::shared_ptr<V>* slot = &property;
        bottomControls_.push_back([slot, before = std::move(beforeRemoval)] {
            if (!*slot) return;
            if (before) before();
            (*slot)->removeFromSuperview();
            slot->reset();
        });
    }
    // The panel's height P (0 when closed), bottom gap g and the canvas's rest centre.
    double bottomPanelHeight() const;
    double bottomGap() const;
    gfx::Point restCenter();
    // Views other parts open; the keyboard and the tear-down read them. The watermark panel's
    // opener sets watermarkSaveBlock (its settings' store), which closing runs before any view goes.
    std::shared_ptr<ui::View> watermarkSettingView;
    std::function<base::Status()> watermarkSaveBlock;
    // The watermark panel's header button (one of the user's pictures as the watermark), and the
    // hand-back of the node to the panel after that picture arrived.
    std::shared_ptr<ui::Button> markMoreButton;
    std::function<void(const WatermarkNodePtr&)> watermarkBindBlock;
    void markMoreAction(ui::Control* sender);
    std::shared_ptr<ui::View> resolutionBodyView;

    // --- Export size popup (lab_editor_resolution.cpp) ------------------------------------------------
    // A panel dropping from the top over a dimmed layer: the export width input and, for templates
    // whose canvas ratio may change, the canvas ratio list. Choices take effect at once; a tap
    // outside the panel ends typing, or (without the keyboard) closes it.
    std::shared_ptr<ui::View> resolutionPopupView, resoBgView, resolutionLineView;
    std::shared_ptr<ui::TapGestureRecognizer> resolutionTapGesture;
    std::shared_ptr<ResolutionInputView> resolutionInputView;
    std::shared_ptr<ui::Label> resoRatioLabel;
    std::shared_ptr<RatioSettingView> canvasRatioView;
    // The entries the ratio list shows.
    std::vector<std::string> canvasRatioTitleArray;
    void resolutionAction(ui::Control* sender);
    // Builds and shows the popup, or lays the open one out again in its resting place.
    void showResolutionView();
    void dismissResolutionView();
    void resolutionTapAction();
    // The input's width at the end of typing, and a ratio entry tapped (its index and ratio).
    void resolutionWidthTyped(std::int64_t width);
    void canvasRatioPicked(std::int64_t index, double ratio);

    // Keyboard: observers of the platform's keyboard notifications (registered when the view loads).
    void keyboardWillShow(const base::Notification& n);
    void keyboardWillHide(const base::Notification& n);
    void keyboardWillChangeFrame(const base::Notification& n);
    // The keyboard's own duration when above 0.1 s, else 0.3 s.
    static double keyboardDuration(const base::Notification& n);

    // Number field of type 61.
    bool editingNum = false;
    double numWidth = 0;
    void numDoneAction(ui::Control* sender);
    bool textFieldShouldBeginEditing(ui::TextField& field) override;
    bool textFieldShouldReturn(ui::TextField& field) override;
    // The number field's text changed: kept to six digits, re-measured and re-placed.
    void numberFieldDidChange();
    void layoutNumberField();

    // --- Text tool and edit tool (lab_editor_captions.cpp) --------------------------------------------
    std::shared_ptr<CustomBlurButton> stickerDoneButton;
    bool editingSticker = false;
    // The caption handles and the sticker's done handle.
    void initEditToolView();
    // Places the handles around the selected caption, or else the selected sticker.
    void setupEditToolViewWithCenter(gfx::Point center) override;
    void hideEditTool() override;
    void deleteAction() override;
    void dragMoveAction(ui::PanGestureRecognizer& pan) override;

    void showSheetView();
    void dismissSheetView();
    int sheetRequests = 0;

    // --- Stickers (lab_editor_stickers.cpp) ------------------------------------------------------
    // Photos laid over the canvas: esid is the selected sticker's tid (empty for none);
    // editingSticker is the sticker editing mode. A sticker's width stays within
    // kStickerMinWidthRatio to kStickerMaxWidthRatio of the canvas width; their number is free.
    static constexpr double kStickerMinWidthRatio = 0.05;
    static constexpr double kStickerMaxWidthRatio = 2.0;
    std::string esid;
    // The sticker tool: a new sticker in the middle of the visible canvas, then the picker.
    void stickerAction();
    std::shared_ptr<StickerNodeView> addStickerView(const StickerNodePtr& node);
    StickerNodePtr editingStickerNode() const;
    void stickerTapAction(StickerNodeView& view);
    void stickerPinchAction(ui::PinchGestureRecognizer& pinch, StickerNodeView& view);
    void stickerPanAction(ui::PanGestureRecognizer& pan, StickerNodeView& view);
    void endEditingSticker();
    // A sticker's view after its size, angle or picture changed: re-sized from the node.
    void layoutStickerView(StickerNodeView& view);
    // The picker closed: a new sticker that got no picture goes again.
    void dropStickerWithoutPicture();
    // The rotate-and-scale handle on the selected sticker.
    void dragStickerHandle(ui::PanGestureRecognizer& pan);

    // --- Tool panels and the item sheet (editor/lab_item_sheet.cpp, editor/lab_*_panel.cpp) ---
    // Controls shared between the tools: the first tool makes one, the next reuses it; closing the
    // sheet or the bottom panel removes them.
    std::shared_ptr<CustomSliderView> mSlider;
    std::shared_ptr<ColorSettingView> canvasColorView;
    std::shared_ptr<RatioSettingView> itemRatioView;
    std::shared_ptr<DevicePickerView> devicePickerView;
    std::shared_ptr<CustomSegmentedControl> deviceTypeControl, deviceOrientationControl;
    // The open item sheet (null while closed) and the tool whose panel the bottom panel shows.
    std::shared_ptr<LabItemSheet> itemSheet;
    std::shared_ptr<LabToolPanel> toolPanel;
    // Opens the panel of a tool-menu entry; false when the entry has no panel here.
    bool openToolPanel(std::int64_t itemType);
    // Registers the shared tool controls (mSlider, canvasColorView, itemRatioView) with the open
    // bottom panel.
    void registerSharedControls();

protected:
    void initNavigationView();
    // The template's place when nothing decides it: the middle of the band between the bar and
    // the menu; an open picker, bottom panel or item sheet decides otherwise.
    void placeBaseView(bool centreAbovePanel);
    void wireBaseView();
    // The menu's canvas swatch from the template's colours (none for no colour).
    void setupMenuSwatch();
    // The style option lists of the type (the pictures that exist).
    void fillExtraOptions();
    void discardCaptionsAndStickers();
    void finishSave(long saveType, long status);
    void deliver(long saveType, const std::shared_ptr<LabExportOutcome>& outcome);
    void presentFilesExport(const std::string& path, bool png);
    void configurePicker();
    double fillTargetRatio(const LabNode& node) const;
    double popupHeight() const;

private:
    std::shared_ptr<LabBaseView> baseView_;
    LabInstances instances_;
    std::shared_ptr<ui::View> navigationView_;
    std::shared_ptr<ui::Label> titleLabel_;
    std::shared_ptr<CustomBlurButton> backButton_;
    std::shared_ptr<ui::Button> menuButton_;
    std::shared_ptr<GradientBgButton> nextButton_;
    std::shared_ptr<ui::Button> addButton_, clearButton_, resolutionButton_, editMaskButton_, editTextButton_;
    std::shared_ptr<ui::View> tabView_;
    std::shared_ptr<MainMenuView> menuView_;
    std::shared_ptr<SaveSheetView> saveSheetView_;
    std::vector<base::ObserverToken> observers_;
    std::vector<std::function<void()>> bottomControls_;
    int bottomGeneration_ = 0;
    bool laidOutOnce_ = false;
    bool popupClosing_ = false;
    int popupGeneration_ = 0;
};

}  // namespace vl
