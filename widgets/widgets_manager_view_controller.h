#pragma once
// The widgets hub: five preview tiles, one per widget kind, each the size of this device's
// home-screen widget with a demo picture (the calendar tiles with today's date), and the portfolio
// button. A tile opens the widget editor for its kind.
//
// WidgetThumbView is one tile: the picture over a 35-point title strip. Main thread only.

#include <functional>
#include <memory>
#include <string>

#include "app/shell/base_view_controller.h"
#include "platform/gfx/font.h"
#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/scroll_view.h"
#include "widgets/icon_info.h"
#include "widgets/widget_data_manager.h"

namespace vl {

class CustomBlurButton;

class WidgetThumbView : public ui::View {
public:
    explicit WidgetThumbView(WidgetType type = 0) : type(type) {}

    WidgetType type = 0;
    gfx::Size imgSize;
    std::function<void(WidgetThumbView& tile)> clickBlock;
    std::shared_ptr<ui::ImageView> imageView, iconView;
    std::shared_ptr<ui::Label> titleLabel;
    std::shared_ptr<ui::Button> customButton;
    std::shared_ptr<ui::Label> dayLabel, weekdayLabel, monthLabel;   // calendar tiles only

    const gfx::ImagePtr& image() const { return image_; }
    void setImage(gfx::ImagePtr image);
    void setIcon(gfx::ImagePtr icon);
    const std::string& title() const { return title_; }
    void setTitle(const std::string& title);
    bool selected() const { return selected_; }
    void setSelected(bool selected);
    void setNormalTextColor(const gfx::Color& color);
    void setSelectedTextColor(const gfx::Color& color) { selectedTextColor_ = color; }
    void setFont(const gfx::Font& font);
    // The calendar lines of today (calendar tiles only).
    void updateTimeLabel();

    void setupViews() override;
    void layoutSubviews() override;

protected:
    void initView() override;

private:
    gfx::ImagePtr image_, icon_;
    std::string title_;
    bool selected_ = false;
    gfx::Color normalTextColor_ = gfx::Color::whiteColor();
    gfx::Color selectedTextColor_ = gfx::Color::whiteColor();
};

// The calendar tile's lines: the English weekday and "Month Year", or in a Chinese interface
// "农历" with the lunar month, day and festival, and the short weekday with the year and month.
struct WidgetTileDateLines {
    std::string day, weekday, month;
};
WidgetTileDateLines widgetTileDateLines(base::Date date, bool chinese);

class WidgetsManagerViewController : public BaseViewController {
public:
    std::shared_ptr<ui::View> navigationView;
    std::shared_ptr<ui::Label> titleLabel;
    std::shared_ptr<ui::Button> menuButton;
    std::shared_ptr<CustomBlurButton> backButton;   // phones only
    std::shared_ptr<CustomBlurButton> portfolioButton;
    std::shared_ptr<ui::ScrollView> contentScrollView;
    std::shared_ptr<WidgetThumbView> smallPhotoView, smallCalView, mediumPhotoView, mediumCalView, largePhotoView;
    std::shared_ptr<IconInfo> iconInfo;

    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    void setupViews();
    // Opens the editor for a tile's kind, and the portfolio.
    void openEditor(WidgetType type);
    void openPortfolio();

private:
    void initContentView();
    void initNavigationView();
};

}  // namespace vl
