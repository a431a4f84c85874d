/*
 * Runs the phone's home screen. A choice in the catalogue stores its number in labType and calls
 * nextAction, which has the router make a screen and pushes it. Shared photo names reach
 * pushGridEditor either from the inbox on appearance or from a notification. The tag search is
 * built on first use by initTagView, opened by searchAction and closed by doneAction, which hides
 * its views and keeps them for the next search. Stored callbacks hold the screen weakly, because
 * the screen owns the objects that keep them.
 */
#include "app/collage_view_controller.h"

#include "app/feature_router.h"
#include "app/home_search.h"
#include "app/settings_view_controller.h"
#include "app/shared_photo_inbox.h"
#include "app/shell/control_colors.h"
#include "app/shell/feature_screens.h"
#include "app/shell/picture_table.h"
#include "app/shell/view_frame.h"
#include "app/shell/window_manager.h"
#include "canvas/photo_lab_view.h"
#include "controls/custom_blur_button.h"
#include "controls/gradient_bg_button.h"
#include "controls/top_scroll_tab_view.h"
#include "platform/base/localization.h"
#include "platform/ui/make.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/screen.h"
#include "platform/ui/view_animation.h"

namespace vl {

namespace {

// A radius of 16 on a 32-point square makes a circle, and clipping cuts the content to it. The
// origin is left at zero because viewDidLayoutSubviews places the button.
std::shared_ptr<CustomBlurButton> roundButton(const char* icon) {
    auto button = ui::make<CustomBlurButton>(gfx::Rect{0, 0, 32, 32});
    button->setIcon(pictureNamed(icon));
    button->layer()->setCornerRadius(16);
    button->setClipsToBounds(true);
    button->setIconSize({16, 16});
    return button;
}

// Collects the strings of an array in order, duplicates included. Other elements are skipped, so
// "a", 3, "b" gives "a" and "b", and a value that is not an array gives an empty list.
std::vector<std::string> namesIn(const base::Value& value) {
    std::vector<std::string> names;
    if (const base::Value::Array* array = value.array())
        for (const base::Value& v : *array)
            if (v.isString()) names.push_back(v.stringValue());
    return names;
}

}  // namespace

void CollageViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    labType = 1;

    // Added before the round buttons, so that they lie above the catalogue and stay tappable.
    labView_ = ui::make<PhotoLabView>(view()->bounds());
    view()->addSubview(labView_);

    auto weak = ui::weakSelf(this);
    searchButton_ = roundButton("search");
    settingsButton_ = roundButton("settings");
    searchButton_->clickBlock = [weak](CustomBlurButton&) {
        if (auto self = weak.lock()) self->searchAction();
    };
    settingsButton_->clickBlock = [weak](CustomBlurButton&) {
        if (auto self = weak.lock()) self->settingsAction();
    };
    view()->addSubview(searchButton_);
    view()->addSubview(settingsButton_);

    // Not added to the view. It serves as the sender that nextAction disables and enables again
    // when a catalogue entry is chosen.
    nextButton_ = ui::make<GradientBgButton>(gfx::Rect{0, 0, 46, 34});
    nextButton_->setImage(pictureNamed("next"), ui::ControlState::Normal);
    nextButton_->layer()->setCornerRadius(17);
    nextButton_->setClipsToBounds(true);
    nextButton_->setIconSize({16, 16});
    nextButton_->addTarget(
        [weak](ui::Control& sender, const ui::Event*) {
            if (auto self = weak.lock()) self->nextAction(&sender);
        },
        ui::ControlEvents::TouchUpInside);

    labView_->labTypeBlock = [weak](LabType type, const ui::IndexPath&) {
        auto self = weak.lock();
        if (!self) return;
        // Stored before the call, because nextAction reads the number from the member and not from
        // an argument.
        self->labType = type;
        self->nextAction(self->nextButton_.get());
    };

    auto& center = base::NotificationCenter::defaultCenter();
    shareToken_ = center.addObserver(kNotificationShareExtension, nullptr, [weak](const base::Notification& n) {
        if (auto self = weak.lock()) self->shareExtensionAction(n);
    });
    textToken_ = center.addObserver(ui::kTextFieldTextDidChangeNotification, nullptr,
                                    [weak](const base::Notification& n) {
                                        if (auto self = weak.lock()) self->textFieldDidChangeNotify(n);
                                    });

    WindowManager::sharedInstance().requestIDFA();
    // The base load sets this flag. Clearing it last lets the first layout pass run, once the
    // views it places exist.
    forbidLayoutSubviews = false;
}

void CollageViewController::viewDidLayoutSubviews() {
    BaseViewController::viewDidLayoutSubviews();
    // The buttons are made in the same load as labView_, so without it there is nothing to place.
    if (forbidLayoutSubviews || !labView_) return;
    const double w = view()->bounds().width(), h = view()->bounds().height();
    const gfx::EdgeInsets insets = view()->safeAreaInsets();
    nextButton_->setCenter(
        {w - 15 - frame::width(*nextButton_) / 2, h - insets.bottom - frame::height(*nextButton_) / 2 - 15});
    // Settings goes first because search is measured from its left edge. On a 390-point view the
    // settings centre is 390 - 15 - 16 = 359 and its left edge 343, so the search centre is 343 -
    // 15 - 16 = 312.
    settingsButton_->setCenter({w - 15 - frame::width(*settingsButton_) / 2, insets.top + 22});
    searchButton_->setCenter({frame::x(*settingsButton_) - 15 - frame::width(*searchButton_) / 2, insets.top + 22});
    labView_->setFrame(view()->bounds());
    // Called after the frame is set, so that the catalogue is set up at the new size.
    labView_->setupLabView();
    // Later passes stop at the check above until the flag is cleared, so the catalogue is not set
    // up again on each of them.
    forbidLayoutSubviews = true;
}

void CollageViewController::viewDidAppear(bool animated) {
    BaseViewController::viewDidAppear(animated);
    // Checked names only; the inbox is emptied in the same step.
    const std::vector<std::string> names = SharedPhotoInbox::take();
    // Coming back from the Grid editor is an appearance too. Since the inbox was emptied by the
    // take, the same photos do not open a second editor.
    if (!names.empty()) pushGridEditor(names);
}

void CollageViewController::pushGridEditor(const std::vector<std::string>& names) {
    // Asks for the Grid with number 1 directly and leaves labType alone, so the last catalogue
    // choice is kept.
    auto grid = FeatureRouter::makeScreenForLabType(FeatureScreen::Grid, 1);
    if (!grid) return;
    if (auto* target = dynamic_cast<FileArrayScreen*>(grid.get())) target->setFileArray(names);
    if (auto* nav = navigationController()) nav->pushViewController(grid, true);
}

void CollageViewController::nextAction(ui::Control* sender) {
    // Disabled while the routing runs. The method has no early return, so the last line enables
    // the sender again even when the router yields no screen.
    if (sender) sender->setEnabled(false);
    // Closes the keyboard of a search in progress before the new screen comes. The field is null
    // until the first search.
    if (tagTextField_) tagTextField_->endEditing(true);
    const PhoneRoute route = phoneRoute(labType);
    if (auto screen = FeatureRouter::makeScreenForLabType(route.screen, labType)) {
        if (route.setsLabType) {
            // The number is passed on only if the route asks for it and the screen accepts one,
            // and before the push.
            if (auto* editor = dynamic_cast<LabTypeScreen*>(screen.get())) editor->setLabType(labType);
        }
        if (auto* nav = navigationController()) nav->pushViewController(screen, true);
    }
    if (sender) sender->setEnabled(true);
}

void CollageViewController::settingsAction() {
    if (auto* nav = navigationController()) nav->pushViewController(ui::makeController<SettingsViewController>(), true);
}

void CollageViewController::searchAction() {
    // Must come first: the inset below reads the tag list's height, and the animation changes
    // views that this call creates.
    initTagView();
    labView_->startSearch();
    // Makes room for the tag list; at the 30 points it is built with, the inset is 30 + 25 = 55.
    labView_->updateInset(frame::height(*tagListView_) + 25);
    ui::animate(
        0.2,
        [&] {
            searchButton_->setAlpha(0);
            settingsButton_->setAlpha(0);
            tagBodyView_->setAlpha(1);
            tagListView_->setAlpha(1);
            doneButton_->setAlpha(1);
        },
        [weak = ui::weakSelf(this)](bool) {
            auto self = weak.lock();
            if (!self) return;
            // Hidden only when the fade is over, as hiding them at the start would cut it short.
            self->searchButton_->setHidden(true);
            self->settingsButton_->setHidden(true);
        });
}

void CollageViewController::initTagView() {
    const double w = view()->bounds().width();
    // The search views are all made together, so the layer alone tells whether they exist. The
    // frames and the unhiding after this block run on every call.
    if (!tagShadowLayer_) {
        tagShadowLayer_ = ui::GradientLayer::make();
        tagShadowLayer_->setContentsScale(ui::Screen::main().scale());
        const gfx::Color black = gfx::Color::p3(0, 0, 0);
        tagShadowLayer_->setColors({black, black, black.withAlpha(0)});
        // Solid black down to nine tenths of the height, then a fade to clear. With a safe top of
        // 47 the layer is 47 + 69 + 30 + 50 = 196 high, so the fade takes the last 19.6 points.
        tagShadowLayer_->setLocations({0, 0.9, 1});
        tagShadowLayer_->setStartPoint({0.5, 0});
        tagShadowLayer_->setEndPoint({0.5, 1});
        tagShadowLayer_->setHidden(true);
        // Added before the field, the list and the Done button, so it covers the catalogue but
        // lies beneath them.
        view()->layer()->addSublayer(tagShadowLayer_);

        tagBodyView_ = makeSearchBody();
        tagBodyView_->setAlpha(0);
        view()->addSubview(tagBodyView_);
        tagTextField_ = makeSearchField(ui::sharedSelf(this));
        tagBodyView_->addSubview(tagTextField_);

        // The list looks the catalogue up through a weak reference when it needs it, and gets null
        // once the screen is gone.
        tagListView_ = makeTagList(gfx::Rect{0, safeTop() + 54 + 15, w, 30},
                                   [weak = ui::weakSelf(this)]() -> std::shared_ptr<PhotoLabView> {
                                       auto self = weak.lock();
                                       return self ? self->labView_ : nullptr;
                                   });
        tagListView_->setAlpha(0);
        view()->addSubview(tagListView_);

        doneButton_ = ui::make<ui::Button>(gfx::Rect{}, ui::ButtonType::Custom);
        doneButton_->setTitle(base::localized("Done"), ui::ControlState::Normal);
        doneButton_->titleLabel()->setFont(gfx::Font::systemFont(16, gfx::Font::Weight::Medium));
        doneButton_->setTitleColor(accentGreen(), ui::ControlState::Normal);
        doneButton_->addTarget(
            [weak = ui::weakSelf(this)](ui::Control& sender, const ui::Event*) {
                if (auto self = weak.lock()) self->doneAction(&sender);
            },
            ui::ControlEvents::TouchUpInside);
        // Measured with ample room, so the button fits the title in whatever language. A title 40
        // wide gives a button of 70 centred at w - 35, its right edge on the view's edge. The 27
        // centres it in the 54-point strip above the tag list.
        const double titleWidth = doneButton_->titleLabel()->sizeThatFits({999, 999}).width;
        doneButton_->setBounds({0, 0, titleWidth + 30, 40});
        doneButton_->setCenter({w - (titleWidth + 30) / 2, safeTop() + 27});
        doneButton_->setAlpha(0);
        view()->addSubview(doneButton_);
    }
    tagShadowLayer_->setFrame({0, 0, w, frame::maxY(*tagListView_) + 50});
    // Reaches from 15 to the Done button's left edge, so that button must be placed already. Its
    // middle, 9 + 18 = 27 below the safe top, lines up with the button's.
    tagBodyView_->setFrame({15, safeTop() + 9, frame::x(*doneButton_) - 15, 36});
    tagTextField_->setFrame({15, 0, frame::width(*tagBodyView_) - 30, frame::height(*tagBodyView_)});
    tagBodyView_->setHidden(false);
    tagListView_->setHidden(false);
    doneButton_->setHidden(false);
    tagShadowLayer_->setHidden(false);
}

void CollageViewController::doneAction(ui::Control* sender) {
    if (sender) sender->setEnabled(false);
    if (tagTextField_) tagTextField_->endEditing(true);
    // The search views are checked for null because they do not exist before the first search.
    if (tagShadowLayer_) tagShadowLayer_->setHidden(true);
    labView_->endSearch();
    searchButton_->setHidden(false);
    // Opening the search both faded and hid the two buttons, so both have to be undone.
    searchButton_->setAlpha(1);
    settingsButton_->setHidden(false);
    settingsButton_->setAlpha(1);
    if (tagBodyView_) tagBodyView_->setHidden(true);
    if (tagListView_) tagListView_->setHidden(true);
    if (doneButton_) doneButton_->setHidden(true);
    if (sender) sender->setEnabled(true);
}

void CollageViewController::shareExtensionAction(const base::Notification& notification) {
    // The names come from the notification itself; the inbox is not read here.
    pushGridEditor(namesIn(notification.objectValue));
}

void CollageViewController::textFieldDidChangeNotify(const base::Notification& notification) {
    searchTextDidChange(notification, tagTextField_.get(), labView_.get());
}

bool CollageViewController::textFieldShouldBeginEditing(ui::TextField&) { return true; }

bool CollageViewController::textFieldShouldReturn(ui::TextField& field) {
    // Return only closes the keyboard. The search stays open until Done, and its text has already
    // been followed through the change notifications.
    field.endEditing(true);
    return true;
}

}  // namespace vl
