#pragma once
// Frame accessors for every view: the short forms that all layout code of the application reads
// and writes view frames with (all values in points, in the superview's bounds space).
//
//     vl::frame::setY(*label, vl::frame::maxY(*icon) + 8);
//     double w = vl::frame::width(view);            // a std::shared_ptr to a view works too
//
// Getters read the frame, except maxX and maxY, which add the bounds' width (height) to the
// frame's origin: for a transformed view they are the origin plus the untransformed size. The
// setters keep everything they do not name: setX/setY move the origin, setWidth/setHeight change
// one dimension keeping the origin, setMaxX/setMaxY change the width (height) so that the right
// (bottom) edge lands on the value, keeping the origin. setSize changes the bounds' size, so the
// view keeps its centre; setCenterX/setCenterY move one coordinate of the centre.
//
// Main thread only, as the views themselves.

#include <memory>

#include "platform/gfx/geometry.h"
#include "platform/ui/view.h"

namespace vl::frame {

double x(const ui::View& view);
double y(const ui::View& view);
double width(const ui::View& view);
double height(const ui::View& view);
gfx::Size size(const ui::View& view);
double centerX(const ui::View& view);
double centerY(const ui::View& view);
double maxX(const ui::View& view);
double maxY(const ui::View& view);

void setX(ui::View& view, double x);
void setY(ui::View& view, double y);
void setWidth(ui::View& view, double width);
void setHeight(ui::View& view, double height);
void setMaxX(ui::View& view, double maxX);
void setMaxY(ui::View& view, double maxY);
void setSize(ui::View& view, gfx::Size size);
void setCenterX(ui::View& view, double centerX);
void setCenterY(ui::View& view, double centerY);

// The same through a shared pointer (of any view class); a null pointer reads as 0 and ignores
// writes, as a message to nil would.
inline double x(const std::shared_ptr<ui::View>& v) { return v ? x(*v) : 0; }
inline double y(const std::shared_ptr<ui::View>& v) { return v ? y(*v) : 0; }
inline double width(const std::shared_ptr<ui::View>& v) { return v ? width(*v) : 0; }
inline double height(const std::shared_ptr<ui::View>& v) { return v ? height(*v) : 0; }
inline gfx::Size size(const std::shared_ptr<ui::View>& v) { return v ? size(*v) : gfx::Size{}; }
inline double centerX(const std::shared_ptr<ui::View>& v) { return v ? centerX(*v) : 0; }
inline double centerY(const std::shared_ptr<ui::View>& v) { return v ? centerY(*v) : 0; }
inline double maxX(const std::shared_ptr<ui::View>& v) { return v ? maxX(*v) : 0; }
inline double maxY(const std::shared_ptr<ui::View>& v) { return v ? maxY(*v) : 0; }
inline void setX(const std::shared_ptr<ui::View>& v, double value) { if (v) setX(*v, value); }
inline void setY(const std::shared_ptr<ui::View>& v, double value) { if (v) setY(*v, value); }
inline void setWidth(const std::shared_ptr<ui::View>& v, double value) { if (v) setWidth(*v, value); }
inline void setHeight(const std::shared_ptr<ui::View>& v, double value) { if (v) setHeight(*v, value); }
inline void setMaxX(const std::shared_ptr<ui::View>& v, double value) { if (v) setMaxX(*v, value); }
inline void setMaxY(const std::shared_ptr<ui::View>& v, double value) { if (v) setMaxY(*v, value); }
inline void setSize(const std::shared_ptr<ui::View>& v, gfx::Size value) { if (v) setSize(*v, value); }
inline void setCenterX(const std::shared_ptr<ui::View>& v, double value) { if (v) setCenterX(*v, value); }
inline void setCenterY(const std::shared_ptr<ui::View>& v, double value) { if (v) setCenterY(*v, value); }

}  // namespace vl::frame
