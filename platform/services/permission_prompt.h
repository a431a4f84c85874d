#pragma once
// Permission prompts: our own screens asking whether Vistaloom may use the photo library, the
// camera, or track activity across applications, and the remembered answers.
//
// The prompt is an alert in a window of its own at the alert level, over a dimmed screen: a title
// ("“Vistaloom” Would Like to Access Your Photos"), the reason (Info.json's usage description for
// the kind, else our own text), and two buttons, "Don't Allow" and "Allow". It is shown at most
// once per question: requests made while it is up wait for the same answer, and the answer is
// remembered for the user (base::UserDefaults::standard()) so that later requests get it at once.
//
//   photo library   answered through photos::PhotoLibrary, which keeps the answer under its own key;
//                   installPermissionPrompts() makes this prompt the library's
//   camera          services::CameraAuthorization, key kCameraAuthorizationKey
//   tracking        services::TrackingAuthorization, which forwards to services::TrackingManager
//                   (tracking.h: its own prompt and stored answer)
//
// Handlers arrive off the main thread (on a global queue), as the platform's do; callers hop to
// the main queue before touching views. The prompt itself is shown on the main thread.

#include <functional>
#include <string>

namespace services {

enum class PermissionKind { PhotoLibrary, Camera, Tracking };

// Numbered as the platform numbers them.
enum class AuthorizationStatus { NotDetermined = 0, Restricted = 1, Denied = 2, Authorized = 3 };

inline constexpr char kCameraAuthorizationKey[] = "VistaloomCameraAuthorization";

// Makes our prompt the photo library's (photos::PhotoLibrary::setAuthorizationPrompt). The
// application calls it once at start-up.
void installPermissionPrompts();

class PermissionPrompt {
public:
    // Shows the prompt for `kind` and calls `answer` once, on the main thread, with true for Allow.
    // A prompt shown while another is up waits behind it. Main thread only.
    static void show(PermissionKind kind, std::function<void(bool allow)> answer);
    // Whether a prompt is on screen, and for which kind.
    static bool isShowing();
    static PermissionKind showingKind();
    // Answers the prompt on screen as its buttons do (for code and tests).
    static void answerShowing(bool allow);
    // How many prompts have been shown in this process.
    static int shownCount();

    // The texts of a kind's prompt.
    static std::string title(PermissionKind kind);
    static std::string message(PermissionKind kind);
};

class CameraAuthorization {
public:
    static AuthorizationStatus status();
    // Prompts when the status is not determined; `handler` gets whether access is granted.
    static void requestAccess(std::function<void(bool granted)> handler);
};

class TrackingAuthorization {
public:
    static AuthorizationStatus status();
    static void requestTrackingAuthorization(std::function<void(AuthorizationStatus status)> handler);
};

}  // namespace services
