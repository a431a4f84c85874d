/*
 * Checks the frame accessors on a view at 10, 20 of size 100 by 50. One test reads the values
 * through shared pointers, then under a scale and through a null pointer. The other runs a table
 * of setters on plain references and compares frame and centre after each.
 */
#include "app/shell/view_frame.h"

#include <gtest/gtest.h>

#include <functional>

#include "platform/ui/make.h"

namespace {

gfx::Rect frameOf(const ui::View& v) { return v.frame(); }

TEST(ViewFrame, GettersReadFrameCentreAndMaxEdges) {
    auto v = ui::make<ui::View>(gfx::Rect{10, 20, 100, 50});
    EXPECT_EQ(vl::frame::x(v), 10);
    EXPECT_EQ(vl::frame::y(v), 20);
    EXPECT_EQ(vl::frame::width(v), 100);
    EXPECT_EQ(vl::frame::height(v), 50);
    EXPECT_EQ(vl::frame::size(v), (gfx::Size{100, 50}));
    EXPECT_EQ(vl::frame::centerX(v), 60);
    EXPECT_EQ(vl::frame::centerY(v), 45);
    EXPECT_EQ(vl::frame::maxX(v), 110);
    EXPECT_EQ(vl::frame::maxY(v), 70);

    // maxX and maxY add the bounds' size, not the (transformed) frame's: a view scaled by 2 keeps
    // its untransformed extent there while its frame doubles.
    v->setTransform(gfx::AffineTransform::scale(2, 2));
    EXPECT_EQ(vl::frame::width(v), 200);
    // The expected value starts from x(v) because the scale may move the frame's origin; adding
    // the frame's width instead would give x + 200.
    EXPECT_EQ(vl::frame::maxX(v), vl::frame::x(v) + 100);

    std::shared_ptr<ui::View> none;
    EXPECT_EQ(vl::frame::maxY(none), 0);
    vl::frame::setX(none, 5);  // ignored
}

TEST(ViewFrame, SettersKeepWhatTheyDoNotName) {
    using Setter = std::function<void(ui::View&)>;
    // The centre is listed beside the frame because a setter can keep one and move the other:
    // setSize leaves the centre at 60, 45 while the origin goes from 10, 20 to 40, 40.
    struct Case {
        const char* name;
        Setter set;
        gfx::Rect frame;
        gfx::Point center;
    };
    const Case cases[] = {
        {"setX", [](ui::View& v) { vl::frame::setX(v, 30); }, {30, 20, 100, 50}, {80, 45}},
        {"setY", [](ui::View& v) { vl::frame::setY(v, -4); }, {10, -4, 100, 50}, {60, 21}},
        {"setWidth", [](ui::View& v) { vl::frame::setWidth(v, 30); }, {10, 20, 30, 50}, {25, 45}},
        {"setHeight", [](ui::View& v) { vl::frame::setHeight(v, 10); }, {10, 20, 100, 10}, {60, 25}},
        {"setMaxX", [](ui::View& v) { vl::frame::setMaxX(v, 200); }, {10, 20, 190, 50}, {105, 45}},
        {"setMaxY", [](ui::View& v) { vl::frame::setMaxY(v, 100); }, {10, 20, 100, 80}, {60, 60}},
        {"setSize", [](ui::View& v) { vl::frame::setSize(v, {40, 10}); }, {40, 40, 40, 10}, {60, 45}},
        {"setCenterX", [](ui::View& v) { vl::frame::setCenterX(v, 0); }, {-50, 20, 100, 50}, {0, 45}},
        {"setCenterY", [](ui::View& v) { vl::frame::setCenterY(v, 100); }, {10, 75, 100, 50}, {60, 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh view for each row keeps one setter's change out of the next row's result.
        auto v = ui::make<ui::View>(gfx::Rect{10, 20, 100, 50});
        c.set(*v);
        EXPECT_EQ(frameOf(*v), c.frame);
        EXPECT_EQ(v->center(), c.center);
    }
}

}  // namespace
