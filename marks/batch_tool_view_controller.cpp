/*
 * Runs a screen on which a batch of photos is picked, given a common watermark and ratio, saved to
 * the photo library and shared. srcSource holds the committed photos, tempSource the picks of an
 * open picker, and dataSource the list on show. Picks rebuild dataSource at once and join
 * srcSource when the picker closes. Watermark edits are written to watermarkNode as the batch's
 * setting, pushed into the nodes of srcSource, and followed by a fresh copy of that list into
 * dataSource. Saving works on copies of dataSource and reports back through callbacks to the save
 * sheet, whose More button shares the saved files.
 */
#include "marks/batch_tool_view_controller.h"

#include <algorithm>
#include <cmath>

#include "app/shell/window_manager.h"
#include "platform/base/dispatch.h"
#include "platform/base/localization.h"
#include "platform/base/log.h"
#include "platform/base/text.h"
#include "platform/gfx/font.h"
#include "platform/gfx/named_image.h"
#include "platform/photos/library.h"
#include "platform/services/share_sheet.h"
#include "platform/ui/keyboard.h"
#include "platform/ui/make.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/tap.h"
#include "platform/ui/view_animation.h"
#include "platform/ui/window.h"
#include "toolkit/image_category.h"
#include "toolkit/image_manager.h"
#include "toolkit/prompt_function.h"
#include "toolkit/public_function.h"

namespace vl {

namespace {

const gfx::Color kAccent = gfx::Color::p3(4, 178, 106);
const gfx::Color kSheetDark = gfx::Color::p3(26, 30, 42);
const gfx::Color kPadSheet = gfx::Color::p3(33, 37, 41);
const gfx::Color kPadSheetBorder = gfx::Color::p3(61, 67, 75);
const gfx::Color kCardBorder = gfx::Color::p3(170, 178, 189);
const gfx::Color kPaleText = gfx::Color::p3(235, 239, 242);
// Observers match on this text, so it must stay identical to the name the notification is posted
// under.
constexpr const char* kSimplifyToolbarNotification = "NOTIFICATION_SIMPLIFY_TOOLBAR";

// Turns a member function into a control handler that holds its target weakly, so a button inside
// the controller's own view tree does not keep the controller alive. The control is disabled while
// the method runs, which stops a nested event from entering it twice. It is enabled again as soon
// as the method returns, so this suits only methods that finish their work synchronously or may be
// called again during an animation.
template <class T>
std::function<void(ui::Control&, const ui::Event*)> action(std::weak_ptr<T> weak, void (T::*method)()) {
    return [weak, method](ui::Control& control, const ui::Event*) {
        // The locked pointer also keeps the controller alive until the method has returned, even
        // if the method drops other references to it.
        auto self = weak.lock();
        if (!self) return;
        control.setEnabled(false);
        (self.get()->*method)();
        control.setEnabled(true);
    };
}

}  // namespace

// A destructor's body runs before the members are destroyed, so the observer tokens go while the
// rest of the controller is still whole.
BatchToolViewController::~BatchToolViewController() { observers_.clear(); }

// --- Start ---------------------------------------------------------------------------------------------

void BatchToolViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    initNavigationView();
    // Position matters: ratioIndex 0 selects "Auto", and the same array and index are later handed
    // to the ratio panel. The other entries are width:height, so 3:4 is portrait and 4:3
    // landscape.
    ratioArray = {base::localized("Auto"), "16:9", "10:7", "4:3", "1:1", "3:4", "7:10", "9:16"};
    ratioIndex = 0;
    itemRatio = -1;
    initPlaceholderView();

    // The closures below capture only this weak pointer; a strong one would keep the controller
    // alive for as long as the observers are registered.
    auto weak = weakSelf<BatchToolViewController>();
    auto& center = base::NotificationCenter::defaultCenter();
    // Stores the height the keyboard will end at, because the show notification below does not
    // read a frame. An unchanged height is ignored, so the sheet is not animated twice to the same
    // place.
    observers_.push_back(center.addObserver(ui::kKeyboardWillChangeFrame, nullptr, [weak](const base::Notification& n) {
        auto self = weak.lock();
        if (!self) return;
        auto frame = ui::Keyboard::frameFromUserInfo(n.userInfo, ui::kKeyboardFrameEndUserInfoKey);
        if (frame && frame->height() != self->keyboardHeight) {
            self->keyboardHeight = frame->height();
            self->updateBottomViewPosition();
        }
    }));
    // Covers a keyboard that comes back at the height it had before: the handler above then sees
    // no change and does nothing, and this one lifts the sheet using the stored height.
    observers_.push_back(center.addObserver(ui::kKeyboardWillShow, nullptr, [weak](const base::Notification&) {
        if (auto self = weak.lock()) self->updateBottomViewPosition();
    }));
    // keyboardHeight is deliberately left as it is here, since the next show at the same height
    // depends on it.
    observers_.push_back(center.addObserver(ui::kKeyboardWillHide, nullptr, [weak](const base::Notification&) {
        if (auto self = weak.lock()) self->keyboardWillHide();
    }));
    observers_.push_back(center.addObserver(kSimplifyToolbarNotification, nullptr, [weak](const base::Notification&) {
        if (auto self = weak.lock()) self->setupTabView();
    }));
}

// setupViews waits for the first layout pass because the view's final bounds are not known in
// viewDidLoad. The flag then turns later passes away, so views are not set up a second time.
void BatchToolViewController::viewDidLayoutSubviews() {
    BaseViewController::viewDidLayoutSubviews();
    if (forbidLayoutSubviews) return;
    setupViews();
    forbidLayoutSubviews = true;
}

// Creates the bar's views and their handlers but places none of them; layoutNavigationView does
// that and reads the widths of the buttons set here, so a changed button size moves its neighbours
// too. On iPad a close button dismisses the whole navigation controller, while elsewhere a back
// button pops this screen alone.
void BatchToolViewController::initNavigationView() {
    auto weak = weakSelf<BatchToolViewController>();
    navigationView = ui::make<ui::View>(gfx::Rect{});
    view()->addSubview(navigationView);
    titleLabel = ui::make<ui::Label>(gfx::Rect{});
    titleLabel->setFont(gfx::Font::systemFont(18, gfx::Font::Weight::Semibold));
    titleLabel->setTextColor(gfx::Color::whiteColor());
    titleLabel->setText(base::localized(chrome_.title));
    navigationView->addSubview(titleLabel);
    if (iPad) {
        closeButton = ui::make<CustomBlurButton>(gfx::Rect{0, 0, 40, 40});
        closeButton->setIcon(gfx::imageNamed("close-2"));
        closeButton->bgBlurView()->setHidden(true);
        closeButton->clickBlock = [weak](CustomBlurButton&) {
            auto self = weak.lock();
            if (self && self->navigationController()) self->navigationController()->dismissViewControllerAnimated(true);
        };
        navigationView->addSubview(closeButton);
    } else {
        backButton = ui::make<CustomBlurButton>(gfx::Rect{0, 0, 38, 38});
        backButton->setIconSize({18, 18});
        backButton->setIcon(gfx::imageNamed("back"));
        backButton->bgBlurView()->setHidden(true);
        // Shared by the back button and the wider button over the title, so both leave the screen
        // in the same way.
        auto pop = [weak] {
            auto self = weak.lock();
            if (self && self->navigationController()) self->navigationController()->popViewControllerAnimated(true);
        };
        backButton->clickBlock = [pop](CustomBlurButton&) { pop(); };
        // A button without a look of its own that makes the title part of the back target. It
        // imitates a pressed state by dimming the back icon and the title together.
        menuButton = ui::make<ui::Button>(gfx::Rect{});
        menuButton->addTarget([weak](ui::Control&, const ui::Event*) {
            if (auto self = weak.lock()) self->backButton->setAlpha(0.5), self->titleLabel->setAlpha(0.5);
        }, ui::ControlEvents::TouchDown);
        // A finger lifted outside cancels the press: the dimming is undone and nothing is popped.
        menuButton->addTarget([weak](ui::Control&, const ui::Event*) {
            if (auto self = weak.lock()) self->backButton->setAlpha(1), self->titleLabel->setAlpha(1);
        }, ui::ControlEvents::TouchUpOutside);
        menuButton->addTarget([weak, pop](ui::Control&, const ui::Event*) {
            if (auto self = weak.lock()) self->backButton->setAlpha(1), self->titleLabel->setAlpha(1);
            pop();
        }, ui::ControlEvents::TouchUpInside);
        navigationView->addSubview(backButton);
        navigationView->addSubview(menuButton);
        // menuButton starts at the left edge of the bar and was added later, so it would otherwise
        // lie over the back button and take its touches.
        navigationView->bringSubviewToFront(backButton);
    }
    nextButton = ui::make<GradientBgButton>(gfx::Rect{0, 0, 34, 28});
    nextButton->setBackgroundColor(kAccent);
    nextButton->setImage(gfx::imageNamed("next-2"));
    nextButton->setIconSize({16, 16});
    nextButton->setClipsToBounds(true);
    // Half of the 28-point height, which gives the button fully round ends.
    nextButton->layer()->setCornerRadius(14);
    // Not wrapped in action(): saveAction disables this button until the save's finished callback
    // arrives, and the wrapper would enable it again as soon as saveAction returned.
    nextButton->addTarget([weak](ui::Control&, const ui::Event*) {
        if (auto self = weak.lock()) self->saveAction();
    }, ui::ControlEvents::TouchUpInside);
    navigationView->addSubview(nextButton);
    addButton = ui::make<ui::Button>(gfx::Rect{0, 0, 40, 40});
    addButton->setImage(gfx::imageNamed("add"));
    addButton->addTarget(action(weak, &BatchToolViewController::addAction), ui::ControlEvents::TouchUpInside);
    navigationView->addSubview(addButton);
    clearButton = ui::make<ui::Button>(gfx::Rect{0, 0, 40, 40});
    clearButton->setImage(gfx::imageNamed("delete"));
    // The list starts empty, so there is nothing to clear until updateListState finds entries.
    clearButton->setHidden(true);
    clearButton->addTarget(action(weak, &BatchToolViewController::clearAction), ui::ControlEvents::TouchUpInside);
    navigationView->addSubview(clearButton);
}

// Builds what is shown while the list is empty: two overlapping cards, a caption and a button over
// all of it. Coordinates are relative to placeholderView, which is sized here and centred later by
// layoutNavigationView.
void BatchToolViewController::initPlaceholderView() {
    auto weak = weakSelf<BatchToolViewController>();
    const double m = minWidth;
    // Cards are 3:4 portrait: a width of 150 gives a height of 200. The sums below use these two
    // numbers as an example.
    const double a = m * (iPad ? chrome_.cardWidthPad : chrome_.cardWidthPhone), b = a * 4 / 3;
    placeholderView = ui::make<ui::View>(gfx::Rect{});
    view()->addSubview(placeholderView);
    // Captures by reference, which works because the helper is used only within this method. Each
    // card is filled with the screen's own background, so the front one hides the part of the back
    // one behind it.
    auto card = [&](gfx::Size size, double corner) {
        auto v = ui::make<ui::View>(gfx::Rect{0, 0, size.width, size.height});
        v->setClipsToBounds(true);
        v->setBackgroundColor(view()->backgroundColor());
        v->layer()->setCornerRadius(corner);
        v->layer()->setBorderWidth(chrome_.cardBorderWidth);
        v->layer()->setBorderColor(kCardBorder);
        placeholderView->addSubview(v);
        return v;
    };
    backItemView = card({0.8 * a, 0.8 * b}, chrome_.backCardCorner);
    // Moves the anchor to the middle of the bottom edge, so the position below means that point
    // and the rotation turns the card around it. With a 150 by 200 front card the back one is 120
    // by 160, its bottom at 180 and its top, before turning, at 20.
    backItemView->layer()->setAnchorPoint({0.5, 1});
    backItemView->layer()->setPosition({m / 2 + 10, 0.9 * b});
    backItemView->setTransform(gfx::AffineTransform::rotation(20 * M_PI / 180));
    frontItemView = card({a, b}, chrome_.frontCardCorner);
    frontItemView->setCenter({m / 2 - 10, b / 2});

    placeholderLabel = ui::make<ui::Label>(gfx::Rect{});
    placeholderLabel->setText(base::localized(chrome_.placeholderText));
    placeholderLabel->setFont(gfx::Font::systemFont(16, gfx::Font::Weight::Medium));
    placeholderLabel->setTextColor(kPaleText);
    placeholderLabel->setTextAlignment(gfx::TextAlignment::Center);
    // Measured with practically no limit, so the caption's size is that of its text without
    // wrapping.
    const gfx::Size natural = placeholderLabel->sizeThatFits({1e6, 1e6});
    // At least the width of the card area, or the text plus 30 when that is more: on a 390-point
    // area a text of 300 gives 390, and one of 400 gives 430.
    const double tw = std::max(natural.width + 30, m);
    placeholderLabel->setFrame({0, b + chrome_.labelGap, tw, natural.height});
    placeholderView->addSubview(placeholderLabel);
    // The caption starts labelGap below the front card, so placeholderBottom must be no smaller
    // than labelGap or the caption would reach past these bounds and past the button that copies
    // them.
    placeholderView->setBounds({0, 0, tw, b + chrome_.placeholderBottom + natural.height});
    placeholderButton = ui::make<ui::Button>(placeholderView->bounds());
    placeholderButton->addTarget(action(weak, &BatchToolViewController::addAction), ui::ControlEvents::TouchUpInside);
    // Added last so that it lies above the cards and the caption, and a tap on either of them
    // opens the picker.
    placeholderView->addSubview(placeholderButton);
}

// --- Layout --------------------------------------------------------------------------------------------

void BatchToolViewController::layoutNavigationView() {
    const gfx::Rect b = view()->bounds();
    const double W = b.width(), T = safeTop();
    navigationView->setFrame({0, 0, W, T + 44});
    const double cy = T + 22;
    const gfx::Size title = titleLabel->sizeThatFits({W, 999});
    titleLabel->setBounds({0, 0, title.width, title.height});
    if (iPad && closeButton) {
        closeButton->setCenter({closeButton->bounds().width() / 2 + 5, cy});
        titleLabel->setCenter({W / 2, cy});
    } else if (backButton) {
        // A 38-point back button is centred at 24, so it ends at 43, and the title begins there.
        backButton->setCenter({backButton->bounds().width() / 2 + 5, cy});
        titleLabel->setFrame({backButton->frame().maxX(), cy - title.height / 2, title.width, title.height});
        // Needs the title's frame from the line above, as it stretches from the screen edge to the
        // end of the title.
        menuButton->setFrame({0, T, titleLabel->frame().maxX(), 44});
    }
    // The right-hand buttons are laid out from the edge inwards. For a width of 390, the next
    // button is centred at 358 and starts at 341, the add button is centred at 311 and starts at
    // 291, and the clear button is centred at 271.
    nextButton->setCenter({W - 15 - nextButton->bounds().width() / 2, cy});
    addButton->setCenter({nextButton->frame().minX() - 10 - addButton->bounds().width() / 2, cy});
    clearButton->setCenter({addButton->frame().minX() - clearButton->bounds().width() / 2, cy});
    placeholderView->setCenter({W / 2, b.height() / 2});
    view()->bringSubviewToFront(placeholderView);
}

// Puts an open picker sheet at its resting place without animation, for a view whose size has
// changed. It keeps the sheet's height and must use the same bottom gap as pickPhotoAction, or the
// sheet would jump. Does nothing when no picker is open.
void BatchToolViewController::layoutPickerSheet() {
    if (!photoSheetView || !photoPickerView) return;
    const gfx::Rect b = view()->bounds();
    const double h = photoSheetView->bounds().height(), m = minWidth;
    photoSheetView->setBounds({0, 0, m - 20, h});
    photoSheetView->setCenter({b.width() / 2, b.height() - h / 2 - std::max(safeBottom(), 10.0)});
    photoPickerView->resetFrame({0, 0, m - 20, h});
}

// Shows either the clear button or the placeholder, never both. It reads dataSource, so it has to
// be called after that list has changed.
void BatchToolViewController::updateListState() {
    clearButton->setHidden(dataSource.empty());
    placeholderView->setHidden(!dataSource.empty());
}

// --- The list --------------------------------------------------------------------------------------------

void BatchToolViewController::deleteNode(std::int64_t nid) {
    auto it = std::find_if(srcSource.begin(), srcSource.end(), [&](const LabNodePtr& n) { return n->nid == nid; });
    if (it != srcSource.end()) srcSource.erase(it);
    dataSource = srcSource;
    reloadList();
    updateListState();
}

void BatchToolViewController::clearAction() {
    srcSource.clear();
    dataSource.clear();
    reloadList();
    updateListState();
    // An open picker keeps a selection of its own, which would otherwise still mark photos that
    // the list no longer has.
    if (photoPickerView) photoPickerView->clearData();
}

// --- The picker ------------------------------------------------------------------------------------------

void BatchToolViewController::addAction() {
    // Set before the call, because pickPhotoAction passes the flag to the picker's constructor and
    // pickerSelected tests it later. It stays set until the sheet has slid away.
    isAdd = true;
    pickPhotoAction();
}

// Opens the same picker to choose one picture as the watermark. isMark is what makes
// pickPhotoAction limit the choice and pickerSelected treat the result as a watermark instead of
// as photos to add.
void BatchToolViewController::markMoreAction() {
    isMark = true;
    pickPhotoAction();
}

// Opens the picker sheet for adding photos or for choosing a watermark, depending on the flags set
// by the caller. Sheet and picker are created on demand; if they are still there, they are reused
// with the limits of the current mode.
void BatchToolViewController::pickPhotoAction() {
    const gfx::Rect b = view()->bounds();
    const double W = b.width(), H = b.height(), B = safeBottom(), m = minWidth;
    if (!photoSheetView) {
        photoSheetView = ui::make<ui::View>(gfx::Rect{});
        photoSheetView->setClipsToBounds(true);
        photoSheetView->layer()->setBorderWidth(1);
        photoSheetView->layer()->setBorderColor(kSheetDark);
        photoSheetView->layer()->setCornerRadius(25);
    }
    view()->addSubview(photoSheetView);
    const bool existed = photoPickerView != nullptr;
    // isAdd takes effect only when a picker is created; a reused one keeps the value it was built
    // with.
    if (!existed) photoPickerView = ui::make<PhotoPickerView>(gfx::Rect{}, isAdd, 0);
    photoPickerView->removeFromSuperview();
    photoSheetView->addSubview(photoPickerView);
    if (isMark) {
        photoPickerView->setMaxCount(1);
        photoPickerView->setMinCount(1);
        photoPickerView->setShowPreview(false);
    } else {
        configurePicker(*photoPickerView);
    }
    // Comes after the limits and the preview setting, so that the preview is rebuilt with the
    // current mode's values.
    photoPickerView->reloadPreview();
    auto weak = weakSelf<BatchToolViewController>();
    // A null list is passed on as an empty selection, so pickerSelected needs no null check.
    photoPickerView->setSelectedBlock([weak](const PickedMediaListPtr& list) {
        if (auto self = weak.lock()) self->pickerSelected(list ? list->items() : std::vector<MediaItem>{});
    });
    photoPickerView->setCloseBlock([weak] {
        if (auto self = weak.lock()) self->pickerClosed();
    });
    const double h = iPad ? 0.6 * m : 0.6 * H;
    photoSheetView->setBounds({0, 0, m - 20, h});
    // Starts with the top edge exactly at the bottom of the screen, out of sight, ready to slide
    // up.
    photoSheetView->setCenter({W / 2, H + h / 2});
    photoPickerView->resetFrame({0, 0, m - 20, h});
    // Leaves the bottom inset free, or 10 points if that is more. With a screen height of 800, an
    // inset of 34 and a sheet of 480, the centre is at 526 and the sheet ends at 766.
    const gfx::Point target{W / 2, H - h / 2 - std::max(B, 10.0)};
    if (existed) {
        photoSheetView->setCenter(target);
    } else {
        // The animation holds the sheet itself, so it does not matter to it if the member is reset
        // meanwhile.
        auto sheet = photoSheetView;
        ui::animate(0.5, 0, ui::Spring{0.5, 0}, ui::AnimationOptions{}, [sheet, target] { sheet->setCenter(target); });
    }
}

// Gives one photo's watermark the batch's current settings, field by field, so whatever else the
// node holds is kept. A new setting that should apply to the whole batch has to be added here as
// well.
void BatchToolViewController::copyBatchWatermark(WatermarkNode& w) const {
    w.type = watermarkNode->type;
    w.ratio = watermarkNode->ratio;
    w.position = watermarkNode->position;
    w.tintColor = watermarkNode->tintColor;
    w.title = watermarkNode->title;
    w.subtitle = watermarkNode->subtitle;
    w.alpha = watermarkNode->alpha;
    w.image = watermarkNode->image;
}

// Receives the whole current selection each time, not just the change. In watermark mode its first
// item becomes the picture for the batch; otherwise the items become the uncommitted tail of the
// shown list.
void BatchToolViewController::pickerSelected(const std::vector<MediaItem>& items) {
    if (isMark) {
        gfx::ImagePtr picture;
        if (!items.empty()) {
            const MediaItem& first = items.front();
            // The callback writes into a local variable by reference, so the request must be one
            // that answers before this call returns. An item that is not an asset already carries
            // its image.
            if (first.isAsset()) {
                ImageManager::sharedInstance().getThumbImageFromPHAsset(
                    first.asset, {1080, 1080}, true,
                    [&](const gfx::ImagePtr& image, const std::string&, const std::string&) { picture = image; });
            } else {
                picture = first.image;
            }
        }
        // Reached with an empty selection too, in which case the picture is null and is set all
        // the same.
        forEachPhotoWatermark([&](WatermarkNode& w) {
            w.image = picture;
            w.type = WatermarkTypeCustomImage;
        });
        watermarkNode->type = WatermarkTypeCustomImage;
        watermarkNode->image = picture;
        // Copies pointers, not photos: both lists share the nodes, so the edits just made are
        // visible through either.
        dataSource = srcSource;
        if (watermarkSettingView) watermarkSettingView->setWatermarkNode(watermarkNode);
        afterWatermarkEdit();
        return;
    }
    // A picker that was not opened to add photos may have its result handled elsewhere; a return
    // of true means the selection has been dealt with.
    if (!isAdd && pickerSelectedOther(items)) return;
    // Rebuilt from nothing, so unpicking a photo takes it out again. With three committed photos,
    // picking two shows five, and unpicking one of them shows four. The index given to newNode
    // counts within the selection, not within the whole list.
    tempSource.clear();
    for (std::size_t i = 0; i < items.size(); ++i) tempSource.push_back(newNode(items[i], i));
    dataSource = srcSource;
    dataSource.insert(dataSource.end(), tempSource.begin(), tempSource.end());
    reloadList();
    updateListState();
}

// Commits the picks and slides the sheet away. Emptying tempSource straight after the commit means
// that a second close cannot add the same photos again.
void BatchToolViewController::pickerClosed() {
    srcSource.insert(srcSource.end(), tempSource.begin(), tempSource.end());
    tempSource.clear();
    if (!photoSheetView) return;
    const gfx::Rect b = view()->bounds();
    auto sheet = photoSheetView;
    const gfx::Point target{b.width() / 2, b.height() + sheet->bounds().height() / 2};
    auto weak = weakSelf<BatchToolViewController>();
    ui::animate(0.3, 0, ui::AnimationOptions{}, [sheet, target] { sheet->setCenter(target); }, [weak](bool) {
        auto self = weak.lock();
        if (!self) return;
        if (self->photoPickerView) self->photoPickerView->removeFromSuperview();
        if (self->photoSheetView) self->photoSheetView->removeFromSuperview();
        // Dropping the picker makes the next opening build a new one with the current isAdd. The
        // mode flags are cleared only now, so selections reported during the slide are still read
        // in the right mode, and pickerSheetRemoved runs last, when everything is reset.
        self->photoPickerView.reset();
        self->photoSheetView.reset();
        self->isAdd = false;
        self->isMark = false;
        self->pickerSheetRemoved();
    });
}

// --- Bottom sheet -------------------------------------------------------------------------------------------

void BatchToolViewController::initBottomViewWithHeight(double x) {
    const gfx::Rect b = view()->bounds();
    const double W = b.width(), H = b.height(), B = safeBottom(), m = minWidth;
    auto weak = weakSelf<BatchToolViewController>();
    if (!bottomContainerView) {
        bottomContainerView = ui::make<ui::View>(gfx::Rect{});
        bottomContainerView->setClipsToBounds(true);
        view()->addSubview(bottomContainerView);
        bottomBgView = ui::make<ui::View>(gfx::Rect{});
        bottomBgView->setClipsToBounds(true);
        bottomBgView->setBackgroundColor(iPad ? kPadSheet : kSheetDark);
        if (iPad) {
            bottomBgView->layer()->setBorderWidth(1);
            bottomBgView->layer()->setBorderColor(kPadSheetBorder);
        }
        bottomContainerView->addSubview(bottomBgView);
        bottomBodyView = ui::make<ui::View>(gfx::Rect{});
        bottomBodyView->setClipsToBounds(true);
        bottomContainerView->addSubview(bottomBodyView);
        bottomHeaderView = ui::make<ui::View>(gfx::Rect{});
        bottomHeaderView->setMultipleTouchEnabled(true);
        // A tap anywhere on the header closes the sheet, just as the close button does.
        bottomHeaderView->addGestureRecognizer(std::make_shared<ui::TapGestureRecognizer>([weak](ui::GestureRecognizer&) {
            if (auto self = weak.lock()) self->bottomDoneAction();
        }));
        bottomContainerView->addSubview(bottomHeaderView);
        bottomTitleLabel = ui::make<ui::Label>(gfx::Rect{});
        bottomTitleLabel->setFont(gfx::Font::systemFont(16, gfx::Font::Weight::Semibold));
        bottomTitleLabel->setTextColor(gfx::Color::whiteColor());
        bottomHeaderView->addSubview(bottomTitleLabel);
        bottomCloseButton = ui::make<ui::Button>(gfx::Rect{0, 0, 50, 50});
        bottomCloseButton->setImage(gfx::imageNamed("close-3"));
        bottomCloseButton->addTarget([weak](ui::Control&, const ui::Event*) {
            if (auto self = weak.lock()) self->bottomDoneAction();
        }, ui::ControlEvents::TouchUpInside);
        bottomHeaderView->addSubview(bottomCloseButton);
    }
    // On iPad the sheet floats with a margin on each side. Elsewhere it sits flush with the
    // screen's bottom, grows by the bottom inset, and has a background taller than the clipping
    // container, so the lower rounded corners are cut off and only the upper ones show.
    const double inset = iPad ? 10 : 0, extra = iPad ? 0 : B, overhang = iPad ? 0 : kBottomHeaderHeight;
    const double gap = iPad ? std::max(B, 10.0) : 0;
    // For x = 330 and a bottom inset of 34 on a phone this is the header plus 364, and the body
    // gets those 364 points.
    const double c = kBottomHeaderHeight + x + extra;
    const double cw = m - 2 * inset;
    bottomContainerView->setFrame({(W - m) / 2 + inset, H, cw, c});
    bottomBgView->setFrame({0, 0, cw, c + overhang});
    bottomBgView->layer()->setCornerRadius(25);
    bottomHeaderView->setFrame({0, 0, cw, kBottomHeaderHeight});
    bottomTitleLabel->setFrame({25, 0, cw - 40, kBottomHeaderHeight});
    bottomBodyView->setFrame({0, kBottomHeaderHeight, cw, c - kBottomHeaderHeight});
    bottomCloseButton->setCenter({cw - bottomCloseButton->bounds().width() / 2 - 10, 25});
    auto container = bottomContainerView;
    const gfx::Point target{W / 2, H - c / 2 - gap};
    ui::animate(0.5, 0, ui::Spring{0.5, 0}, ui::AnimationOptions{}, [container, target] { container->setCenter(target); },
                [weak](bool) {
                    auto self = weak.lock();
                    // Recorded once the slide has ended, when the top edge is at its resting
                    // place. The sheet may have been closed in the meantime, hence the check.
                    if (self && self->bottomContainerView) self->bottomY = self->bottomContainerView->frame().minY();
                });
}

// Empties the bottom sheet but leaves the sheet itself standing, so that another panel can take
// the place of the current one. Panels that are not there are skipped.
void BatchToolViewController::tearDownAllPanels() {
    if (ratioSettingView) ratioSettingView->removeFromSuperview();
    ratioSettingView.reset();
    if (markMoreButton) markMoreButton->removeFromSuperview();
    markMoreButton.reset();
    if (watermarkSettingView) {
        // The panel's settings have to be stored before the view is dropped. A failure is only
        // logged and does not keep the panel open.
        if (auto stored = watermarkSettingView->saveConfig(); !stored) base::log::warning("batch tool: " + stored.error());
        watermarkSettingView->removeFromSuperview();
        watermarkSettingView.reset();
    }
    tearDownPanels();
    if (bottomBodyView)
        for (const auto& sub : bottomBodyView->subviews()) sub->removeFromSuperview();
}

// Slides the sheet out and takes it apart afterwards, so its contents stay visible during the
// slide.
void BatchToolViewController::bottomDoneAction() {
    if (!bottomContainerView) return;
    const gfx::Rect b = view()->bounds();
    auto container = bottomContainerView;
    const gfx::Point target{b.width() / 2, b.height() + container->bounds().height() / 2};
    auto weak = weakSelf<BatchToolViewController>();
    ui::animate(0.3, 0, ui::AnimationOptions{}, [container, target] { container->setCenter(target); }, [weak, container](bool) {
        auto self = weak.lock();
        // Two quick taps start two slides; the first to finish resets the member, and the second
        // then finds a different pointer and leaves. The same test protects a new sheet built in
        // between.
        if (!self || self->bottomContainerView != container) return;
        // Must come before the resets below, since it clears the subviews of bottomBodyView and
        // stores the watermark settings.
        self->tearDownAllPanels();
        container->removeFromSuperview();
        self->bottomContainerView.reset();
        self->bottomBgView.reset();
        self->bottomBodyView.reset();
        self->bottomHeaderView.reset();
        self->bottomTitleLabel.reset();
        self->bottomCloseButton.reset();
        self->bottomY = 0;
    });
}

// Lifts the sheet above the keyboard, only while the watermark panel is open. It aims to keep the
// header and the first 54 points of the body in view.
void BatchToolViewController::updateBottomViewPosition() {
    if (!bottomContainerView || !watermarkSettingView) return;
    const double c = bottomContainerView->bounds().height();
    // Nothing to do if that part is already above the keyboard. On a phone where the sheet is the
    // header plus 364, keyboards up to 310 high need no move.
    if (kBottomHeaderHeight + 54 + keyboardHeight <= c) return;
    const gfx::Rect b = view()->bounds();
    auto container = bottomContainerView;
    // Puts the top edge at keyboard height plus header plus 54 above the screen's bottom. For the
    // same sheet and a keyboard of 336, that is 26 points higher than at rest.
    const gfx::Point target{b.width() / 2, b.height() - keyboardHeight - kBottomHeaderHeight - 54 + c / 2};
    auto weak = weakSelf<BatchToolViewController>();
    ui::animate(0.3, 0, ui::AnimationOptions::CurveLinear, [container, target] { container->setCenter(target); }, [weak](bool) {
        auto self = weak.lock();
        if (self && self->bottomContainerView) self->bottomY = self->bottomContainerView->frame().minY();
    });
}

// Undoes updateBottomViewPosition. The gap must match the one in initBottomViewWithHeight for the
// sheet to return to where it was first raised.
void BatchToolViewController::keyboardWillHide() {
    if (!bottomContainerView || !watermarkSettingView) return;
    const double c = bottomContainerView->bounds().height();
    const double gap = iPad ? std::max(safeBottom(), 10.0) : 0;
    auto container = bottomContainerView;
    const gfx::Point target{container->center().x, view()->bounds().height() - c / 2 - gap};
    auto weak = weakSelf<BatchToolViewController>();
    ui::animate(0.3, 0, ui::AnimationOptions::CurveLinear, [container, target] { container->setCenter(target); }, [weak](bool) {
        auto self = weak.lock();
        if (self && self->bottomContainerView) self->bottomY = self->bottomContainerView->frame().minY();
    });
}

// --- Ratio and watermark panels --------------------------------------------------------------------------------

void BatchToolViewController::ratioAction() {
    initBottomViewWithHeight(80);
    tearDownAllPanels();
    ratioSettingView = ui::make<RatioSettingView>(gfx::Rect{0, 15, bottomBodyView->bounds().width(), 35});
    ratioSettingView->setupRatioArray(ratioArray, ratioIndex, true);
    auto weak = weakSelf<BatchToolViewController>();
    ratioSettingView->ratioBlock = [weak](std::int64_t index, bool changed, double ratio) {
        if (auto self = weak.lock()) self->ratioChanged(index, changed, ratio);
    };
    bottomBodyView->addSubview(ratioSettingView);
}

// Opens the watermark panel and connects its controls to the batch. Each block stores the new
// value in watermarkNode, writes it to the committed photos, refreshes dataSource and ends with
// afterWatermarkEdit.
void BatchToolViewController::watermarkAction() {
    initBottomViewWithHeight(330);
    if (watermarkSettingView) return;   // already open: re-laid out above
    tearDownAllPanels();
    auto weak = weakSelf<BatchToolViewController>();
    markMoreButton = ui::make<ui::Button>(gfx::Rect{0, 0, 50, 50});
    markMoreButton->setImage(ImageCategory::changedWithTintColor(gfx::imageNamed("add"), kAccent));
    // Placed from the close button's frame, which initBottomViewWithHeight has just set; the two
    // 50-point buttons end up side by side.
    markMoreButton->setCenter({bottomCloseButton->frame().minX() - 25, kBottomHeaderHeight / 2});
    markMoreButton->addTarget(action(weak, &BatchToolViewController::markMoreAction), ui::ControlEvents::TouchUpInside);
    bottomHeaderView->addSubview(markMoreButton);

    watermarkSettingView = ui::make<WatermarkSettingView>(gfx::Rect{0, 0, bottomBodyView->bounds().width(), 330}, true, true);
    watermarkSettingView->reloadData();
    watermarkSettingView->setWatermarkNode(watermarkNode);
    auto& panel = *watermarkSettingView;
    // Opacity, size and position only affect how the finished picture is laid over a photo, so
    // these three blocks do not redraw it.
    panel.alphaBlock = [weak](double alpha) {
        auto self = weak.lock();
        if (!self) return;
        self->watermarkNode->alpha = alpha;
        self->forEachPhotoWatermark([&](WatermarkNode& w) { w.alpha = alpha; });
        self->dataSource = self->srcSource;
        self->afterWatermarkEdit();
    };
    panel.sizeRatioBlock = [weak](double ratio) {
        auto self = weak.lock();
        if (!self) return;
        self->watermarkNode->ratio = ratio;
        self->forEachPhotoWatermark([&](WatermarkNode& w) { w.ratio = ratio; });
        self->dataSource = self->srcSource;
        self->afterWatermarkEdit();
    };
    panel.positionBlock = [weak](double x, double y) {
        auto self = weak.lock();
        if (!self) return;
        self->watermarkNode->position = {x, y};
        self->forEachPhotoWatermark([&](WatermarkNode& w) { w.position = {x, y}; });
        self->dataSource = self->srcSource;
        self->afterWatermarkEdit();
    };
    panel.tintColorBlock = [weak](const gfx::Color& color) {
        auto self = weak.lock();
        if (!self) return;
        self->watermarkNode->tintColor = color;
        // Tint, title and subtitle are part of the picture itself. The new value must already be
        // in watermarkNode, because the picture is drawn from there.
        self->renderWatermark();
        self->forEachPhotoWatermark([&](WatermarkNode& w) { w.tintColor = color; });
        self->dataSource = self->srcSource;
        self->afterWatermarkEdit();
    };
    panel.titleBlock = [weak](const std::string& title) {
        auto self = weak.lock();
        if (!self) return;
        self->watermarkNode->title = title;
        self->renderWatermark();
        self->forEachPhotoWatermark([&](WatermarkNode& w) { w.title = title; });
        self->dataSource = self->srcSource;
        self->afterWatermarkEdit();
    };
    panel.subtitleBlock = [weak](const std::string& subtitle) {
        auto self = weak.lock();
        if (!self) return;
        self->watermarkNode->subtitle = subtitle;
        self->renderWatermark();
        self->forEachPhotoWatermark([&](WatermarkNode& w) { w.subtitle = subtitle; });
        self->dataSource = self->srcSource;
        self->afterWatermarkEdit();
    };
    panel.typeBlock = [weak](long type) {
        auto self = weak.lock();
        if (!self) return;
        self->watermarkNode->type = type;
        // Cleared first so that the previous type's picture cannot carry over to the new type. The
        // picture is then requested directly, because renderWatermark returns early for custom
        // images.
        self->watermarkNode->image = nullptr;
        self->watermarkNode->screenshotWithSize({self->minWidth, self->minWidth});
        const gfx::ImagePtr picture = self->watermarkNode->image;
        self->forEachPhotoWatermark([&](WatermarkNode& w) {
            w.type = type;
            w.image = picture;
        });
        self->dataSource = self->srcSource;
        self->afterWatermarkEdit();
    };
    bottomBodyView->addSubview(watermarkSettingView);
}

// Draws the batch's watermark once and hands the same picture to all committed photos, instead of
// drawing it for each. A picture chosen by the user is left alone, since there is no text or tint
// to redraw.
void BatchToolViewController::renderWatermark() {
    if (watermarkNode->type == WatermarkTypeCustomImage) return;
    watermarkNode->screenshotWithSize({minWidth, minWidth});
    const gfx::ImagePtr picture = watermarkNode->image;
    forEachPhotoWatermark([&](WatermarkNode& w) { w.image = picture; });
}

// Applies one change to the photos in srcSource, not to picks still waiting in tempSource. A photo
// without a watermark gets a new node first, so apply always has something to write to, and
// afterwards each committed photo has one.
void BatchToolViewController::forEachPhotoWatermark(const std::function<void(WatermarkNode&)>& apply) {
    for (auto& node : srcSource) {
        if (!node->watermark) node->watermark = WatermarkNode::make();
        apply(*node->watermark);
    }
}

// --- Saving -------------------------------------------------------------------------------------------------

LabNodePtr BatchToolViewController::copyForSave(const LabNode& node) const {
    auto copy = std::make_shared<LabNode>(node);
    if (node.watermark) copy->watermark = node.watermark->copiedNode();
    return copy;
}

// Starts a save of the shown list and returns at once; progress and result arrive through
// callbacks. The next button stays disabled in the meantime, so a second save cannot be started
// from it.
void BatchToolViewController::saveAction() {
    nextButton->setEnabled(false);
    // A sheet that shows the last save's result makes way for a new one.
    if (saveSheetView && saveSheetView->finished()) {
        saveSheetView->removeFromSuperview();
        saveSheetView.reset();
    }
    if (!saveSheetView) {
        saveSheetView = ui::make<CutSheetView>(view()->bounds());
        view()->addSubview(saveSheetView);
        saveSheetView->setFrame(view()->bounds());
        saveSheetView->setupViews();
        saveSheetView->show();
    }
    auto weak = weakSelf<BatchToolViewController>();
    // Closing the sheet only drops the pointer and does not stop the save, which is why the
    // callbacks below test saveSheetView before using it.
    saveSheetView->closeBlock = [weak] {
        if (auto self = weak.lock()) self->saveSheetView.reset();
    };
    saveSheetView->moreBlock = [weak] {
        if (auto self = weak.lock()) self->shareAction();
    };
    // Keeps the share button from offering the previous save's files while this one is running.
    exportFiles.clear();
    // The worker gets copies: the screen may change its lists and nodes while the save runs.
    std::vector<LabNodePtr> copies;
    copies.reserve(dataSource.size());
    for (const auto& node : dataSource) copies.push_back(copyForSave(*node));
    // The callbacks change views and members without a lock, so they have to be delivered on the
    // thread that runs the interface.
    BatchSaver::Callbacks callbacks;
    callbacks.progress = [weak](std::size_t done, std::size_t total) {
        auto self = weak.lock();
        if (self && self->saveSheetView)
            self->saveSheetView->updateProgressText(base::localized("Saving...") + " " + std::to_string(done) + "/" + std::to_string(total));
    };
    callbacks.finished = [weak](const BatchSaveResult& result) {
        auto self = weak.lock();
        if (!self) return;
        self->lastResult = result;
        // Files are looked up again from the identifiers of the saved assets, so what is shared is
        // what the library holds.
        self->exportFiles.clear();
        auto& library = photos::PhotoLibrary::shared();
        const auto assets = library.fetchAssetsWithLocalIdentifiers(result.assetIdentifiers);
        for (std::size_t i = 0; i < assets.count(); ++i) self->exportFiles.push_back(library.assetFilePath(assets[i]));
        // Placed before the switch so that the button comes back whatever the outcome.
        self->nextButton->setEnabled(true);
        using Outcome = BatchSaveResult::Outcome;
        switch (result.outcome) {
            case Outcome::AccessRefused:
                WindowManager::sharedInstance().hideLoadingView();
                if (self->saveSheetView) self->saveSheetView->updateWithFailureText(base::localized("Allow Photos"));
                PublicFunction::showPhotoAuthorization();
                break;
            case Outcome::NothingToSave:
                if (self->saveSheetView) self->saveSheetView->updateWithFailureText(base::localized("No photos to save"));
                break;
            case Outcome::LibraryFailed:
                if (self->saveSheetView) self->saveSheetView->updateWithFailureText(base::localized("Fail to save image, try again"));
                break;
            case Outcome::Saved: {
                // A partly successful save still counts as saved, with the rest added to the text:
                // two skipped and one failed photo are reported together as 3.
                std::string text = base::text::formatObjects("🎉%@", {base::localized("Saved successfully")});
                if (result.skipped + result.failed > 0)
                    text += " " + base::text::formatObjects(base::localized("(%@ not saved)"), {long(result.skipped + result.failed)});
                if (self->saveSheetView) self->saveSheetView->updateWithText(text, false);
                break;
            }
        }
    };
    BatchSaver::save(std::move(copies), renderer(), std::move(callbacks), BatchSaver::defaultByteBudget(), byteEstimate());
}

// Offers the files of the last finished save; with none there is nothing to present, so it
// returns.
void BatchToolViewController::shareAction() {
    if (exportFiles.empty()) return;
    std::vector<services::ActivityItem> items;
    for (const auto& file : exportFiles) items.push_back(services::ActivityItem::fileAt(file));
    auto sheet = ui::makeController<services::ShareSheetController>(std::move(items));
    auto window = WindowManager::sharedInstance().window;
    // The window's root controller is preferred as presenter, and this screen steps in when there
    // is no window or root.
    auto presenter = window ? window->rootViewController() : nullptr;
    if (!presenter) presenter = weakSelf<BatchToolViewController>().lock();
    // The share sheet is anchored to the button that was tapped, or to the whole view if the save
    // sheet has been closed. The cast gives both branches the same pointer type.
    sheet->presentFrom(*presenter, saveSheetView ? std::static_pointer_cast<ui::View>(saveSheetView->moreButton()) : view());
}

}  // namespace vl
