#pragma once
// Between the controller classes of this folder; not for callers.

#include <functional>
#include <memory>

#include <string>

#include "platform/gfx/color.h"
#include "platform/gfx/context.h"
#include "platform/gfx/font.h"
#include "platform/gfx/geometry.h"
#include "platform/ui/view_controller.h"

namespace ui::detail {

void assertControllerOnMain(const char* what);

// A bar's title: one line in `font` and `color`, centred in `band` both ways, its tail truncated
// when it is wider (the navigation bar's title, the tab bar's item titles).
void drawBarTitle(gfx::BitmapContext& ctx, const std::string& title, const gfx::Font& font, const gfx::Color& color,
                  const gfx::Rect& band);

struct ControllerAccess {
    static void setMovingToParent(ViewController& c, bool moving) { c.movingToParent_ = moving; }
    static void setMovingFromParent(ViewController& c, bool moving) { c.movingFromParent_ = moving; }
    static void deliverSizeTransition(ViewController& c, gfx::Size size, TransitionCoordinator& coordinator) {
        c.deliverSizeTransition(size, coordinator);
    }
};

struct PresentationAccess {
    // The presenter goes away (or leaves its window) while it presents: the presentation ends at
    // once and the presented controllers disappear.
    static void tearDown(ViewController& presenter);
    // Ends at once, without animation, every presentation made by `root` or inside it, and what
    // those present in turn; the covered views stay where they are.
    static void tearDownWithin(ViewController& root);
    // The presented controller goes away (only while its presenter ends the presentation).
    static void forgetPresented(ViewController& presented);
    // Passes a size change of the presenter on to what it presents; `addFinisher` takes work that
    // runs once the new size is in place.
    static void forwardSizeTransition(ViewController& presenter, gfx::Size size, TransitionCoordinator& coordinator,
                                      const std::function<void(std::function<void()>)>& addFinisher);
    // What `c` presents over the whole window (FullScreen, OverFullScreen, Custom), else nullptr.
    static const ViewController* fullScreenPresented(const ViewController& c);

    static Presentation* presentationOf(ViewController& presenter);
    // Ends the link between the two and hands the presentation over.
    static std::shared_ptr<Presentation> takePresentation(ViewController& presenter, ViewController& presented);
    static void setBeingPresented(ViewController& c, bool v);
    static void setBeingDismissed(ViewController& c, bool v);
};

}  // namespace ui::detail
