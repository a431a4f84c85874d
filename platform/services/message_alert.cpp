/*
 * Queues message requests and shows them one at a time, and looks programs up on the search path.
 * showMessageAlert appends a request and calls showNext, which does nothing while a window is up
 * and otherwise moves the front request into a new controller and window. The button and
 * dismissMessageAlert both end in dismissNow, whose callback clears the shared queue state, runs
 * the caller's callback and calls showNext again, until nothing waits. The queue has no lock, so
 * calls have to come from one thread.
 */
#include "platform/services/message_alert.h"

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <deque>
#include <memory>
#include <string_view>

#include "platform/base/dispatch.h"
#include "platform/base/localization.h"
#include "platform/base/log.h"
#include "platform/services/screen_kit.h"
#include "platform/ui/make.h"
#include "platform/ui/screen.h"
#include "platform/ui/view_controller.h"
#include "platform/ui/window.h"

namespace services {

namespace {

constexpr double kCardWidth = 270;
constexpr double kButtonHeight = 44;

class MessageAlertController : public ui::ViewController {
public:
    MessageAlertController(std::string title, std::string message, std::function<void()> ok)
        : titleText_(std::move(title)), messageText_(std::move(message)), ok_(std::move(ok)) {}

    const std::string& titleText() const { return titleText_; }
    const std::string& messageText() const { return messageText_; }

    // The flag is set and the callback moved out before it runs, so a second tap, or a dismissal
    // from inside the callback, finds nothing left to do.
    void dismissNow() {
        if (done_) return;
        done_ = true;
        auto ok = std::move(ok_);
        ok_ = {};
        if (ok) ok();
    }

    void viewDidLoad() override {
        ui::View& root = *view();
        root.setBackgroundColor(gfx::Color::white(0, 0.2));
        card_ = ui::make<ui::View>();
        card_->setBackgroundColor(gfx::Color::srgb255(242, 242, 242, 0.98));
        card_->layer()->setCornerRadius(14);
        card_->setClipsToBounds(true);
        root.addSubview(card_);
        title_ = kit::makeLabel(titleText_, kit::font(17, gfx::FontWeight::Semibold), kit::primaryText(),
                                gfx::TextAlignment::Center);
        title_->setNumberOfLines(0);
        card_->addSubview(title_);
        message_ = kit::makeLabel(messageText_, kit::font(13), kit::primaryText(), gfx::TextAlignment::Center);
        message_->setNumberOfLines(0);
        card_->addSubview(message_);
        hairline_ = ui::make<ui::View>();
        hairline_->setBackgroundColor(kit::separator());
        card_->addSubview(hairline_);
        ok_button_ = kit::makeTextButton(base::localized("OK"), true);
        // The controller owns the button, so a strong capture here could form a cycle. The locked
        // pointer keeps the controller alive while dismissNow runs.
        kit::onTap(*ok_button_, [w = weakSelf<MessageAlertController>()] {
            if (auto self = w.lock()) self->dismissNow();
        });
        card_->addSubview(ok_button_);
    }

    // Stacks the parts with a running y and sizes the card to the result. With a title 21 high and
    // a message 16 high, the message starts at 45, the button at 81, and the card is 125 high.
    void viewDidLayoutSubviews() override {
        const gfx::Rect b = view()->bounds();
        const double textW = kCardWidth - 32;
        const double titleH = std::ceil(title_->sizeThatFits({textW, 1000}).height);
        const double messageH = std::ceil(message_->sizeThatFits({textW, 1000}).height);
        double y = 20;
        title_->setFrame({16, y, textW, titleH});
        y += titleH + 4;
        message_->setFrame({16, y, textW, messageH});
        y += messageH + 20;
        // One device pixel, 0.5 at a scale of 2. The lower bound of 1 keeps a scale of 0 from
        // dividing by zero.
        hairline_->setFrame({0, y, kCardWidth, 1.0 / std::max(1.0, ui::Screen::main().scale())});
        ok_button_->setFrame({0, y, kCardWidth, kButtonHeight});
        card_->setBounds({0, 0, kCardWidth, y + kButtonHeight});
        card_->setCenter({b.midX(), b.midY()});
    }

private:
    std::string titleText_, messageText_;
    std::function<void()> ok_;
    bool done_ = false;
    ui::ViewPtr card_, hairline_;
    std::shared_ptr<ui::Label> title_, message_;
    std::shared_ptr<ui::Button> ok_button_;
};

struct AlertQueue {
    struct Request {
        std::string title, message;
        std::function<void()> dismissed;
    };
    std::deque<Request> waiting;
    // Non-null while an alert is up; showNext reads it as the busy flag.
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<MessageAlertController> controller;
};

AlertQueue& alerts() {
    static auto* q = new AlertQueue();
    return *q;
}

void showNext() {
    AlertQueue& q = alerts();
    if (q.window || q.waiting.empty()) return;
    AlertQueue::Request request = std::move(q.waiting.front());
    q.waiting.pop_front();
    auto dismissed = std::make_shared<std::function<void()>>(std::move(request.dismissed));
    q.controller = ui::makeController<MessageAlertController>(request.title, request.message, [dismissed] {
        AlertQueue& aq = alerts();
        if (aq.window) aq.window->setHidden(true);
        // Released on the next turn: this runs inside the alert's own button.
        base::DispatchQueue::main().async([window = std::move(aq.window), controller = std::move(aq.controller)] {});
        // Both must be null before the callback and showNext run, or the old alert would still
        // count as showing.
        aq.window.reset();
        aq.controller.reset();
        // The callback may itself call showMessageAlert. The nested showNext then shows the front
        // request, and the call below finds a window and returns.
        if (*dismissed) (*dismissed)();
        showNext();
    });
    q.window = ui::Window::make();
    q.window->setWindowLevel(ui::Window::LevelAlert);
    q.window->setRootViewController(q.controller);
    q.window->makeKeyAndVisible();
    q.window->layoutIfNeeded();
}

}  // namespace

void showMessageAlert(const std::string& title, const std::string& message, std::function<void()> dismissed) {
    base::log::warning(title + ": " + message);
    alerts().waiting.push_back({title, message, std::move(dismissed)});
    showNext();
}

bool isMessageAlertShowing() { return alerts().controller != nullptr; }

std::string showingMessageAlertTitle() {
    return alerts().controller ? alerts().controller->titleText() : std::string();
}

std::string showingMessageAlertMessage() {
    return alerts().controller ? alerts().controller->messageText() : std::string();
}

void dismissMessageAlert() {
    if (auto c = alerts().controller) c->dismissNow();
}

bool programIsInstalled(const std::string& program) {
    if (program.empty()) return false;
    if (program.find('/') != std::string::npos) return ::access(program.c_str(), X_OK) == 0;
    const char* env = std::getenv("PATH");
    // An empty PATH is treated like an unset one.
    const std::string_view path = env && *env ? env : "/usr/local/bin:/usr/bin:/bin";
    std::size_t start = 0;
    // The bound includes path.size() so that an empty last entry is seen: "/bin:" has size 5, and
    // the pass at start 5 yields the current folder. For "/bin", start becomes 5 with size 4 and
    // the loop ends.
    while (start <= path.size()) {
        std::size_t end = path.find(':', start);
        if (end == std::string_view::npos) end = path.size();
        std::string dir(path.substr(start, end - start));
        if (dir.empty()) dir = ".";
        const std::string candidate = dir + "/" + program;
        if (::access(candidate.c_str(), X_OK) == 0) return true;
        start = end + 1;
    }
    return false;
}

void showMissingProgramAlert(const std::string& title, const std::string& program, const std::string& purpose) {
    std::string message = "\u201c" + program + "\u201d, " + purpose + ", " +
                          base::localized("is not installed on this computer.");
    // Compares the whole string, so a full path to the same program gets no install hint.
    if (program == "xdg-open") message += " " + base::localized("Install the xdg-utils package, then try again.");
    showMessageAlert(title, message);
}

}  // namespace services
