#pragma once
// The on-screen keyboard as the application sees it: a panel of the device profile's keyboard
// height along the bottom of the screen that slides up when an input becomes the first responder
// and down when editing ends, announced with the platform's keyboard notifications.
//
// Showing (from hidden):   will-change-frame, will-show   at once;
//                          did-change-frame,  did-show    when the slide ends (0.25 s on base::Clock).
// Hiding (from shown):     will-change-frame, will-hide   at once;
//                          did-change-frame,  did-hide    when the slide ends.
// Showing for another input while shown posts the show sequence again with equal begin and end
// frames; a turn of the screen while shown posts it with the old and the new frame. A hide during
// the slide up drops the pending did-show (the did-hide follows), and the other way round.
//
// userInfo of every notification (a dictionary):
//   "UIKeyboardFrameBeginUserInfoKey", "UIKeyboardFrameEndUserInfoKey":
//       the frames in screen coordinates, as {"x", "y", "width", "height"} (see frameFromUserInfo);
//   "UIKeyboardAnimationDurationUserInfoKey": 0.25;
//   "UIKeyboardAnimationCurveUserInfoKey": 7;
//   "UIKeyboardIsLocalUserInfoKey": true.
// The object of the notifications is nullptr. Main thread only.

#include <functional>
#include <optional>

#include "platform/base/notification_center.h"
#include "platform/base/value.h"
#include "platform/gfx/geometry.h"

namespace ui {

class Keyboard {
public:
    static Keyboard& shared();

    static constexpr double kAnimationDuration = 0.25;
    static constexpr int kAnimationCurve = 7;

    // The first responder the keyboard serves, by identity (a text field, a text view: pass the
    // ui::Responder pointer). `resign` is how endEditing() asks it to give up; it should end by
    // calling hide(responder). Without it, endEditing() resigns the responder when it is the
    // current ui::Responder first responder.
    void show(const void* responder, std::function<void()> resign = {});
    // Hides the keyboard, whoever it was shown for.
    void hide();
    // Hides it only when it is shown for `responder` (an input that resigns).
    void hide(const void* responder);
    // Asks the first responder to resign (its `resign` call, else Responder::resignFirstResponder),
    // then hides what is still shown. True when the keyboard is hidden afterwards.
    bool endEditing();

    const void* responder() const { return responder_; }
    bool isVisible() const { return visible_; }
    // The frame where the keyboard is or is going (screen coordinates): at the bottom of the screen
    // when visible, just below it when hidden.
    gfx::Rect frame() const;
    // The profile's keyboard height for the screen's current orientation.
    double height() const;

    // A frame from a keyboard notification's userInfo (key: one of the frame keys below); nullopt
    // when absent or malformed.
    static std::optional<gfx::Rect> frameFromUserInfo(const base::Value& userInfo, const char* key);

private:
    Keyboard();
    void announce(gfx::Rect begin, gfx::Rect end, bool showing);  // by value: callers pass lastFrame_
    gfx::Rect shownFrame() const;
    gfx::Rect hiddenFrame() const;

    const void* responder_ = nullptr;
    std::function<void()> resign_;
    bool visible_ = false;
    gfx::Rect lastFrame_;  // the end frame of the latest announcement
    unsigned long generation_ = 0;
    base::ObserverToken screenObserver_;
};

inline constexpr char kKeyboardWillShow[] = "UIKeyboardWillShowNotification";
inline constexpr char kKeyboardDidShow[] = "UIKeyboardDidShowNotification";
inline constexpr char kKeyboardWillHide[] = "UIKeyboardWillHideNotification";
inline constexpr char kKeyboardDidHide[] = "UIKeyboardDidHideNotification";
inline constexpr char kKeyboardWillChangeFrame[] = "UIKeyboardWillChangeFrameNotification";
inline constexpr char kKeyboardDidChangeFrame[] = "UIKeyboardDidChangeFrameNotification";

inline constexpr char kKeyboardFrameBeginUserInfoKey[] = "UIKeyboardFrameBeginUserInfoKey";
inline constexpr char kKeyboardFrameEndUserInfoKey[] = "UIKeyboardFrameEndUserInfoKey";
inline constexpr char kKeyboardAnimationDurationUserInfoKey[] = "UIKeyboardAnimationDurationUserInfoKey";
inline constexpr char kKeyboardAnimationCurveUserInfoKey[] = "UIKeyboardAnimationCurveUserInfoKey";
inline constexpr char kKeyboardIsLocalUserInfoKey[] = "UIKeyboardIsLocalUserInfoKey";

}  // namespace ui
