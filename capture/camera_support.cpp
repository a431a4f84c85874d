/*
 * Builds the controls the capture screens share, crops their photos, runs their camera sessions
 * and hands finished shots to an editor. Session work combines a serial queue with a table of
 * numbered requests: a start or stop takes its number on the caller's thread, and a queued start
 * compares it with the latest before acting. Outcomes come back on the main queue. Editor makers
 * sit in a locked holder; a push copies one out, calls it and puts the result on the screen's
 * navigation stack, so makers have to be registered before a screen hands over.
 */
#include "capture/camera_support.h"

#include <cmath>
#include <cstdint>
#include <mutex>
#include <unordered_map>

#include "app/shell/picture_table.h"
#include "capture/take_mode_view_controller.h"
#include "controls/custom_blur_button.h"
#include "controls/gradient_bg_button.h"
#include "platform/base/dispatch.h"
#include "platform/base/localization.h"
#include "platform/base/log.h"
#include "platform/ui/animation.h"
#include "platform/ui/make.h"
#include "platform/ui/navigation_controller.h"
#include "toolkit/image_category.h"

namespace vl {

std::shared_ptr<CustomBlurButton> makeCameraBackButton(ui::ViewController& host) {
    auto back = ui::make<CustomBlurButton>(gfx::Rect{0, 0, 38, 38});
    back->setIcon(pictureNamed("back"));
    back->setIconSize({18, 18});
    back->bgBlurView()->setHidden(true);
    // The host is held weakly: a strong reference would let a screen that owns this button keep
    // itself alive through it.
    back->clickBlock = [weak = ui::weakSelf(&host)](CustomBlurButton&) {
        auto self = weak.lock();
        if (!self) return;
        if (auto* nav = self->navigationController()) nav->popViewControllerAnimated(true);
    };
    return back;
}

std::shared_ptr<GradientBgButton> makeCameraNextButton() {
    auto next = ui::make<GradientBgButton>(gfx::Rect{0, 0, 100, 40});
    next->setBackgroundColor(gfx::Color::p3(4, 178, 106));
    next->setImage(pictureNamed("next"), ui::ControlState::Normal);
    next->setClipsToBounds(true);
    // Half the height of 40, so the ends are full half circles; another height needs another
    // radius.
    next->layer()->setCornerRadius(20);
    next->setAlpha(0);
    return next;
}

std::shared_ptr<ui::Button> makeRetakeButton() {
    auto retake = ui::make<ui::Button>(gfx::Rect{0, 0, 100, 40});
    retake->setBackgroundColor(gfx::Color::p3(235, 239, 242));
    retake->setTitle(base::localized("Retake"));
    retake->titleLabel()->setFont(gfx::Font::systemFont(18, gfx::Font::Weight::Medium));
    retake->setTitleColor(gfx::Color::p3(26, 26, 26));
    retake->setClipsToBounds(true);
    retake->layer()->setCornerRadius(20);
    retake->setAlpha(0);
    return retake;
}

std::shared_ptr<PtTakeButton> makeShutter(bool round) {
    auto shutter = ui::make<PtTakeButton>(gfx::Rect{0, 0, 72, 72});
    if (round) {
        shutter->setClipsToBounds(true);
        // Half of 72, which turns the square into a circle.
        shutter->layer()->setCornerRadius(36);
    }
    return shutter;
}

gfx::Rect centredCropRect(double width, double height, float r) {
    const double w = std::trunc(width), h = std::trunc(height);
    // `!(r > 0)` also turns away NaN, which `r <= 0` would let through. The empty rectangle is
    // what cropPhotoToRatio tests for.
    if (w <= 0 || h <= 0 || !(r > 0)) return {};
    // Rounded to float like r, so a picture already of r's shape compares equal instead of
    // differing in digits r has lost.
    const float q = float(w) / float(h);
    // 1920 x 1080 at 0.75: q is about 1.78, the width becomes 1080 * 0.75 = 810 and x = (1920 -
    // 810) / 2 = 555.
    if (q > r) return {(w - h * r) / 2, 0, r * h, h};
    // Equal shapes come here too and keep everything. 300 x 500 at 0.75: the height becomes 300 /
    // 0.75 = 400 and y = 50.
    return {0, (h - w / r) / 2, w, w / r};
}

gfx::ImagePtr cropPhotoToRatio(const gfx::ImagePtr& photo, float r) {
    // Turned before it is measured: a picture stored sideways would otherwise give swapped sides
    // and be cut along the wrong axis.
    gfx::ImagePtr upright = ImageCategory::fixOrientation(photo);
    if (!upright) return nullptr;
    const gfx::Size px = upright->pixelSize();
    const gfx::Rect rect = centredCropRect(px.width, px.height, r);
    if (rect.isEmpty()) return nullptr;
    return ImageCategory::croppedImage(upright, rect);
}

void popAnimation(ui::Layer& layer) {
    auto bounce = ui::KeyframeAnimation::make("transform.scale");
    bounce->values = {1.0, 1.2, 0.8, 1.0};
    // Fractions of the duration: the peak of 1.2 comes at 0.12 s and the dip to 0.8 at 0.18 s.
    // Four values leave three intervals, hence three timing functions.
    bounce->keyTimes = {0, 0.4, 0.6, 1};
    bounce->timingFunctions = {ui::TimingFunction::linear(), ui::TimingFunction::linear(),
                               ui::TimingFunction::easeOut()};
    bounce->duration = 0.3;
    ui::startAnimation(layer, bounce, "bounce");
}

// ---- CameraStatusView ---------------------------------------------------------------------------------

void CameraStatusView::initView() {
    setBackgroundColor(gfx::Color::p3(26, 30, 42));
    setUserInteractionEnabled(false);
    messageLabel_ = ui::make<ui::Label>(gfx::Rect{});
    messageLabel_->setFont(gfx::Font::systemFont(16, gfx::Font::Weight::Medium));
    messageLabel_->setTextColor(gfx::Color::p3(235, 239, 242));
    messageLabel_->setTextAlignment(gfx::TextAlignment::Center);
    messageLabel_->setNumberOfLines(0);
    addSubview(messageLabel_);
    // Matches the initial status_ of Running, so nothing shows before the first setStatus.
    setHidden(true);
}

void CameraStatusView::layoutSubviews() {
    ui::View::layoutSubviews();
    // Leaves 10 pt on either side, 370 of a width of 390; a panel narrower than 20 gets a zero
    // width, not a negative one. Layout may come before the label exists.
    if (messageLabel_) messageLabel_->setFrame({10, 0, std::max(0.0, bounds().width() - 20), bounds().height()});
}

// Needs the label made by initView. Running leaves the old text in place, since the panel is
// hidden then.
void CameraStatusView::setStatus(CameraStatus status) {
    status_ = status;
    switch (status) {
        case CameraStatus::Running: break;
        case CameraStatus::NoCamera: messageLabel_->setText(base::localized("No camera")); break;
        case CameraStatus::NoAccess: messageLabel_->setText(base::localized("No access to the camera")); break;
    }
    setHidden(status == CameraStatus::Running);
}

// ---- Sessions -------------------------------------------------------------------------------------------

namespace {

// The sessions' starts and stops run one after the other in the order they were asked, on one
// serial queue: a stop asked just before a start (a screen that stops its camera between two
// shots) could otherwise run after it on a concurrent queue and leave the camera off. A start
// waits for the access answer, which comes on a queue of its own; it goes on only if no later start
// or stop was asked for the same session meanwhile.
base::DispatchQueue& sessionQueue() {
    static const auto queue = base::DispatchQueue::serial("camera sessions");
    return *queue;
}

// The latest request number of a session, keyed by an address that is compared and not followed.
// The count is shared by all sessions and does not restart, so a new session at a reused address
// cannot match an old request.
struct SessionRequests {
    std::mutex mutex;
    std::unordered_map<const media::CaptureSession*, std::uint64_t> latest;
    std::uint64_t count = 0;
};

SessionRequests& requests() {
    // Not freed, so work still on the queue while the process exits finds a live mutex.
    static auto* r = new SessionRequests();
    return *r;
}

// Numbers a request for `session`, the latest from now on.
std::uint64_t newRequest(const media::CaptureSession* session) {
    SessionRequests& r = requests();
    std::lock_guard lock(r.mutex);
    return r.latest[session] = ++r.count;
}

// A session without an entry has been stopped and forgotten, so any older start still waiting is
// refused.
bool isLatestRequest(const media::CaptureSession* session, std::uint64_t request) {
    SessionRequests& r = requests();
    std::lock_guard lock(r.mutex);
    const auto it = r.latest.find(session);
    return it != r.latest.end() && it->second == request;
}

// Forgets a stopped session whose stop is still its latest request.
void forgetStopped(const media::CaptureSession* session, std::uint64_t request) {
    SessionRequests& r = requests();
    std::lock_guard lock(r.mutex);
    if (const auto it = r.latest.find(session); it != r.latest.end() && it->second == request) r.latest.erase(it);
}

}  // namespace

// A null session returns without calling `done`. The queued blocks hold the session, so it
// outlives its caller's reference until they finish.
void startCameraSession(const std::shared_ptr<media::CaptureSession>& session, std::function<void(CameraStatus)> done) {
    if (!session) return;
    auto report = [done](CameraStatus status) {
        if (done) base::DispatchQueue::main().async([done, status] { done(status); });
    };
    // Numbered here and not on the queue, so the order of the calls decides. A start numbered 1
    // followed by a stop numbered 2 finds 2 as the latest and gives up.
    const std::uint64_t request = newRequest(session.get());
    sessionQueue().async([session, report, request] {
        if (!isLatestRequest(session.get(), request)) return;
        // Checked before access is requested, so a session without inputs brings up no prompt.
        if (session->inputs().empty()) return report(CameraStatus::NoCamera);
        media::CaptureDevice::requestAccess([session, report, request](bool granted) {
            sessionQueue().async([session, report, request, granted] {
                // Checked again, because other requests may have come while the access answer was
                // pending.
                if (!isLatestRequest(session.get(), request)) return;
                if (!granted) return report(CameraStatus::NoAccess);
                report(session->startRunning().ok() ? CameraStatus::Running : CameraStatus::NoCamera);
            });
        });
    });
}

void stopCameraSession(const std::shared_ptr<media::CaptureSession>& session, std::function<void()> done) {
    if (!session) return;
    const std::uint64_t request = newRequest(session.get());
    sessionQueue().async([session, done, request] {
        // Runs without a check for later requests: a start asked afterwards is queued behind it
        // and turns the camera on again.
        session->stopRunning();
        // Erases only its own number. Stop 5 followed by start 6 leaves 6 in the table; without
        // that test the start would find no entry and give up.
        forgetStopped(session.get(), request);
        if (done) base::DispatchQueue::main().async(done);
    });
}

// ---- Hand-off ---------------------------------------------------------------------------------------------

namespace {

struct Makers {
    std::mutex mutex;
    CaptureHandOff::ShotEditor shot;
    CaptureHandOff::StitchEditor stitch;
};
Makers& makers() {
    static auto* m = new Makers();
    return *m;
}

// Both hand-offs end here; `what` only names the hand-off in the warning. A missing editor is the
// reason logged even when the stack is missing too.
bool push(ui::ViewController& from, const std::shared_ptr<ui::ViewController>& editor, const char* what) {
    ui::NavigationController* nav = from.navigationController();
    if (!editor || !nav) {
        base::log::warning(std::string("the ") + what + " opens nothing: " +
                           (editor ? "the screen has no navigation stack" : "the template editor cannot take it"));
        return false;
    }
    nav->pushViewController(editor, true);
    return true;
}

}  // namespace

// Replaces the earlier maker; an empty one clears it.
void CaptureHandOff::registerShotEditor(ShotEditor maker) {
    std::lock_guard<std::mutex> l(makers().mutex);
    makers().shot = std::move(maker);
}

void CaptureHandOff::registerStitchEditor(StitchEditor maker) {
    std::lock_guard<std::mutex> l(makers().mutex);
    makers().stitch = std::move(maker);
}

bool CaptureHandOff::pushShotEditor(ui::ViewController& from, long shotType, const PickedMediaListPtr& images,
                                    double itemRatio) {
    ShotEditor maker;
    {
        // The lock covers only the copy. The maker runs outside it, since one that registered a
        // maker itself would otherwise deadlock on this mutex.
        std::lock_guard<std::mutex> l(makers().mutex);
        maker = makers().shot;
    }
    return push(from, maker ? maker(shotType, images, itemRatio) : nullptr, "camera template");
}

bool CaptureHandOff::pushStitchEditor(ui::ViewController& from, const PickedMediaListPtr& images) {
    StitchEditor maker;
    {
        std::lock_guard<std::mutex> l(makers().mutex);
        maker = makers().stitch;
    }
    return push(from, maker ? maker(images) : nullptr, "stitch");
}

}  // namespace vl
