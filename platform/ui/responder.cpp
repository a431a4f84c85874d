#include "platform/ui/responder.h"

#include "platform/ui/touch.h"
#include "platform/ui/view.h"

namespace ui {

namespace {
// The first responder. Touched only on the main thread, like every responder.
Responder* gFirstResponder = nullptr;
}  // namespace

Responder::~Responder() {
    if (gFirstResponder == this) gFirstResponder = nullptr;
}

void Responder::touchesBegan(const TouchSet& touches, const Event* event) {
    if (Responder* next = nextResponder()) next->touchesBegan(touches, event);
}

void Responder::touchesMoved(const TouchSet& touches, const Event* event) {
    if (Responder* next = nextResponder()) next->touchesMoved(touches, event);
}

void Responder::touchesEnded(const TouchSet& touches, const Event* event) {
    if (Responder* next = nextResponder()) next->touchesEnded(touches, event);
}

void Responder::touchesCancelled(const TouchSet& touches, const Event* event) {
    if (Responder* next = nextResponder()) next->touchesCancelled(touches, event);
}

bool Responder::becomeFirstResponder() {
    if (gFirstResponder == this) return true;
    if (!canBecomeFirstResponder()) return false;
    if (gFirstResponder && !gFirstResponder->resignFirstResponder()) return false;
    // The previous responder's resignation may have made another one first meanwhile; this one wins.
    gFirstResponder = this;
    return true;
}

bool Responder::resignFirstResponder() {
    if (gFirstResponder != this) return true;
    if (!canResignFirstResponder()) return false;
    gFirstResponder = nullptr;
    return true;
}

Responder* Responder::currentFirstResponder() { return gFirstResponder; }

void Responder::setCurrentFirstResponder(Responder* responder) { gFirstResponder = responder; }

// --- Touch ---------------------------------------------------------------------------------------------

View* Touch::view() const { return view_.lock().get(); }

View* Touch::window() const { return window_.lock().get(); }

gfx::Point Touch::convert(gfx::Point p, const View* target) const {
    if (!target) return p;
    const auto root = window_.lock();
    return target->convertPointFrom(p, root.get());
}

gfx::Point Touch::locationInView(const View* view) const { return convert(location_, view); }

gfx::Point Touch::previousLocationInView(const View* view) const { return convert(previous_, view); }

TouchSet Event::touchesForView(const View* view) const {
    TouchSet out;
    for (const auto& t : touches_) {
        if (t && t->view() == view) out.push_back(t);
    }
    return out;
}

}  // namespace ui
