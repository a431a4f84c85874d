// The Grid editor: fields, opening, the navigation bar, the canvas and its layout, the photo grid's
// data source, the context menu, and the export.
#include "grid/main_view_controller.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "app/shell/base_navigation_controller.h"
#include "app/shell/picture_table.h"
#include "app/shell/view_frame.h"
#include "app/shell/window_manager.h"
#include "controls/custom_blur_button.h"
#include "controls/gradient_bg_button.h"
#include "controls/number_inputs.h"
#include "controls/popup_menu_view.h"
#include "controls/thumb_preview_view_controller.h"
#include "controls/touch_views.h"
#include "editor/lab_export_targets.h"
#include "grid/custom_cell.h"
#include "grid/edit_view_controller.h"
#include "grid/editable_photo_list_view.h"
#include "grid/grid_type_view.h"
#include "panels/save_sheet_view.h"
#include "picker/photo_picker_view_controller.h"
#include "platform/base/bundle.h"
#include "platform/base/localization.h"
#include "platform/base/log.h"
#include "platform/base/paths.h"
#include "platform/gfx/codec.h"
#include "platform/gfx/font.h"
#include "platform/gfx/metadata.h"
#include "platform/photos/image_manager.h"
#include "platform/services/analytics.h"
#include "platform/services/files_browser.h"
#include "platform/services/share_sheet.h"
#include "platform/ui/button.h"
#include "platform/ui/device.h"
#include "platform/ui/image_view.h"
#include "platform/ui/keyboard.h"
#include "platform/ui/label.h"
#include "platform/ui/make.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/pinch.h"
#include "platform/ui/view_animation.h"
#include "platform/ui/screen.h"
#include "platform/ui/text_view.h"
#include "platform/ui/window.h"
#include "toolkit/image_category.h"
#include "toolkit/image_manager.h"
#include "toolkit/public_function.h"
#include "toolkit/save_function.h"
#include "toolkit/watermark_settings.h"

namespace fs = std::filesystem;

namespace vl {

namespace {

// Shared by the next button, the check button of the sort list and the selected title of the
// resolution button, so a change here recolours the three together.
const gfx::Color kAccent = gfx::Color::displayP3(0.01569, 0.69804, 0.41569, 1);

// The slot is built on first use, so setGridSharedNameCheck works even when it is called early,
// from static set-up. It starts empty, and loadSharedFiles then falls back to plainName.
GridSharedNameCheck& sharedNameCheck() {
    static GridSharedNameCheck check;
    return check;
}

// Accepts a single path component and nothing else: "a.jpg" passes, while "", "..", and "a/b.jpg"
// fail. A zero byte is refused too, because file calls that take C strings stop there and would
// open a different name from the one checked here.
bool plainName(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return false;
    return name.find('/') == std::string::npos && name.find('\0') == std::string::npos;
}

// The size is fixed here because setupViews only moves the centres of these buttons and packs them
// by their widths.
std::shared_ptr<ui::Button> iconButton(const char* picture) {
    auto button = ui::make<ui::Button>(gfx::Rect{0, 0, 40, 40});
    button->setImage(pictureNamed(picture));
    return button;
}

}  // namespace

// An empty check brings the plainName rule back. The new check counts from the next
// loadSharedFiles; names already accepted are not looked at again.
void setGridSharedNameCheck(GridSharedNameCheck check) { sharedNameCheck() = std::move(check); }

// Sets up the state that needs no view. The watermark node must exist before viewDidLayoutSubviews
// runs, since reloadWatermarkView reads it without a null check.
void MainViewController::init() {
    BaseViewController::init();
    ratioArray = {base::localized("Auto"), "3:1", "2.35:1", "2:1", "16:9", "10:7", "4:3", "1:1", "3:4", "7:10", "9:16"};
    watermark = WatermarkNode::make();
    watermark->type = 1;
    // The stored title, position, size and tint; the editor always starts without a watermark.
    WatermarkSettings::read(*watermark, {/*type=*/false, /*image=*/false});
    // Type 1 is the value for which reloadWatermarkView hides the layer and prepareExport leaves
    // the watermark out. It is set again after the read, so the result does not depend on what the
    // read left in the node.
    watermark->type = 1;
    // composeImage renders here. The queue is serial, so a second save waits for the first to
    // finish drawing and two full-size canvases are not drawn side by side.
    renderQueue_ = base::DispatchQueue::serial("renderQueue");
    // A folder of the editor's own, because clearCache empties it completely each time the screen
    // loads.
    cachesPath = (base::paths::cachesDirectory() / "grid").string();
}

// Gathers the live measures into plain values, so computeGridCanvasLayout needs no view.
// setupCollectionView calls this afresh on every pass, because the panel state and the safe areas
// can differ between passes. minWidth is the shorter side in either orientation: 390 x 844 and 844
// x 390 both give 390.
GridScreenMetrics MainViewController::screenMetrics() {
    GridScreenMetrics m;
    const gfx::Size size = view()->bounds().size;
    m.viewWidth = size.width;
    m.viewHeight = size.height;
    m.safeTop = safeTop();
    m.safeBottom = safeBottom();
    m.minWidth = std::min(size.width, size.height);
    m.iPad = iPad;
    m.menuHeight = WindowManager::specificToolbar() ? 54 : 44;
    m.updateCtn = updateCtn;
    m.bottomPanelOpen = bottomPanel.isOpen();
    m.bottomPanelHeight = bottomPanel.geometry.panelHeight;
    return m;
}

// The order matters. The navigation bar, canvas and placeholder must exist before loadSharedFiles,
// because its result ends in setupCollectionView, which touches views from all three without null
// checks.
void MainViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    // One colour gives a flat canvas; from two colours on, setupContainerBackground draws a
    // gradient. prepareExport copies the same list.
    canvasColorArray = {gfx::Color::displayP3(1, 1, 1, 1)};
    bottomHeaderHeight = 50;
    addObservers();
    initNavigationView();
    initContainerView();
    initEditToolView();
    initPlaceholderView();
    clearCache();
    loadSharedFiles();
    // Cleared last, once the views that setupViews places exist. The next layout pass runs
    // setupViews and sets the flag again.
    forbidLayoutSubviews = false;
}

// Each block holds the editor weakly. The editor owns the tokens in observers_, and a strong
// pointer in a block would make the two keep each other alive, so neither the screen nor its
// observers would go away.
void MainViewController::addObservers() {
    auto weak = weakSelf<MainViewController>();
    auto& center = base::NotificationCenter::defaultCenter();
    // The toolbar setting: every editor rebuilds its tool menu.
    observers_.push_back(center.addObserver("NOTIFICATION_SIMPLIFY_TOOLBAR", nullptr, [weak](const base::Notification&) {
        if (auto self = weak.lock()) self->setupTabView();
    }));
    observers_.push_back(center.addObserver(ui::kKeyboardWillShow, nullptr, [weak](const base::Notification& n) {
        if (auto self = weak.lock()) self->keyboardWillShow(n);
    }));
    observers_.push_back(center.addObserver(ui::kKeyboardWillChangeFrame, nullptr, [weak](const base::Notification& n) {
        if (auto self = weak.lock()) self->keyboardWillChangeFrame(n);
    }));
    observers_.push_back(center.addObserver(ui::kKeyboardWillHide, nullptr, [weak](const base::Notification& n) {
        if (auto self = weak.lock()) self->keyboardWillHide(n);
    }));
    // Only the overlays' own text views are followed (textViewDidChangeNotify checks the sender);
    // the token unregisters with the screen.
    observers_.push_back(center.addObserver(ui::kTextViewTextDidChangeNotification, nullptr, [weak](const base::Notification& n) {
        if (auto self = weak.lock()) self->textViewDidChangeNotify(n);
    }));
}

// Empties the folder but keeps the folder itself. A missing folder returns at once, and an entry
// that cannot be removed is passed over, since is_directory and remove_all report through ec and
// do not throw.
void MainViewController::clearCache() {
    std::error_code ec;
    if (!fs::is_directory(cachesPath, ec)) return;
    for (const auto& entry : fs::directory_iterator(cachesPath, ec)) fs::remove_all(entry.path(), ec);
}

void MainViewController::loadSharedFiles() {
    if (fileArray.empty()) return;
    const std::string container = base::paths::groupContainerDirectory().string();
    std::vector<std::string> names;
    for (const std::string& name : fileArray) {
        // An installed check replaces plainName; the two are not combined. It also receives the
        // container path, so it can judge the full location.
        const GridSharedNameCheck& check = sharedNameCheck();
        const bool accepted = check ? check(name, container) : plainName(name);
        if (accepted)
            names.push_back(name);
        else
            base::log::warning("Grid editor: shared file \"" + name + "\" skipped: not a plain name inside the container");
    }
    auto weak = weakSelf<MainViewController>();
    // Copied before leaving this thread, because the worker holds only a weak pointer and must not
    // read a field that the main thread can change.
    const double ratio = itemRatio;
    base::DispatchQueue::global(base::QueuePriority::Default).async([weak, names, container, ratio] {
        std::vector<ImageNodePtr> nodes;
        for (const std::string& name : names) {
            auto decoded = gfx::decodeFile((fs::path(container) / name).string());
            if (!decoded) {
                base::log::warning("Grid editor: shared file \"" + name + "\" skipped: " + decoded.error());
                continue;
            }
            auto node = ImageNode::make();
            node->setupWithPhoto(decoded->image, ratio);
            nodes.push_back(node);
        }
        // dataSource is what the grid reads while it lays out and draws, so it may change only on
        // the main queue. The nodes go in together and cause one layout pass; if the editor has
        // closed meanwhile, they are dropped.
        base::DispatchQueue::main().async([weak, nodes] {
            auto self = weak.lock();
            if (!self) return;
            self->dataSource.insert(self->dataSource.end(), nodes.begin(), nodes.end());
            self->setupCollectionView();
        });
    });
}

// Creates the bar's controls and their actions. Several get an empty frame or just a size, because
// setupViews and setupResolutionButton work out the positions once the safe area and the text
// widths are known.
void MainViewController::initNavigationView() {
    const double width = frame::width(view());
    navigationView = ui::make<ui::View>(gfx::Rect{0, 0, width, safeTop() + 44});
    view()->addSubview(navigationView);
    auto weak = weakSelf<MainViewController>();

    titleLabel = ui::make<ui::Label>(gfx::Rect{});
    titleLabel->setText(base::localized("Grid"));
    titleLabel->setFont(gfx::Font::systemFont(18, gfx::Font::Weight::Medium));
    titleLabel->setTextColor(gfx::Color::displayP3(1, 1, 1, 1));
    navigationView->addSubview(titleLabel);

    menuButton = ui::make<ui::Button>(gfx::Rect{});
    menuButton->addTarget([weak](ui::Control&, const ui::Event*) {
        if (auto self = weak.lock()) self->titleLabel->setAlpha(0.5);
    }, ui::ControlEvents::TouchDown);
    // Both kinds of lift restore the title, so a finger that slides off the button before lifting
    // does not leave it dimmed.
    menuButton->addTarget([weak](ui::Control&, const ui::Event*) {
        if (auto self = weak.lock()) self->titleLabel->setAlpha(1);
    }, ui::ControlEvents::TouchUpOutside | ui::ControlEvents::TouchUpInside);
    navigationView->addSubview(menuButton);

    // An iPad gets no back button, so backButton stays null there. setupViews tests for that and
    // starts the title at 15 points instead.
    if (!ui::Device::isPad()) {
        backButton = ui::make<CustomBlurButton>(gfx::Rect{0, 0, 38, 38});
        backButton->setIcon(pictureNamed("back"));
        backButton->setIconSize({18, 18});
        backButton->bgBlurView()->setHidden(true);
        backButton->clickBlock = [weak](CustomBlurButton&) {
            auto self = weak.lock();
            if (self && self->navigationController()) self->navigationController()->popViewControllerAnimated(true);
        };
        navigationView->addSubview(backButton);
    }

    // 34 x 28 with a corner radius of 14, half the height, gives fully round ends. sortAction
    // builds its check button with the same numbers to cover this one.
    nextButton = ui::make<GradientBgButton>(gfx::Rect{0, 0, 34, 28});
    nextButton->setBackgroundColor(kAccent);
    nextButton->setImage(pictureNamed("next-2"));
    nextButton->setIconSize({16, 16});
    nextButton->setClipsToBounds(true);
    nextButton->layer()->setCornerRadius(14);
    nextButton->addTarget([weak](ui::Control& sender, const ui::Event*) {
        if (auto self = weak.lock()) self->saveAction(&sender);
    }, ui::ControlEvents::TouchUpInside);
    navigationView->addSubview(nextButton);

    clearButton = iconButton("delete");
    clearButton->addTarget([weak](ui::Control& sender, const ui::Event*) {
        if (auto self = weak.lock()) self->clearAction(&sender);
    }, ui::ControlEvents::TouchUpInside);
    navigationView->addSubview(clearButton);
    sortButton = iconButton("sort");
    sortButton->addTarget([weak](ui::Control& sender, const ui::Event*) {
        if (auto self = weak.lock()) self->sortAction(&sender);
    }, ui::ControlEvents::TouchUpInside);
    navigationView->addSubview(sortButton);
    addButton = iconButton("add");
    addButton->addTarget([weak](ui::Control& sender, const ui::Event*) {
        if (auto self = weak.lock()) self->addAction(&sender);
    }, ui::ControlEvents::TouchUpInside);
    navigationView->addSubview(addButton);

    // The frame stays empty until setupResolutionButton, which measures the title and so must be
    // called again whenever the resolution changes.
    resolutionButton = ui::make<ui::Button>(gfx::Rect{});
    resolutionButton->setTitleColor(gfx::Color::displayP3(1, 1, 1, 1));
    resolutionButton->setTitleColor(kAccent, ui::ControlState::Selected);
    resolutionButton->titleLabel()->setFont(gfx::Font::systemFont(18, gfx::Font::Weight::Medium));
    resolutionButton->layer()->setBorderColor(itemBorderColor);
    resolutionButton->addTarget([weak](ui::Control& sender, const ui::Event*) {
        if (auto self = weak.lock()) self->resolutionAction(&sender);
    }, ui::ControlEvents::TouchUpInside);
    navigationView->addSubview(resolutionButton);
}

// Stacks the canvas from back to front: the container's colour, the gradient layer, then the
// collection view. The phone frame and the watermark are sublayers of the collection view's own
// layer, so they share the cells' coordinates and scroll with them.
void MainViewController::initContainerView() {
    scrollDirection = 0;
    flowLayout = std::make_shared<WaterFallFlowLayout>();
    flowLayout->screenWidth = frame::width(view());
    flowLayout->sorted = true;
    auto self = weakSelf<MainViewController>().lock();
    flowLayout->setDelegate(std::static_pointer_cast<WaterFallFlowLayoutDelegate>(self));

    containerView = ui::make<ui::View>(gfx::Rect{});
    containerView->setClipsToBounds(true);
    view()->addSubview(containerView);
    // The canvas pinch, for the Device panel only.
    std::weak_ptr<MainViewController> weak = self;
    containerPinchGesture = std::make_shared<ui::PinchGestureRecognizer>([weak](ui::GestureRecognizer& g) {
        if (auto editor = weak.lock()) editor->containerPinchAction(static_cast<ui::PinchGestureRecognizer&>(g));
    });
    containerPinchGesture->setEnabled(false);
    containerView->addGestureRecognizer(containerPinchGesture);
    const double scale = ui::Screen::main().scale();
    bgGradientLayer = ui::GradientLayer::make();
    bgGradientLayer->setContentsScale(scale);
    containerView->layer()->addSublayer(bgGradientLayer);

    collectionView = ui::make<CustomCollectionView>(gfx::Rect{}, flowLayout);
    collectionView->setShowsVerticalScrollIndicator(false);
    collectionView->setShowsHorizontalScrollIndicator(false);
    // No background, so that the colour or gradient which setupContainerBackground puts behind the
    // grid shows between the cells.
    collectionView->setBackgroundColor(std::nullopt);
    // Automatic safe-area insets would shift the cells away from the places that
    // computeGridCanvasLayout worked out.
    collectionView->setContentInsetAdjustmentBehavior(ui::ScrollViewContentInsetAdjustmentBehavior::Never);
    collectionView->registerClass<CustomCell>(CustomCell::kReuseIdentifier);
    collectionView->setDataSource(std::static_pointer_cast<ui::CollectionViewDataSource>(self));
    collectionView->setDelegate(std::static_pointer_cast<ui::CollectionViewDelegate>(self));
    containerView->addSubview(collectionView);
    takeCanvasTouches(*collectionView);

    phoneFrameLayer = ui::Layer::make();
    phoneFrameLayer->setMasksToBounds(true);
    phoneFrameLayer->setContentsScale(scale);
    // A frame picture whose proportions are only slightly off is fitted whole without distortion.
    // Larger differences are dealt with in setupPhoneLayer.
    phoneFrameLayer->setContentsGravity(ui::ContentsGravity::ResizeAspect);
    collectionView->layer()->addSublayer(phoneFrameLayer);
    watermarkLayer = ui::Layer::make();
    watermarkLayer->setContentsScale(scale);
    // Above the cells, which the grid adds to its layer later.
    watermarkLayer->setZPosition(1);
    collectionView->layer()->addSublayer(watermarkLayer);
}

// Builds the view shown while there are no photos: a drawn three-part box, a caption and a button.
// setupCollectionView shows or hides it according to whether dataSource is empty, and setupViews
// centres it.
void MainViewController::initPlaceholderView() {
    const gfx::Color grey = gfx::Color::displayP3(0.66667, 0.69804, 0.74118, 1);
    collageLayer = ui::ShapeLayer::make();
    collageLayer->setBounds({0, 0, 240, 80});
    collageLayer->setCornerRadius(15);
    collageLayer->setBorderWidth(2);
    collageLayer->setBorderColor(grey);
    collageLayer->setContentsScale(ui::Screen::main().scale());
    // The bars stand at x = 78 and x = 158, each 2 wide. Inside the 2-point border this leaves
    // columns of 76, 78 and 78 points.
    for (int i = 1; i <= 2; ++i) {
        auto bar = ui::Layer::make();
        bar->setFrame({80.0 * i - 2, 1, 2, 78});
        bar->setBackgroundColor(grey);
        collageLayer->addSublayer(bar);
    }
    placeholderLabel = ui::make<ui::Label>(gfx::Rect{});
    placeholderLabel->setText(base::localized("Make Photo Collage"));
    placeholderLabel->setFont(gfx::Font::systemFont(16, gfx::Font::Weight::Medium));
    placeholderLabel->setTextColor(gfx::Color::displayP3(0.92157, 0.93725, 0.94902, 1));
    placeholderLabel->setTextAlignment(gfx::TextAlignment::Center);
    const gfx::Size fit = placeholderLabel->sizeThatFits({999, 999});
    // Wide enough for the 240-point box or for the caption with 30 points to spare, whichever is
    // larger: a caption of 180 gives 240, one of 260 gives 290. This keeps long translations from
    // being cut.
    const double I = std::max(240.0, fit.width + 30);
    placeholderLabel->setFrame({0, 110, I, fit.height});
    placeholderView = ui::make<ui::View>(gfx::Rect{0, 0, I, fit.height + 120});
    // The box is 80 high and centred at y = 50, so it covers 10 to 90. The caption starts at 110,
    // and the view's height of text plus 120 leaves 10 points below it.
    collageLayer->setPosition({I / 2, 50});
    placeholderView->layer()->addSublayer(collageLayer);
    placeholderView->addSubview(placeholderLabel);
    // Covers the whole placeholder and is added last, so a tap on the box or on the caption opens
    // the picker.
    placeholderButton = ui::make<ui::Button>(placeholderView->bounds());
    auto weak = weakSelf<MainViewController>();
    placeholderButton->addTarget([weak](ui::Control& sender, const ui::Event*) {
        if (auto self = weak.lock()) self->photoAction(&sender);
    }, ui::ControlEvents::TouchUpInside);
    placeholderView->addSubview(placeholderButton);
    view()->addSubview(placeholderView);
}

// Lays the screen out on the first pass after the flag is cleared, then closes the gate again.
// Without it, each layout pass would rerun setupViews, which reloads the grid. After a size change
// the flag must be cleared to get a new layout.
void MainViewController::viewDidLayoutSubviews() {
    BaseViewController::viewDidLayoutSubviews();
    if (forbidLayoutSubviews) return;
    flowLayout->screenWidth = frame::width(view());
    setupViews();
    forbidLayoutSubviews = true;
}

// Places the bar from the right edge inwards, each control measured from the one before it, so the
// order of the lines cannot be changed freely. At a width of 390: next is centred at 358 with its
// left edge at 341, sort at 311, clear at 271 and add at 231. T + 22 is the middle of the 44-point
// bar below the safe area.
void MainViewController::setupViews() {
    const double W = frame::width(view()), T = safeTop();
    navigationView->setFrame({0, 0, W, T + 44});
    double x0 = 15;
    // With a 38-point back button the centre is at 24 and its right edge at 43, where the title
    // then begins.
    if (backButton) {
        backButton->setCenter({5 + frame::width(backButton) / 2, T + 22});
        x0 = frame::maxX(backButton);
    }
    const gfx::Size title = titleLabel->sizeThatFits({W, 999});
    titleLabel->setFrame({0, 0, title.width, title.height});
    titleLabel->setCenter({x0 + title.width / 2, T + 22});
    menuButton->setFrame({0, T, frame::maxX(titleLabel), 44});
    // menuButton reaches from the screen's left edge to the end of the title, so it lies over the
    // back button and would take its taps if it stayed in front.
    if (backButton) navigationView->bringSubviewToFront(backButton);
    nextButton->setCenter({W - 15 - frame::width(nextButton) / 2, T + 22});
    sortButton->setCenter({frame::x(nextButton) - 10 - frame::width(sortButton) / 2, T + 22});
    clearButton->setCenter({frame::x(sortButton) - frame::width(clearButton) / 2, T + 22});
    addButton->setCenter({frame::x(clearButton) - frame::width(addButton) / 2, T + 22});
    setupResolutionButton();
    setupTabView();
    setupCollectionView();
    if (saveSheetView) saveSheetView->setFrame(view()->bounds());
    if (editingListView) {
        editingListView->setFrame(view()->bounds());
        editingListView->setupViews();
    }
    // The sort list and its check button may be open during a new layout. The button keeps the
    // formula used for nextButton, so it still covers it.
    if (sortDoneButton) sortDoneButton->setCenter({W - 15 - frame::width(sortDoneButton) / 2, T + 22});
    if (resolutionPopupView)
        resolutionPopupView->setCenter({W / 2, frame::maxY(navigationView) + 10 + frame::height(resolutionPopupView) / 2});
    if (inputPopupView) inputPopupView->setFrame(view()->bounds());
    placeholderView->setCenter(view()->bounds().center());
    view()->bringSubviewToFront(placeholderView);
}

// The right edge is tied to the add button's left edge, so a longer number grows to the left: with
// the add button at x = 211 and a title 45 wide, the button is 65 wide and starts at 146.
// addButton must already be in place.
void MainViewController::setupResolutionButton() {
    resolutionButton->setTitle(std::to_string(resolution));
    const gfx::Size fit = resolutionButton->titleLabel()->sizeThatFits({999, 999});
    resolutionButton->setFrame({frame::x(addButton) - (fit.width + 20), frame::centerY(addButton) - 10, fit.width + 20, 20});
}

// The central refresh, called after a change to the photos or the layout. It collects the
// settings, lets computeGridCanvasLayout decide, stores the result in the fields that the grid
// callbacks and the export read, and only then moves and reloads the views. Before viewDidLoad
// there is no container, and it does nothing.
void MainViewController::setupCollectionView() {
    if (!containerView) return;
    GridCanvasSettings settings;
    settings.gridType = gridType;
    settings.itemSpacing = itemSpacing;
    settings.paddingLeft = paddingLeft;
    settings.paddingRight = paddingRight;
    settings.paddingTop = paddingTop;
    settings.paddingBottom = paddingBottom;
    settings.device = device;
    const GridCanvasLayout layout = computeGridCanvasLayout(screenMetrics(), settings, dataSource);
    lastLayout = layout;
    containerView->setHidden(layout.containerHidden);
    nextButton->setEnabled(layout.nextEnabled);
    scrollDirection = layout.scrollDirection;
    // The calculation may settle on another grid type than the one asked for. The field, the
    // device's orientation and the strip then follow it. setSelectedType moves the highlight
    // without calling the strip's block, so this does not come back through gridTypePicked.
    if (layout.gridTypeChanged) {
        gridType = layout.gridType;
        if (device) device->landscape = gridType == 0;
        if (gridTypeView) gridTypeView->setSelectedType(gridType);
    }
    // Stored before prepareLayout and reloadData, because sizeForItemAtIndex answers the layout
    // from these fields. In the other order the cells would be sized with the limits of the
    // previous pass.
    itemMaxWidth = layout.itemMaxWidth;
    itemMaxHeight = layout.itemMaxHeight;
    collectionContentWidth = layout.collectionContentWidth;
    collectionContentHeight = layout.collectionContentHeight;
    contentInsets = layout.contentInsets;
    flowLayout->prepareLayout();
    containerView->setFrame(layout.containerFrame);
    collectionView->setFrame({0, 0, layout.containerFrame.width(), layout.containerFrame.height()});
    // Must come before setupPhoneLayer further down, which reads the layer's bounds to decide
    // whether the frame picture needs stretching.
    phoneFrameLayer->setFrame(layout.phoneFrame);
    collectionView->reloadData();
    placeholderView->setHidden(!dataSource.empty());
    setupContainerBackground();
    // The watermark's place and size are fractions of the content size, so they are turned into
    // points again after each change of that size.
    reloadWatermarkView();
    if (device)
        setupPhoneLayer();
    else
        phoneFrameLayer->setContents(nullptr);
    reloadOverlayViews();
}

// Keeps exactly one of the two backgrounds visible. With two or more colours the gradient shows
// and the container is clear; with one the gradient is hidden and the container is filled; with
// none both are off and the canvas is transparent.
void MainViewController::setupContainerBackground() {
    bgGradientLayer->setFrame(containerView->bounds());
    if (canvasColorArray.size() > 1) {
        bgGradientLayer->setHidden(false);
        bgGradientLayer->setColors(canvasColorArray);
        bgGradientLayer->setLocations(gridGradientLocations(canvasColorArray.size()));
        gfx::Point a, b;
        gridGradientPoints(canvasDirection, a, b);
        bgGradientLayer->setStartPoint(a);
        bgGradientLayer->setEndPoint(b);
        containerView->setBackgroundColor(std::nullopt);
    } else {
        bgGradientLayer->setHidden(true);
        containerView->setBackgroundColor(canvasColorArray.empty() ? std::optional<gfx::Color>()
                                                                   : std::optional<gfx::Color>(canvasColorArray.front()));
    }
}

// Fits the device picture to a canvas of other proportions. It is first scaled to its own ratio
// inside the layer, then stretched along its longer side from a band in the middle. A 200 x 500
// layer has q = 0.4; with D = 0.5 the picture becomes 200 x 400 and is then stretched vertically
// to 200 x 500, with an inset of 200 and a length of 120.
void MainViewController::setupPhoneLayer() {
    if (!device) return;
    gfx::ImagePtr picture = deviceFramePicture(*device);
    // The plain picture goes in first, so it stays on the layer if a later step returns nothing. A
    // null picture clears the layer.
    phoneFrameLayer->setContents(picture);
    if (!picture) return;
    const gfx::Size size = phoneFrameLayer->bounds().size;
    const double w = size.width, h = size.height;
    // An empty layer counts as square, which avoids a division by zero.
    const double q = h > 0 && w > 0 ? w / h : 1;
    const double D = device->deviceRatio();
    // Within 0.05 the layer's own aspect fit is good enough. The test on D also guards the
    // division by D in the next line.
    if (std::fabs(q - D) <= 0.05 || !(D > 0)) return;
    const gfx::Size target = q > D ? gfx::Size{h * D, h} : gfx::Size{w, w / D};
    gfx::ImagePtr resized = ImageCategory::resizedImage(picture, target, gfx::InterpolationQuality::High);
    if (!resized) return;
    const gfx::Size rs = resized->size();
    gfx::ImagePtr stretched =
        rs.width > rs.height
            ? ImageCategory::stretchHorizontalWithLeftInset(resized, long(0.5 * rs.width), long(0.3 * rs.width), {w, h})
            : ImageCategory::stretchVerticalWithTopInset(resized, long(0.5 * rs.height), long(0.3 * rs.height), {w, h});
    if (stretched) phoneFrameLayer->setContents(stretched);
}

// Type 13 keeps the picture already on the node; other types are drawn afresh from the node's
// settings. The layout comes last, because it needs the new picture's proportions.
void MainViewController::setupWatermarkImage() {
    if (watermark->type != 13) watermark->image = watermark->screenshotWithSize({1500, 1500});
    watermarkLayer->setContents(watermark->image);
    reloadWatermarkView();
}

// Width comes from the canvas and height from the picture's proportions. On a 400 x 600 canvas,
// ratio 0.25 with a 300 x 150 picture gives 100 x 50, and position (0.5, 0.9) puts its centre at
// (200, 540). Without a picture the proportion is 1. The export is given the same fractions.
void MainViewController::reloadWatermarkView() {
    const double W = double(collectionContentWidth), H = double(collectionContentHeight);
    watermarkLayer->setHidden(watermark->type == 1);
    const gfx::Size picture = watermark->image ? watermark->image->size() : gfx::Size{};
    const double a = picture.width * picture.height > 0 ? picture.width / picture.height : 1;
    watermarkLayer->setBounds({0, 0, watermark->ratio * W, watermark->ratio * W / a});
    watermarkLayer->setPosition({watermark->position.x * W, watermark->position.y * H});
}

// The nodes are added first and the canvas is laid out once at the end, not once for each photo.
void MainViewController::appendPhotos(const std::vector<GridPhotoSource>& photos) {
    for (const GridPhotoSource& photo : photos) {
        auto node = ImageNode::make();
        node->setupWithPhoto(photo, itemRatio);
        dataSource.push_back(node);
    }
    setupCollectionView();
}

// An empty node has no photo but takes up a cell at the current item ratio. It counts as an entry
// of dataSource, so the placeholder disappears and the node is exported with the others.
void MainViewController::addEmptyNodeAction() {
    auto node = ImageNode::make();
    node->reloadWithTargetRatio(itemRatio);
    dataSource.push_back(node);
    setupCollectionView();
}

// Opens the popup or closes it if it is open. The button's selected state mirrors the open popup,
// and didSelectItemAtIndexPath relies on that to close it when a photo is tapped. A null sender is
// accepted.
void MainViewController::addAction(ui::Control* sender) {
    if (sender) {
        sender->setEnabled(false);
        sender->setAlpha(1);
    }
    if (addPopupView) {
        dismissAddPopup();
    } else {
        addButton->setSelected(true);
        showAddPopup();
    }
    if (sender) sender->setEnabled(true);
}

// Shows the menu centred under the add button with its top at the bottom of the bar: a button
// centred at x = 231 puts the 140-point menu at 161. It starts almost without size at that corner
// and springs open.
void MainViewController::showAddPopup() {
    if (addPopupView) return;
    const gfx::Size size{140, 110};
    auto popup = ui::make<PopupMenuView>(gfx::Rect{0, 0, size.width, size.height});
    const gfx::Color white = gfx::Color::displayP3(1, 1, 1, 1);
    auto photo = PopupMenuNode::nodeWithTitle(base::localized("Photo"), pictureNamed("album"), white);
    auto empty = PopupMenuNode::nodeWithTitle(base::localized("Empty"), pictureNamed("empty"), white);
    photo->iconSize = empty->iconSize = {22, 20};
    // selectedBlock below goes by position, 0 for the photo entry and 1 for the empty one, so a
    // change of this order must be made there too.
    popup->dataSource = {photo, empty};
    auto weak = weakSelf<MainViewController>();
    popup->selectedBlock = [weak](std::int64_t index) {
        auto self = weak.lock();
        if (!self) return;
        self->dismissAddPopup();
        if (index == 0) {
            self->photoAction(nullptr);
        } else if (index == 1) {
            self->addEmptyNodeAction();
            self->collectionView->reloadData();
        }
    };
    const gfx::Rect button = addButton->convertRectTo(addButton->bounds(), view().get());
    const gfx::Rect nav = navigationView->frame();
    const gfx::Rect target{button.x() + button.width() / 2 - size.width / 2, nav.y() + nav.height(), size.width,
                           size.height};
    popup->setFrame({target.x(), target.y(), 0.01, 0.01});
    addPopupView = popup;
    view()->addSubview(popup);
    ui::animate(0.3, 0, ui::Spring{0.5, 0}, ui::AnimationOptions::CurveLinear, [popup, target] { popup->setFrame(target); });
}

// The button is deselected even when no popup exists, so its state cannot stay behind.
void MainViewController::dismissAddPopup() {
    if (addPopupView) {
        addPopupView->removeFromSuperview();
        addPopupView.reset();
    }
    addButton->setSelected(false);
}

// Index -1 means "append". It is reset before the picker opens, otherwise an index left by an
// earlier tap or menu would make the picker replace that photo.
void MainViewController::photoAction(ui::Control* sender) {
    if (sender) sender->setEnabled(false);
    editingNodeIndex = -1;
    pickPhotoAction();
    if (sender) sender->setEnabled(true);
}

// Empties the collage and forgets the edited index, which pointed into the old list. The refresh
// then brings the placeholder back.
void MainViewController::clearAction(ui::Control* sender) {
    if (sender) sender->setEnabled(false);
    dataSource.clear();
    editingNodeIndex = -1;
    setupCollectionView();
    if (sender) sender->setEnabled(true);
}

// The picker's limits depend on state set beforehand: isMark asks for exactly one picture,
// isSticker or a valid editingNodeIndex allows at most one, and otherwise photos are appended.
// handlePickedMedia tests the same state in the same order, so the two must be changed together.
void MainViewController::pickPhotoAction() {
    auto picker = PhotoPickerViewController::make();
    if (isMark) {
        picker->setMaxCount(1);
        picker->setMinCount(1);
        picker->setShowPreview(false);
    } else if (editingNodeIndex >= 0 || isSticker) {
        picker->setMaxCount(1);
    } else {
        picker->setSelectedArray(PickedMediaList::make());
        // The largest signed 32-bit number, in effect no limit.
        picker->setMaxCount(2147483647);
        picker->setShowPreview(true);
    }
    auto weak = weakSelf<MainViewController>();
    picker->setSelectedBlock([weak](const PickedMediaListPtr& selection) {
        auto self = weak.lock();
        if (!self) return;
        std::vector<GridPhotoSource> picked;
        if (selection) {
            // Library photos travel as assets and loose pictures as images. An item that is
            // neither is left out.
            for (const MediaItem& item : selection->items()) {
                if (item.isAsset())
                    picked.emplace_back(item.asset);
                else if (item.isImage())
                    picked.emplace_back(item.image);
            }
        }
        self->handlePickedMedia(picked);
    });
    // Closing without a choice has to clear both flags too, or the next pick for the collage would
    // end up as a watermark or a sticker.
    picker->setCloseBlock([weak] {
        if (auto self = weak.lock()) {
            self->isMark = false;
            self->isSticker = false;
        }
    });
    auto nav = ui::makeController<BaseNavigationController>(picker);
    nav->setModalPresentationStyle(ui::ModalPresentationStyle::FullScreen);
    // Presented from the navigation controller when there is one, otherwise from the editor
    // itself.
    ui::ViewController* presenter = navigationController();
    if (!presenter) presenter = this;
    presenter->presentViewController(nav, true);
}

// Sends the selection to the watermark, to a sticker, to the end of the collage, or into one
// existing node. An empty selection changes no node. The flags are cleared on the way out,
// whichever way was taken.
void MainViewController::handlePickedMedia(const std::vector<GridPhotoSource>& picked) {
    if (isMark) {
        // The user's own watermark picture: a library photo as its 1080-pixel thumbnail.
        if (!picked.empty()) {
            const GridPhotoSource& first = picked.front();
            if (const auto* asset = std::get_if<photos::Asset>(&first)) {
                auto weak = weakSelf<MainViewController>();
                ImageManager::sharedInstance().getThumbImageFromPHAsset(
                    *asset, {1080, 1080}, true, [weak](const gfx::ImagePtr& image, const std::string&, const std::string&) {
                        if (auto self = weak.lock()) self->applyOwnWatermarkImage(image);
                    });
            } else if (const auto* image = std::get_if<gfx::ImagePtr>(&first)) {
                applyOwnWatermarkImage(*image);
            }
        }
    } else if (isSticker) {
        if (!picked.empty()) stickerPicked(picked.front());
    } else if (editingNodeIndex == -1) {
        for (const GridPhotoSource& photo : picked) {
            auto node = ImageNode::make();
            node->setupWithPhoto(photo, itemRatio);
            dataSource.push_back(node);
        }
        setupCollectionView();
    } else {
        // The index is checked again, because the list may have changed while the picker was open.
        // Only the first photo is used: the node stays in its place and takes the new picture, and
        // the index goes back to -1 so that later picks append.
        if (editingNodeIndex >= 0 && std::size_t(editingNodeIndex) < dataSource.size() && !picked.empty())
            dataSource[std::size_t(editingNodeIndex)]->setupWithPhoto(picked.front(), itemRatio);
        setupCollectionView();
        editingNodeIndex = -1;
    }
    isMark = false;
    isSticker = false;
}

// An index outside the list is ignored. The context menu passes the index it had when it was
// opened, which may no longer exist.
void MainViewController::deleteNodeAtIndex(long index) {
    if (index < 0 || std::size_t(index) >= dataSource.size()) return;
    dataSource.erase(dataSource.begin() + index);
    setupCollectionView();
}

// Opens the sort list over the editor when there are at least two entries to order. The list
// rearranges its own vector, so the canvas keeps the old order until sortDoneAction copies it
// back. A second call while it is open reuses the list and the button.
void MainViewController::sortAction(ui::Control* sender) {
    if (sender) {
        sender->setEnabled(false);
        sender->setAlpha(1);
    }
    if (dataSource.size() >= 2) {
        if (!editingListView) {
            editingListView = ui::make<EditablePhotoListView>(view()->bounds());
            editingListView->dataSource = dataSource;   // the same nodes, in a list of its own
            editingListView->itemSpacing = itemSpacing;
            editingListView->itemMaxWidth = itemMaxWidth;
            editingListView->itemMaxHeight = itemMaxHeight;
            editingListView->gridType = gridType;
            view()->addSubview(editingListView);
        }
        editingListView->setupViews();
        if (!sortDoneButton) {
            sortDoneButton = ui::make<GradientBgButton>(gfx::Rect{0, 0, 34, 28});
            sortDoneButton->setBackgroundColor(kAccent);
            sortDoneButton->setImage(pictureNamed("check"));
            sortDoneButton->setIconSize({16, 16});
            sortDoneButton->setClipsToBounds(true);
            sortDoneButton->layer()->setCornerRadius(14);
            auto weak = weakSelf<MainViewController>();
            sortDoneButton->addTarget([weak](ui::Control& b, const ui::Event*) {
                if (auto self = weak.lock()) self->sortDoneAction(&b);
            }, ui::ControlEvents::TouchUpInside);
            // The same centre as nextButton, whose half width is 17, so the check takes its place:
            // x = 358 at a width of 390. It is added after the list, which would otherwise cover
            // it.
            sortDoneButton->setCenter({frame::width(view()) - 15 - 17, safeTop() + 22});
            view()->addSubview(sortDoneButton);
        }
    }
    if (sender) sender->setEnabled(true);
}

// Takes over the list's whole vector, then removes the list and its button. The sender is not
// enabled again as in the other actions, because it is the button being dropped here.
void MainViewController::sortDoneAction(ui::Control* sender) {
    if (sender) sender->setEnabled(false);
    if (editingListView) {
        dataSource = editingListView->dataSource;
        editingListView->removeFromSuperview();
        editingListView.reset();
    }
    if (sortDoneButton) {
        sortDoneButton->removeFromSuperview();
        sortDoneButton.reset();
    }
    setupCollectionView();
}

// A type outside 0 to 9, the range of the strip's choices, is ignored. The device is turned before
// the refresh, since the layout calculation receives it. That calculation may still settle on
// another type.
void MainViewController::gridTypePicked(GridType type) {
    if (type < 0 || type > 9) return;
    gridType = type;
    if (device) device->landscape = gridType == 0;
    setupCollectionView();
}

// Draws the small icon for the current type: a box with one upright bar for 0, one level bar for
// 1, and for larger types the column bars plus a level bar in the middle. The 0.75 taken off each
// position is half the bar's width of 1.5.
gfx::ImagePtr MainViewController::gridTypeImage() const {
    double w, h;
    std::vector<gfx::Rect> bars;
    if (gridType == 0) {
        w = 22;
        h = 20;
        bars.push_back({10.5 - 0.75, 0, 1.5, h});
    } else if (gridType == 1) {
        w = 20;
        h = 22;
        bars.push_back({0, 10.5 - 0.75, w, 1.5});
    } else {
        // Up to three columns share 24 points, so the icon keeps its width; more columns get 6
        // points each and widen it. Type 3 gives 8 per column with bars at 6.75 and 14.75, and
        // type 5 is 30 wide. Types 0 and 1 never reach this division.
        const double f = gridType <= 3 ? double(24 / gridType) : 6;
        w = double(gridType) * f;
        h = 20;
        for (long k = 1; k < gridType; ++k) bars.push_back({double(k) * f - 0.5 - 0.75, 0, 1.5, h});
        bars.push_back({0, 9.5 - 0.75, w, 1.5});
    }
    auto layer = ui::Layer::make();
    layer->setBounds({0, 0, w, h});
    layer->setCornerRadius(5);
    layer->setBorderWidth(1.5);
    layer->setBorderColor(gfx::Color::displayP3(1, 1, 1, 1));
    // Clips the ends of the bars to the rounded outline.
    layer->setMasksToBounds(true);
    for (const gfx::Rect& r : bars) {
        auto bar = ui::Layer::make();
        bar->setFrame(r);
        bar->setBackgroundColor(gfx::Color::displayP3(1, 1, 1, 1));
        layer->addSublayer(bar);
    }
    return PublicFunction::screenshotWithLayer(layer, ui::Screen::main().scale());
}

// --- Photo grid ------------------------------------------------------------------------------------

long MainViewController::numberOfItemsInSection(ui::CollectionView&, long) { return long(dataSource.size()); }

// Hands out a reused cell, so its node, its block and its flags are set again each time. An index
// past the end of dataSource gives a cell without a node.
ui::CollectionViewCellPtr MainViewController::cellForItemAtIndexPath(ui::CollectionView& cv, const ui::IndexPath& indexPath) {
    auto cell = std::dynamic_pointer_cast<CustomCell>(cv.dequeueReusableCell(CustomCell::kReuseIdentifier, indexPath));
    if (!cell) return cv.dequeueReusableCell(CustomCell::kReuseIdentifier, indexPath);
    cell->forbidReload = forbidReload;
    const ImageNodePtr node = std::size_t(indexPath.item) < dataSource.size() ? dataSource[std::size_t(indexPath.item)] : nullptr;
    cell->configWithImageNode(node, true);
    auto weak = weakSelf<MainViewController>();
    // The position is looked up from the cell's node at the moment of deletion, not captured here.
    // Once item 0 is gone, the photo that was item 2 sits at 1, and a stored index would delete
    // its neighbour.
    cell->deleteBlock = [weak](CustomCell& c) {
        auto self = weak.lock();
        if (!self) return;
        auto it = std::find(self->dataSource.begin(), self->dataSource.end(), c.imageNode);
        if (it != self->dataSource.end()) self->deleteNodeAtIndex(long(it - self->dataSource.begin()));
    };
    cell->setUserInteractionEnabled(true);
    return cell;
}

// The layout's delegate answer, taken from the type and limits that setupCollectionView stored
// last. An index outside the list gets an empty size.
gfx::Size MainViewController::sizeForItemAtIndex(WaterFallFlowLayout&, long index) {
    if (index < 0 || std::size_t(index) >= dataSource.size()) return {};
    return gridCellSize(dataSource[std::size_t(index)].get(), gridType, itemMaxWidth, itemMaxHeight);
}

// Opens the photo editor for a tapped cell. The grid's selection is dropped at once so that the
// same photo can be tapped again, and an edited sticker is closed in any case, even if the tap
// then goes no further.
void MainViewController::didSelectItemAtIndexPath(ui::CollectionView& cv, const ui::IndexPath& indexPath) {
    cv.deselectItemAtIndexPath(indexPath, false);
    endEditingSticker();
    // An open panel keeps the tap from opening an editor. pushTransitionView exists from the start
    // of openPhotoEditor until its animation ends, so a quick second tap does not push two
    // editors.
    if (bottomPanel.isOpen() || pushTransitionView) return;
    if (addButton && addButton->isSelected()) addAction(addButton.get());
    if (indexPath.item < 0 || std::size_t(indexPath.item) >= dataSource.size()) return;
    editingNodeIndex = indexPath.item;
    collectionView->scrollToItemAtIndexPath(indexPath, ui::CollectionViewScrollPosition::CenteredVertically, true);
    openPhotoEditor(indexPath);
}

// Centres the photo in the space between the navigation bar and the bottom menu. For 390 x 844
// with safe areas of 47 and 34 and a menu of 44, that space runs from 91 to 766, which is 675 high
// with its middle at 428.5. A photo fitted to 390 x 520 then starts at y = 168.5.
gfx::Rect MainViewController::photoEditorTargetFrame(const ImageNode& node) {
    const double W = frame::width(view()), H = frame::height(view()), T = safeTop();
    const double m = hostedMenuHeight();
    const double minSide = minWidth > 0 ? minWidth : std::min(W, H);
    const gfx::Size t = node.nodeSizeWithMaxSize({minSide, H - (safeBottom() + m) - (T + 44)});
    return {(W - t.width) / 2, (H - (safeBottom() + m) + T + 44) / 2 - t.height / 2, t.width, t.height};
}

// Covers the canvas with a view that fades in while a snapshot of the cell moves to the place
// computed by photoEditorTargetFrame, then pushes the real editor. The index must be valid, as the
// caller has checked. A cell that is off screen gives no snapshot and an empty start frame.
void MainViewController::openPhotoEditor(const ui::IndexPath& indexPath) {
    const ImageNodePtr node = dataSource[std::size_t(indexPath.item)];
    auto cell = std::dynamic_pointer_cast<CustomCell>(collectionView->cellForItemAtIndexPath(indexPath));
    const gfx::Rect from = cell ? cell->convertRectTo(cell->bounds(), view().get()) : gfx::Rect{};
    gfx::ImagePtr snapshot = cell ? PublicFunction::screenshotWithView(cell, 0) : nullptr;
    pushTransitionView = ui::make<ui::View>(view()->bounds());
    const gfx::Color background = view()->backgroundColor().value_or(gfx::Color::displayP3(0, 0, 0, 1));
    // Starts fully clear; the animation below brings it to the full colour, which hides the canvas
    // before the push.
    pushTransitionView->setBackgroundColor(background.withAlpha(0));
    pushImageView = ui::make<ui::ImageView>(from);
    pushImageView->setContentMode(ui::ContentMode::ScaleAspectFill);
    pushImageView->setClipsToBounds(true);
    pushImageView->setBackgroundColor(background);
    pushImageView->setImage(snapshot);
    pushTransitionView->addSubview(pushImageView);
    view()->addSubview(pushTransitionView);
    const gfx::Rect target = photoEditorTargetFrame(*node);
    auto transition = pushTransitionView;
    auto image = pushImageView;
    gfx::ImagePtr cellPicture = cell ? cell->cellImageView->image() : nullptr;
    std::weak_ptr<CustomCell> weakCell = cell;
    auto weak = weakSelf<MainViewController>();
    ui::animate(0.3, 0, ui::AnimationOptions::CurveLinear,
                [transition, image, target, background] {
                    transition->setBackgroundColor(background);
                    image->setFrame(target);
                },
                [weak, node, from, cellPicture, weakCell](bool) {
                    auto self = weak.lock();
                    if (!self) return;
                    auto editor = EditViewController::initWithImageNode(node);
                    editor->setFromRect(from);
                    editor->setTempImage(cellPicture);
                    editor->setGridType(self->gridType);
                    // Pushed without an animation of its own, because the moving snapshot has
                    // already shown the transition.
                    if (self->navigationController()) self->navigationController()->pushViewController(editor, false);
                    // Just one side is limited: direction 1 passes the maximum height, any other
                    // the maximum width, and the remaining side is 0.
                    editor->setItemMaxSize(self->scrollDirection == 1 ? gfx::Size{0, self->itemMaxHeight}
                                                                      : gfx::Size{self->itemMaxWidth, 0});
                    // The cover goes only after the push, so the canvas does not flash up in
                    // between. Resetting pushTransitionView also lets didSelectItemAtIndexPath
                    // accept taps again.
                    if (self->pushImageView) self->pushImageView->removeFromSuperview();
                    if (self->pushTransitionView) self->pushTransitionView->removeFromSuperview();
                    self->pushImageView.reset();
                    self->pushTransitionView.reset();
                    editor->editBlock = [weak](const ImageNodePtr& edited) {
                        if (auto s = weak.lock()) s->photoEdited(edited);
                    };
                    editor->imageBlock = [weakCell](const gfx::ImagePtr& picture) {
                        if (auto c = weakCell.lock()) c->cellImageView->setImage(picture);
                    };
                    self->photoEditor = editor;
                });
}

// Runs when the photo editor hands its node back. The layout is refreshed for several photos too,
// since cell sizes are worked out from the nodes. An itemRatio taken over here also applies to
// photos added later.
void MainViewController::photoEdited(const ImageNodePtr& node) {
    // With one photo the collage takes that photo's ratio. The photo keeps the crop it was given:
    // cropping it back to its source's ratio here would throw the user's edit away.
    if (dataSource.size() == 1 && node) itemRatio = node->contentTargetRatio();
    setupCollectionView();
}

// Builds the long-press menu for one photo, or returns null when the press hit no cell or an index
// outside the list. The providers run later, so they carry the index, the picture and the size by
// value and the editor weakly.
std::shared_ptr<ui::CollectionViewMenuConfiguration> MainViewController::contextMenuConfiguration(
    ui::CollectionView& cv, const std::optional<ui::IndexPath>& indexPath, gfx::Point) {
    if (!indexPath || std::size_t(indexPath->item) >= dataSource.size()) return nullptr;
    editingNodeIndex = indexPath->item;
    auto weak = weakSelf<MainViewController>();
    auto configuration = std::make_shared<ui::CollectionViewMenuConfiguration>();
    const long index = indexPath->item;
    configuration->actionProvider = [weak, index] {
        ui::CollectionViewMenu menu;
        ui::CollectionViewMenuAction remove;
        remove.title = base::localized("Delete");
        remove.image = pictureNamed("delete");
        remove.identifier = "DeleteIdentifier";
        remove.handler = [weak, index](const ui::CollectionViewMenuAction&) {
            auto self = weak.lock();
            if (!self) return;
            self->deleteNodeAtIndex(index);
            // The index set when the menu opened now points at another photo or past the end, so
            // it goes back to -1 and the next pick appends.
            self->editingNodeIndex = -1;
        };
        ui::CollectionViewMenuAction replace;
        replace.title = base::localized("Replace");
        replace.image = pictureNamed("album");
        replace.identifier = "EditIdentifier";
        replace.handler = [weak, index](const ui::CollectionViewMenuAction&) {
            auto self = weak.lock();
            if (!self) return;
            // Set again at the moment of choice, because other actions may have changed it since
            // the menu opened; pickPhotoAction takes it as the sign to replace one photo.
            self->editingNodeIndex = index;
            self->pickPhotoAction();
        };
        menu.children = {remove, replace};
        return menu;
    };
    // The preview: the cell's current picture at the photo's proportions.
    gfx::ImagePtr picture;
    if (auto cell = std::dynamic_pointer_cast<CustomCell>(cv.cellForItemAtIndexPath(*indexPath)))
        picture = cell->cellImageView->image();
    const ImageNodePtr node = dataSource[std::size_t(index)];
    const double a = frame::width(view()) - 30;
    double b = frame::height(view()) - 10;
    if (auto window = WindowManager::sharedInstance().window) b -= window->safeAreaInsets().top + window->safeAreaInsets().bottom;
    const double t = node ? node->nodeTargetRatio : 0;
    gfx::Size size{a, b};
    // Wide photos fill the width and the others the height. With a 390 x 844 view and insets of 47
    // and 34, a is 360 and b is 753: ratio 1.5 gives 360 x 240 and ratio 0.4 gives 301.2 x 753.
    // Without a known ratio the whole area is used.
    if (node && t > 0) size = t > 1 ? gfx::Size{a, a / t} : gfx::Size{b * t, b};
    configuration->previewProvider = [picture, size] {
        return ui::CollectionViewMenuPreview::forController(ThumbPreviewViewController::previewWithImage(picture, size));
    };
    return configuration;
}

// --- Export ------------------------------------------------------------------------------------------

GridExportJob MainViewController::prepareExport() {
    // Copies what the render needs into one job on the main thread. The render queue then touches
    // no live node, view or field, and edits made while it draws do not reach the picture. A new
    // setting that affects the drawing has to be added here as well.
    GridExportJob job;
    for (const ImageNodePtr& node : dataSource) job.nodes.push_back(gridExportCopy(*node));
    job.canvasTexts = gridExportTexts(textNodeArray);
    job.canvasStickers = gridExportStickers(stickerNodeArray);
    job.screenScale = ui::Screen::main().scale();
    job.gridType = gridType;
    job.itemMaxWidth = itemMaxWidth;
    job.itemMaxHeight = itemMaxHeight;
    job.itemSpacing = itemSpacing;
    job.paddingLeft = paddingLeft;
    job.paddingRight = paddingRight;
    job.paddingTop = paddingTop;
    job.paddingBottom = paddingBottom;
    job.contentInsets = contentInsets;
    job.canvasWidth = double(collectionContentWidth);
    job.canvasHeight = double(collectionContentHeight);
    job.canvasColors = canvasColorArray;
    job.canvasDirection = canvasDirection;
    if (device) {
        // A copy, because the device can still be changed on screen while the job is drawn. The
        // frame picture is fetched here for the same reason.
        job.device = device->copiedModel();
        job.deviceFrameImage = deviceFramePicture(*device);
    }
    if (watermark && watermark->type != 1 && watermark->image) {
        job.watermarkImage = watermark->image;
        job.watermarkRatio = watermark->ratio;
        job.watermarkPosition = watermark->position;
    }
    const bool phone = !ui::Device::isPad();
    const std::uint64_t budget = gridExportBudget(phone, ui::Screen::main().scale(), device != nullptr);
    // Worked out last, since it needs the canvas size copied above. The budget depends on the kind
    // of device, the screen scale and whether a device frame is drawn too.
    job.scale = gridExportScale(resolution, gridType, job.canvasWidth, job.canvasHeight, budget);
    return job;
}

// Copies the state on the calling thread, which must be the main one, renders on renderQueue_ and
// returns to the main queue with the outcome. The completion is called even if the editor has
// gone, so callers have to test their own weak pointer.
void MainViewController::composeImage(std::function<void(std::shared_ptr<GridExportOutcome>)> completion) {
    auto job = std::make_shared<GridExportJob>(prepareExport());
    auto weak = weakSelf<MainViewController>();
    renderQueue_->async([job, completion, weak] {
        auto outcome = std::make_shared<GridExportOutcome>(renderGridExport(*job));
        base::DispatchQueue::main().async([outcome, completion, job] {
            // The copies go on the main thread, where they were made.
            if (completion) completion(outcome);
        });
    });
}

// Shows the save sheet, building it on first use and reusing it while it stays open. Nothing is
// rendered yet: that begins when the sheet calls saveBlock with the chosen target.
void MainViewController::saveAction(ui::Control* sender) {
    if (sender) sender->setEnabled(false);
    if (!saveSheetView) {
        // The canvas's proportions for the sheet's preview, or square when there is no height to
        // divide by.
        const double ratio = collectionContentHeight > 0 ? double(collectionContentWidth) / double(collectionContentHeight) : 1;
        saveSheetView = ui::make<SaveSheetView>(view()->bounds(), ratio);
        view()->addSubview(saveSheetView);
    }
    saveSheetView->setFrame(view()->bounds());
    saveSheetView->setupViews();
    saveSheetView->show();
    services::Analytics::logEvent("Grid", {{"layout", std::to_string(gridType)}, {"count", std::to_string(dataSource.size())}});
    auto weak = weakSelf<MainViewController>();
    // The editor owns the sheet and the sheet owns this block, so the editor is held weakly to
    // avoid a ring.
    saveSheetView->saveBlock = [weak](long saveType) {
        if (auto self = weak.lock()) self->saveToTarget(saveType);
    };
    // Dropping the sheet makes the next save build a new one with the ratio the canvas has by
    // then.
    saveSheetView->closeBlock = [weak] {
        if (auto self = weak.lock()) self->saveSheetView.reset();
    };
    if (sender) sender->setEnabled(true);
}

// The common end of a save, successful or not; a share that gets as far as its sheet does its own
// counting in saveToTarget. A negative status means cancelled: the sheet is not updated, but the
// save is still counted and reported.
void MainViewController::finishSave(long saveType, long status) {
    nextButton->setEnabled(true);
    if (saveType == SaveSheetSaveTypeShare) WindowManager::sharedInstance().hideLoadingView();
    if (saveSheetView && status >= 0) saveSheetView->updateStatus(status);
    ++finishedSaves;
    lastSaveStatus = status;
    if (saveResultBlock) saveResultBlock(saveType, status);
}

// Renders the canvas, then delivers it to the album, a file, the share sheet or a widget. A type
// above 5 is treated as the small widget. Sharing shows the loading view while it waits, and the
// other targets report on the save sheet.
void MainViewController::saveToTarget(long saveType) {
    if (saveType > 5) saveType = SaveSheetSaveTypeSmallWidget;
    if (saveType == SaveSheetSaveTypeShare) WindowManager::sharedInstance().showLoadingView();
    auto weak = weakSelf<MainViewController>();
    // The export decodes its own photos at their export size: the cells' picture loads that have
    // not started wait until the file is written (for the album, until the library has it), so
    // their thumbnails neither compete for the CPU nor add to the export's memory.
    std::shared_ptr<const void> screenLoadsWait = photos::ImageManager::deferAsyncRequests();
    // The lambda is mutable so that each branch can let go of the waiting token as soon as its
    // work is done. If the editor has closed, the early return lets the token go along with the
    // lambda.
    composeImage([weak, saveType, screenLoadsWait](std::shared_ptr<GridExportOutcome> outcome) mutable {
        auto self = weak.lock();
        if (!self) return;
        if (saveType != SaveSheetSaveTypeShare && self->saveSheetView) self->saveSheetView->updateStatus(SaveSheetStatusSaving);
        if (!outcome->ok()) {
            screenLoadsWait.reset();
            base::log::warning("Grid editor: the export failed: " + outcome->error);
            self->finishSave(saveType, SaveSheetStatusFailed);
            return;
        }
        self->imageInfo = outcome->imageInfo;
        if (saveType == SaveSheetSaveTypeAlbum) {
            PublicFunction::saveImageWithInfo(outcome->image, outcome->imageInfo, [weak, screenLoadsWait](bool saved) mutable {
                screenLoadsWait.reset();
                if (auto self = weak.lock()) self->finishSave(SaveSheetSaveTypeAlbum, saved ? SaveSheetStatusSaved : SaveSheetStatusFailed);
            });
        } else if (saveType == SaveSheetSaveTypeFiles) {
            // Encoding the picture and reading the result back are slow, so they run off the main
            // queue. The views are touched only after the return to it.
            base::DispatchQueue::global(base::QueuePriority::Default).async([weak, outcome, screenLoadsWait]() mutable {
                const std::string path = PublicFunction::reserveExportFile();
                bool written = !path.empty() &&
                               PublicFunction::saveImage(outcome->image, outcome->imageInfo ? &*outcome->imageInfo : nullptr, path);
                // Released right after the write. Reading back a few properties does not need the
                // cells' loads held any longer.
                screenLoadsWait.reset();
                if (written) {
                    // The file must hold exactly the size the export reported.
                    const base::Value written_ = gfx::readPropertiesFromFile(path);
                    // The comparison is in pixels, not points. A missing width or height counts as
                    // a difference, and the save then fails.
                    const gfx::Size px = outcome->image->pixelSize();
                    const base::Value* w = written_.find("PixelWidth");
                    const base::Value* h = written_.find("PixelHeight");
                    if (!w || !h || w->integerValue() != long(px.width) || h->integerValue() != long(px.height)) {
                        base::log::warning("Grid editor: the written file's size differs from the export's");
                        written = false;
                    }
                }
                // A file that failed is removed here. A good one lives on until the file browser
                // finishes, or is removed just below when the editor has closed in the meantime.
                if (!written) PublicFunction::removeExportFile(path);
                const bool png = gfx::preferredTypeFor(*outcome->image) == gfx::ImageFileType::PNG;
                base::DispatchQueue::main().async([weak, path, written, png] {
                    auto self = weak.lock();
                    if (!self) {
                        PublicFunction::removeExportFile(path);
                        return;
                    }
                    if (!written) {
                        self->finishSave(SaveSheetSaveTypeFiles, SaveSheetStatusFailed);
                        return;
                    }
                    self->presentFilesExport(path, png);
                });
            });
        } else if (saveType == SaveSheetSaveTypeShare) {
            // The picture is handed over in memory, so no write has to be waited for. The loading
            // view goes before the share sheet appears, otherwise it would stay on screen with it.
            screenLoadsWait.reset();
            WindowManager::sharedInstance().hideLoadingView();
            auto share = ui::makeController<services::ShareSheetController>(
                std::vector<services::ActivityItem>{services::ActivityItem::picture(outcome->image)});
            std::shared_ptr<ui::View> anchor;
            // On an iPad the share sheet points at a view, here the save sheet's more button;
            // elsewhere the anchor stays null.
            if (ui::Device::isPad() && self->saveSheetView) anchor = self->saveSheetView->moreButton();
            self->shareSheet = share;
            std::shared_ptr<ui::ViewController> presenter;
            if (auto window = WindowManager::sharedInstance().window) presenter = window->rootViewController();
            share->presentFrom(presenter ? *presenter : static_cast<ui::ViewController&>(*self), anchor, true);
            self->nextButton->setEnabled(true);
            // Counted as finished once the share sheet is up, whatever is then chosen in it.
            ++self->finishedSaves;
            if (self->saveResultBlock) self->saveResultBlock(saveType, self->lastSaveStatus);
        } else {
            // The remaining types go to a saver installed from outside. Without one the save ends
            // as failed, so the sheet does not stay at "saving".
            const LabWidgetSaver& saver = labWidgetSaver();
            if (!saver) {
                screenLoadsWait.reset();
                base::log::warning("Grid editor: no widget store is installed");
                self->finishSave(saveType, SaveSheetStatusFailed);
                return;
            }
            saver({outcome->image}, saveType, [weak, saveType, screenLoadsWait](bool stored) mutable {
                screenLoadsWait.reset();
                if (auto self = weak.lock()) self->finishSave(saveType, stored ? SaveSheetStatusSaved : SaveSheetStatusFailed);
            });
        }
    });
}

// Offers the finished file to the file browser. The extension is added only to the offered name: a
// file called "collage" is offered as "collage.png" or "collage.jpg", while the one on disk keeps
// its name.
void MainViewController::presentFilesExport(const std::string& path, bool png) {
    lastExportPath = path;
    const std::string name = fs::path(path).filename().string() + (png ? ".png" : ".jpg");
    auto browser = services::FilesBrowserController::forExporting({fs::path(path)}, name);
    auto weak = weakSelf<MainViewController>();
    browser->completion = [weak, path](const services::FilesResult& result) {
        // The working file is removed first, before the editor is looked up, so it does not stay
        // behind when the screen has closed. It must not go earlier, because the browser reads
        // from it until it completes.
        PublicFunction::removeExportFile(path);
        auto self = weak.lock();
        if (!self) return;
        self->lastExportPath.clear();
        // A result marked as saved but without a path is handled like a cancel.
        if (result.status == services::FilesResult::Status::Saved && !result.paths.empty()) {
            self->finishSave(SaveSheetSaveTypeFiles, SaveSheetStatusSaved);
        } else {
            // Cancelled: back to the sheet, without a failure.
            if (self->saveSheetView) self->saveSheetView->resetStatus();
            // -1 makes finishSave leave the sheet as resetStatus has just set it, while the next
            // button is enabled and the result block is still called.
            self->finishSave(SaveSheetSaveTypeFiles, -1);
        }
    };
    filesBrowser = browser;
    presentViewController(browser, true);
}

}  // namespace vl
