#pragma once
// The responder chain: objects that can receive touches and be the first responder (the object
// that takes typed text). A touch handler that does not handle a touch passes it to the next
// responder, as the default implementations here do; a view's next responder is the controller
// that owns it as its root view, else its superview.

#include <memory>

#include "platform/ui/touch.h"

namespace ui {

class Responder : public std::enable_shared_from_this<Responder> {
public:
    virtual ~Responder();
    Responder(const Responder&) = delete;
    Responder& operator=(const Responder&) = delete;

    virtual Responder* nextResponder() const { return nullptr; }

    // Touch handlers. The defaults pass the touches on to the next responder.
    virtual void touchesBegan(const TouchSet& touches, const Event* event);
    virtual void touchesMoved(const TouchSet& touches, const Event* event);
    virtual void touchesEnded(const TouchSet& touches, const Event* event);
    virtual void touchesCancelled(const TouchSet& touches, const Event* event);

    // First responder. There is one in the process (the main thread's key input target); becoming
    // it makes the previous one resign first. A responder that is destroyed stops being it.
    virtual bool canBecomeFirstResponder() const { return false; }
    virtual bool canResignFirstResponder() const { return true; }
    // True when this responder is the first responder afterwards.
    virtual bool becomeFirstResponder();
    // True when this responder is not the first responder afterwards.
    virtual bool resignFirstResponder();
    bool isFirstResponder() const { return currentFirstResponder() == this; }
    static Responder* currentFirstResponder();

protected:
    Responder() = default;
    // Replaces the first responder without asking either side (forced end of editing).
    static void setCurrentFirstResponder(Responder* responder);
};

}  // namespace ui
