#pragma once
// The calendar lines drawn over a calendar widget's picture: the day number in large type, and
// beside it two lines, the weekday and the month with its year (in a Chinese interface the lunar
// day with its festival, and the short weekday with the year and month). They are an overlay of the
// preview, never part of a saved picture.

#include <memory>
#include <string>

#include "platform/base/value.h"
#include "platform/gfx/geometry.h"
#include "platform/ui/layer.h"
#include "widgets/widget_data_manager.h"

namespace vl {

struct WidgetCalendarTexts {
    std::string day;
    std::string weekday;
    std::string month;
};

// The three texts for the local day containing `date`.
WidgetCalendarTexts widgetCalendarTexts(base::Date date, bool chinese);

struct WidgetCalendarLayers {
    std::shared_ptr<ui::TextLayer> dayTextLayer;
    std::shared_ptr<ui::TextLayer> weekdayTextLayer;
    std::shared_ptr<ui::TextLayer> monthTextLayer;
};

// The layers for a widget `preview` points in size, at `a` times the small kind's type sizes (the
// small kinds (1, 4) use a day of 36 and lines of 11 points, every other kind 38 and 12), drawn at
// `scale`, placed in the preview's bottom-left corner. Texts from widgetCalendarTexts.
WidgetCalendarLayers makeWidgetCalendarLayers(const WidgetCalendarTexts& texts, gfx::Size preview, double a,
                                              WidgetType type, double scale);

}  // namespace vl
