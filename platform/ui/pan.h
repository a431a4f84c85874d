#pragma once
// The pan: a continuous gesture of one or more fingers dragging.
//
// It begins once the fingers' centroid has moved kHysteresis (10 pt, window points) from where it
// was when they landed, changes at every move, and ends when fewer than minimumNumberOfTouches
// fingers remain (failing instead when they lift before it began). Fingers beyond
// maximumNumberOfTouches are ignored.
//
// Translation: the centroid's movement since a reference point, read in any view's own bounds
// space (through its rotations and scales; nullptr: the window). The reference is the centroid at
// landing, so the translation reported when the pan begins already holds the 10 pt of the
// hysteresis. setTranslation(t, view) moves the reference so that the translation read in `view`
// is `t` now. The reference is kept in window space, so a handler that adds each step's
// translation to a view's position and then calls setTranslation({0, 0}, sameView) moves the view
// by exactly the total drag, even when that view is rotated or scaled, and even though the view
// moves under the finger. A finger landing or lifting mid-pan moves the centroid without moving
// the translation.
//
// Velocity: points per second in the view's space, over the last 0.1 s of movement (zero after a
// rest). setTranslation does not change it.

#include <cstddef>
#include <limits>
#include <vector>

#include "platform/base/flags.h"
#include "platform/ui/gesture.h"

namespace ui {

class PanGestureRecognizer : public GestureRecognizer {
public:
    static constexpr double kHysteresis = 10.0;

    using GestureRecognizer::GestureRecognizer;

    gfx::Point translationInView(const View* view) const;
    void setTranslation(gfx::Point translation, const View* view);
    gfx::Point velocityInView(const View* view) const;

    std::size_t minimumNumberOfTouches() const { return minimumTouches_; }
    void setMinimumNumberOfTouches(std::size_t n) { minimumTouches_ = n < 1 ? 1 : n; }
    std::size_t maximumNumberOfTouches() const { return maximumTouches_; }
    void setMaximumNumberOfTouches(std::size_t n) { maximumTouches_ = n < 1 ? 1 : n; }

protected:
    void touchesBegan(const TouchSet& touches, const Event& event) override;
    void touchesMoved(const TouchSet& touches, const Event& event) override;
    void touchesEnded(const TouchSet& touches, const Event& event) override;
    void reset() override;

    // Asked once the hysteresis is passed, with the centroid's movement since landing (window
    // space); false fails the pan. By default any direction will do.
    virtual bool shouldBeginWithMovement(gfx::Point movement) {
        (void)movement;
        return true;
    }

private:
    struct Sample {
        double time;
        gfx::Point point;
    };

    gfx::Point fingersCentroid() const;   // of the fingers still down
    void rebase(gfx::Point newCentroid);  // the centroid jumped (a finger landed or lifted)
    void sample(double time);

    std::size_t minimumTouches_ = 1;
    std::size_t maximumTouches_ = std::numeric_limits<std::size_t>::max();
    bool tracking_ = false;
    gfx::Point current_;     // the centroid, window space
    gfx::Point landing_;     // the centroid at landing, moved with rebases (for the hysteresis)
    gfx::Point reference_;   // translation reference, window space
    std::vector<Sample> samples_;
};

// Bits of the screen's edges, numbered as the platform numbers them.
enum class RectEdge : unsigned { None = 0, Top = 1, Left = 2, Bottom = 4, Right = 8, All = 15 };
VL_FLAGS(RectEdge)

// A pan that starts at an edge of the screen (the window's bounds): the first finger must land
// within kEdgeZone (20 pt) of one of `edges`, and the movement that passes the hysteresis must lead
// away from that edge more than along it. Otherwise it fails at once, leaving the touch to others.
class ScreenEdgePanGestureRecognizer : public PanGestureRecognizer {
public:
    static constexpr double kEdgeZone = 20.0;

    using PanGestureRecognizer::PanGestureRecognizer;

    RectEdge edges() const { return edges_; }
    void setEdges(RectEdge edges) { edges_ = edges; }

protected:
    void touchesBegan(const TouchSet& touches, const Event& event) override;
    bool shouldBeginWithMovement(gfx::Point movement) override;
    void reset() override;

private:
    RectEdge edges_ = RectEdge::None;
    RectEdge startEdge_ = RectEdge::None;   // the edge the finger landed at
};

}  // namespace ui
