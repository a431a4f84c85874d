/*
 * Shows a two by two hub of cut styles and opens the editor for the one tapped. Each tile draws
 * its style from plain shapes: a white square under grid lines, or a grey widget outline with
 * white widgets spaced as on the home screen. The controller builds its views once, places them in
 * the first layout pass and marks the tiles for layout; a tile's click block then hands its type
 * to openEditor, which pushes the editor.
 */
#include "widgets/cut_manager_view_controller.h"

#include <cmath>

#include "app/shell/picture_table.h"
#include "app/shell/sd_iphone_version.h"
#include "app/shell/window_manager.h"
#include "controls/custom_blur_button.h"
#include "platform/base/localization.h"
#include "platform/gfx/path.h"
#include "platform/ui/make.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/screen.h"
#include "widgets/nine_cut_view_controller.h"

namespace vl {

namespace {

const gfx::Color kAccent = gfx::Color::p3(4, 178, 106, 1);
const gfx::Color kWidgetGrey = gfx::Color::p3(168, 174, 176, 1);

}  // namespace

// Fits two squares and three gaps into inner while keeping gap / side equal to the icon spacing
// ratio r: side = inner / (3r + 2) and gap = r * side. With spacing 20, small height 160 and inner
// 95, r is 0.125, the gap 95 * 0.125 / 2.375 = 5 and the side (95 - 15) / 2 = 40.
CutThumbWidgetMetrics cutThumbWidgetMetrics(const IconInfo& icon, double inner) {
    CutThumbWidgetMetrics m;
    // A height of zero or less gives ratio 0: no gap, and two squares that fill the width.
    const float s = icon.smallHeight > 0 ? float(icon.horizontalSpacing) / float(icon.smallHeight) : 0.0f;
    const double ratio = double(s);
    m.gap = inner * ratio / (3 * ratio + 2);
    m.side = (inner - 3 * m.gap) / 2;
    return m;
}

// ---- The tile ----

void CutThumbView::initView() {
    ui::View::initView();
    setClipsToBounds(true);
    layer()->setCornerRadius(12);
    layer()->setBorderWidth(0);
    layer()->setBorderColor(kAccent);
    const double scale = ui::Screen::main().scale();
    // A tile gets either this outline or the grid layers below, never both; setupViews later tells
    // the kinds apart by whether the outline exists.
    if (widgetKind()) {
        widgetBorderLayer = ui::Layer::make();
        widgetBorderLayer->setBackgroundColor(kWidgetGrey);
        widgetBorderLayer->setContentsScale(scale);
        widgetBorderLayer->setMasksToBounds(true);
        layer()->addSublayer(widgetBorderLayer);
    }
    // Four small widgets, two wide ones, or one square for the grid styles. Their order in
    // itemViewArray decides their row and column in setupViews.
    const std::size_t shapes = type == NineCutType::WidgetSmall ? 4 : type == NineCutType::WidgetMedium ? 2 : 1;
    for (std::size_t i = 0; i < shapes; ++i) {
        auto shape = ui::make<ui::View>(gfx::Rect{});
        shape->setBackgroundColor(gfx::Color::whiteColor());
        shape->setClipsToBounds(true);
        shape->setUserInteractionEnabled(false);
        addSubview(shape);
        itemViewArray.push_back(shape);
    }
    if (!widgetKind()) {
        const bool moment = type == NineCutType::Moment;
        for (auto* grid : {&verticalGridLayer, &horizontalGridLayer}) {
            *grid = ui::ShapeLayer::make();
            (*grid)->setContentsScale(scale);
            (*grid)->setStrokeColor(gfx::Color::black());
            (*grid)->setFillColor(std::nullopt);
            (*grid)->setLineCap(gfx::LineCap::Square);
            (*grid)->setLineWidth(moment ? 4 : 2);
            if (!moment) (*grid)->setLineDashPattern({5, 5});
            // Added after the white square, so the black lines draw over it.
            layer()->addSublayer(*grid);
        }
    }
    titleLabel = ui::make<ui::Label>(gfx::Rect{});
    titleLabel->setFont(gfx::Font::systemFont(15, gfx::Font::Weight::Medium));
    // Reads the stored colour, so one set before the label existed is still used.
    titleLabel->setTextColor(normalTextColor_);
    titleLabel->setTextAlignment(gfx::TextAlignment::Center);
    titleLabel->setClipsToBounds(true);
    addSubview(titleLabel);
    customButton = ui::make<ui::Button>(gfx::Rect{});
    customButton->setTitleColor(gfx::Color::clear(), ui::ControlState::Normal);
    customButton->titleLabel()->setFont(gfx::Font::systemFont(15));
    // The tile owns the button that holds these closures, so they capture it weakly to avoid a
    // cycle.
    auto weak = weakSelf<CutThumbView>();
    customButton->addTarget([weak](ui::Control& c, const ui::Event*) {
        auto self = weak.lock();
        if (!self) return;
        c.setEnabled(false);
        self->setAlpha(0.75);
        c.setEnabled(true);
    }, ui::ControlEvents::TouchDown);
    customButton->addTarget([weak](ui::Control& c, const ui::Event*) {
        auto self = weak.lock();
        if (!self) return;
        c.setEnabled(false);
        self->setAlpha(1);
        c.setEnabled(true);
    }, ui::ControlEvents::TouchUpOutside | ui::ControlEvents::TouchCancel);
    customButton->addTarget([weak](ui::Control& c, const ui::Event*) {
        auto self = weak.lock();
        if (!self) return;
        c.setEnabled(false);
        self->setAlpha(1);
        // The block is copied before the call, so it may change clickBlock while running; the
        // button stays disabled until it returns.
        if (auto block = self->clickBlock) block(*self);
        c.setEnabled(true);
    }, ui::ControlEvents::TouchUpInside);
    addSubview(customButton);
}

void CutThumbView::setTitle(const std::string& title) {
    title_ = title;
    if (titleLabel) titleLabel->setText(title);
}

void CutThumbView::setSelected(bool selected) {
    selected_ = selected;
    layer()->setBorderWidth(selected ? 3 : 0);
}

void CutThumbView::setFont(const gfx::Font& font) {
    if (customButton) customButton->titleLabel()->setFont(font);
}

void CutThumbView::setNormalTextColor(const gfx::Color& color) {
    normalTextColor_ = color;
    if (titleLabel) titleLabel->setTextColor(color);
}

void CutThumbView::layoutSubviews() {
    ui::View::layoutSubviews();
    setupViews();
}

// Places the shapes in the square of side w at the top and the title below it. For a small widget
// tile 99 wide with a spacing ratio of 0.125, c is 95, the gap 5 and the side 40: the squares
// start at 7 and 7 + 45 = 52, and the last ends at 92, which leaves the gap of 5 and the edge of
// 2.
void CutThumbView::setupViews() {
    const gfx::Rect b = bounds();
    const double w = b.width(), h = b.height();
    int n = 1;
    double o = 0, e = 0, iw = w, ih = w;
    if (widgetKind()) {
        // Looked up on the first layout that needs it and then kept; an iconInfo set beforehand
        // wins.
        if (!iconInfo) iconInfo = WindowManager::sharedInstance().iconInfo();
        const double c = w - 4;
        const CutThumbWidgetMetrics m = iconInfo ? cutThumbWidgetMetrics(*iconInfo, c) : CutThumbWidgetMetrics{};
        e = m.gap;
        o = e + 2;
        if (type == NineCutType::WidgetSmall) {
            n = 2;
            iw = ih = m.side;
        } else {
            // A wide widget spans two small ones and the gap between them: 95 - 2 * 5 = 85 = 40 +
            // 5 + 40.
            iw = c - 2 * e;
            ih = m.side;
        }
    }
    for (std::size_t i = 0; i < itemViewArray.size(); ++i) {
        // Integer division and remainder fill row by row: with n = 2, item 3 lands in column 1,
        // row 1. With n = 1 the items stack in one column.
        const double col = double(long(i) % n), row = double(long(i) / n);
        itemViewArray[i]->setFrame({o + (iw + e) * col, o + (e + ih) * row, iw, ih});
        itemViewArray[i]->layer()->setCornerRadius(0.15 * ih);
    }
    // The title is placed from the bottom edge. The hub makes tiles 35 higher than wide, so it
    // starts 10 below the square and ends 5 above the tile's edge.
    titleLabel->setFrame({0, h - 25, w, 20});
    customButton->setFrame({0, 0, w, h});
    if (widgetBorderLayer) {
        widgetBorderLayer->setFrame({0, 0, w, w});
        widgetBorderLayer->setCornerRadius(0.15 * w);
    } else {
        setupGridLayer();
    }
}

void CutThumbView::setupGridLayer() {
    if (!verticalGridLayer || !horizontalGridLayer) return;
    const gfx::Rect b = bounds();
    const double w = b.width();
    verticalGridLayer->setFrame(b);
    horizontalGridLayer->setFrame(b);
    const double t = std::trunc(verticalGridLayer->lineWidth());
    const double first = w / 3 + t / 2, second = 2 * w / 3 + 3 * t / 2;
    gfx::Path vertical, horizontal;
    for (double at : {first, second}) {
        vertical.moveTo({at, 0});
        vertical.lineTo({at, w});
        horizontal.moveTo({0, at});
        horizontal.lineTo({w, at});
    }
    verticalGridLayer->setPath(vertical);
    horizontalGridLayer->setPath(horizontal);
}

// ---- The hub ----

void CutManagerViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    initNavigationView();
    initContentView();
    // The scroll view fills the whole screen and was added later, so it would otherwise cover the
    // bar and take its touches.
    view()->bringSubviewToFront(navigationView);
    // Opens the way for the one layout pass that viewDidLayoutSubviews lets through.
    forbidLayoutSubviews = false;
}

void CutManagerViewController::initNavigationView() {
    navigationView = ui::make<ui::View>(gfx::Rect{});
    navigationView->setClipsToBounds(true);
    view()->addSubview(navigationView);
    auto weak = weakSelf<CutManagerViewController>();
    menuButton = ui::make<ui::Button>(gfx::Rect{});
    navigationView->addSubview(menuButton);
    // On a tablet backButton stays null, and setupViews then starts the title at 15.
    if (!SDiPhoneVersion::iPad()) {
        backButton = ui::make<CustomBlurButton>(gfx::Rect{0, 0, 38, 38});
        backButton->setIcon(pictureNamed("back"));
        backButton->setIconSize({18, 18});
        if (backButton->bgBlurView()) backButton->bgBlurView()->setHidden(true);
        backButton->clickBlock = [weak](CustomBlurButton&) {
            auto self = weak.lock();
            if (self && self->navigationController()) self->navigationController()->popViewControllerAnimated(true);
        };
        navigationView->addSubview(backButton);
    }
    titleLabel = ui::make<ui::Label>(gfx::Rect{});
    titleLabel->setText(base::localized("Pic Cut"));
    titleLabel->setFont(gfx::Font::systemFont(18, gfx::Font::Weight::Medium));
    titleLabel->setTextColor(gfx::Color::whiteColor());
    navigationView->addSubview(titleLabel);
    // Only the title fades while the press area is held.
    menuButton->addTarget([weak](ui::Control&, const ui::Event*) {
        if (auto self = weak.lock()) self->titleLabel->setAlpha(0.5);
    }, ui::ControlEvents::TouchDown);
    menuButton->addTarget([weak](ui::Control&, const ui::Event*) {
        if (auto self = weak.lock()) self->titleLabel->setAlpha(1);
    }, ui::ControlEvents::TouchUpOutside | ui::ControlEvents::TouchCancel);
    menuButton->addTarget([weak](ui::Control&, const ui::Event*) {
        if (auto self = weak.lock()) self->menuAction();
    }, ui::ControlEvents::TouchUpInside);
}

void CutManagerViewController::initContentView() {
    contentScrollView = ui::make<ui::ScrollView>(gfx::Rect{});
    contentScrollView->setShowsVerticalScrollIndicator(false);
    contentScrollView->setShowsHorizontalScrollIndicator(false);
    contentScrollView->setContentInsetAdjustmentBehavior(ui::ScrollViewContentInsetAdjustmentBehavior::Never);
    view()->addSubview(contentScrollView);
    // The table points at the controller's own members, so one loop can create the four tiles and
    // store each in its place.
    struct Tile { std::shared_ptr<CutThumbView>* view; NineCutType type; const char* title; };
    const Tile tiles[] = {{&momentView, NineCutType::Moment, "Moment"},
                          {&otherView, NineCutType::Diy, "DIY"},
                          {&widgetSView, NineCutType::WidgetSmall, "Widget S"},
                          {&widgetMView, NineCutType::WidgetMedium, "Widget M"}};
    auto weak = weakSelf<CutManagerViewController>();
    for (const Tile& t : tiles) {
        *t.view = ui::make<CutThumbView>(gfx::Rect{}, t.type);
        (*t.view)->setTitle(base::localized(t.title));
        (*t.view)->clickBlock = [weak](CutThumbView& tile) {
            if (auto self = weak.lock()) self->openEditor(tile.type);
        };
        contentScrollView->addSubview(*t.view);
    }
}

void CutManagerViewController::viewDidLayoutSubviews() {
    BaseViewController::viewDidLayoutSubviews();
    // Frames are computed in the first pass only; later passes return here and leave them as they
    // are.
    if (forbidLayoutSubviews) return;
    setupViews();
    forbidLayoutSubviews = true;
}

// With W = 390 and a top inset of 47, C is (390 - 60) / 2 = 165. The columns start at 20 and 205,
// the rows at 106 and 106 + 200 + 25 = 331, and the content height is 531 + 10 = 541.
void CutManagerViewController::setupViews() {
    const gfx::Rect b = view()->bounds();
    const double W = b.width(), S = safeTop(), B = safeBottom();
    navigationView->setFrame({0, 0, W, S + 44});
    double x0 = 15;
    if (backButton) {
        backButton->setCenter({5 + backButton->bounds().width() / 2, S + 22});
        // The title follows the back button directly: a button 38 wide is centred at 5 + 19 = 24,
        // so the title starts at 43.
        x0 = backButton->frame().maxX();
    }
    const gfx::Size title = titleLabel->sizeThatFits({W, 999});
    titleLabel->setBounds({0, 0, title.width, title.height});
    titleLabel->setCenter({x0 + title.width / 2, S + 22});
    // The press area runs from the left edge to the title's end and so lies across the back
    // button, which is raised next to keep its own taps.
    menuButton->setFrame({0, S, titleLabel->frame().maxX(), 44});
    if (backButton) navigationView->bringSubviewToFront(backButton);
    contentScrollView->setFrame(b);
    gfx::EdgeInsets inset = contentScrollView->contentInset();
    // Only the bottom inset is replaced. The tiles themselves start at S + 59, 15 below the bar.
    inset.bottom = B;
    contentScrollView->setContentInset(inset);
    const double C = (W - 60) / 2;
    momentView->setFrame({20, S + 59, C, C + 35});
    otherView->setFrame({momentView->frame().maxX() + 20, S + 59, C, C + 35});
    widgetSView->setFrame({20, momentView->frame().maxY() + 25, C, C + 35});
    widgetMView->setFrame({widgetSView->frame().maxX() + 20, widgetSView->frame().y(), C, C + 35});
    for (const auto& tile : {momentView, otherView, widgetSView, widgetMView}) tile->setNeedsLayout();
    contentScrollView->setContentSize({W, widgetSView->frame().maxY() + 10});
}

void CutManagerViewController::openEditor(NineCutType type) {
    auto editor = ui::makeController<NineCutViewController>();
    // The type is set before the push, so the editor has it by the time it is shown.
    editor->setType(type);
    if (navigationController()) navigationController()->pushViewController(editor, true);
}

void CutManagerViewController::menuAction() {
    menuButton->setEnabled(false);
    // A tablet without a sidebar block falls through to the pop, as a phone does.
    if (SDiPhoneVersion::iPad() && sidebarBlock) {
        sidebarBlock();
    } else if (navigationController()) {
        navigationController()->popViewControllerAnimated(true);
    }
    menuButton->setEnabled(true);
    // The press faded the title, and the tap's own handler doesn't restore it, so it is done here.
    titleLabel->setAlpha(1);
}

}  // namespace vl
