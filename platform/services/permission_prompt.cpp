/*
 * Asks the user for access, one prompt at a time, and connects the camera, photo and tracking
 * layers to those prompts. PermissionPrompt::show queues a request and showNext puts the front one
 * in its own window; an answer from a button or from answerShowing clears the shared state,
 * reaches the requester's callback and brings up the next request. The queue has no lock, so the
 * hooks given to the camera and photo layers hop to the main queue before calling show. The
 * authorization classes keep no answer here and forward to the layer that does.
 */
#include "platform/services/permission_prompt.h"
#include "platform/services/tracking.h"

#include <algorithm>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/base/bundle.h"
#include "platform/base/dispatch.h"
#include "platform/base/localization.h"
#include "platform/base/log.h"
#include "platform/base/settings.h"
#include "platform/media/capture.h"
#include "platform/photos/library.h"
#include "platform/services/screen_kit.h"
#include "platform/ui/make.h"
#include "platform/ui/screen.h"
#include "platform/ui/view_animation.h"
#include "platform/ui/view_controller.h"
#include "platform/ui/window.h"

namespace services {

namespace {

constexpr double kPanelWidth = 270;
constexpr double kButtonHeight = 44;

std::string appName() {
    std::string name = base::Bundle::main().displayName();
    return name.empty() ? std::string("Vistaloom") : name;
}

// A value that is missing, not a string or empty falls back to the localized default. Text found
// in the bundle is returned as it stands.
std::string infoText(const char* key, const char* fallback) {
    if (const base::Value* v = base::Bundle::main().infoValue(key); v && v->isString() && !v->string()->empty())
        return *v->string();
    return base::localized(fallback);
}

std::string denyTitle(PermissionKind kind) {
    return base::localized(kind == PermissionKind::Tracking ? kTrackingDenyTitle : "Don\u2019t Allow");
}

// The prompt on screen: a window at the alert level over everything.
class PromptController : public ui::ViewController {
public:
    PromptController(PermissionKind kind, std::function<void(bool)> answered)
        : kind_(kind), answered_(std::move(answered)) {}

    PermissionKind kind() const { return kind_; }
    // Delivers at most one answer: the flag is set and the callback moved out first, so a second
    // tap, or a call made from inside the callback, is ignored.
    void answer(bool allow) {
        if (done_) return;
        done_ = true;
        auto answered = std::move(answered_);
        answered_ = {};
        if (answered) answered(allow);
    }

    void viewDidLoad() override {
        ui::View& root = *view();
        root.setBackgroundColor(gfx::Color::white(0, 0.2));
        panel_ = ui::make<ui::View>();
        panel_->setBackgroundColor(gfx::Color::srgb255(242, 242, 242, 0.98));
        panel_->layer()->setCornerRadius(14);
        panel_->setClipsToBounds(true);
        root.addSubview(panel_);
        title_ = kit::makeLabel(PermissionPrompt::title(kind_), kit::font(17, gfx::FontWeight::Semibold),
                                kit::primaryText(), gfx::TextAlignment::Center);
        title_->setNumberOfLines(0);
        panel_->addSubview(title_);
        message_ = kit::makeLabel(PermissionPrompt::message(kind_), kit::font(13), kit::primaryText(),
                                  gfx::TextAlignment::Center);
        message_->setNumberOfLines(0);
        panel_->addSubview(message_);
        hairline_ = ui::make<ui::View>();
        hairline_->setBackgroundColor(kit::separator());
        panel_->addSubview(hairline_);
        divider_ = ui::make<ui::View>();
        divider_->setBackgroundColor(kit::separator());
        panel_->addSubview(divider_);
        deny_ = kit::makeTextButton(denyTitle(kind_));
        allow_ = kit::makeTextButton(base::localized("Allow"), true);
        // Each button has only half the panel, 135 points, so a long translated title may shrink
        // to 70% of its font size.
        for (auto* b : {deny_.get(), allow_.get()}) {
            b->titleLabel()->setAdjustsFontSizeToFitWidth(true);
            b->titleLabel()->setMinimumScaleFactor(0.7);
        }
        // Weak, because the controller owns the button whose handler this is. Locking it keeps the
        // controller alive until answer returns.
        kit::onTap(*deny_, [w = weakSelf<PromptController>()] {
            if (auto self = w.lock()) self->answer(false);
        });
        kit::onTap(*allow_, [w = weakSelf<PromptController>()] {
            if (auto self = w.lock()) self->answer(true);
        });
        panel_->addSubview(deny_);
        panel_->addSubview(allow_);
    }

    // Works down the panel with a running y. A title 42 high and a message 32 high put the message
    // at 66 and the buttons at 118, for a panel 162 high.
    void viewDidLayoutSubviews() override {
        const gfx::Rect b = view()->bounds();
        const double textW = kPanelWidth - 32;
        const double titleH = std::ceil(title_->sizeThatFits({textW, 1000}).height);
        const double messageH = std::ceil(message_->sizeThatFits({textW, 1000}).height);
        double y = 20;
        title_->setFrame({16, y, textW, titleH});
        y += titleH + 4;
        message_->setFrame({16, y, textW, messageH});
        y += messageH + 20;
        // Thickness of one device pixel, used as the hairline's height and the divider's width.
        // The lower bound of 1 avoids dividing by a zero scale.
        const double px = 1.0 / std::max(1.0, ui::Screen::main().scale());
        hairline_->setFrame({0, y, kPanelWidth, px});
        deny_->setFrame({0, y, kPanelWidth / 2, kButtonHeight});
        allow_->setFrame({kPanelWidth / 2, y, kPanelWidth / 2, kButtonHeight});
        divider_->setFrame({kPanelWidth / 2, y, px, kButtonHeight});
        const double h = y + kButtonHeight;
        // Bounds and center are set instead of the frame because showNext scales the panel by a
        // transform, and a frame would mix that scale into the size.
        panel_->setBounds({0, 0, kPanelWidth, h});
        panel_->setCenter({b.midX(), b.midY()});
    }

    ui::View* panel() const { return panel_.get(); }

private:
    PermissionKind kind_;
    std::function<void(bool)> answered_;
    bool done_ = false;
    ui::ViewPtr panel_, hairline_, divider_;
    std::shared_ptr<ui::Label> title_, message_;
    std::shared_ptr<ui::Button> deny_, allow_;
};

struct PromptQueue {
    struct Request {
        PermissionKind kind;
        std::function<void(bool)> answer;
    };
    std::deque<Request> waiting;
    // Set for as long as a prompt is up; showNext starts no other until it is null.
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<PromptController> controller;
    // Counts prompts put on screen. Requests still waiting are not in it.
    int shown = 0;
};

PromptQueue& prompts() {
    // Allocated once and never deleted, so no destructor runs on it at exit.
    static auto* q = new PromptQueue();
    return *q;
}

void showNext() {
    PromptQueue& q = prompts();
    if (q.window || q.waiting.empty()) return;
    PromptQueue::Request request = std::move(q.waiting.front());
    q.waiting.pop_front();
    ++q.shown;
    auto answer = std::make_shared<std::function<void(bool)>>(std::move(request.answer));
    q.controller = ui::makeController<PromptController>(request.kind, [answer](bool allow) {
        PromptQueue& pq = prompts();
        if (pq.window) pq.window->setHidden(true);
        // Released on the next turn: this call runs inside the prompt's own button.
        base::DispatchQueue::main().async([window = std::move(pq.window), controller = std::move(pq.controller)] {});
        // The queue has to look idle before the answer is delivered, since the callback may ask
        // for another permission and showNext returns early while a window is set.
        pq.window.reset();
        pq.controller.reset();
        // If the callback queues a new prompt, it goes behind those already waiting and the nested
        // showNext shows the front one. The call below then does nothing.
        if (*answer) (*answer)(allow);
        showNext();
    });
    q.window = ui::Window::make();
    q.window->setWindowLevel(ui::Window::LevelAlert);
    q.window->setRootViewController(q.controller);
    q.window->makeKeyAndVisible();
    // Lays the panel out at its final size first, so that the animation below changes only the
    // opacity and the scale.
    q.window->layoutIfNeeded();
    // The dimming fades in and the alert grows into place.
    ui::View* root = q.controller->view().get();
    // The panel is created in viewDidLoad, so it can be fetched only after the view has been
    // loaded.
    ui::View* panel = q.controller->panel();
    root->setAlpha(0);
    panel->setTransform(gfx::AffineTransform::scale(1.15, 1.15));
    // The block captures the two local pointers by reference, so it has to run before showNext
    // returns.
    ui::animate(0.2, 0, ui::AnimationOptions::CurveEaseOut, [&] {
        root->setAlpha(1);
        panel->setTransform(gfx::AffineTransform::identity());
    });
}

}  // namespace

// ---- PermissionPrompt ---------------------------------------------------------------------------------------

std::string PermissionPrompt::title(PermissionKind kind) {
    const std::string quoted = "\u201c" + appName() + "\u201d";
    switch (kind) {
        case PermissionKind::PhotoLibrary: return quoted + " " + base::localized("Would Like to Access Your Photos");
        case PermissionKind::Camera: return quoted + " " + base::localized("Would Like to Access the Camera");
        // The tracking title comes whole from the tracking code, without the quoted name built
        // above.
        case PermissionKind::Tracking: return trackingPromptTitle();
    }
    // Reached only by a value outside the enumerators.
    return {};
}

std::string PermissionPrompt::message(PermissionKind kind) {
    switch (kind) {
        case PermissionKind::PhotoLibrary:
            return infoText("NSPhotoLibraryUsageDescription",
                            "Vistaloom shows the pictures and videos of your photo library folder so that you can "
                            "compose them. They stay on this computer.");
        case PermissionKind::Camera:
            return infoText("NSCameraUsageDescription", "Vistaloom uses the camera to take photos for your compositions.");
        case PermissionKind::Tracking:
            return infoText("NSUserTrackingUsageDescription",
                            "Vistaloom keeps its usage records on this computer and shares them with no one.");
    }
    return {};
}

// With nothing on screen the prompt is up before this returns; otherwise the request waits its
// turn. The answer arrives later through the callback.
void PermissionPrompt::show(PermissionKind kind, std::function<void(bool allow)> answer) {
    prompts().waiting.push_back({kind, std::move(answer)});
    showNext();
}

bool PermissionPrompt::isShowing() { return prompts().controller != nullptr; }

// Gives PhotoLibrary when no prompt is up, so that value means something only while isShowing() is
// true.
PermissionKind PermissionPrompt::showingKind() {
    return prompts().controller ? prompts().controller->kind() : PermissionKind::PhotoLibrary;
}

void PermissionPrompt::answerShowing(bool allow) {
    // The local copy keeps the controller alive through answer, which makes the queue give up its
    // own reference.
    if (auto c = prompts().controller) c->answer(allow);
}

int PermissionPrompt::shownCount() { return prompts().shown; }

// The camera's answer is kept by the media layer (its capture devices ask it before they start);
// these forward to it, with our prompt as the one it asks through.
namespace {
// Called from installPermissionPrompts and from each camera request; the once flag makes the
// repeated calls harmless and sets the hook a single time.
void installCameraPrompt() {
    static std::once_flag once;
    std::call_once(once, [] {
        media::CaptureDevice::setAccessPrompt([](std::function<void(bool)> answer) {
            // The prompt queue and its windows belong to the main thread, so the request is moved
            // there whatever thread the capture layer calls from.
            base::DispatchQueue::main().async([answer = std::move(answer)] {
                PermissionPrompt::show(PermissionKind::Camera, answer);
            });
        });
    });
}
}  // namespace

void installPermissionPrompts() {
    installCameraPrompt();
    photos::PhotoLibrary::shared().setAuthorizationPrompt([](std::function<void(bool)> answer) {
        base::DispatchQueue::main().async([answer = std::move(answer)] {
            PermissionPrompt::show(PermissionKind::PhotoLibrary, answer);
        });
    });
}

// ---- Camera and tracking ------------------------------------------------------------------------------------

AuthorizationStatus CameraAuthorization::status() {
    // The cast carries the number over unchanged, so both enums must give the same number to the
    // same state. The tracking casts below rely on this too.
    return static_cast<AuthorizationStatus>(media::CaptureDevice::authorizationStatus());
}

void CameraAuthorization::requestAccess(std::function<void(bool granted)> handler) {
    // Installed first, so that a request made before installPermissionPrompts still has a prompt
    // to ask through.
    installCameraPrompt();
    media::CaptureDevice::requestAccess(std::move(handler));
}

// Tracking has one authority, the tracking manager (its prompt and its stored answer); these
// forward to it so both names give the same answer.
AuthorizationStatus TrackingAuthorization::status() {
    return static_cast<AuthorizationStatus>(TrackingManager::trackingAuthorizationStatus());
}

void TrackingAuthorization::requestTrackingAuthorization(std::function<void(AuthorizationStatus status)> handler) {
    // Wraps the handler to convert the status type. An empty handler is allowed: the request is
    // still made and its result dropped.
    TrackingManager::requestTrackingAuthorization([handler = std::move(handler)](TrackingAuthorizationStatus s) {
        if (handler) handler(static_cast<AuthorizationStatus>(s));
    });
}

}  // namespace services
