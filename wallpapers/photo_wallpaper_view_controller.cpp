/*
 * Runs the wallpaper editing screen: a paper view with photo slots, a navigation row, a tool bar,
 * a sliding tool panel and a photo sheet. The value of type decides which of three paper views is
 * built and which tools the menu offers, and the other methods reach the paper through small
 * accessors that test which pointer is set. Photos come in from the picker, land in slot nodes or
 * in the paper's background fields, and are shown when the paper reloads its items or redraws its
 * background. The flags editingPaper and pickBgPhoto tell the picker callbacks what a pick is for,
 * so they are set before the sheet opens and cleared once it has closed. Views are built with
 * empty frames and get their sizes in the layout pass, or when a panel or sheet is opened.
 */
#include "wallpapers/photo_wallpaper_view_controller.h"

#include <algorithm>
#include <cmath>

#include "app/shell/window_manager.h"
#include "controls/custom_blur_button.h"
#include "controls/custom_segmented_control.h"
#include "controls/custom_slider_view.h"
#include "panels/add_color_popup_view.h"
#include "panels/color_setting_view.h"
#include "picker/thumb_strips.h"
#include "toolkit/image_manager.h"
#include "controls/ratio_setting_view.h"
#include "controls/gradient_bg_button.h"
#include "editor/lab_edit_view_controller.h"
#include "picker/photo_picker_view.h"
#include "platform/base/localization.h"
#include "platform/gfx/named_image.h"
#include "platform/gfx/path.h"
#include "platform/ui/blur_view.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/tap.h"
#include "platform/ui/layer.h"
#include "platform/ui/make.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/view_animation.h"
#include "toolkit/prompt_function.h"
#include "toolkit/public_function.h"
#include "platform/ui/keyboard.h"
#include "platform/ui/text_view.h"
#include "panels/text_setting_view.h"
#include "wallpapers/wallpaper_sheet_view.h"
#include "wallpapers/calendar_views.h"
#include "panels/color_thumb_view.h"
#include "platform/ui/image_view.h"

namespace vl {

namespace {

constexpr const char* kSimplifyToolbarNotification = "NOTIFICATION_SIMPLIFY_TOOLBAR";
const gfx::Color kAccent = gfx::Color::p3(4, 178, 106);
const gfx::Color kSheetBorder = gfx::Color::p3(26, 30, 42);

// Builds a closed white polygon: the first point starts the path, the rest add edges, and close()
// joins the last point to the first. The frame is fixed at 20 by 20, so points are given in that
// square's coordinates.
std::shared_ptr<ui::ShapeLayer> whiteShape(std::initializer_list<gfx::Point> points) {
    auto shape = ui::ShapeLayer::make();
    gfx::Path path;
    bool first = true;
    for (const gfx::Point& p : points) {
        if (first) path.moveTo(p);
        else path.lineTo(p);
        first = false;
    }
    path.close();
    shape->setFrame({0, 0, 20, 20});
    shape->setPath(path);
    shape->setFillColor(gfx::Color::whiteColor());
    return shape;
}

}  // namespace

// Runs from widest to tallest, mirrored around "1:1" at index 6. ratioIndex is a position in this
// list and the ratio panel reports the same positions, so reordering the entries changes what a
// given index selects.
PhotoWallpaperViewController::PhotoWallpaperViewController()
    : ratioArray{"21:9", "5:2", "2:1", "16:9", "4:3", "10:7", "1:1", "7:10", "3:4", "9:16", "1:2", "2:5", "9:21"} {}

PhotoWallpaperViewController::~PhotoWallpaperViewController() { stopTimer(); }

// --- Drawn icons -------------------------------------------------------------------------------------------

gfx::ImagePtr PhotoWallpaperViewController::stripsIcon(bool bars, double scale) {
    // The icon is drawn as a layer tree that never joins the screen and is then rendered to an
    // image at the given scale, so no picture file is needed for it.
    auto frame = ui::Layer::make();
    frame->setFrame({0, 0, 22, 20});
    frame->setCornerRadius(5);
    frame->setBorderWidth(1.5);
    frame->setBorderColor(gfx::Color::whiteColor());
    if (bars) {
        // The bars are centred at one third and two thirds of the 22 wide frame, about 7.33 and
        // 14.67, which cuts it into three strips. With y at 10 and a height of 20 they reach from
        // top to bottom.
        for (double x : {22.0 / 3, 44.0 / 3}) {
            auto bar = ui::Layer::make();
            bar->setBounds({0, 0, 1.5, 20});
            bar->setPosition({x, 10});
            bar->setBackgroundColor(gfx::Color::whiteColor());
            frame->addSublayer(bar);
        }
    }
    return PublicFunction::screenshotWithLayer(frame, scale);
}

// Draws a rounded square cut in two by a slanted gap. With falling set the cut runs down to the
// right: the upper piece ends at 6.475 on the left and 12.025 on the right, the lower one starts
// at 7.975 and 13.525, so the gap is 1.5 high at both sides. Otherwise the same numbers are
// swapped left to right.
gfx::ImagePtr PhotoWallpaperViewController::layoutIcon(bool falling, double scale) {
    auto square = ui::Layer::make();
    square->setFrame({0, 0, 20, 20});
    square->setCornerRadius(5);
    // Masking makes the corner radius cut the two shapes; without it their square corners would
    // stick out.
    square->setMasksToBounds(true);
    if (falling) {
        square->addSublayer(whiteShape({{0, 0}, {0, 6.475}, {20, 12.025}, {20, 0}}));
        square->addSublayer(whiteShape({{0, 7.975}, {0, 20}, {20, 20}, {20, 13.525}}));
    } else {
        square->addSublayer(whiteShape({{0, 0}, {0, 12.025}, {20, 6.475}, {20, 0}}));
        square->addSublayer(whiteShape({{0, 13.525}, {0, 20}, {20, 20}, {20, 7.975}}));
    }
    return PublicFunction::screenshotWithLayer(square, scale);
}

// --- Construction --------------------------------------------------------------------------------------

void PhotoWallpaperViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    // Holds back viewDidLayoutSubviews while the views are being built, because that method uses
    // navigationView and the buttons without null checks.
    forbidLayoutSubviews = true;
    view()->setBackgroundColor(gfx::Color::black());
    initContentView();
    // The edit handles of text boxes and the calendar, hidden until something is selected.
    initCaptionHandles();
    // Added after the paper, so the handles lie above it and can be seen and touched.
    for (auto* handle : {&deleteButton, &panButton, &dragButton}) containerView->addSubview(*handle);
    initTimeView();
    initNavigationView();
    initTabView();
    // Blocks hold the controller weakly and lock it when they run. A strong capture in blocks
    // owned by the controller's own views would form a cycle and keep it alive for good.
    auto weak = weakSelf<PhotoWallpaperViewController>();
    auto& center = base::NotificationCenter::defaultCenter();
    observers_.push_back(center.addObserver(ui::kKeyboardWillShow, nullptr, [weak](const base::Notification& n) {
        if (auto self = weak.lock()) self->keyboardWillShow(n);
    }));
    observers_.push_back(center.addObserver(ui::kKeyboardWillHide, nullptr, [weak](const base::Notification& n) {
        if (auto self = weak.lock()) self->keyboardWillHide(n);
    }));
    observers_.push_back(center.addObserver(ui::kKeyboardWillChangeFrame, nullptr, [weak](const base::Notification& n) {
        if (auto self = weak.lock()) self->keyboardWillChangeFrame(n);
    }));
    observers_.push_back(center.addObserver(ui::kTextViewTextDidChangeNotification, nullptr,
                                            [weak](const base::Notification& n) {
                                                if (auto self = weak.lock()) self->textViewDidChangeNotify(n.object);
                                            }));
    // The tool bar's item width and height depend on WindowManager::specificToolbar(), so a change
    // of that setting has to measure the bar again.
    observers_.push_back(center.addObserver(kSimplifyToolbarNotification, nullptr, [weak](const base::Notification&) {
        if (auto self = weak.lock()) self->setupTabView();
    }));
    // Lets the next layout pass through. That pass sets the flag again when it ends.
    forbidLayoutSubviews = false;
}

// Creates exactly one paper view: bubbleView for type 11, fuseView for type 5 and collageView for
// other values. type must therefore be final before the view loads, since later methods find the
// paper by checking which of the three pointers is set.
void PhotoWallpaperViewController::initContentView() {
    containerView = ui::make<CustomView>(view()->bounds());
    containerView->setUserInteractionEnabled(true);
    containerView->setMultipleTouchEnabled(true);
    view()->addSubview(containerView);
    auto weak = weakSelf<PhotoWallpaperViewController>();
    // While the text tool is open a touch on the canvas draws a new text box.
    containerView->beganBlock = [weak](gfx::Point p) {
        if (auto self = weak.lock()) self->canvasTouchBegan(p);
    };
    containerView->movedBlock = [weak](gfx::Point p) {
        if (auto self = weak.lock()) self->canvasTouchMoved(p);
    };
    containerView->endedBlock = [weak](gfx::Point p) {
        if (auto self = weak.lock()) self->canvasTouchEnded(p);
    };
    if (type == 11) {
        bubbleView = ui::make<BubblePaperView>(gfx::Rect{}, false);
        bubbleView->photoBlock = [weak](const LabNodePtr& node) {
            if (auto self = weak.lock()) self->slotTapped(node);
        };
        containerView->addSubview(bubbleView);
    } else if (type == 5) {
        fuseView = ui::make<FusePaperView>(gfx::Rect{}, false);
        fuseView->photoBlock = [weak](const LabNodePtr& node) {
            if (auto self = weak.lock()) self->slotTapped(node);
        };
        containerView->addSubview(fuseView);
    } else {
        collageView = ui::make<CollagePaperView>(gfx::Rect{}, type, false);
        // The collage reports a tap as a selection state instead of a node: true opens the picker
        // for the selected slot, false puts the picker away again.
        collageView->photoBlock = [weak](bool selected) {
            auto self = weak.lock();
            if (!self) return;
            if (selected) {
                // Must come before pickPhotoAction, which reads the flag to limit the picker to
                // one photo.
                self->editingPaper = true;
                self->pickPhotoAction();
            } else {
                self->pickerClosed();
            }
        };
        containerView->addSubview(collageView);
    }
    initCalendarView();
}

void PhotoWallpaperViewController::initNavigationView() {
    auto weak = weakSelf<PhotoWallpaperViewController>();
    navigationView = ui::make<ui::View>(gfx::Rect{});
    view()->addSubview(navigationView);
    backButton = ui::make<CustomBlurButton>(gfx::Rect{0, 0, 30, 28});
    backButton->setIconSize({16, 16});
    backButton->setIcon(gfx::imageNamed("back"));
    backButton->bgBlurView()->setHidden(true);
    backButton->clickBlock = [weak](CustomBlurButton&) {
        // The controller may be shown without a navigation controller, in which case the tap does
        // nothing.
        auto self = weak.lock();
        if (self && self->navigationController()) self->navigationController()->popViewControllerAnimated(true);
    };
    navigationView->addSubview(backButton);
    nextButton = ui::make<GradientBgButton>(gfx::Rect{0, 0, 34, 28});
    nextButton->setBackgroundColor(kAccent);
    nextButton->setImage(gfx::imageNamed("next-2"));
    nextButton->setIconSize({16, 16});
    nextButton->setClipsToBounds(true);
    nextButton->layer()->setCornerRadius(14);
    nextButton->addTarget([weak](ui::Control&, const ui::Event*) {
        if (auto self = weak.lock()) self->saveAction();
    }, ui::ControlEvents::TouchUpInside);
    navigationView->addSubview(nextButton);
    // Built for type 6 alone, so brokenButton stays null elsewhere and its users test it first.
    // The normal state shows the icon with bars and the selected state the one without, in step
    // with the toggle in brokenAction.
    if (type == 6) {
        brokenButton = ui::make<ui::Button>(gfx::Rect{0, 0, 40, 40});
        brokenButton->setImage(stripsIcon(true, screenScale), ui::ControlState::Normal);
        brokenButton->setImage(stripsIcon(false, screenScale), ui::ControlState::Selected);
        brokenButton->addTarget([weak](ui::Control&, const ui::Event*) {
            if (auto self = weak.lock()) self->brokenAction();
        }, ui::ControlEvents::TouchUpInside);
        navigationView->addSubview(brokenButton);
    }
}

void PhotoWallpaperViewController::initTabView() {
    tabView = ui::make<ui::View>(gfx::Rect{});
    tabView->layer()->setCornerRadius(10);
    tabView->setClipsToBounds(true);
    view()->addSubview(tabView);
    tabBlurView = ui::make<ui::VisualEffectView>(gfx::Rect{}, ui::BlurStyle::SystemThinMaterialDark);
    tabView->addSubview(tabBlurView);
    // The menu is put together in display order from type. Type 10 gives Album, Ratio, Corner,
    // Padding, Canvas, Text, Calendar, Header; type 3 gives Album, Layout, Text, Calendar, Header.
    // Items that don't apply keep a null pointer, which later code uses as the test for whether
    // the tool exists.
    auto item = [](gfx::ImagePtr image, const char* title, std::int64_t itemType) {
        return MenuItem::itemWithImage(std::move(image), base::localized(title), itemType);
    };
    albumItem = item(gfx::imageNamed("album"), "Album", MenuItemType::Album);
    menuArray = {albumItem};
    if (type == 10) {
        ratioItem = item(gfx::imageNamed("ratio"), "Ratio", MenuItemType::Ratio);
        cornerItem = item(gfx::imageNamed("corner"), "Corner", MenuItemType::Corner);
        paddingItem = item(gfx::imageNamed("padding"), "Padding", MenuItemType::Padding);
        menuArray.insert(menuArray.end(), {ratioItem, cornerItem, paddingItem});
    }
    if (type >= 2 && type <= 4) {
        layoutItem = item(layoutIcon(false, screenScale), "Layout", MenuItemType::WallpaperLayout);
        menuArray.push_back(layoutItem);
    }
    if (type >= 6 && type <= 11) {
        // Carries no picture; the menu is handed a canvas colour for it further down, and
        // canvasColorsChosen updates that colour later.
        canvasItem = item(nullptr, "Canvas", MenuItemType::Canvas);
        menuArray.push_back(canvasItem);
    }
    textItem = item(gfx::imageNamed("text"), "Text", MenuItemType::Text);
    calendarItem = item(gfx::imageNamed("calendar-0"), "Calendar", MenuItemType::Calendar);
    headerNotchItem = item(gfx::imageNamed("notch-0"), "Header", MenuItemType::Header);
    menuArray.insert(menuArray.end(), {textItem, calendarItem, headerNotchItem});
    if (type == 5) {
        footerNotchItem = item(gfx::imageNamed("notch-footer-1"), "Footer", MenuItemType::Footer);
        menuArray.push_back(footerNotchItem);
        hasFooterNotch = true;
    }
    menuView = MainMenuView::initWithFrame({}, menuArray);
    menuView->delegate = std::static_pointer_cast<MainMenuViewDelegate>(weakSelf<PhotoWallpaperViewController>().lock());
    if (canvasItem) menuView->setCanvasColor(gfx::Color::black());
    // ratioIndex is used unchecked here, so it has to be a valid position in ratioArray by the
    // time the menu is built.
    if (ratioItem) menuView->setRatioString(ratioArray[std::size_t(ratioIndex)]);
    tabView->addSubview(menuView);
}

// --- Layout --------------------------------------------------------------------------------------------

void PhotoWallpaperViewController::viewDidLayoutSubviews() {
    // Does one full layout and then locks itself through forbidLayoutSubviews, so later passes
    // return early until the flag is cleared. The order matters: the container gets its frame
    // before layoutPaper reads its bounds, and the paper is placed before the overlays and the
    // calendar.
    BaseViewController::viewDidLayoutSubviews();
    if (forbidLayoutSubviews) return;
    const gfx::Rect b = view()->bounds();
    const double W = b.width(), T = safeTop();
    // The navigation view covers the top inset plus a 44 high row. With an inset of 47 it is 91
    // high and the buttons are centred at y 69.
    navigationView->setFrame({0, 0, W, T + 44});
    backButton->setCenter({15 + backButton->bounds().width() / 2, T + 22});
    nextButton->setCenter({W - 15 - nextButton->bounds().width() / 2, T + 22});
    if (brokenButton)
        brokenButton->setCenter({nextButton->frame().x() - 10 - brokenButton->bounds().width() / 2, nextButton->center().y});
    containerView->setFrame(b);
    layoutPaper();
    layoutOverlays();
    setupCalendarView();
    setupTabView();
    // A sheet or panel that is open during the pass is moved to its resting place with the same
    // formulas that pickPhotoAction and showBottomView use, so it doesn't jump.
    if (photoSheetView && photoSheetView->superview()) {
        const double h = photoSheetView->bounds().height();
        photoSheetView->setCenter({W / 2, b.height() - std::max(safeBottom(), 10.0) - h / 2});
        view()->bringSubviewToFront(photoSheetView);
    }
    if (bottomContainerView)
        bottomContainerView->setCenter({W / 2, b.height() - bottomContainerView->bounds().height() / 2 - bottomGap()});
    if (saveSheetView) {
        saveSheetView->setFrame(b);
        saveSheetView->setupViews();
    }
    // Without this, later passes would reset the paper's frame and centre while the user is
    // working or an animation is running.
    forbidLayoutSubviews = true;
}

// Opens the picker on the first appearance alone. The view also appears again on return from the
// slot editor, and viewHasAppeared keeps the sheet from popping up then.
void PhotoWallpaperViewController::viewDidAppear(bool animated) {
    BaseViewController::viewDidAppear(animated);
    if (viewHasAppeared) return;
    viewHasAppeared = true;
    pickPhotoAction();
}

// Sets the frame first, which undoes an earlier lift, then lets the existing paper lay itself out.
// If the sheet is open the paper's centre goes to y 0: an 800 high paper then spans -400 to 400,
// so its lower half fills the top of the screen above the sheet.
void PhotoWallpaperViewController::layoutPaper() {
    auto paper = paperView();
    paper->setFrame(containerView->bounds());
    if (collageView) collageView->setupViews();
    if (fuseView) fuseView->setupViews();
    if (bubbleView) bubbleView->setupViews();
    // An open sheet keeps the paper's lower half in view.
    if (auto lifted = liftingPaper(); lifted && photoSheetView && photoSheetView->superview())
        lifted->setCenter({containerView->bounds().width() / 2, 0});
}

void PhotoWallpaperViewController::setupTabView() {
    if (!tabView || !menuView) return;
    const gfx::Rect b = view()->bounds();
    const double W = b.width(), H = b.height(), B = safeBottom();
    const bool full = WindowManager::specificToolbar();
    const double itemWidth = full ? 65 : 50, barHeight = full ? 54 : 44;
    // With a bottom inset of 15 or less the bar keeps a margin of 15. A larger inset is used as
    // the margin itself, and where both iPad and iPadX hold another 15 is added.
    const double margin = B <= 15 ? 15 : (iPad && iPadX ? B + 15 : B);
    const double content = 30 + double(menuArray.size()) * itemWidth;
    // The bar is as wide as its items but leaves 15 free at both sides. On a 390 wide screen, five
    // items at 65 need 355 and fit, while eight need 550, so the bar stops at 360 and scrolls.
    const double width = std::min(content, W - 30);
    menuView->setFrame({0, 0, width, barHeight});
    tabView->setFrame({(W - width) / 2, H - margin - barHeight, width, barHeight});
    tabBlurView->setFrame(tabView->bounds());
    menuView->collectionView()->reloadData();
    menuView->collectionView()->setScrollEnabled(content > width);
    view()->bringSubviewToFront(tabView);
}

// --- Paper access ----------------------------------------------------------------------------------------

std::shared_ptr<ui::View> PhotoWallpaperViewController::paperView() const {
    // The three pointers exclude one another, so the order of the tests doesn't matter. The result
    // is null until initContentView has run.
    if (collageView) return collageView;
    if (fuseView) return fuseView;
    return bubbleView;
}

// Returns a reference into the paper, valid while that paper and its vector stay as they are. The
// last case dereferences bubbleView unchecked, so a paper has to exist.
const std::vector<LabNodePtr>& PhotoWallpaperViewController::nodeArray() const {
    if (collageView) return collageView->nodeArray;
    if (fuseView) return fuseView->nodeArray;
    return bubbleView->nodeArray;
}

// Returns a copy of the list, so a caller can loop over it even if the paper rebuilds its own list
// meanwhile. The item views themselves are shared, not copied.
std::vector<LabItemViewPtr> PhotoWallpaperViewController::itemViewArray() const {
    if (collageView) return collageView->itemViewArray;
    if (fuseView) return fuseView->itemViewArray;
    return bubbleView->itemViewArray;
}

std::int64_t PhotoWallpaperViewController::editingIndex() const {
    if (collageView) return collageView->editingIndex;
    if (fuseView) return fuseView->editingIndex;
    return bubbleView->editingIndex;
}

// An index of -1 stands for no slot being edited; pickerClosed sets it so when the sheet is gone.
void PhotoWallpaperViewController::setEditingIndex(std::int64_t index) {
    if (collageView) collageView->editingIndex = index;
    if (fuseView) fuseView->editingIndex = index;
    if (bubbleView) bubbleView->editingIndex = index;
}

// --- Photos ------------------------------------------------------------------------------------------------

namespace {

// Turns a picked item into a slot's photo value. An item that is neither an asset nor an image
// becomes the empty alternative, so callers needn't check first.
PhotoItem photoOf(const MediaItem& item) {
    if (item.isAsset()) return item.asset;
    if (item.isImage()) return item.image;
    return std::monostate{};
}

}  // namespace

// Sends a pick to one of three targets: the slot being edited, the canvas background, or the slots
// in order. editingPaper is tested first and wins if both flags are set. An empty pick changes
// nothing.
void PhotoWallpaperViewController::pickerSelected(const std::vector<MediaItem>& items) {
    if (items.empty()) return;
    auto setBackground = [this](const MediaItem& item) {
        // The cast gives both branches the base type, which the conditional expression needs. The
        // result is null for the fuse paper, which is never given a background here.
        PaperBackgroundView* paper = collageView ? static_cast<PaperBackgroundView*>(collageView.get()) : bubbleView.get();
        if (!paper) return;
        // An asset and an image exclude each other as the background source, so setting one clears
        // the other. Only fields are written here; the background is redrawn by setupBackground
        // when pickerClosed finishes.
        if (item.isAsset()) {
            paper->bgAsset = item.asset;
            paper->bgImage = nullptr;
        } else {
            paper->bgAsset.reset();
            paper->bgImage = item.image;
        }
        paper->showBlurBg = true;
    };
    if (editingPaper) {
        const std::int64_t i = editingIndex();
        const auto& nodes = nodeArray();
        // The collage finds its edited slot by itself. The other papers need the index, and the
        // range check in the next branch covers -1, when no slot is being edited.
        if (collageView) {
            collageView->reloadEditingItem(photoOf(items.front()));
        } else if (i >= 0 && i < std::int64_t(nodes.size())) {
            // Passes the node's own targetRatio back in, so a new photo keeps the shape of its
            // slot.
            nodes[std::size_t(i)]->setupWithPhoto(photoOf(items.front()), nodes[std::size_t(i)]->targetRatio);
            if (fuseView) fuseView->reloadEditingItem();
            if (bubbleView) bubbleView->reloadEditingItem();
        }
        return;
    }
    if (pickBgPhoto) {
        if (collageView || bubbleView) setBackground(items.front());
        return;
    }
    // Photos and slots are paired by position and the loop stops at the shorter list. Three photos
    // for five slots change slots 0 to 2 and leave 3 and 4 as they were.
    const auto& nodes = nodeArray();
    for (std::size_t i = 0; i < items.size() && i < nodes.size(); ++i)
        nodes[i]->setupWithPhoto(photoOf(items[i]), nodes[i]->targetRatio);
    // After a full pick the first photo also becomes the collage's blurred background. The bubble
    // paper's background is left alone on this path.
    if (collageView) setBackground(items.front());
    const auto views = itemViewArray();
    for (std::size_t i = 0; i < views.size() && i < nodes.size(); ++i) views[i]->configWithNode(nodes[i], true);
}

// --- Tools -----------------------------------------------------------------------------------------------

void PhotoWallpaperViewController::mainMenuView(MainMenuView&, const MenuItemPtr& item) {
    if (!item) return;
    PublicFunction::vibrateAction();
    switch (item->itemType) {
        case MenuItemType::Album: pickPhotoAction(); break;
        case MenuItemType::WallpaperLayout: layoutAction(); break;
        case MenuItemType::Ratio: ratioAction(); break;
        case MenuItemType::Corner: cornerAction(); break;
        case MenuItemType::Padding: paddingAction(); break;
        case MenuItemType::Canvas: canvasAction(); break;
        case MenuItemType::Header: headerNotchAction(); break;
        case MenuItemType::Footer: footerNotchAction(); break;
        case MenuItemType::Calendar: calendarAction(); break;
        case MenuItemType::Text:
            // Set before textAction runs, so the flag already holds while the text tool opens.
            editingText = true;
            textAction();
            break;
        default: break;
    }
    // Done after the switch because the title label doesn't exist until a tool has opened the
    // panel. The four excluded items leave the title of a panel that is already open unchanged.
    const std::int64_t t = item->itemType;
    if (t != MenuItemType::Album && t != MenuItemType::WallpaperLayout && t != MenuItemType::Header &&
        t != MenuItemType::Footer && bottomTitleLabel)
        bottomTitleLabel->setText(item->title);
}

// --- Bottom panel ------------------------------------------------------------------------------------------

double PhotoWallpaperViewController::bottomPanelHeight(double bodyHeight) const {
    // On a phone the panel touches the screen's lower edge, so the bottom inset is added to its
    // height: a body of 80 with an inset of 34 takes 114 below the header. On iPad the panel
    // floats, and bottomGap lifts it instead.
    return iPad ? bottomHeaderHeight + bodyHeight : bottomHeaderHeight + bodyHeight + safeBottom();
}

double PhotoWallpaperViewController::bottomGap() const { return iPad ? std::max(safeBottom(), 10.0) : 0; }

// Builds the panel on first use, clears the previous tool's controls, sizes the parts and slides
// the panel up. Frames are final when it returns, so callers can read the body's width and add
// their controls at once, while the animation is still starting. opened runs after the slide,
// whether or not it finished.
void PhotoWallpaperViewController::showBottomView(double bodyHeight, std::function<void()> opened) {
    auto weak = weakSelf<PhotoWallpaperViewController>();
    if (!bottomContainerView) {
        bottomContainerView = ui::make<ui::View>(gfx::Rect{});
        bottomContainerView->setUserInteractionEnabled(true);
        bottomContainerView->setClipsToBounds(true);
        view()->addSubview(bottomContainerView);
        bottomBgView = ui::make<ui::View>(gfx::Rect{});
        if (iPad) {
            bottomBgView->setBackgroundColor(gfx::Color::p3(33, 37, 41));
            bottomBgView->layer()->setBorderWidth(1);
            bottomBgView->layer()->setBorderColor(gfx::Color::p3(61, 67, 75));
        } else {
            bottomBgView->setBackgroundColor(gfx::Color::p3(26, 30, 42));
        }
        bottomContainerView->addSubview(bottomBgView);
        bottomBodyView = ui::make<ui::View>(gfx::Rect{});
        bottomBodyView->setClipsToBounds(true);
        bottomContainerView->addSubview(bottomBodyView);
        bottomHeaderView = ui::make<ui::View>(gfx::Rect{});
        bottomHeaderView->setUserInteractionEnabled(true);
        bottomHeaderView->setMultipleTouchEnabled(true);
        bottomContainerView->addSubview(bottomHeaderView);
        bottomTitleLabel = ui::make<ui::Label>(gfx::Rect{});
        bottomTitleLabel->setFont(gfx::Font::systemFont(16, gfx::Font::Weight::Semibold));
        bottomTitleLabel->setTextColor(gfx::Color::whiteColor());
        bottomHeaderView->addSubview(bottomTitleLabel);
        bottomCloseButton = ui::make<ui::Button>(gfx::Rect{0, 0, 50, 50});
        bottomCloseButton->setImage(gfx::imageNamed("close-3"));
        bottomCloseButton->addTarget([weak](ui::Control&, const ui::Event*) {
            if (auto self = weak.lock()) self->closeBottomView();
        }, ui::ControlEvents::TouchUpInside);
        bottomHeaderView->addSubview(bottomCloseButton);
        // A tap on the header closes the panel as the button does. The state test makes this
        // happen once, when the tap ends.
        auto tap = std::make_shared<ui::TapGestureRecognizer>([weak](ui::GestureRecognizer& g) {
            if (g.state() != ui::GestureRecognizerState::Ended) return;
            if (auto self = weak.lock()) self->closeBottomView();
        });
        bottomHeaderView->addGestureRecognizer(tap);
    }
    // One tool at a time: the previous tool's controls go.
    releasePanelControls();
    const gfx::Rect b = view()->bounds();
    const double W = b.width(), H = b.height();
    const double height = bottomPanelHeight(bodyHeight), side = iPad ? 10 : 0;
    const double width = minWidth - 2 * side;
    bottomContainerView->setBounds({0, 0, width, height});
    // Starts with the panel's top edge exactly at the bottom of the screen, so the spring brings
    // it in from outside the view.
    bottomContainerView->setCenter({W / 2, H + height / 2});
    // On a phone the background is 50 taller than the panel, which clips it. The lower rounded
    // corners fall outside, so only the top two show. The floating iPad panel shows all four.
    bottomBgView->setFrame({0, 0, width, iPad ? height : height + 50});
    bottomBgView->layer()->setCornerRadius(25);
    bottomHeaderView->setFrame({0, 0, width, bottomHeaderHeight});
    bottomTitleLabel->setFrame({25, 0, width - 40, bottomHeaderHeight});
    bottomBodyView->setFrame({0, bottomHeaderHeight, width, height - bottomHeaderHeight});
    bottomCloseButton->setCenter({width - 10 - 25, 25});
    view()->bringSubviewToFront(bottomContainerView);
    // Local copies are captured so the animation holds the views themselves and stays valid even
    // if the members are reset before it ends.
    auto nav = navigationView;
    auto panel = bottomContainerView;
    const double y = H - height / 2 - bottomGap();
    ui::animate(0.3, 0, ui::AnimationOptions::CurveLinear, [nav] { nav->setAlpha(0); });
    ui::animate(0.5, 0, ui::Spring{0.5, 0}, ui::AnimationOptions{}, [panel, W, y] { panel->setCenter({W / 2, y}); },
                [opened = std::move(opened)](bool) {
                    if (opened) opened();
                });
}

// Gives the paper its touches back first, even when no panel is open, because a tool may have
// changed them. The panel is taken apart in the completion block, so its controls remain visible
// while it slides out.
void PhotoWallpaperViewController::closeBottomView() {
    containerView->setAllowSwipe(false);
    if (auto paper = paperView()) {
        paper->setUserInteractionEnabled(true);
        paper->setMultipleTouchEnabled(true);
    }
    if (!bottomContainerView) return;
    calendarImageView->layer()->setBorderWidth(0);
    // Text editing ends before the slide, while the panel and its controls still exist.
    endEditingText();
    const gfx::Rect b = view()->bounds();
    auto nav = navigationView;
    auto panel = bottomContainerView;
    const double h = panel->bounds().height();
    auto weak = weakSelf<PhotoWallpaperViewController>();
    ui::animate(
        0.3, 0, ui::AnimationOptions::CurveLinear,
        [nav, panel, b, h] {
            nav->setAlpha(1);
            panel->setCenter({b.width() / 2, b.height() + h / 2});
        },
        [weak, panel](bool) {
            auto self = weak.lock();
            // Closing twice in a row starts two animations. The first to finish resets the
            // pointer, and this comparison makes the second one stop instead of tearing down
            // again.
            if (!self || self->bottomContainerView != panel) return;
            self->releasePanelControls();
            panel->removeFromSuperview();
            self->bottomBgView.reset();
            self->bottomCloseButton.reset();
            self->bottomTitleLabel.reset();
            self->bottomHeaderView.reset();
            self->bottomBodyView.reset();
            self->bottomContainerView.reset();
        });
}

namespace {

// Takes the member by reference, so the view leaves the screen and the member becomes null. A null
// pointer is accepted, which lets releasePanelControls run whatever tool was open.
template <class T>
void removeAndReset(std::shared_ptr<T>& view) {
    if (view) view->removeFromSuperview();
    view.reset();
}

}  // namespace

void PhotoWallpaperViewController::releasePanelControls() {
    // Clears the controls of whichever tool was open, without needing to know which. The null
    // pointers also serve as a signal: callbacks that arrive late test them and do nothing.
    removeAndReset(bgListView);
    removeAndReset(sliderView);
    removeAndReset(ratioSettingView);
    removeAndReset(canvasDirectionControl);
    removeAndReset(canvasTypeControl);
    removeAndReset(canvasColorView);
    if (colorMoreButton) colorMoreButton->removeFromSuperview();   // kept for the next canvas tool
    // Entries here match those of bgListView by position, and canvasAction appends to the list. If
    // it weren't emptied, slots from the last opening would shift the mapping.
    bgSlotArray.clear();
    removeAndReset(calendarListView);
    removeAndReset(calendarColorView);
    removeAndReset(textDoneButton);
    removeAndReset(addTextButton);
    removeAndReset(textSettingView);
}

// Returns the paper that has a canvas background, or null for the fuse paper. The pointer doesn't
// own the view and is meant for use within the calling method.
PaperBackgroundView* PhotoWallpaperViewController::canvasPaper() const {
    if (bubbleView) return bubbleView.get();
    return collageView.get();
}

// Fills the panel with the canvas controls. Types below 6 can have a collage too, so the type is
// tested as well as the pointer. The panel must be shown before the width is read, because
// bottomBodyView may not exist until then.
void PhotoWallpaperViewController::canvasAction() {
    PaperBackgroundView* paper = canvasPaper();
    if (!paper || type < 6) return;
    showBottomView(150);
    auto weak = weakSelf<PhotoWallpaperViewController>();
    const double width = bottomBodyView->bounds().width();
    // 1. More colours.
    if (!colorMoreButton) {
        colorMoreButton = ui::make<ui::Button>(gfx::Rect{0, 0, 50, 50});
        colorMoreButton->setImage(gfx::imageNamed("add"));
        colorMoreButton->addTarget([weak](ui::Control& sender, const ui::Event*) {
            auto self = weak.lock();
            if (!self) return;
            sender.setEnabled(false);
            AddColorPopupView::showInVC(self, [weak](std::vector<gfx::Color> colors) {
                if (auto me = weak.lock()) me->customColorsChosen(colors);
            });
            sender.setEnabled(true);
        }, ui::ControlEvents::TouchUpInside);
    }
    // Runs on each opening, also for a kept button: releasePanelControls took it off the header,
    // and after a close the header is a new view. It sits directly left of the close button.
    colorMoreButton->setCenter({bottomCloseButton->frame().x() - 25, 25});
    bottomHeaderView->addSubview(colorMoreButton);
    // 2, 3. Type and direction.
    canvasTypeControl = CustomSegmentedControl::initWithItems(
        {gfx::imageNamed("singlecolor"), gfx::imageNamed("multicolor"), gfx::imageNamed("album")});
    canvasTypeControl->setBounds({0, 0, 135, 30});
    // Half of the 135 width is 67.5, so the control spans x 20 to 155. The direction control
    // leaves 15 free and spans 170 to 305.
    canvasTypeControl->setCenter({20 + 67.5, 25});
    canvasTypeControl->valueChangedBlock = [weak](std::int64_t i) {
        if (auto self = weak.lock()) self->canvasTypeChanged(i);
    };
    bottomBodyView->addSubview(canvasTypeControl);
    canvasDirectionControl = CustomSegmentedControl::initWithItems(
        {gfx::imageNamed("gradient-horizon"), gfx::imageNamed("gradient-vertical"), gfx::imageNamed("gradient-diagonal")});
    canvasDirectionControl->setBounds({0, 0, 135, 30});
    canvasDirectionControl->setSelectedSegmentIndex(paper->canvasDirection);
    // A direction has meaning for a gradient alone, so the control stays hidden until
    // canvasTypeChanged sees segment 1.
    canvasDirectionControl->setHidden(true);
    canvasDirectionControl->setCenter({canvasTypeControl->frame().maxX() + 15 + 67.5, canvasTypeControl->center().y});
    canvasDirectionControl->valueChangedBlock = [weak](std::int64_t d) {
        if (auto self = weak.lock()) self->canvasDirectionChanged(d);
    };
    bottomBodyView->addSubview(canvasDirectionControl);
    // 4. Background entries: the slots holding a library photo, each with its slot, then "more".
    std::vector<ThumbItem> items;
    const auto& nodes = nodeArray();
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        // Slots that are empty or hold a plain image are skipped, so a list position is not a slot
        // number and has to be translated through bgSlotArray.
        if (!nodes[i]->asset()) continue;
        gfx::ImagePtr thumb;
        // The callback writes to a local variable by reference, so it has to run before this pass
        // of the loop ends.
        ImageManager::sharedInstance().getThumbImageFromPHAsset(
            *nodes[i]->asset(), {100, 100}, true,
            [&thumb](const gfx::ImagePtr& picture, const std::string&, const std::string&) { thumb = picture; });
        // The entry is added even if no thumbnail arrived, which keeps both lists in step. With
        // assets in slots 0 and 2, bgSlotArray is {0, 2}: entry 1 means slot 2, and entry 2 is the
        // "more" picture.
        items.emplace_back(thumb);
        bgSlotArray.push_back(i);
    }
    items.emplace_back(gfx::imageNamed("more-4"));
    // An entry takes 65 plus 15 for the margin, limited to the panel's width. Three entries need
    // 210, so on a 390 wide panel the list starts at x 90 and looks centred.
    const double A = std::min(15 + 65 * double(items.size()), width);
    bgListView = ui::make<ImageCollectionView>(gfx::Rect{(width - A) / 2, 50, A, 50}, 1.0);
    bgListView->setDataSource(std::move(items));
    bgListView->setSelectedIndex(paper->bgIdx);
    bgListView->setHidden(true);
    bgListView->selectedBlock = [weak](const gfx::ImagePtr&, const gfx::ImagePtr&, std::int64_t k) {
        if (auto self = weak.lock()) self->backgroundEntryChosen(k);
    };
    bottomBodyView->addSubview(bgListView);
    // 5. Colours.
    canvasColorView = ui::make<ColorSettingView>(gfx::Rect{0, 50, width, 100});
    canvasColorView->setAllowClearColor(true);
    bottomBodyView->addSubview(canvasColorView);
    // Uses the paper's current colours, so reopening the tool shows the present choice.
    canvasColorView->setupWithSelectedColors(paper->canvasColorArray);
    canvasColorView->selectedBlock = [weak](const std::vector<gfx::Color>& colors, long) {
        if (auto self = weak.lock()) self->canvasColorsChosen(colors);
    };
}

// Swaps the visible controls for segment 0 (one colour), 1 (gradient) or 2 (picture). The paper
// itself stays as it is until a colour or picture is chosen. The controls are created and released
// together, so testing one of them covers the rest.
void PhotoWallpaperViewController::canvasTypeChanged(std::int64_t i) {
    if (!canvasColorView) return;
    const bool picture = i == 2;
    canvasColorView->setHidden(picture);
    canvasDirectionControl->setHidden(i != 1);
    bgListView->setHidden(!picture);
    if (!picture) canvasColorView->setShowGradient(i == 1);
}

void PhotoWallpaperViewController::canvasDirectionChanged(std::int64_t d) {
    PaperBackgroundView* paper = canvasPaper();
    if (!paper) return;
    paper->canvasDirection = d;
    paper->setupBackground();
}

// Colours replace a picture background, so the list selection, bgIdx, bgImage and showBlurBg are
// reset before the redraw; otherwise the paper would still be marked as showing a photo. The menu
// item then previews a plain colour or, for two or more, the gradient.
void PhotoWallpaperViewController::canvasColorsChosen(const std::vector<gfx::Color>& colors) {
    PaperBackgroundView* paper = canvasPaper();
    if (!paper || colors.empty()) return;
    if (bgListView) bgListView->setSelectedIndex(-1);
    paper->bgIdx = -1;
    paper->bgImage = nullptr;
    paper->showBlurBg = false;
    paper->canvasColorArray = colors;
    paper->setupBackground();
    if (colors.size() == 1) menuView->setCanvasColor(colors.front());
    else menuView->showGradientColor(colors, long(paper->canvasDirection));
}

void PhotoWallpaperViewController::backgroundEntryChosen(std::int64_t k) {
    PaperBackgroundView* paper = canvasPaper();
    if (!paper || k < 0) return;
    paper->bgIdx = k;
    // Drops a picture picked earlier from the library, so that it doesn't stand beside the asset
    // set further down.
    paper->bgImage = nullptr;
    if (bgListView) bgListView->setSelectedIndex(k);
    if (std::size_t(k) >= bgSlotArray.size()) {
        // The last entry, also when it is the only one: a photo from the library.
        pickBgPhoto = true;
        // The flag is already set at this point, so the sheet opens with a limit of one photo and
        // pickerSelected sends the result to the background. The redraw follows when the sheet
        // closes.
        pickPhotoAction();
        return;
    }
    // Turns the list position into a slot number. The slot may have been given another photo since
    // the list was built, so its asset is tested again.
    const auto& node = nodeArray()[bgSlotArray[std::size_t(k)]];
    if (!node->asset()) return;
    paper->showBlurBg = true;
    paper->bgAsset = *node->asset();
    paper->setupBackground();
}

// Handles colours from the popup, which can answer after the panel has closed; the test on
// canvasColorView covers that. One colour selects segment 0, two or more select the gradient
// segment.
void PhotoWallpaperViewController::customColorsChosen(const std::vector<gfx::Color>& colors) {
    if (colors.empty() || !canvasColorView) return;
    const std::int64_t segment = colors.size() > 1 ? 1 : 0;
    canvasTypeControl->setSelectedSegmentIndex(segment);
    canvasTypeChanged(segment);
    canvasColorView->insertColors(colors);
    // Calls the same block a tap on a colour would, so the paper and the menu preview are updated
    // in one place, canvasColorsChosen.
    if (canvasColorView->selectedBlock) canvasColorView->selectedBlock(colors, 0);
}

void PhotoWallpaperViewController::ratioAction() {
    if (!collageView || type != 10) return;
    showBottomView(80);
    const double width = bottomBodyView->bounds().width();
    ratioSettingView = ui::make<RatioSettingView>(gfx::Rect{0, 15, width, 35});
    ratioSettingView->setupRatioArray(ratioArray, ratioIndex, false);
    auto weak = weakSelf<PhotoWallpaperViewController>();
    // Ignores an index outside ratioArray. Writing the test as !(ratio > 0) rejects zero and
    // negative values and also NaN, for which each comparison is false.
    ratioSettingView->ratioBlock = [weak](std::int64_t index, bool, double ratio) {
        auto self = weak.lock();
        if (!self || !self->collageView || index < 0 || index >= std::int64_t(self->ratioArray.size()) || !(ratio > 0))
            return;
        self->ratioIndex = index;
        // Type 10 works on the first slot, so the node list must not be empty. The node and
        // itemRatio both take the new ratio before setupViews lays the paper out from them.
        self->collageView->nodeArray.front()->reloadWithTargetRatio(ratio);
        self->menuView->setRatioString(self->ratioArray[std::size_t(index)]);
        self->collageView->itemRatio = ratio;
        self->menuView->collectionView()->reloadData();
        self->collageView->setupViews();
    };
    bottomBodyView->addSubview(ratioSettingView);
}

void PhotoWallpaperViewController::cornerAction() {
    if (!collageView || type != 10) return;
    showBottomView(80);
    const double width = bottomBodyView->bounds().width();
    sliderView = ui::make<CustomSliderView>(gfx::Rect{20, 15, width - 40, 35});
    sliderView->setMinimumValue(0);
    // The largest corner value is the width left between the paddings: 390 wide with a padding of
    // 20 gives 350. It is worked out when the tool opens.
    sliderView->setMaximumValue(view()->bounds().width() - 2 * collageView->padding);
    sliderView->setValue(double(collageView->itemCorner()));
    auto weak = weakSelf<PhotoWallpaperViewController>();
    sliderView->valueChangedBlock = [weak](double value) {
        auto self = weak.lock();
        if (!self || !self->collageView) return;
        // The slider gives fractions but corners are whole numbers, cut towards zero: 12.9 becomes
        // 12 and the title reads "Corner: 12".
        const auto corner = std::int64_t(std::trunc(value));
        self->collageView->setItemCorner(corner);
        if (self->bottomTitleLabel)
            self->bottomTitleLabel->setText(base::localized("Corner") + ": " + std::to_string(corner));
    };
    bottomBodyView->addSubview(sliderView);
}

void PhotoWallpaperViewController::paddingAction() {
    if (!collageView || type != 10) return;
    showBottomView(80);
    const double width = bottomBodyView->bounds().width();
    sliderView = ui::make<CustomSliderView>(gfx::Rect{20, 15, width - 40, 35});
    sliderView->setMinimumValue(0);
    // Padding can grow to a fifth of the view's width, for example 78 on a 390 wide screen, and
    // the paper is laid out again while the slider moves.
    sliderView->setMaximumValue(0.2 * view()->bounds().width());
    sliderView->setValue(collageView->padding);
    auto weak = weakSelf<PhotoWallpaperViewController>();
    sliderView->valueChangedBlock = [weak](double value) {
        auto self = weak.lock();
        if (!self || !self->collageView) return;
        self->collageView->padding = value;
        self->collageView->setupViews();
    };
    bottomBodyView->addSubview(sliderView);
}

// --- Photo sheet -------------------------------------------------------------------------------------------

std::shared_ptr<ui::View> PhotoWallpaperViewController::liftingPaper() const {
    // Names the paper that moves up while the photo sheet is open: the collage for types 6 to 10,
    // or the bubble paper. For other types it returns null, the paper stays put, and callers must
    // test for that.
    if (collageView && type >= 6 && type <= 10) return collageView;
    if (bubbleView) return bubbleView;
    return nullptr;
}

// Serves the fuse and bubble papers; the collage has its own block. A filled slot opens the
// editor, an empty one the picker.
void PhotoWallpaperViewController::slotTapped(const LabNodePtr& node) {
    if (!node) return;
    if (node->asset() || node->image()) {
        // A filled slot is re-framed in the slot editor; the paper shows the new crop.
        auto editor = ui::makeController<LabEditViewController>();
        editor->setLabNode(node);
        auto weak = weakSelf<PhotoWallpaperViewController>();
        // The editor was given the slot's own shared node, so its changes are already in place.
        // The block's argument isn't needed, and the paper just reloads the edited item.
        editor->editBlock = [weak](const LabNodePtr&) {
            auto self = weak.lock();
            if (!self) return;
            if (self->fuseView) self->fuseView->reloadEditingItem();
            if (self->bubbleView) self->bubbleView->reloadEditingItem();
        };
        if (navigationController()) navigationController()->pushViewController(editor, true);
        return;
    }
    editingPaper = true;
    pickPhotoAction();
}

// Opens the photo sheet or, if it is already open, applies the limits and size for the current
// purpose. It reads editingPaper and pickBgPhoto, so callers set these first.
void PhotoWallpaperViewController::pickPhotoAction() {
    const gfx::Rect b = view()->bounds();
    const double W = b.width(), H = b.height();
    if (!photoSheetView) {
        photoSheetView = ui::make<ui::View>(gfx::Rect{});
        photoSheetView->setClipsToBounds(true);
        photoSheetView->layer()->setCornerRadius(25);
        photoSheetView->layer()->setBorderWidth(1);
        photoSheetView->layer()->setBorderColor(kSheetBorder);
    }
    if (!photoSheetView->superview()) view()->addSubview(photoSheetView);
    view()->bringSubviewToFront(photoSheetView);
    const bool created = !photoPickerView;
    if (created) {
        photoPickerView = ui::make<PhotoPickerView>(gfx::Rect{}, false, 0L);
        if (type >= 0 && type <= 5) photoPickerView->setWallpaper(true);
        photoSheetView->addSubview(photoPickerView);
        auto weak = weakSelf<PhotoWallpaperViewController>();
        // A null list becomes an empty one, which pickerSelected ignores.
        photoPickerView->setSelectedBlock([weak](const PickedMediaListPtr& list) {
            if (auto self = weak.lock()) self->pickerSelected(list ? list->items() : std::vector<MediaItem>{});
        });
        photoPickerView->setCloseBlock([weak] {
            if (auto self = weak.lock()) self->pickerClosed();
        });
    }
    photoPickerView->setMinCount(1);
    // Replacing one slot or the background takes a single photo; otherwise the user can pick as
    // many as there are slots.
    photoPickerView->setMaxCount(editingPaper || pickBgPhoto ? 1 : long(itemViewArray().size()));
    photoPickerView->reloadPreview();
    // The sheet takes 60 percent of the screen's height, or of minWidth on iPad. At a height of
    // 844 that is 506.4, and with a bottom inset of 34 its centre rests at y 556.8.
    const double width = minWidth - 20, height = 0.6 * (iPad ? minWidth : H);
    photoSheetView->setBounds({0, 0, width, height});
    photoPickerView->resetFrame({0, 0, width, height});
    const gfx::Point target{W / 2, H - height / 2 - std::max(safeBottom(), 10.0)};
    auto sheet = photoSheetView;
    auto paper = liftingPaper();
    // Used both as an animation and as a plain call. It captures the views and numbers by value,
    // so it doesn't depend on the controller or on this method's locals later.
    auto open = [sheet, paper, target, W] {
        sheet->setCenter(target);
        if (paper) paper->setCenter({W / 2, 0});
    };
    // A new sheet starts below the screen and springs up. One that is already there is put in
    // place at once, so it doesn't slide in a second time.
    if (created) {
        photoSheetView->setCenter({W / 2, H + height / 2});
        ui::animate(0.5, 0, ui::Spring{0.5, 0}, ui::AnimationOptions{}, open);
    } else {
        open();
    }
}

// Slides the sheet out and brings the paper back to the centre, then cleans up when the animation
// ends. It can be called with no sheet open, as when a collage slot is deselected, and then does
// nothing.
void PhotoWallpaperViewController::pickerClosed() {
    if (!photoSheetView) return;
    const gfx::Rect b = view()->bounds();
    auto sheet = photoSheetView;
    auto paper = liftingPaper();
    const double pickerHeight = photoPickerView ? photoPickerView->bounds().height() : sheet->bounds().height();
    auto weak = weakSelf<PhotoWallpaperViewController>();
    ui::animate(
        0.3, 0, ui::AnimationOptions{},
        [sheet, paper, b, pickerHeight] {
            sheet->setCenter({b.width() / 2, b.height() + pickerHeight / 2});
            if (paper) paper->setCenter({b.width() / 2, b.height() / 2});
        },
        [weak](bool) {
            auto self = weak.lock();
            if (!self) return;
            if (self->photoPickerView) self->photoPickerView->removeFromSuperview();
            if (self->photoSheetView) self->photoSheetView->removeFromSuperview();
            // Both are dropped, so the next opening builds a new picker without the old selection
            // and animates in as a new sheet.
            self->photoPickerView.reset();
            self->photoSheetView.reset();
            // The editing state is cleared after the slide, not before it, so the edited slot is
            // still known while the sheet moves out.
            self->setEditingIndex(-1);
            const auto views = self->itemViewArray();
            if (self->type == 1 && !views.empty()) views.front()->loadBlurImage();
            self->editingPaper = false;
            // Redraws from the fields that pickerSelected stored. This is the step that makes a
            // newly picked background visible.
            if (self->collageView) self->collageView->setupBackground();
            if (self->bubbleView) self->bubbleView->setupBackground();
            self->pickBgPhoto = false;
            // The labels are copied because they may be null and because the block doesn't hold
            // the controller. They fade in after the sheet has gone.
            auto time = self->timeLabel, day = self->dayLabel;
            ui::animate(0.2, 0, ui::AnimationOptions::CurveLinear, [time, day] {
                if (time) time->setAlpha(1);
                if (day) day->setAlpha(1);
            });
        });
}

// Flips the slant between interlocked pieces. layoutItem exists for types 2 to 4 alone, so testing
// it also limits the types. The icon is drawn again to match the new state, and the menu has to
// reload to show it.
void PhotoWallpaperViewController::layoutAction() {
    if (!collageView || !layoutItem) return;
    collageView->interlockBottom = !collageView->interlockBottom;
    collageView->setupViews();
    layoutItem->image = layoutIcon(collageView->interlockBottom, screenScale);
    menuView->collectionView()->reloadData();
}

// The button's selected state is the source of the value: it is flipped first and then copied to
// showBroken, so the icon and the paper agree. The button is disabled while the paper is laid out
// again.
void PhotoWallpaperViewController::brokenAction() {
    if (!collageView || !brokenButton) return;
    brokenButton->setEnabled(false);
    brokenButton->setSelected(!brokenButton->isSelected());
    collageView->showBroken = brokenButton->isSelected();
    collageView->setupViews();
    brokenButton->setEnabled(true);
}

}  // namespace vl
