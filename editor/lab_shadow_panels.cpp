// The drop-shadow, shade and filter tools of the editor's bottom panel.
#include "editor/lab_shadow_panels.h"

#include <cmath>

#include "app/shell/view_frame.h"
#include "controls/custom_slider_view.h"
#include "editor/laboratory_view_controller.h"
#include "panels/color_setting_view.h"
#include "platform/base/bundle.h"
#include "platform/base/localization.h"
#include "platform/gfx/font.h"
#include "platform/ui/label.h"
#include "platform/ui/make.h"
#include "toolkit/image_node.h"
#include "toolkit/photo_filter_view.h"

namespace vl {

namespace {

// Builds the three shadow-related tools of the bottom panel and carries what their controls report
// into the open template. Each static action checks the editor and its template, creates a panel
// and runs one open function, which reads the starting values from the template. The drop-shadow
// controls write to the template's settings, refresh its shadow, copy the value to the border node
// if there is one and show a tip. Shade and filter go through the template's hooks instead, and
// their actions return null when either hook of the pair is absent. Control blocks hold the panel
// weakly and look up the editor and template again on each change.
std::shared_ptr<CustomSliderView> slider(const gfx::Rect& frame, double minimum, double maximum, double value,
                                         std::int64_t numberType) {
    auto s = ui::make<CustomSliderView>(frame);
    s->setMinimumValue(minimum);
    s->setMaximumValue(maximum);
    s->setNumberType(numberType);
    s->setValue(value);
    return s;
}

std::shared_ptr<ui::Label> label(const gfx::Rect& frame, const char* text) {
    auto l = ui::make<ui::Label>(frame);
    l->setFont(gfx::Font::systemFont(14, gfx::Font::Weight::Medium));
    l->setTextColor(gfx::Color::whiteColor());
    l->setText(base::localized(text));
    return l;
}

// Takes the pointer by reference so that the panel's own member is cleared. An empty pointer
// passes through unchanged, so controls that were not built need no check by the caller.
template <class T>
void removeAndReset(std::shared_ptr<T>& view) {
    if (view) view->removeFromSuperview();
    view.reset();
}

// Cuts toward zero: 12.7 gives 12 and -3.4 gives -3. NaN and infinity become 0, because converting
// them to an integer is undefined.
std::int64_t whole(double v) { return std::isfinite(v) ? std::int64_t(v) : 0; }

}  // namespace

std::string LabShadowPanels::radiusTip(std::int64_t radius) {
    return base::localized("Shadow Radius") + ":" + std::to_string(radius);
}

// The percentage is cut, not rounded: 0.999 becomes 99.9 and reads 99%.
std::string LabShadowPanels::opacityTip(double opacity) {
    return base::localized("Shadow Opacity") + ":" + std::to_string(whole(opacity * 100)) + "%";
}

std::string LabShadowPanels::offsetTip(std::int64_t x, std::int64_t y) {
    return base::localized("Shadow Offset") + ":(" + std::to_string(x) + "," + std::to_string(y) + ")";
}

// The panel must be owned by a shared_ptr before its open function runs, because the open
// functions call shared_from_this. When opening fails, that pointer is the sole owner and the
// panel is destroyed on return.
#define VL_SHADOW_ACTION(name, open)                                                                             \
    std::shared_ptr<LabShadowPanels> LabShadowPanels::name(const std::shared_ptr<LaboratoryViewController>& e) { \
        if (!e || !e->baseView()) return nullptr;                                                               \
        auto panel = std::shared_ptr<LabShadowPanels>(new LabShadowPanels(e));                                  \
        if (!panel->open()) return nullptr;                                                                     \
        return panel;                                                                                           \
    }
// Despite its name, shadowAction opens the shade of the mirrored copy; the drop shadow belongs to
// projectionAction.
VL_SHADOW_ACTION(shadowAction, openShade)
VL_SHADOW_ACTION(filterAction, openFilter)
#undef VL_SHADOW_ACTION

std::shared_ptr<LabShadowPanels> LabShadowPanels::projectionAction(const std::shared_ptr<LaboratoryViewController>& e) {
    if (!e || !e->baseView()) return nullptr;
    auto panel = std::shared_ptr<LabShadowPanels>(new LabShadowPanels(e));
    // The drop shadow needs no template hooks, so opening it has no refusal to report. It
    // dereferences the editor and the template without checks and relies on the test above.
    panel->openProjection();
    return panel;
}

// --- Drop shadow ----------------------------------------------------------------------------------------

void LabShadowPanels::openProjection() {
    auto e = editor();
    LabBaseView& lab = *e->baseView();
    e->initBottomViewWithHeight(240);
    // Two equal columns with 20 points at each edge and between them. For a body 390 wide S is
    // 165: the left column spans 20 to 185, and the right one starts at S + 40 = 205 and ends at
    // 370.
    const double W = bodyWidth(), S = (W - 60) / 2;
    // The panel owns the sliders and the sliders own their blocks, so a strong pointer in a block
    // would form a cycle that keeps the panel alive.
    auto weak = std::weak_ptr<LabShadowPanels>(std::static_pointer_cast<LabShadowPanels>(shared_from_this()));
    // The colour view is held by the editor, not by this panel, and close() does not remove it.
    // One left from an earlier opening is taken off its superview before the pointer is replaced.
    if (e->canvasColorView) e->canvasColorView->removeFromSuperview();
    e->canvasColorView = ui::make<ColorSettingView>(gfx::Rect{0, 0, W, 35});
    e->bottomBodyView->addSubview(e->canvasColorView);
    e->canvasColorView->setupWithSelectedColors({lab.settings().shadowColor});
    e->canvasColorView->selectedBlock = [weak](const ColorValue& colors, long) {
        if (auto self = weak.lock(); self && !colors.empty()) self->colorChosen(colors.front());
    };
    radiusLabel_ = label({20, 60, S, 20}, "Radius");
    opacityLabel_ = label({S + 40, 60, S, 20}, "Opacity");
    offsetLabel_ = label({20, 150, S, 20}, "Offset");
    const LabSettings& s = lab.settings();
    radiusSlider_ = slider({20, 90, S, 35}, 0, 30, double(s.shadowRadius), 0);
    opacitySlider_ = slider({S + 40, 90, S, 35}, 0, 1, s.shadowOpacity, 1);
    xSlider_ = slider({20, 180, S, 35}, -20, 20, s.shadowOffset.width, 0);
    ySlider_ = slider({S + 40, 180, S, 35}, -20, 20, s.shadowOffset.height, 0);
    for (const auto& v : {radiusLabel_, opacityLabel_, offsetLabel_}) e->bottomBodyView->addSubview(v);
    // All four sliders end in the same way: the tip that the change blocks keep showing disappears
    // when the movement ends.
    for (const auto& v : {radiusSlider_, opacitySlider_, xSlider_, ySlider_}) {
        e->bottomBodyView->addSubview(v);
        v->valueEndBlock = [weak](double) {
            auto self = weak.lock();
            if (auto editor = self ? self->editor() : nullptr) editor->hideTip();
        };
    }
    radiusSlider_->valueChangedBlock = [weak](double v) {
        if (auto self = weak.lock()) self->radiusChanged(v);
    };
    opacitySlider_->valueChangedBlock = [weak](double v) {
        if (auto self = weak.lock()) self->opacityChanged(v);
    };
    // Both axes share one writer; true stands for the horizontal part, false for the vertical one.
    xSlider_->valueChangedBlock = [weak](double v) {
        if (auto self = weak.lock()) self->offsetChanged(true, v);
    };
    ySlider_->valueChangedBlock = [weak](double v) {
        if (auto self = weak.lock()) self->offsetChanged(false, v);
    };
}

// The setting is stored before setupShadow runs, so the refresh finds the new colour. Unlike the
// slider writers, this one shows no tip and does not lay out template 16 again.
void LabShadowPanels::colorChosen(const gfx::Color& color) {
    auto e = editor();
    if (!e || !e->baseView()) return;
    LabBaseView& lab = *e->baseView();
    lab.editSettings([&](LabSettings& s) { s.shadowColor = color; });
    lab.setupShadow();
    if (e->borderNode) e->borderNode->shadowColor = color;
}

void LabShadowPanels::radiusChanged(double v) {
    auto e = editor();
    if (!e || !e->baseView()) return;
    LabBaseView& lab = *e->baseView();
    // The template, the border node and the tip all get this one whole number, so they cannot
    // disagree about a fraction.
    const std::int64_t r = whole(v);
    lab.editSettings([&](LabSettings& s) { s.shadowRadius = r; });
    // Type 16 also needs a new layout when the radius or the offset changes, and it comes before
    // the shadow is refreshed. Colour and opacity leave the layout alone.
    if (e->labType == 16) lab.setupViews();
    lab.setupShadow();
    if (e->borderNode) e->borderNode->shadowRadius = r;
    e->showTip(radiusTip(r));
}

void LabShadowPanels::opacityChanged(double v) {
    auto e = editor();
    // A non-finite opacity is dropped and the old one stays, whereas radius and offset turn such a
    // value into 0. A finite one is stored with its fraction; only the tip shortens it.
    if (!e || !e->baseView() || !std::isfinite(v)) return;
    LabBaseView& lab = *e->baseView();
    lab.editSettings([&](LabSettings& s) { s.shadowOpacity = v; });
    lab.setupShadow();
    if (e->borderNode) e->borderNode->shadowOpacity = v;
    e->showTip(opacityTip(v));
}

void LabShadowPanels::offsetChanged(bool x, double v) {
    auto e = editor();
    if (!e || !e->baseView()) return;
    LabBaseView& lab = *e->baseView();
    // Starts from the stored offset so that the other axis survives: with (-3, 0) stored, a
    // vertical 5 gives (-3, 5).
    gfx::Size offset = lab.settings().shadowOffset;
    if (x)
        offset.width = double(whole(v));
    else
        offset.height = double(whole(v));
    lab.editSettings([&](LabSettings& s) { s.shadowOffset = offset; });
    if (e->labType == 16) lab.setupViews();
    lab.setupShadow();
    if (e->borderNode) e->borderNode->shadowOffset = offset;
    // The axis that did not move comes straight from the settings and may hold a fraction, so both
    // parts are cut for the tip.
    e->showTip(offsetTip(whole(offset.width), whole(offset.height)));
}

// --- Shade (13) ---------------------------------------------------------------------------------------------

bool LabShadowPanels::openShade() {
    auto e = editor();
    const LabPanelHooks* h = hooks();
    // Checked before the bottom view is set up, so a refusal leaves the bottom panel untouched.
    if (!h || !h->gradientPositions || !h->setGradientPosition) return false;
    LabBaseView& lab = *e->baseView();
    e->initBottomViewWithHeight(80);
    const double W = bodyWidth();
    const auto [start, end] = h->gradientPositions(lab);
    gradientSlider_ = ui::make<GradientSliderView>(gfx::Rect{20, 15, W - 40, 35});
    gradientSlider_->setStartValue(start);
    gradientSlider_->setEndValue(end);
    gradientSlider_->setupViews();
    e->bottomBodyView->addSubview(gradientSlider_);
    auto weak = std::weak_ptr<LabShadowPanels>(std::static_pointer_cast<LabShadowPanels>(shared_from_this()));
    // One writer serves both ends. It fetches the hooks anew instead of capturing h, a raw pointer
    // that the block could outlive. NaN is rejected first because clamp would let it through; a
    // finite 1.2 is written as 1.
    auto write = [weak](bool isStart, double v) {
        auto self = weak.lock();
        auto editor = self ? self->editor() : nullptr;
        if (!editor || !editor->baseView() || !self->hooks() || !std::isfinite(v)) return;
        self->hooks()->setGradientPosition(*editor->baseView(), isStart, std::clamp(v, 0.0, 1.0));
    };
    gradientSlider_->startValueBlock = [write](double v) { write(true, v); };
    gradientSlider_->endValueBlock = [write](double v) { write(false, v); };
    return true;
}

// --- Filter (15) --------------------------------------------------------------------------------------------

bool LabShadowPanels::openFilter() {
    auto e = editor();
    const LabPanelHooks* h = hooks();
    // Both hooks are required, since the select block reads the current filter before it writes
    // another.
    if (!h || !h->filterType || !h->setFilterType) return false;
    LabBaseView& lab = *e->baseView();
    e->initBottomViewWithHeight(90);
    const double W = bodyWidth();
    photoFilterView_ = ui::make<PhotoFilterView>(gfx::Rect{0, 0, W, 60}, FilterType(h->filterType(lab)));
    photoFilterView_->setExcludeTypeArray({0, 1});
    // The previews are made from a bundled picture, not from the user's photo. If the resource is
    // not found, filePath keeps its default and the view is set up all the same.
    ImageNode demo;
    if (auto path = base::Bundle::main().pathForResource("demo-1", "jpg")) demo.filePath = path->string();
    photoFilterView_->setupWithOriginalImageNode(demo);
    e->bottomBodyView->addSubview(photoFilterView_);
    auto weak = std::weak_ptr<LabShadowPanels>(std::static_pointer_cast<LabShadowPanels>(shared_from_this()));
    photoFilterView_->filterSelectBlock = [weak](FilterType t) {
        auto self = weak.lock();
        auto editor = self ? self->editor() : nullptr;
        if (!editor || !editor->baseView() || !self->hooks()) return;
        // The copy is rendered again only for another filter.
        if (self->hooks()->filterType(*editor->baseView()) == t) return;
        self->hooks()->setFilterType(*editor->baseView(), t);
    };
    return true;
}

// Serves all three tools: the controls of the tools that were not opened are null and are skipped.
// The loops run over addresses so that the members themselves are reset, and labels and sliders
// need separate loops because their types differ. Releasing the controls also drops the panel's
// hold on their blocks.
void LabShadowPanels::close(LaboratoryViewController& e) {
    for (auto* v : {&radiusLabel_, &opacityLabel_, &offsetLabel_}) removeAndReset(*v);
    for (auto* v : {&radiusSlider_, &opacitySlider_, &xSlider_, &ySlider_}) removeAndReset(*v);
    removeAndReset(gradientSlider_);
    removeAndReset(photoFilterView_);
    e.hideTip();
}

}  // namespace vl
