#pragma once
// Test screens of the widget screens (vistaloom --test-screen NAME):
//   widgets             the widgets hub
//   widget-edit:1 .. 5  the widget editor of that kind, holding the library's first three photos
//   cut:0 .. 3          the cutting editor of that type holding the library's first photo
//   widget-portfolio    the portfolio of the stored widgets
//   widget-styles:S     a style chooser of size S (small, medium, large), 120 points high, holding
//                       the library's first photos; the chosen layout is logged
namespace vl {
void registerWidgetsTestScreens();
}
