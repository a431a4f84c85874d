#pragma once
// CustomScrollView: a scroll view that reports its touches to three blocks while swiping is
// allowed, so a host can draw on it (the template editor draws new text boxes this way).
//
// beganPoint records where the last touch began (in the view's own bounds space, that is content
// coordinates), on every touch-begin whether forwarding is on or not. While allowSwipe() is true,
// beganBlock, movedBlock and endedBlock receive the location of one of the event's touches on
// touch begin, move, and end or cancel. A drag of the canvas may cancel a touch that began in any
// subview, controls included.

#include <functional>

#include "platform/gfx/geometry.h"
#include "platform/ui/scroll_view.h"

namespace vl {

using CanvasTouchHandler = std::function<void(gfx::Point location)>;

class CustomScrollView : public ui::ScrollView {
public:
    gfx::Point beganPoint;
    CanvasTouchHandler beganBlock;
    CanvasTouchHandler movedBlock;
    CanvasTouchHandler endedBlock;   // also for cancelled touches

    bool allowSwipe() const { return allowSwipe_; }
    virtual void setAllowSwipe(bool allowSwipe) { allowSwipe_ = allowSwipe; }

    bool touchesShouldCancelInContentView(ui::View* view) override;
    void touchesBegan(const ui::TouchSet& touches, const ui::Event* event) override;
    void touchesMoved(const ui::TouchSet& touches, const ui::Event* event) override;
    void touchesEnded(const ui::TouchSet& touches, const ui::Event* event) override;
    void touchesCancelled(const ui::TouchSet& touches, const ui::Event* event) override;

private:
    gfx::Point locationOf(const ui::TouchSet& touches) const;
    bool allowSwipe_ = false;
};

}  // namespace vl
