#include "platform/services/tracking.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/bundle.h"
#include "platform/base/dispatch.h"
#include "platform/base/localization.h"
#include "platform/base/notification_center.h"
#include "platform/base/paths.h"
#include "platform/base/settings.h"
#include "platform/gfx/font.h"
#include "platform/ui/application.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/make.h"
#include "platform/ui/screen.h"
#include "platform/ui/window.h"

namespace services {

namespace {

constexpr char kStatusKey[] = "tracking";

base::UserDefaults& permissions() { return base::UserDefaults::atPath(base::paths::configDirectory() / "permissions.json"); }

TrackingAuthorizationStatus statusFrom(std::int64_t n) {
    switch (n) {
        case 1: return TrackingAuthorizationStatus::Restricted;
        case 2: return TrackingAuthorizationStatus::Denied;
        case 3: return TrackingAuthorizationStatus::Authorized;
        default: return TrackingAuthorizationStatus::NotDetermined;
    }
}

// The prompt on screen and the completions waiting for its answer (main thread only).
struct Prompt {
    std::shared_ptr<ui::Window> window;
    std::vector<TrackingManager::Completion> waiting;
};
Prompt*& currentPrompt() {
    static Prompt* prompt = nullptr;
    return prompt;
}

void finish(bool allow) {
    Prompt* prompt = currentPrompt();
    if (!prompt) return;
    currentPrompt() = nullptr;
    const auto status = allow ? TrackingAuthorizationStatus::Authorized : TrackingAuthorizationStatus::Denied;
    // A failed write is logged by the store; the prompt then comes back at the next launch.
    (void)permissions().set(kStatusKey, base::Value(int(status)));
    std::unique_ptr<Prompt> owned(prompt);
    if (owned->window) owned->window->setHidden(true);
    for (auto& completion : owned->waiting) {
        if (completion) base::DispatchQueue::main().async([completion, status] { completion(status); });
    }
    // The window goes once the tap that answered has been handled.
    base::DispatchQueue::main().async([window = std::move(owned->window)] {});
}

std::string appName() {
    const std::string name = base::Bundle::main().displayName();
    return name.empty() ? std::string("this app") : name;
}

}  // namespace

// A desktop application that keeps its usage records on this computer asks for just that.
std::string trackingPromptTitle() {
    return base::localized("Allow") + " " + appName() + " " + base::localized("to keep usage records on this computer?");
}

namespace {

std::shared_ptr<ui::Window> makePromptWindow() {
    auto window = ui::Window::make();
    window->setWindowLevel(ui::Window::LevelAlert);
    window->setBackgroundColor(gfx::Color::white(0, 0.4));

    const gfx::Rect screen = ui::Screen::main().bounds();
    const double cardWidth = 270, inset = 16, buttonHeight = 44;
    auto title = ui::make<ui::Label>(gfx::Rect{inset, 20, cardWidth - 2 * inset, 0});
    title->setFont(gfx::Font::systemFont(17, gfx::Font::Weight::Semibold));
    title->setNumberOfLines(0);
    title->setTextAlignment(gfx::TextAlignment::Center);
    title->setTextColor(gfx::Color::black());
    title->setText(trackingPromptTitle());
    gfx::Size t = title->sizeThatFits({cardWidth - 2 * inset, 9999});
    title->setFrame({inset, 20, cardWidth - 2 * inset, t.height});

    std::string reason;
    if (const base::Value* v = base::Bundle::main().infoValue("NSUserTrackingUsageDescription")) reason = v->stringValue();
    if (reason.empty()) reason = "Your choice is kept on this computer.";
    auto message = ui::make<ui::Label>(gfx::Rect{inset, title->frame().maxY() + 6, cardWidth - 2 * inset, 0});
    message->setFont(gfx::Font::systemFont(13));
    message->setNumberOfLines(0);
    message->setTextAlignment(gfx::TextAlignment::Center);
    message->setTextColor(gfx::Color::black());
    message->setText(base::localized(reason));
    gfx::Size m = message->sizeThatFits({cardWidth - 2 * inset, 9999});
    message->setFrame({inset, title->frame().maxY() + 6, cardWidth - 2 * inset, m.height});

    const double buttonsTop = message->frame().maxY() + 20;
    const double cardHeight = buttonsTop + 2 * buttonHeight;
    auto card = ui::make<ui::View>(gfx::Rect{(screen.width() - cardWidth) / 2, (screen.height() - cardHeight) / 2,
                                             cardWidth, cardHeight});
    card->setBackgroundColor(gfx::Color::srgb255(242, 242, 242, 0.98));
    card->layer()->setCornerRadius(14);
    card->setClipsToBounds(true);
    card->addSubview(title);
    card->addSubview(message);

    const gfx::Color blue = gfx::Color::srgb255(0, 122, 255);
    const struct {
        const char* title;
        bool allow;
    } choices[] = {{kTrackingDenyTitle, false}, {kTrackingAllowTitle, true}};
    double y = buttonsTop;
    for (const auto& choice : choices) {
        auto line = ui::make<ui::View>(gfx::Rect{0, y, cardWidth, 0.5});
        line->setBackgroundColor(gfx::Color::srgb255(60, 60, 67, 0.29));
        card->addSubview(line);
        auto button = ui::make<ui::Button>(gfx::Rect{0, y, cardWidth, buttonHeight});
        button->setTitle(std::string(base::localized(choice.title)));
        button->setTitleColor(blue);
        button->setTitleColor(blue.withAlpha(0.4), ui::ControlState::Highlighted);
        button->titleLabel()->setFont(gfx::Font::systemFont(17));
        const bool allow = choice.allow;
        button->addTarget([allow](ui::Control&, const ui::Event*) { finish(allow); }, ui::ControlEvents::TouchUpInside);
        card->addSubview(button);
        y += buttonHeight;
    }
    window->addSubview(card);
    return window;
}

}  // namespace

TrackingAuthorizationStatus TrackingManager::trackingAuthorizationStatus() {
    return statusFrom(permissions().integerForKey(kStatusKey));
}

void TrackingManager::requestTrackingAuthorization(Completion completion) {
    const TrackingAuthorizationStatus status = trackingAuthorizationStatus();
    ui::Application& app = ui::Application::shared();
    const bool canAsk = app.isLaunched() && app.state() == ui::ApplicationState::Active;
    if (status != TrackingAuthorizationStatus::NotDetermined || (!canAsk && !currentPrompt())) {
        if (completion) base::DispatchQueue::main().async([completion, status] { completion(status); });
        return;
    }
    if (!currentPrompt()) {
        // A prompt still up when the application ends goes with it, unanswered.
        static base::ObserverToken onTerminate = base::NotificationCenter::defaultCenter().addObserver(
            ui::kApplicationWillTerminate, nullptr, [](const base::Notification&) {
                std::unique_ptr<Prompt> dropped(std::exchange(currentPrompt(), nullptr));
                if (!dropped) return;
                if (dropped->window) dropped->window->setHidden(true);
                for (auto& completion : dropped->waiting) {
                    if (completion) completion(TrackingAuthorizationStatus::NotDetermined);
                }
            });
        auto* prompt = new Prompt();
        prompt->window = makePromptWindow();
        currentPrompt() = prompt;
        // Shown without taking the key: the application's key window keeps its typing focus.
        prompt->window->setHidden(false);
    }
    currentPrompt()->waiting.push_back(std::move(completion));
}

bool TrackingManager::isPromptShown() { return currentPrompt() != nullptr; }

bool TrackingManager::answerPrompt(bool allow) {
    if (!currentPrompt()) return false;
    finish(allow);
    return true;
}

}  // namespace services
