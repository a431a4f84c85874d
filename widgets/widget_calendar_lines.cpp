/*
 * Turns a date into three short texts and lays them out as text layers in the bottom-left corner
 * of a preview. widgetCalendarTexts picks the wording, and makeWidgetCalendarLayers takes its
 * result, measures each text and computes the frames from those sizes. Nothing is kept between
 * calls, so a new date or size needs a fresh pass through both.
 */
#include "widgets/widget_calendar_lines.h"

#include <cmath>

#include "platform/base/calendar.h"
#include "platform/gfx/attributed_string.h"
#include "platform/gfx/color.h"
#include "platform/gfx/font.h"
#include "platform/gfx/text_layout.h"
#include "toolkit/date_function.h"

namespace vl {

namespace {

const char* const kWeekdays[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
const char* const kShortChineseWeekdays[] = {"周日", "周一", "周二", "周三", "周四", "周五", "周六"};
const char* const kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                               "July",    "August",   "September", "October", "November", "December"};

// Hands back the measured size through `size`, which the caller needs for the frames. The 999 by
// 999 bound leaves short captions on one line.
std::shared_ptr<ui::TextLayer> textLayer(const std::string& text, const gfx::Font& font, double scale, gfx::Size& size) {
    gfx::TextAttributes attributes;
    attributes.font = font;
    attributes.foregroundColor = gfx::Color::white(1);
    gfx::AttributedString string(text, attributes);
    size = gfx::boundingRect(string, gfx::Size{999, 999}).size;
    auto layer = ui::TextLayer::make();
    layer->setString(std::move(string));
    layer->setContentsScale(scale);
    return layer;
}

}  // namespace

WidgetCalendarTexts widgetCalendarTexts(base::Date date, bool chinese) {
    const base::DateComponents c = base::Calendar().components(date);
    // Components count from 1 while the tables count from 0, so weekday 4 reads index 3,
    // Wednesday. A value out of range falls back to index 0 instead of reading past the table.
    const long weekday = (c.weekday >= 1 && c.weekday <= 7) ? c.weekday - 1 : 0;
    const long month = (c.month >= 1 && c.month <= 12) ? c.month - 1 : 0;
    WidgetCalendarTexts t;
    t.day = std::to_string(c.day);
    if (chinese) {
        const DateNode lunar = PublicFunction::chineseLunarDay(date);
        t.weekday = lunar.lunarMonth.value_or("") + lunar.lunarDay.value_or("") + " " + lunar.holiday.value_or("");
        t.month = std::string(kShortChineseWeekdays[weekday]) + "," + std::to_string(c.year) + "年" +
                  std::to_string(c.month) + "月";
    } else {
        t.weekday = kWeekdays[weekday];
        t.month = std::string(kMonths[month]) + " " + std::to_string(c.year);
    }
    return t;
}

WidgetCalendarLayers makeWidgetCalendarLayers(const WidgetCalendarTexts& texts, gfx::Size preview, double a,
                                              WidgetType type, double scale) {
    const bool small = type == 1 || type == 4;
    // Sizes are cut to whole points: at a = 1.5 the small kinds get 54 for the day and 16, not
    // 16.5, for the lines.
    const gfx::Font dayFont = gfx::Font::boldSystemFont(std::trunc(a * (small ? 36 : 38)));
    const gfx::Font lineFont = gfx::Font::systemFont(std::trunc(a * (small ? 11 : 12)), gfx::Font::Weight::Medium);
    gfx::Size day, weekday, month;
    WidgetCalendarLayers layers;
    layers.dayTextLayer = textLayer(texts.day, dayFont, scale, day);
    layers.weekdayTextLayer = textLayer(texts.weekday, lineFont, scale, weekday);
    layers.monthTextLayer = textLayer(texts.month, lineFont, scale, month);
    const double B = std::max(day.height, weekday.height + 2 + month.height);
    const double bottom = preview.height - 10 * a;
    layers.dayTextLayer->setFrame({10 * a, bottom - day.height, day.width, day.height});
    const double x = 10 * a + day.width + 5 * a;
    // Centres the two lines on a block as tall as the larger column. With a = 1, preview height
    // 170, day height 43 and lines of 14, bottom is 160, B is 43 and the top is 160 - 43 + 6.5 =
    // 123.5.
    const double weekdayTop = bottom - B + (B - weekday.height - 2 - month.height) / 2;
    layers.weekdayTextLayer->setFrame({x, weekdayTop, weekday.width, weekday.height});
    layers.monthTextLayer->setFrame({x, weekdayTop + weekday.height + a * 2, month.width, month.height});
    return layers;
}

}  // namespace vl
