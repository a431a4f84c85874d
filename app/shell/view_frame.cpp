/*
 * Reads single geometry values of a view and changes one at a time. The origin, dimension and edge
 * setters copy the whole frame, replace one field and hand the frame back in a single write.
 * Setting the size or a centre coordinate goes through the bounds or the centre instead, and the
 * frame follows from those. No value is checked or clamped here.
 */
#include "app/shell/view_frame.h"

namespace vl::frame {

double x(const ui::View& view) { return view.frame().origin.x; }
double y(const ui::View& view) { return view.frame().origin.y; }
double width(const ui::View& view) { return view.frame().size.width; }
double height(const ui::View& view) { return view.frame().size.height; }
gfx::Size size(const ui::View& view) { return view.frame().size; }
double centerX(const ui::View& view) { return view.center().x; }
double centerY(const ui::View& view) { return view.center().y; }
double maxX(const ui::View& view) { return view.frame().origin.x + view.bounds().size.width; }
double maxY(const ui::View& view) { return view.frame().origin.y + view.bounds().size.height; }

void setX(ui::View& view, double x) {
    gfx::Rect f = view.frame();
    f.origin.x = x;
    view.setFrame(f);
}

void setY(ui::View& view, double y) {
    gfx::Rect f = view.frame();
    f.origin.y = y;
    view.setFrame(f);
}

void setWidth(ui::View& view, double width) {
    gfx::Rect f = view.frame();
    f.size.width = width;
    view.setFrame(f);
}

void setHeight(ui::View& view, double height) {
    gfx::Rect f = view.frame();
    f.size.height = height;
    view.setFrame(f);
}

// The left edge stays, so the width is the distance from it: with x at 10, a maxX of 200 gives
// 190, and one of 5 gives -5, which goes to setFrame as it is.
void setMaxX(ui::View& view, double maxX) {
    gfx::Rect f = view.frame();
    f.size.width = maxX - f.origin.x;
    view.setFrame(f);
}

void setMaxY(ui::View& view, double maxY) {
    gfx::Rect f = view.frame();
    f.size.height = maxY - f.origin.y;
    view.setFrame(f);
}

void setSize(ui::View& view, gfx::Size size) {
    gfx::Rect b = view.bounds();
    b.size = size;
    view.setBounds(b);
}

void setCenterX(ui::View& view, double centerX) {
    gfx::Point c = view.center();
    c.x = centerX;
    view.setCenter(c);
}

void setCenterY(ui::View& view, double centerY) {
    gfx::Point c = view.center();
    c.y = centerY;
    view.setCenter(c);
}

}  // namespace vl::frame
