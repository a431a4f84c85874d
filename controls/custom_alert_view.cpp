/*
 * Shows one alert or action sheet at a time in a window of its own and keeps the others waiting in
 * a queue shared by the class. show() queues the alert, finds a scene or window to host it, has
 * its views built by setup(), lays them out and runs the entry transition. A button, the cancel
 * button or a tap on the window ends in dismissWithAnimation(), whose completion tears the views
 * down and shows the next alert. While the class-wide animating flag is up, show() just queues, so
 * a path that raises it must lead to a completion that lowers it.
 */
#include "controls/custom_alert_view.h"

#include <algorithm>
#include <any>

#include "app/shell/control_colors.h"
#include "controls/custom_alert_view_controller.h"
#include "app/shell/view_frame.h"
#include "platform/base/localization.h"
#include "platform/base/log.h"
#include "platform/base/notification_center.h"
#include "platform/gfx/font.h"
#include "platform/ui/application.h"
#include "platform/ui/make.h"
#include "platform/ui/tap.h"
#include "platform/ui/view_animation.h"

namespace vl {

namespace {

// An alert stays in the queue while it is on screen and leaves it when its dismissal completes, so
// the queue's order also tells which alert follows. Nothing here is locked; use it from the main
// thread.
struct ClassState {
    std::vector<std::shared_ptr<CustomAlertView>> queue;
    std::shared_ptr<CustomAlertView> current;
    bool animating = false;
    // Observers that bring a waiting alert on screen once something can host it.
    base::ObserverToken sceneActivated, windowShown;
};

ClassState& state() {
    static ClassState* s = new ClassState();  // main-thread state that outlives every alert
    return *s;
}

gfx::Font fontNamed(const char* name, double size, gfx::FontWeight fallbackWeight) {
    if (auto font = gfx::Font::named(name, size)) return *font;
    return gfx::Font::systemFont(size, fallbackWeight);
}

// The first connected scene that is active in the foreground.
std::shared_ptr<ui::WindowScene> foregroundActiveScene() {
    for (const auto& scene : ui::Application::shared().connectedScenes())
        if (scene && scene->activationState() == ui::SceneActivationState::ForegroundActive) return scene;
    return nullptr;
}

// The application's main window: the bottom-most visible window at the normal level.
std::shared_ptr<ui::Window> mainWindow() {
    // Alert windows are put at LevelAlert, so one of them is not picked as the host for another.
    for (const auto& window : ui::Window::visibleWindows())
        if (window->windowLevel() == ui::Window::LevelNormal) return window;
    return nullptr;
}

// Height the label wants when wrapped to `width`, with 999 as the limit offered to it. On a 350 pt
// card the width passed is 310.
double fittedHeight(const std::shared_ptr<ui::Label>& label, double width) {
    return label->sizeThatFits({width, 999}).height;
}

}  // namespace

// --- CustomAlertButton ---------------------------------------------------------------------------------

void CustomAlertButton::setHighlighted(bool highlighted) { setAlpha(highlighted ? 0.7 : 1); }

// --- Making ----------------------------------------------------------------------------------------------

std::shared_ptr<CustomAlertView> CustomAlertView::alertViewWithImage(gfx::ImagePtr image, const std::string& title,
                                                                     const std::string& message) {
    auto alert = ui::make<CustomAlertView>();
    alert->image = std::move(image);
    alert->title = title;
    alert->message = message;
    alert->buttonItemHeight = 50;
    return alert;
}

std::shared_ptr<CustomAlertView> CustomAlertView::actionSheetView() {
    auto sheet = ui::make<CustomAlertView>();
    sheet->actionSheet = true;
    sheet->buttonItemHeight = 60;
    sheet->containerBgColor = gfx::Color::p3(15, 18, 30);
    sheet->buttonBgColor = gfx::Color::p3(25, 25, 25);
    sheet->buttonTextColor = gfx::Color::whiteColor();
    return sheet;
}

// An item's place in this list becomes its button's tag. setup() makes the buttons, so add items
// before show().
void CustomAlertView::addButtonWithTitle(const std::string& title, bool highlighted, CustomAlertHandler handler) {
    alertItems.push_back({title, highlighted, std::move(handler)});
}

std::shared_ptr<CustomAlertView> CustomAlertView::self() { return ui::sharedSelf(this); }

// --- Class-wide state ----------------------------------------------------------------------------------

std::vector<std::shared_ptr<CustomAlertView>>& CustomAlertView::sharedQueue() { return state().queue; }
std::shared_ptr<CustomAlertView> CustomAlertView::currentAlertView() { return state().current; }
void CustomAlertView::setCurrentAlertView(const std::shared_ptr<CustomAlertView>& alert) { state().current = alert; }
bool CustomAlertView::isAnimating() { return state().animating; }
void CustomAlertView::setAnimating(bool animating) { state().animating = animating; }

void CustomAlertView::waitForHost() {
    ClassState& s = state();
    // A token already held means the observers are in place, so several waiting alerts share one
    // pair.
    if (s.sceneActivated) return;
    base::log::info("CustomAlertView: no window to show an alert over; it waits");
    auto retry = [](const base::Notification&) {
        ClassState& st = state();
        // An alert on screen or in transition shows the next one when it leaves, so the observer
        // must not step in.
        if (st.animating || (st.current && st.current->visible_)) return;
        for (const auto& waiting : st.queue) {
            if (!waiting->visible_) {
                auto alert = waiting;  // show() may change the queue
                alert->show();
                break;
            }
        }
    };
    auto& center = base::NotificationCenter::defaultCenter();
    s.sceneActivated = center.addObserver(ui::kSceneDidActivate, nullptr, retry);
    s.windowShown = center.addObserver(ui::kWindowDidBecomeVisible, nullptr, retry);
}

// --- Showing ---------------------------------------------------------------------------------------------

void CustomAlertView::show() {
    auto me = self();
    if (!me) return;
    auto& queue = sharedQueue();
    // Queued before the tests below, so a request made at a bad moment is kept: the current
    // alert's end or waitForHost() picks it up. Calling show() twice does not queue it twice.
    if (std::find(queue.begin(), queue.end(), me) == queue.end()) queue.push_back(me);
    if (isAnimating() || visible_) return;
    if (auto current = currentAlertView(); current && current->visible_) {
        current->dismissWithAnimation(true);  // its end shows the next alert
        return;
    }

    // Where to show: the foreground-active scene, else over the main window; with neither, wait.
    auto scene = foregroundActiveScene();
    auto host = scene ? nullptr : mainWindow();
    if (!alertWindow_ && !scene && !host) {
        waitForHost();
        return;
    }
    ClassState& s = state();
    // A host is found. Clearing the tokens also lets waitForHost() register again another time,
    // since it returns while one is held.
    s.sceneActivated.reset();
    s.windowShown.reset();

    if (willShowHandler) willShowHandler(*this);
    visible_ = true;
    // Raised before the window is made and held until the entry completion, so a show() on another
    // alert meanwhile just joins the queue.
    setAnimating(true);
    setCurrentAlertView(me);

    if (!alertWindow_) {
        auto controller = ui::makeController<CustomAlertViewController>();
        controller->alertView = me;
        std::shared_ptr<ui::Window> window;
        if (scene) {
            window = ui::Window::make(scene);
        } else {
            window = ui::Window::make(host->frame());
            window->setWindowScene(host->windowScene());
        }
        window->setWindowLevel(ui::Window::LevelAlert);
        window->setRootViewController(controller);  // loads the alert as the controller's view: setup()
        window->setBackgroundColor(gfx::Color::displayP3(0, 0, 0, 0.3));
        alertWindow_ = window;
    }
    alertWindow_->makeKeyAndVisible();
    // setup() left the layout dirty; doing it now gives the container its real height, which the
    // sheet's transition reads to find its start and end positions.
    validateLayout();
    placeContainer();
    if (allowTapDismiss_) installTapDismiss();
    std::weak_ptr<CustomAlertView> weak = me;
    transitionInWithCompletion([weak](bool) {
        auto alert = weak.lock();
        // An alert answered while it was still entering keeps the flag for its own leaving.
        if (!alert || !alert->visible_ || alert->dismissing_) return;
        if (alert->didShowHandler) alert->didShowHandler(*alert);
        setAnimating(false);
    });
}

// Builds the views from the fields set so far; a title, message or item changed later does not
// reach views already built. Positions are left to validateLayout(), for which the last line marks
// the layout dirty.
void CustomAlertView::setup() {
    const bool sheet = actionSheet;
    containerView_ = ui::make<ui::View>();
    containerView_->setUserInteractionEnabled(true);
    containerView_->setClipsToBounds(true);
    containerView_->layer()->setCornerRadius(sheet ? 15 : 10);
    containerView_->setBackgroundColor(sheet ? containerBgColor : gfx::Color::whiteColor());
    addSubview(containerView_);

    if (image) {
        imageView_ = ui::make<ui::ImageView>();
        imageView_->setImage(image);
        containerView_->addSubview(imageView_);
    }
    if (!title.empty()) {
        titleLabel_ = ui::make<ui::Label>();
        titleLabel_->setTextAlignment(gfx::TextAlignment::Center);
        titleLabel_->setFont(fontNamed("AvenirNext-Medium", 18, gfx::FontWeight::Medium));
        titleLabel_->setTextColor(gfx::Color::displayP3(0.2, 0.2, 0.2));
        titleLabel_->setNumberOfLines(0);
        titleLabel_->setLineBreakMode(gfx::LineBreakMode::WordWrap);
        titleLabel_->setText(title);
        containerView_->addSubview(titleLabel_);
    } else if (titleLabel_) {
        titleLabel_->removeFromSuperview();
        titleLabel_.reset();
    }
    if (!message.empty()) {
        messageLabel_ = ui::make<ui::Label>();
        messageLabel_->setTextAlignment(gfx::TextAlignment::Center);
        messageLabel_->setBackgroundColor(std::nullopt);
        messageLabel_->setFont(fontNamed("AvenirNext-Regular", 16, gfx::FontWeight::Regular));
        messageLabel_->setTextColor(gfx::Color::p3(64, 64, 64));
        messageLabel_->setNumberOfLines(0);
        messageLabel_->setText(message);
        containerView_->addSubview(messageLabel_);
    } else if (messageLabel_) {
        messageLabel_->removeFromSuperview();
        messageLabel_.reset();
    }

    // The buttons belong to the alert, so a strong pointer in their actions would form a cycle and
    // keep both alive.
    std::weak_ptr<CustomAlertView> weak = self();
    if (sheet) {
        cancelView_ = ui::make<ui::View>();
        cancelView_->setBackgroundColor(buttonBgColor);
        containerView_->addSubview(cancelView_);
        cancelButton_ = ui::make<ui::Button>();
        cancelButton_->setTitle(base::localized("Cancel"));
        cancelButton_->setTitleColor(buttonTextColor);
        cancelButton_->titleLabel()->setFont(gfx::Font::systemFont(18));
        cancelButton_->addTarget(
            [weak](ui::Control& sender, const ui::Event*) {
                if (auto alert = weak.lock()) alert->cancelAction(&sender);
            },
            ui::ControlEvents::TouchUpInside);
        cancelView_->addSubview(cancelButton_);
    }

    for (std::size_t i = 0; i < alertItems.size(); ++i) {
        const CustomAlertItem& item = alertItems[i];
        auto button = ui::make<CustomAlertButton>();
        button->setTag(long(i));
        button->setTitle(item.title);
        button->titleLabel()->setFont(gfx::Font::systemFont(18));
        button->layer()->setCornerRadius(12);
        button->setClipsToBounds(true);
        button->addTarget(
            [weak](ui::Control& sender, const ui::Event*) {
                if (auto alert = weak.lock()) alert->buttonAction(sender);
            },
            ui::ControlEvents::TouchUpInside);
        if (sheet) {
            button->setTitleColor(buttonTextColor);
            button->setBackgroundColor(buttonBgColor);
        } else {
            button->setTitleColor(gfx::Color::whiteColor());
            button->setBackgroundColor(item.highlighted ? accentGreen() : gfx::Color::displayP3(0.2, 0.2, 0.2));
        }
        containerView_->addSubview(button);
        buttonArray_.push_back(button);
        // Separators go between rows, so three items get two lines, on the first and second
        // button.
        if (sheet && i + 1 < alertItems.size()) {
            auto line = ui::make<ui::View>();
            line->setBackgroundColor(containerBgColor);
            button->addSubview(line);
            lineArray_.push_back(line);
        }
    }
    invaliadateLayout();
}

void CustomAlertView::invaliadateLayout() {
    // validateLayout() does nothing until this flag is set and clears it when it runs, so call
    // this after changing anything that affects sizes.
    layoutDirty_ = true;
    setNeedsLayout();
}

void CustomAlertView::layoutSubviews() {
    validateLayout();
    ui::ControllerView::layoutSubviews();  // the alert controller's pass places the container
}

// The card layout walks down with y and sizes the container from where it ends. For a 390 x 844
// view, a title 25 high and one button of 50: w is 350, the title sits at 30, the button at 70, y
// ends at 130, and the card is 150 high at (20, 347).
void CustomAlertView::validateLayout() {
    if (!layoutDirty_ || !containerView_) return;
    layoutDirty_ = false;

    const gfx::Size view = bounds().size;
    // The shorter side is used, so turning the view leaves the width alone: a card gets 350 in
    // both 390 x 844 and 844 x 390. It stops growing at 414, while a sheet takes the whole side.
    double w = std::min(view.width, view.height) - (actionSheet ? 0 : 40);
    if (!actionSheet) w = std::min(w, 414.0);
    double y = 30;
    if (imageView_ && image) {
        const gfx::Size s = image->size();
        imageView_->setBounds({0, 0, s.width, s.height});
        imageView_->setCenter({w / 2, y + s.height / 2});
        y += s.height + 15;
    }
    for (const auto& label : {titleLabel_, messageLabel_}) {
        if (!label) continue;
        const double h = fittedHeight(label, w - 40);
        label->setFrame({20, y, w - 40, h});
        y += h + 15;
    }

    const double h = buttonItemHeight;
    for (std::size_t i = 0; i < buttonArray_.size(); ++i) {
        const auto& button = buttonArray_[i];
        if (actionSheet) {
            button->setFrame({0, double(i) * h, w, h});
        } else {
            button->setFrame({20, y, w - 40, h});
            y += h + 10;
        }
    }
    for (const auto& line : lineArray_) line->setFrame({0, h - 1, w, 1});

    // The entry animation works on the scale, and a frame is measured through the transform, so
    // the transform is cleared before the frame is set.
    containerView_->setTransform(gfx::AffineTransform::identity());
    if (actionSheet) {
        const double n = double(buttonArray_.size());
        const double b = safeAreaInsets().bottom;
        if (cancelView_) cancelView_->setFrame({0, n * h + 10, w, h + b});
        if (cancelButton_) cancelButton_->setFrame({0, 0, w, h});
        // Rows, a gap of 10, the cancel row with the bottom inset, and 15 to spare. Two items of
        // 60 with an inset of 34 give 120 + 10 + 60 + 34 + 15 = 239. The top is put at the view's
        // lower edge, out of sight until placed.
        containerView_->setFrame({0, view.height, w, n * h + 10 + h + b + 15});
    } else {
        containerView_->setFrame({(view.width - w) / 2, (view.height - (y + 20)) / 2, w, y + 20});
    }
}

void CustomAlertView::placeContainer() {
    if (!containerView_) return;
    const gfx::Size view = bounds().size;
    // The sheet rests with its last 15 below the view, which hides its lower rounded corners. At
    // 239 high in an 844 view it spans 620 to 859, and the cancel row, ending at 224 inside it,
    // meets the edge at 844.
    if (actionSheet)
        containerView_->setCenter({view.width / 2, view.height - frame::height(containerView_) / 2 + 15});
    else
        containerView_->setCenter({view.width / 2, view.height / 2});
}

// --- Transitions -------------------------------------------------------------------------------------------

void CustomAlertView::transitionInWithCompletion(std::function<void(bool finished)> completion) {
    // Nothing to animate, but the completion still has to run, because it is what lowers the
    // animating flag.
    if (!containerView_) {
        if (completion) completion(true);
        return;
    }
    const gfx::Size view = bounds().size;
    const double ch = frame::height(containerView_);
    if (actionSheet) {
        // show() has already put the sheet at its resting place, so it is moved back below the
        // view before sliding in.
        containerView_->setCenter({view.width / 2, view.height + ch / 2});
        auto container = containerView_;
        ui::animate(
            0.3, 0, ui::AnimationOptions::None,
            [&] { container->setCenter({view.width / 2, view.height - ch / 2 + 15}); },
            [completion](bool finished) {
                if (completion) completion(finished);
            });
        return;
    }
    auto bounce = ui::KeyframeAnimation::make("transform.scale");
    // Over 0.5 s the scale passes 1.2 at 0.2 s and 0.9 at 0.3 s before settling at 1. Four values
    // make three spans, hence three timing functions.
    bounce->values = {0.01, 1.2, 0.9, 1.0};
    bounce->keyTimes = {0, 0.4, 0.6, 1};
    bounce->timingFunctions = {ui::TimingFunction::linear(), ui::TimingFunction::linear(),
                               ui::TimingFunction::easeOut()};
    bounce->duration = 0.5;
    // The completion travels with the animation. Its stored type must stay
    // std::function<void(bool)>, or the any_cast in animationDidStop() yields null and the
    // completion is lost.
    bounce->userInfo["handler"] = completion;
    bounce->delegate = std::shared_ptr<ui::AnimationDelegate>(self(), static_cast<ui::AnimationDelegate*>(this));
    ui::startAnimation(*containerView_->layer(), bounce, "bounce");
}

void CustomAlertView::animationDidStop(ui::LayerAnimation& animation, bool finished) {
    auto it = animation.userInfo.find("handler");
    if (it == animation.userInfo.end()) return;
    auto handler = std::any_cast<std::function<void(bool)>>(&it->second);
    if (handler && *handler) {
        // Taken out and erased before it runs, so a second stop report for the same animation
        // finds no handler, and the map is not touched after the call.
        auto run = std::move(*handler);
        animation.userInfo.erase(it);
        run(finished);
    }
}

void CustomAlertView::transitionOutWithCompletion(std::function<void(bool finished)> completion) {
    auto done = [completion](bool finished) {
        if (completion) completion(finished);
    };
    if (!containerView_) {
        done(true);
        return;
    }
    auto container = containerView_;
    if (actionSheet) {
        const gfx::Size view = bounds().size;
        const double ch = frame::height(container);
        ui::animate(0.3, 0, ui::AnimationOptions::None,
                    [&] { container->setCenter({view.width / 2, view.height + ch / 2}); }, done);
    } else {
        // The alpha need not be restored: teardown() drops this container and setup() makes a new
        // one.
        ui::animate(0.2, [&] { container->setAlpha(0); }, done);
    }
}

// --- Dismissing ----------------------------------------------------------------------------------------------

void CustomAlertView::dismissWithAnimation(bool animated) {
    auto me = self();
    // A second call while the alert is leaving stops here, so one dismissal runs one completion.
    if (!me || dismissing_) return;
    // Remembered now because the completion clears visible_ before it needs to know. An alert that
    // was still waiting leaves the queue with no transition and no handlers.
    const bool wasVisible = visible_;
    if (wasVisible && willDismissHandler) willDismissHandler(*this);
    dismissing_ = true;

    // Holds the alert strongly: erasing it from the queue may drop the last other reference while
    // this still runs.
    auto completion = [me, wasVisible](bool) {
        me->visible_ = false;
        me->teardown();
        if (currentAlertView() == me) setCurrentAlertView(nullptr);

        auto& queue = sharedQueue();
        std::shared_ptr<CustomAlertView> next;
        auto it = std::find(queue.begin(), queue.end(), me);
        if (it != queue.end()) {
            // The follower is read before erase() invalidates the iterator. With A, B, C queued, C
            // follows B; when C itself leaves there is no follower, and the back of the queue, B,
            // is taken below.
            if (it + 1 != queue.end()) next = *(it + 1);
            queue.erase(it);
        }
        me->dismissing_ = false;
        // Only the alert on screen holds the flag; a waiting one that is dismissed leaves it alone.
        if (wasVisible) setAnimating(false);

        if (!wasVisible) return;
        if (me->didDismissHandler) me->didDismissHandler(*me);
        if (!next && !queue.empty()) next = queue.back();
        // show() returns early while the animating flag is up, which is why the flag is lowered
        // before this point.
        if (next) next->show();
    };
    if (wasVisible && animated) {
        setAnimating(true);
        transitionOutWithCompletion(completion);
    } else {
        // Without a transition the completion runs at once, so the next alert may already be up
        // when this call returns.
        completion(true);
    }
}

// Undoes setup() and the window, so that the next show() starts from nothing. The arrays must be
// emptied because setup() appends to them.
void CustomAlertView::teardown() {
    if (cancelButton_) cancelButton_->removeFromSuperview();
    if (cancelView_) cancelView_->removeFromSuperview();
    if (containerView_) containerView_->removeFromSuperview();
    cancelButton_.reset();
    cancelView_.reset();
    containerView_.reset();
    imageView_.reset();
    titleLabel_.reset();
    messageLabel_.reset();
    buttonArray_.clear();
    lineArray_.clear();
    windowTapGesture_.reset();
    // Moving the pointer out leaves alertWindow_ null, which makes the next show() choose a host
    // and build a window again.
    if (auto window = std::move(alertWindow_)) {
        window->setHidden(true);
        window->setRootViewController(nullptr);  // the alert leaves the window with its controller
    }
}

// --- Actions ----------------------------------------------------------------------------------------------------

void CustomAlertView::buttonAction(ui::Control& sender) {
    // Both are held to the end, since the action or the dismissal may release the alert or its
    // button while they are still used below.
    auto me = self();
    auto keep = ui::sharedSelf(&sender);
    sender.setEnabled(false);
    // Raised before the action, so an alert the action shows is queued and comes up after this one
    // has left.
    setAnimating(true);
    const long index = sender.tag();
    if (index >= 0 && std::size_t(index) < alertItems.size()) {
        // The action is copied out of the list, so it may change alertItems while it runs.
        if (auto action = alertItems[std::size_t(index)].action) action(*this);
    }
    dismissWithAnimation(true);
    sender.setEnabled(true);
}

void CustomAlertView::cancelAction(ui::Control* sender) {
    auto me = self();
    std::shared_ptr<ui::Control> keep = sender ? ui::sharedSelf(sender) : nullptr;
    if (sender) sender->setEnabled(false);
    // The block runs before the flag is raised. Once the entry is over, an alert shown from the
    // block starts this one's dismissal through show(), and the dismiss call below then finds
    // dismissing_ set and returns.
    if (auto block = cancelBlock) block(*this);
    setAnimating(true);
    dismissWithAnimation(true);
    if (sender) sender->setEnabled(true);
}

void CustomAlertView::windowTapAction(ui::GestureRecognizer& recognizer) {
    if (recognizer.state() != ui::GestureRecognizerState::Ended || !visible_ || dismissing_) return;
    // A card has no cancel button, so null is passed here and cancelAction() has to accept it.
    cancelAction(cancelButton_.get());
}

void CustomAlertView::setAllowTapDismiss(bool allow) {
    allowTapDismiss_ = allow;
    // Before the window exists this call does nothing; show() installs the recogniser later from
    // the stored flag.
    if (allow) installTapDismiss();
}

void CustomAlertView::installTapDismiss() {
    if (!alertWindow_) return;
    alertWindow_->setUserInteractionEnabled(true);
    alertWindow_->setMultipleTouchEnabled(true);
    // A repeated call finds the recogniser attached and stops, so one tap is not reported twice.
    if (windowTapGesture_ && windowTapGesture_->view() == alertWindow_.get()) return;
    std::weak_ptr<CustomAlertView> weak = self();
    windowTapGesture_ = std::make_shared<ui::TapGestureRecognizer>([weak](ui::GestureRecognizer& r) {
        if (auto alert = weak.lock()) alert->windowTapAction(r);
    });
    alertWindow_->addGestureRecognizer(windowTapGesture_);
}

}  // namespace vl
