#pragma once
// Modal presentation: how a presented controller's view is placed over the presenting one.
//
// Styles (ViewController::setModalPresentationStyle), resolved against the width of the window:
// "regular" is a tablet window wider than 414 points, anything else is "compact".
//   FullScreen        covers the window. The covered view (the presenting side: the window root's
//                     view, or the view of the presentation below) leaves the window once the
//                     presentation has run, and comes back when it is dismissed; the presenting
//                     controller disappears and appears again.
//   PageSheet         compact: the whole width, from 10 points below the top safe-area inset to the
//   FormSheet         bottom. Regular: a centred sheet of the preferred content size, else 540 x 620
//   Automatic (-2)    points. Automatic resolves to PageSheet. The presenting side stays, dimmed.
//   CurrentContext    covers the view of the controller that defines the presentation context (see
//                     ViewController::definesPresentationContext; the window root's when none does),
//                     which leaves and comes back as for FullScreen.
//   OverCurrentContext  as CurrentContext, but the covered view stays and does not disappear.
//   OverFullScreen    covers the window; the covered view stays and does not disappear.
//   Custom            as OverFullScreen.
//   Popover           regular: a box of the preferred content size (else 320 x 480) next to the
//                     anchor (popoverPresentationController: a source view and rectangle), on the
//                     side the permitted arrow directions allow and where it fits; a tap outside it
//                     dismisses it. Compact: as PageSheet.
// Presentation slides the view up from below the container (popovers fade in) over
// kPresentationDuration on base::Clock; dismissal runs it backwards. Unanimated ones finish before
// present() / dismiss() return.

#include <memory>
#include <optional>

#include "platform/gfx/geometry.h"

namespace ui {

class View;

// Numbered as the platform numbers them.
enum class ModalPresentationStyle {
    FullScreen = 0,
    PageSheet = 1,
    FormSheet = 2,
    CurrentContext = 3,
    Custom = 4,
    OverFullScreen = 5,
    OverCurrentContext = 6,
    Popover = 7,
    None = -1,
    Automatic = -2,
};

// Bits as the platform numbers them; Unknown (none) shows no arrow.
namespace PopoverArrowDirection {
inline constexpr unsigned Up = 1u << 0;
inline constexpr unsigned Down = 1u << 1;
inline constexpr unsigned Left = 1u << 2;
inline constexpr unsigned Right = 1u << 3;
inline constexpr unsigned Any = Up | Down | Left | Right;
inline constexpr unsigned Unknown = ~0u;
}  // namespace PopoverArrowDirection

inline constexpr double kPresentationDuration = 0.3;
inline constexpr double kPopoverFadeDuration = 0.2;
inline constexpr double kSheetTopGap = 10;
inline constexpr gfx::Size kFormSheetSize{540, 620};
inline constexpr gfx::Size kDefaultPopoverSize{320, 480};
inline constexpr double kPopoverArrowLength = 13;
inline constexpr double kPopoverMargin = 10;

// Where a popover points to. The source view is held weakly; the rectangle is in its bounds space
// (an empty rectangle: its bounds), or in the window's space when there is no source view.
class PopoverPresentationController {
public:
    std::shared_ptr<View> sourceView() const { return sourceView_.lock(); }
    void setSourceView(const std::shared_ptr<View>& view) { sourceView_ = view; }
    gfx::Rect sourceRect() const { return sourceRect_; }
    void setSourceRect(const gfx::Rect& rect) { sourceRect_ = rect; }
    // The directions the arrow may point (the side of the box that faces the anchor); 0 means no
    // arrow: the box is centred on the anchor.
    unsigned permittedArrowDirections() const { return permittedArrowDirections_; }
    void setPermittedArrowDirections(unsigned directions) { permittedArrowDirections_ = directions; }
    // The direction chosen by the last placement (Unknown when there is no arrow).
    unsigned arrowDirection() const { return arrowDirection_; }

    // For the presentation: the anchor rectangle in `container`'s space (nullopt: no anchor).
    std::optional<gfx::Rect> anchorIn(const View* container) const;
    void setArrowDirection(unsigned direction) { arrowDirection_ = direction; }

private:
    std::weak_ptr<View> sourceView_;
    gfx::Rect sourceRect_;
    unsigned permittedArrowDirections_ = PopoverArrowDirection::Any;
    unsigned arrowDirection_ = PopoverArrowDirection::Unknown;
};

// The style a presentation takes in a window of that width class.
ModalPresentationStyle resolvedPresentationStyle(ModalPresentationStyle style, bool regularWidth);
// A tablet window wider than 414 points.
bool isRegularWidth(double windowWidth);

// Whether the covered view leaves the window (and its controller disappears) under `resolved`.
bool presentationRemovesCoveredView(ModalPresentationStyle resolved);

struct PresentationLayout {
    gfx::Rect frame;                                   // the presented view, in the container's space
    unsigned arrow = PopoverArrowDirection::Unknown;   // popovers: the arrow's direction
    double dimming = 0;                                // alpha of the black dimming behind a sheet
    double cornerRadius = 0;
};

// The placement of a presented view of the resolved style in a container of `bounds` with the
// given safe-area insets. `anchor` (popovers) is in the container's space.
PresentationLayout layoutPresentation(ModalPresentationStyle resolved, const gfx::Rect& bounds,
                                      const gfx::EdgeInsets& safeArea, bool regularWidth,
                                      gfx::Size preferredContentSize, std::optional<gfx::Rect> anchor,
                                      unsigned permittedArrows);

}  // namespace ui
