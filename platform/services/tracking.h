#pragma once
// Tracking permission: whether the user lets the application track them across other companies'
// applications and websites, asked once through the platform's prompt and remembered.
//
// The answer is kept in <config>/permissions.json (key "tracking"), so the prompt is shown until
// the user answers it and never again afterwards. A request made while the application is not
// active shows nothing and reports NotDetermined, as the platform does; a request made while the
// prompt is up joins it (one prompt at a time). Completions run on the main queue.
//
// The prompt is a window at the alert level above the application's windows: a title, the
// application's reason (Info.json "NSUserTrackingUsageDescription"), and two buttons,
// "Don’t Allow" (Denied) and "Allow" (Authorized). This is a desktop application that keeps usage
// records on this computer, so the prompt asks for that: "Allow Vistaloom to keep usage records on
// this computer?"
//
// Main thread only, except trackingAuthorizationStatus(), which any thread may read.

#include <functional>
#include <string>

namespace services {

// Numbered as the platform numbers them.
enum class TrackingAuthorizationStatus { NotDetermined = 0, Restricted = 1, Denied = 2, Authorized = 3 };

class TrackingManager {
public:
    using Completion = std::function<void(TrackingAuthorizationStatus)>;

    static TrackingAuthorizationStatus trackingAuthorizationStatus();
    static void requestTrackingAuthorization(Completion completion);

    // Whether the prompt is on screen now.
    static bool isPromptShown();
    // Answers the prompt on screen as a tap on its button would (true: "Allow"); false when no
    // prompt is shown.
    static bool answerPrompt(bool allow);
};

// The prompt's title: "Allow Vistaloom to keep usage records on this computer?"
std::string trackingPromptTitle();

// The texts of the prompt's buttons.
inline constexpr char kTrackingDenyTitle[] = "Don\u2019t Allow";
inline constexpr char kTrackingAllowTitle[] = "Allow";

}  // namespace services
