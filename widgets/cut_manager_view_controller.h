#pragma once
// The cut hub: four tiles, one per kind of cut (Moment, DIY, Widget S, Widget M), each drawing a
// miniature of its result; a tile pushes a new cutting editor of its kind. Phones only: the
// tablet's cutting tab holds a DIY editor directly.
//
// CutThumbView is one tile: a white square with the grid's cut lines (DIY dashed, Moment solid and
// wide), or the widget shapes over a grey square in this device's home-screen proportions, above a
// 35-point title strip. Main thread only.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/shell/base_view_controller.h"
#include "platform/gfx/font.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/layer.h"
#include "platform/ui/scroll_view.h"
#include "widgets/icon_info.h"
#include "widgets/nine_cut_grid.h"

namespace vl {

class CustomBlurButton;

// The widget miniature's proportions on a tile: the gap e between two widgets and the small
// widget's side a when two small widgets and three gaps fill `inner` points the way they fill the
// home screen (s = horizontalSpacing / smallHeight, in single precision).
struct CutThumbWidgetMetrics {
    double gap = 0;
    double side = 0;
};
CutThumbWidgetMetrics cutThumbWidgetMetrics(const IconInfo& icon, double inner);

class CutThumbView : public ui::View {
public:
    explicit CutThumbView(NineCutType type = NineCutType::Diy) : type(type) {}

    NineCutType type = NineCutType::Diy;
    std::function<void(CutThumbView& tile)> clickBlock;
    // The white shapes of the miniature: four for Widget S, two for Widget M, else one.
    std::vector<std::shared_ptr<ui::View>> itemViewArray;
    // DIY and Moment: the two vertical lines, and the two horizontal ones.
    std::shared_ptr<ui::ShapeLayer> verticalGridLayer, horizontalGridLayer;
    // The widget kinds: the grey square behind the shapes.
    std::shared_ptr<ui::Layer> widgetBorderLayer;
    std::shared_ptr<ui::Label> titleLabel;
    std::shared_ptr<ui::Button> customButton;
    // The device row the widget miniatures follow (the window manager's unless set).
    std::shared_ptr<IconInfo> iconInfo;

    const std::string& title() const { return title_; }
    void setTitle(const std::string& title);
    bool selected() const { return selected_; }
    void setSelected(bool selected);
    void setFont(const gfx::Font& font);
    void setNormalTextColor(const gfx::Color& color);
    void setSelectedTextColor(const gfx::Color& color) { selectedTextColor_ = color; }
    const gfx::Color& selectedTextColor() const { return selectedTextColor_; }

    void setupViews() override;
    void setupGridLayer();
    void layoutSubviews() override;

protected:
    void initView() override;

private:
    bool widgetKind() const { return type == NineCutType::WidgetSmall || type == NineCutType::WidgetMedium; }

    std::string title_;
    bool selected_ = false;
    gfx::Color normalTextColor_ = gfx::Color::whiteColor();
    gfx::Color selectedTextColor_ = gfx::Color::whiteColor();
};

class CutManagerViewController : public BaseViewController {
public:
    std::shared_ptr<ui::View> navigationView;
    std::shared_ptr<ui::Label> titleLabel;
    std::shared_ptr<ui::Button> menuButton;
    std::shared_ptr<CustomBlurButton> backButton;   // phones only
    std::shared_ptr<ui::ScrollView> contentScrollView;
    std::shared_ptr<CutThumbView> momentView, otherView, widgetSView, widgetMView;
    // On a tablet the menu button toggles the sidebar through this (set by the split root).
    std::function<void()> sidebarBlock;

    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    void setupViews();
    // A new cutting editor of that kind, pushed.
    void openEditor(NineCutType type);
    void menuAction();

private:
    void initNavigationView();
    void initContentView();
};

}  // namespace vl
