#pragma once
// Test screens of the widget screens (vistaloom --test-screen NAME):
//   widgets             the widgets hub
//   widget-edit:1 .. 5  the widget editor of that kind, holding the library's first three photos
//   widget-portfolio    the portfolio of the stored widgets
namespace vl {
void registerWidgetsTestScreens();
}
