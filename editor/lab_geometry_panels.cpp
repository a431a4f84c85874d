// The slot geometry panels: item ratio, spacing, padding, scale and corner.
#include "editor/lab_geometry_panels.h"

#include "app/shell/picture_table.h"
#include "app/shell/view_frame.h"
#include "controls/custom_segmented_control.h"
#include "controls/custom_slider_view.h"
#include "controls/main_menu_view.h"
#include "controls/ratio_setting_view.h"
#include "editor/lab_panel_table.h"
#include "editor/laboratory_view_controller.h"
#include "platform/base/localization.h"
#include "platform/gfx/font.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/make.h"

namespace vl {

namespace {

// Sets the range before the value, so the value is applied against its own limits and not the
// slider's defaults. No callback is attached yet, which means the opening value cannot trigger an
// edit.
std::shared_ptr<CustomSliderView> makeSlider(const gfx::Rect& frame, double minimum, double maximum, double value,
                                             std::int64_t numberType = 0) {
    auto slider = ui::make<CustomSliderView>(frame);
    slider->setMinimumValue(minimum);
    slider->setMaximumValue(maximum);
    slider->setNumberType(numberType);
    slider->setValue(value);
    return slider;
}

template <class T>
void removeAndReset(std::shared_ptr<T>& view) {
    if (view) view->removeFromSuperview();
    view.reset();
}

// Drops the fraction as the integer settings do, so 12.9 shows as 12 after the localized key.
std::string tipText(const std::string& key, double v) { return base::localized(key) + ":" + std::to_string(std::int64_t(v)); }

}  // namespace

// Generates the five factories. Each returns null without an editor or base view, so the openers
// may use both unchecked. kind_ is set before the opener runs, and the opener runs only once the
// shared_ptr exists because it calls shared_from_this.
#define VL_GEOMETRY_ACTION(name, k, opener)                                                          \
    std::shared_ptr<LabGeometryPanels> LabGeometryPanels::name(const std::shared_ptr<LaboratoryViewController>& e) { \
        if (!e || !e->baseView()) return nullptr;                                                    \
        std::shared_ptr<LabGeometryPanels> p(new LabGeometryPanels(e));                              \
        p->kind_ = k;                                                                                \
        p->opener();                                                                                 \
        return p;                                                                                    \
    }
VL_GEOMETRY_ACTION(itemRatioAction, Kind::Ratio, openRatio)
VL_GEOMETRY_ACTION(itemSpacingAction, Kind::Spacing, openSpacing)
VL_GEOMETRY_ACTION(paddingAction, Kind::Padding, openPadding)
VL_GEOMETRY_ACTION(scaleAction, Kind::Scale, openScale)
VL_GEOMETRY_ACTION(cornerAction, Kind::Corner, openCorner)
#undef VL_GEOMETRY_ACTION

// --- Item ratio ---------------------------------------------------------------------------------------

void LabGeometryPanels::openRatio() {
    auto e = editor();
    LabBaseView& lab = *e->baseView();
    double q = lab.itemRatio();
    // An editingNodeId of 0 means the whole canvas is being edited. If the id matches no slot and
    // the lookup gives null, the panel falls back to the canvas ratio as well.
    editingSlot_ = e->editingNodeId != 0 ? lab.nodeWithId(e->editingNodeId) : nullptr;
    if (editingSlot_) {
        // The titles come from one of three sources: the fixed slot list, the template's own
        // ratioList hook, or the list for this template type and view size. They are kept in
        // ratioTitles_ because pickRatio later turns an index back into a title.
        ratioTitles_ = lab_panels::slotRatioTitles();
        q = editingSlot_->targetRatio;
    } else if (hooks() && hooks()->ratioList) {
        ratioTitles_ = hooks()->ratioList(lab);
    } else {
        ratioTitles_ = lab_panels::itemRatioTitles(e->labType, e->view()->bounds().size);
    }
    const std::int64_t marked = lab_panels::markedRatioIndex(ratioTitles_, q);
    // Offered only for the canvas ratio of a template that both allows one slot at most and has
    // exactly one now.
    allowOriginal_ = !editingSlot_ && lab.settings().maxNodeCount == 1 && lab.nodeArray.size() == 1;
    e->initBottomViewWithHeight(80);
    const double W = bodyWidth();
    // The editor keeps this view between openings, so its parent, frame, visibility, titles and
    // callback are all set again. Replacing ratioBlock also cuts off an earlier panel that was
    // still attached to it.
    if (!e->itemRatioView) e->itemRatioView = ui::make<RatioSettingView>(gfx::Rect{0, 15, W, 35});
    e->itemRatioView->removeFromSuperview();
    e->bottomBodyView->addSubview(e->itemRatioView);
    e->itemRatioView->setHidden(false);
    e->itemRatioView->setFrame({0, 15, W, 35});
    e->itemRatioView->setupRatioArray(ratioTitles_, marked, allowOriginal_);
    auto weak = std::weak_ptr<LabGeometryPanels>(std::static_pointer_cast<LabGeometryPanels>(shared_from_this()));
    e->itemRatioView->ratioBlock = [weak](std::int64_t k, bool, double r) {
        if (auto self = weak.lock()) self->pickRatio(k, r);
    };
}

// Applies a picked ratio either to the slot found by openRatio or to the whole template. That
// choice was fixed at opening and is not looked up again here.
void LabGeometryPanels::pickRatio(std::int64_t k, double r) {
    auto e = editor();
    if (!e || !e->baseView()) return;
    LabBaseView& lab = *e->baseView();
    // Image loading is allowed only while the new ratio is applied. The flag is cleared on the
    // last line, and both branches reach it, so a new early return in between would leave it on.
    lab.allowLoadImage = true;
    if (editingSlot_) {
        // The slot is reloaded at its new ratio before setupViews, so the rebuild works from the
        // updated slot; the sheet is shown last.
        editingSlot_->ratioIndex = k;
        editingSlot_->reloadWithTargetRatio(r);
        lab.setupViews();
        e->showSheetView();
    } else {
        // The index is checked on both ends before use: with five titles, -1 and 5 both take the
        // fallback instead of reading outside the list.
        const std::string title = k >= 0 && std::size_t(k) < ratioTitles_.size() ? ratioTitles_[std::size_t(k)] : "";
        lab.editSettings([&](LabSettings& s) { s.itemRatioString = title; });
        lab.setItemRatio(r);
        // Templates with this hook derive a ratio for each slot from the canvas ratio r, the
        // slot's position and the slot count. The slots are reloaded before setupLabView so that
        // the layout sees their new ratios.
        if (hooks() && hooks()->slotRatio) {
            const std::size_t n = lab.nodeArray.size();
            for (std::size_t i = 0; i < n; ++i)
                if (lab.nodeArray[i]) lab.nodeArray[i]->reloadWithTargetRatio(hooks()->slotRatio(lab, i, n, r));
        }
        if (e->menuView()) e->menuView()->setRatioString(title);
        e->setupLabView();
    }
    lab.allowLoadImage = false;
}

// --- Spacing ---------------------------------------------------------------------------------------------

void LabGeometryPanels::openSpacing() {
    auto e = editor();
    LabBaseView& lab = *e->baseView();
    e->initBottomViewWithHeight(80);
    const double W = bodyWidth();
    const double maxSpacing = double(lab.maxItemSpacing());
    // Both hooks are needed, one to read the opening value and one to store changes. With only one
    // of them the panel uses the ordinary itemSpacing setting.
    const bool ninety = hooks() && hooks()->ratioSpacing && hooks()->setRatioSpacing;
    // With a maximum of 40, the slider runs from -40 to 40 where negative spacing is allowed and
    // from 0 to 40 elsewhere.
    const double low = lab_panels::allowsNegativeSpacing(e->labType) ? -maxSpacing : 0;
    itemSpacingSlider_ = ninety ? makeSlider({20, 15, W - 40, 35}, 0.2, 0.9, hooks()->ratioSpacing(lab), 2)
                                : makeSlider({20, 15, W - 40, 35}, low, maxSpacing, double(lab.settings().itemSpacing));
    e->bottomBodyView->addSubview(itemSpacingSlider_);
    auto weak = std::weak_ptr<LabGeometryPanels>(std::static_pointer_cast<LabGeometryPanels>(shared_from_this()));
    if (lab_panels::hasSpacingDirection(e->labType)) {
        spacingTypeControl_ = CustomSegmentedControl::initWithItems({pictureNamed("expan"), pictureNamed("expan-y")});
        spacingTypeControl_->setBounds({0, 0, 90, 30});
        spacingTypeControl_->setCenter({frame::width(*e->bottomHeaderView) / 2, frame::height(*e->bottomHeaderView) / 2});
        // Segment 0 matches the value the slider was opened with. It is set before the callback is
        // attached, so it does not reload the slider.
        spacingTypeControl_->setSelectedSegmentIndex(0);
        e->bottomHeaderView->addSubview(spacingTypeControl_);
        // One slider serves both directions, so a switch loads the stored value of the chosen one.
        // maxSpacing is captured by value and stays as measured at opening.
        spacingTypeControl_->valueChangedBlock = [weak, maxSpacing](std::int64_t index) {
            auto self = weak.lock();
            auto e = self ? self->editor() : nullptr;
            if (!e || !e->baseView()) return;
            const LabSettings& s = e->baseView()->settings();
            if (index == 1) {
                // spacingY may be negative, so the lower limit is widened before the value is set;
                // in the other order a value such as -10 would meet the old limit.
                self->itemSpacingSlider_->setMinimumValue(-maxSpacing);
                self->itemSpacingSlider_->setValue(double(s.spacingY));
            } else {
                self->itemSpacingSlider_->setValue(double(s.itemSpacing));
            }
        };
    }
    itemSpacingSlider_->valueChangedBlock = [weak, ninety](double v) {
        auto self = weak.lock();
        auto e = self ? self->editor() : nullptr;
        if (!e || !e->baseView()) return;
        LabBaseView& lab = *e->baseView();
        // The selected segment is tested first, so segment 1 writes spacingY even where the ratio
        // hooks exist. Templates without a direction have no control, hence the null test. The
        // casts round toward zero: 7.8 becomes 7 and -3.7 becomes -3.
        if (self->spacingTypeControl_ && self->spacingTypeControl_->selectedSegmentIndex() == 1)
            lab.editSettings([v](LabSettings& s) { s.spacingY = std::int64_t(v); });
        else if (ninety)
            self->hooks()->setRatioSpacing(lab, v);
        else
            lab.editSettings([v](LabSettings& s) { s.itemSpacing = std::int64_t(v); });
        // The layout is rebuilt on every movement, after the setting is stored, so the canvas
        // follows the drag.
        e->setupLabView();
        e->showTip(tipText("Spacing", v));
    };
    // The tip is shown again with each change and stays up until the drag ends.
    itemSpacingSlider_->valueEndBlock = [weak](double) {
        if (auto self = weak.lock(); self && self->editor()) self->editor()->hideTip();
    };
}

// --- Padding ---------------------------------------------------------------------------------------------

void LabGeometryPanels::openPadding() {
    // Sides are numbered 0 left, 1 top, 2 right, 3 bottom throughout this panel, unlike the frame
    // panel, where 1 is right and 2 is top. The values, limits, icons, sliders and tips must all
    // keep this order.
    auto e = editor();
    LabBaseView& lab = *e->baseView();
    fourSides_ = lab_panels::fourSidePadding(lab.settings());
    e->initBottomViewWithHeight(fourSides_ ? 190 : 115);
    const double W = bodyWidth();
    const double labW = frame::width(lab), labH = frame::height(lab);
    const LabSettings& s = lab.settings();
    const std::int64_t values[4] = {s.paddingLeft, s.paddingTop, s.paddingRight, s.paddingBottom};
    // Each side may take half the canvas, so on a width of 300 left and right stop at 150 each and
    // can meet but not overlap.
    double maxima[4] = {labW / 2, labH / 2, labW / 2, labH / 2};
    // On paper the top limit comes from the editor's view instead of the canvas: a view 800 high
    // allows 640. The other three sides keep their half.
    if (s.isPaper) maxima[1] = 0.8 * frame::height(e->view());
    auto icon = [&](int side, const std::string& name, gfx::Point centre) {
        padIcons_[side] = ui::make<ui::ImageView>(gfx::Rect{0, 0, 20, 20});
        padIcons_[side]->setContentMode(ui::ContentMode::ScaleAspectFill);
        padIcons_[side]->setImage(pictureNamed(name));
        padIcons_[side]->setCenter(centre);
        e->bottomBodyView->addSubview(padIcons_[side]);
    };
    auto slider = [&](int side, const gfx::Rect& frame) {
        padSliders_[side] = makeSlider(frame, 0, maxima[side], double(values[side]));
        e->bottomBodyView->addSubview(padSliders_[side]);
    };
    if (!fourSides_) {
        // The short form builds only sides 0 and 1, so moving its sliders writes paddingLeft and
        // paddingTop and no other side. Subtracting 17.5, half of the slider's height of 35, puts
        // the slider's middle level with the icon's centre.
        icon(0, "paddinghorizontal", {30, 20});
        slider(0, {55, 20 - 17.5, W - 80, 35});
        icon(1, "paddingvertical", {30, 75});
        slider(1, {55, 75 - 17.5, W - 80, 35});
    } else {
        // The 55 is made of two outer margins of 20 and a gap of 15. For W = 375, S is 160 and the
        // second column runs from 195 to 355.
        const double S = (W - 55) / 2;
        // Takes its position from the icon of the same side, so icon() must run before label(). An
        // icon centred at (30, 20) spans 20 to 40, which puts the label at x = 50 and y = 10.
        auto label = [&](int side, const std::string& key) {
            padLabels_[side] = ui::make<ui::Label>(gfx::Rect{frame::maxX(*padIcons_[side]) + 10,
                                                             frame::y(*padIcons_[side]), S, 20});
            padLabels_[side]->setFont(gfx::Font::systemFont(14, gfx::Font::Weight::Medium));
            padLabels_[side]->setTextColor(gfx::Color::p3(240, 240, 240));
            padLabels_[side]->setText(base::localized(key));
            e->bottomBodyView->addSubview(padLabels_[side]);
        };
        icon(0, "paddingleft", {30, 20});
        label(0, "Left");
        slider(0, {20, 40, S, 35});
        // The extra 10 is half the icon's width: positions are given as centres, and this lines
        // the icon's left edge up with the slider below it.
        icon(2, "paddingright", {20 + S + 15 + 10, 20});
        label(2, "Right");
        slider(2, {20 + S + 15, 40, S, 35});
        icon(1, "paddingtop", {30, 110});
        label(1, "Top");
        slider(1, {20, 130, S, 35});
        icon(3, "paddingbottom", {20 + S + 15 + 10, 110});
        label(3, "Bottom");
        slider(3, {20 + S + 15, 130, S, 35});
    }
    // Static because the slider callbacks read it long after this method has returned.
    static const char* const kTips[4] = {"Padding Left", "Padding Top", "Padding Right", "Padding Bottom"};
    auto weak = std::weak_ptr<LabGeometryPanels>(std::static_pointer_cast<LabGeometryPanels>(shared_from_this()));
    for (int side = 0; side < 4; ++side) {
        // Sliders 2 and 3 are null in the short form.
        if (!padSliders_[side]) continue;
        padSliders_[side]->valueChangedBlock = [weak, side](double v) {
            auto self = weak.lock();
            auto e = self ? self->editor() : nullptr;
            if (!e || !e->baseView()) return;
            const std::int64_t p = std::int64_t(v);
            // The conditional yields a reference to one of the four fields, so a single callback
            // body serves each side. The stored value is cut to a whole number, and the layout is
            // rebuilt only after the edit.
            e->baseView()->editSettings([side, p](LabSettings& s) {
                (side == 0 ? s.paddingLeft : side == 1 ? s.paddingTop : side == 2 ? s.paddingRight : s.paddingBottom) = p;
            });
            e->setupLabView();
            e->showTip(tipText(kTips[side], v));
        };
        padSliders_[side]->valueEndBlock = [weak](double) {
            if (auto self = weak.lock(); self && self->editor()) self->editor()->hideTip();
        };
    }
}

// --- Scale -------------------------------------------------------------------------------------------------

void LabGeometryPanels::openScale() {
    // Everything specific to the template comes through hooks: the range, the opening value and
    // the change itself. Without a range hook the default ScaleRange applies, and without an
    // opening value the slider starts at the minimum.
    auto e = editor();
    LabBaseView& lab = *e->baseView();
    e->initBottomViewWithHeight(80);
    const double W = bodyWidth();
    const LabPanelHooks* h = hooks();
    const LabPanelHooks::ScaleRange range = h && h->scaleRange ? h->scaleRange(lab) : LabPanelHooks::ScaleRange{};
    const double value = h && h->openScale ? h->openScale(lab) : range.minimum;
    // The slider is stored in the editor, shared with the stroke panel, so the earlier one is
    // detached here before it is replaced; close does not remove it.
    if (e->mSlider) e->mSlider->removeFromSuperview();
    e->mSlider = makeSlider({20, 15, W - 40, 35}, range.minimum, range.maximum, value, 2);
    e->bottomBodyView->addSubview(e->mSlider);
    auto weak = std::weak_ptr<LabGeometryPanels>(std::static_pointer_cast<LabGeometryPanels>(shared_from_this()));
    e->mSlider->valueChangedBlock = [weak](double v) {
        auto self = weak.lock();
        auto e = self ? self->editor() : nullptr;
        // The hooks are asked for again on each movement, not captured as a pointer. Without
        // setScale, moving the slider has no effect. The scale is passed on with its fraction.
        if (!e || !e->baseView() || !self->hooks() || !self->hooks()->setScale) return;
        self->hooks()->setScale(*e->baseView(), v);
    };
}

// --- Corner ------------------------------------------------------------------------------------------------

void LabGeometryPanels::openCorner() {
    auto e = editor();
    LabBaseView& lab = *e->baseView();
    e->initBottomViewWithHeight(80);
    const double W = bodyWidth();
    // The corner slider sits in itemSpacingSlider_. A panel is opened for a single kind, so it
    // cannot collide with the spacing slider, and close removes either through the same member.
    itemSpacingSlider_ = makeSlider({20, 15, W - 40, 35}, 0, double(lab.maxItemCorner()), double(lab.itemCorner()));
    e->bottomBodyView->addSubview(itemSpacingSlider_);
    auto weak = std::weak_ptr<LabGeometryPanels>(std::static_pointer_cast<LabGeometryPanels>(shared_from_this()));
    itemSpacingSlider_->valueChangedBlock = [weak](double v) {
        auto self = weak.lock();
        auto e = self ? self->editor() : nullptr;
        if (!e || !e->baseView()) return;
        LabBaseView& lab = *e->baseView();
        const std::int64_t c = std::int64_t(v);
        lab.setItemCorner(c);
        // Type 57 also keeps a radius on each slot, so the same whole number is copied to every
        // slot that is not null, along with borderType 0.
        if (e->labType == 57)
            for (const auto& node : lab.nodeArray) {
                if (!node) continue;
                node->borderType = 0;
                node->imgCornerRadius = c;
            }
        if (e->borderNode) e->borderNode->itemCorner = c;
        // The value is shown in the panel's title instead of a tip, which is why this slider has
        // no valueEndBlock.
        if (e->bottomTitleLabel) e->bottomTitleLabel->setText(base::localized("Corner") + ": " + std::to_string(c));
    };
}

// scaleClosed runs before any view is removed, and only for the scale panel. One cleanup sequence
// serves all kinds because the helper skips null members. mSlider and itemRatioView belong to the
// editor and are not touched.
void LabGeometryPanels::close(LaboratoryViewController& e) {
    if (kind_ == Kind::Scale && e.baseView() && hooks() && hooks()->scaleClosed) hooks()->scaleClosed(*e.baseView());
    removeAndReset(itemSpacingSlider_);
    removeAndReset(spacingTypeControl_);
    for (int side = 0; side < 4; ++side) {
        removeAndReset(padSliders_[side]);
        removeAndReset(padLabels_[side]);
        removeAndReset(padIcons_[side]);
    }
    // Closing in the middle of a drag may come before valueEndBlock, and the tip would then stay
    // on screen.
    e.hideTip();
}

}  // namespace vl
