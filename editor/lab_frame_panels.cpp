// The frame panel (picture frames and four border sides) and the stroke panel.
#include "editor/lab_frame_panels.h"

#include "app/shell/picture_table.h"
#include "app/shell/view_frame.h"
#include "controls/custom_segmented_control.h"
#include "controls/custom_slider_view.h"
#include "editor/lab_panel_table.h"
#include "editor/laboratory_view_controller.h"
#include "panels/color_setting_view.h"
#include "picker/thumb_strips.h"
#include "platform/base/bundle.h"
#include "platform/base/localization.h"
#include "platform/gfx/codec.h"
#include "platform/gfx/font.h"
#include "platform/ui/label.h"
#include "platform/ui/make.h"

namespace vl {

namespace {

// Empties the caller's own pointer because it is taken by reference. The view is detached first,
// since after the reset there would be no pointer left to detach it through. A null view is
// accepted, so close can call this for controls that were not built.
template <class T>
void removeAndReset(std::shared_ptr<T>& view) {
    if (view) view->removeFromSuperview();
    view.reset();
}

// Returns a reference so that the opening read in buildFrame and the write in sideMoved share one
// mapping: 0 left, 1 right, 2 top, any other number bottom.
std::int64_t& sideOf(LabNode& node, int side) {
    return side == 0 ? node.imgBorderLeft : side == 1 ? node.imgBorderRight : side == 2 ? node.imgBorderTop
                                                                                        : node.imgBorderBottom;
}

}  // namespace

// Returns null without an editor or a base view, which lets buildFrame dereference both unchecked.
// The build must wait until the shared_ptr exists, because it calls shared_from_this.
std::shared_ptr<LabFramePanels> LabFramePanels::photoFrameAction(const std::shared_ptr<LaboratoryViewController>& e) {
    if (!e || !e->baseView()) return nullptr;
    std::shared_ptr<LabFramePanels> p(new LabFramePanels(e));
    // Read by close, which reports strokeClosed only for panels where this stayed false.
    p->framePanel_ = true;
    p->buildFrame();
    return p;
}

std::shared_ptr<LabFramePanels> LabFramePanels::borderAction(const std::shared_ptr<LaboratoryViewController>& e) {
    if (!e || !e->baseView()) return nullptr;
    std::shared_ptr<LabFramePanels> p(new LabFramePanels(e));
    p->buildStroke();
    return p;
}

// The colour is marked after borderAction has returned because buildStroke replaces
// canvasColorView, so an earlier mark would be lost with the old strip. Without a colour, the mark
// chosen by buildStroke stays.
std::shared_ptr<LabFramePanels> LabFramePanels::editBorderColorAction(const std::shared_ptr<LaboratoryViewController>& e,
                                                                      std::optional<gfx::Color> color) {
    auto p = borderAction(e);
    if (p && color && e->canvasColorView) e->canvasColorView->setupWithSelectedColors({*color});
    return p;
}

// Builds the views of both modes up front, border and picture frame, then lets showFrameType hide
// one set. Switching modes later therefore creates nothing and keeps the slider positions.
void LabFramePanels::buildFrame() {
    auto e = editor();
    LabBaseView& lab = *e->baseView();
    e->initBottomViewWithHeight(250);
    const double W = bodyWidth();
    const LabNodePtr first = lab.nodeArray.empty() ? nullptr : lab.nodeArray.front();
    // The callbacks hold the panel weakly. The panel owns some of these views, so a strong capture
    // would form a cycle, and the colour strip belongs to the editor and may outlive the panel.
    auto weak = std::weak_ptr<LabFramePanels>(std::static_pointer_cast<LabFramePanels>(shared_from_this()));

    borderTypeControl_ = CustomSegmentedControl::initWithItems({pictureNamed("border"), pictureNamed("more-4")});
    borderTypeControl_->setBounds({0, 0, 90, 30});
    borderTypeControl_->setCenter({frame::width(*e->bottomHeaderView) / 2, frame::height(*e->bottomHeaderView) / 2});
    e->bottomHeaderView->addSubview(borderTypeControl_);
    borderTypeControl_->valueChangedBlock = [weak](std::int64_t i) {
        if (auto self = weak.lock()) self->frameTypeChanged(i);
    };

    // The strip is kept by the editor and reused here. Its parent, visibility, frame and callback
    // are all set again because the stroke panel gives it another frame and showFrameType may have
    // left it hidden.
    if (!e->canvasColorView) e->canvasColorView = ui::make<ColorSettingView>(gfx::Rect{0, 10, W, 35});
    e->canvasColorView->removeFromSuperview();
    e->bottomBodyView->addSubview(e->canvasColorView);
    e->canvasColorView->setHidden(false);
    e->canvasColorView->setFrame({0, 10, W, 35});
    if (first) e->canvasColorView->setupWithSelectedColors({first->imgBorderColor});
    e->canvasColorView->selectedBlock = [weak](const ColorValue& colors, long) {
        if (auto self = weak.lock()) self->frameColorChosen(colors);
    };

    // Two columns with three gaps of 20: for W = 375, C is 157.5 and the columns start at 20 and
    // 197.5.
    const double C = (W - 60) / 2;
    static const char* const kTitles[4] = {"Left", "Right", "Top", "Bottom"};
    const double stripBottom = frame::maxY(*e->canvasColorView);
    for (int side = 0; side < 4; ++side) {
        const double x = side % 2 == 0 ? 20 : 20 + C + 20;
        // Sides 0 and 1 form the first row, 2 and 3 the second. The second row is measured from
        // slider 0, which exists by then. With the strip ending at 45, the labels sit at 70 and
        // 160 and the sliders at 100 and 190.
        const double labelY = side < 2 ? stripBottom + 25 : frame::maxY(*sideSliders_[0]) + 25;
        sideLabels_[side] = ui::make<ui::Label>(gfx::Rect{x, labelY, C, 20});
        sideLabels_[side]->setFont(gfx::Font::systemFont(14, gfx::Font::Weight::Medium));
        sideLabels_[side]->setTextColor(gfx::Color::whiteColor());
        sideLabels_[side]->setText(base::localized(kTitles[side]));
        e->bottomBodyView->addSubview(sideLabels_[side]);
        sideSliders_[side] = ui::make<CustomSliderView>(gfx::Rect{x, labelY + 20 + 10, C, 35});
        sideSliders_[side]->setMaximumValue(100);
        sideSliders_[side]->setValue(first ? double(sideOf(*first, side)) : 0);
        e->bottomBodyView->addSubview(sideSliders_[side]);
        // Attached after setValue, so filling in the opening value cannot reach sideMoved and
        // rewrite the slot.
        sideSliders_[side]->valueChangedBlock = [weak, side](double v) {
            if (auto self = weak.lock()) self->sideMoved(side, v);
        };
    }

    // A picture that is not found or does not load is skipped, so frames_ holds no null entries
    // and its size can be used for the list width below.
    for (int i = 1; i <= 2; ++i)
        if (auto path = base::Bundle::main().pathForResource("photoframe" + std::to_string(i), "png"))
            if (auto picture = gfx::imageWithContentsOfFile(path->string())) frames_.push_back(picture);
    // The list is centred while it fits: two pictures give L = 165, and with W = 375 x is 105.
    // Once L exceeds W, x would be negative, so the list takes the full width from 0.
    const double L = double(frames_.size()) * 75 + 15;
    double x = (W - L) / 2, listWidth = L;
    if (x < 0) {
        x = 0;
        listWidth = W;
    }
    frescoListView_ = ui::make<ImageCollectionView>(gfx::Rect{x, 80, listWidth, 60}, 1.0);
    frescoListView_->cellBgColor = gfx::Color::p3(236, 236, 236);
    frescoListView_->setAlignCenter(true);
    std::vector<ThumbItem> items(frames_.begin(), frames_.end());
    frescoListView_->setDataSource(std::move(items));
    // -1 stands for no picture frame and is also the answer when the template has no frameIndex
    // hook. A negative index opens the border mode, any other the picture mode.
    const std::int64_t frameIndex = hooks() && hooks()->frameIndex ? hooks()->frameIndex(lab) : -1;
    frescoListView_->setSelectedIndex(frameIndex);
    e->bottomBodyView->addSubview(frescoListView_);
    frescoListView_->selectedBlock = [weak](const gfx::ImagePtr&, const gfx::ImagePtr& picture, std::int64_t i) {
        if (auto self = weak.lock()) self->pictureFrameChosen(picture, i);
    };
    borderTypeControl_->setSelectedSegmentIndex(frameIndex < 0 ? 0 : 1);
    // Called directly so that the right views are hidden whether or not setting the segment above
    // runs its callback.
    showFrameType(frameIndex < 0 ? 0 : 1);
}

// Changes visibility only; the slot's border and the chosen picture stay as they are until the
// user picks something. Index 1 shows the pictures, any other index the border controls. Views are
// tested for null because close resets the labels and sliders.
void LabFramePanels::showFrameType(std::int64_t index) {
    auto e = editor();
    if (!e) return;
    const bool frames = index == 1;
    if (frescoListView_) frescoListView_->setHidden(!frames);
    if (e->canvasColorView) e->canvasColorView->setHidden(frames);
    for (int side = 0; side < 4; ++side) {
        if (sideLabels_[side]) sideLabels_[side]->setHidden(frames);
        if (sideSliders_[side]) sideSliders_[side]->setHidden(frames);
    }
}

void LabFramePanels::frameTypeChanged(std::int64_t index) { showFrameType(index); }

// A border colour and a picture frame exclude each other, so the picture is cleared with index -1
// and a null image, and the list loses its selection. Both changes come before setupViews so that
// one rebuild sees them together. An empty selection is ignored, and only the first colour is
// used.
void LabFramePanels::frameColorChosen(const ColorValue& colors) {
    auto e = editor();
    if (!e || !e->baseView() || colors.empty()) return;
    LabBaseView& lab = *e->baseView();
    if (hooks() && hooks()->setFrame) hooks()->setFrame(lab, -1, nullptr);
    if (frescoListView_) frescoListView_->setSelectedIndex(-1);
    if (!lab.nodeArray.empty() && lab.nodeArray.front()) lab.nodeArray.front()->imgBorderColor = colors.front();
    lab.setupViews();
}

void LabFramePanels::sideMoved(int side, double v) {
    auto e = editor();
    if (!e || !e->baseView() || e->baseView()->nodeArray.empty() || !e->baseView()->nodeArray.front()) return;
    // The cast drops the fraction, so 12.9 is stored as 12. Only the first slot is edited,
    // matching the slot the sliders were opened from.
    sideOf(*e->baseView()->nodeArray.front(), side) = std::int64_t(v);
    e->baseView()->setupViews();
}

// Counterpart of frameColorChosen: the strip loses its mark, but the slot's imgBorderColor is not
// touched.
void LabFramePanels::pictureFrameChosen(const gfx::ImagePtr& picture, std::int64_t index) {
    auto e = editor();
    if (!e || !e->baseView()) return;
    if (e->canvasColorView) e->canvasColorView->setupWithSelectedColors({});
    gfx::ImagePtr chosen = picture;
    // Falls back to the loaded picture when the list passes none. The sign is tested before the
    // cast to size_t, since -1 would turn into a huge index; an index out of range leaves the
    // picture null.
    if (!chosen && index >= 0 && std::size_t(index) < frames_.size()) chosen = frames_[std::size_t(index)];
    if (hooks() && hooks()->setFrame) hooks()->setFrame(*e->baseView(), index, chosen);
    if (frescoListView_) frescoListView_->setSelectedIndex(index);
    e->baseView()->setupViews();
}

// Where the stroke lives decides the source of the values: the first slot when strokeOnSlots says
// so, the template's hooks otherwise. Missing slots or hooks open the slider at 0.
void LabFramePanels::buildStroke() {
    auto e = editor();
    LabBaseView& lab = *e->baseView();
    e->initBottomViewWithHeight(150);
    const double W = bodyWidth();
    const bool slots = lab_panels::strokeOnSlots(e->labType);
    const LabNodePtr first = lab.nodeArray.empty() ? nullptr : lab.nodeArray.front();
    double width = 0;
    if (slots)
        width = first ? double(first->imgBorderWidth) : 0;
    else if (hooks() && hooks()->strokeWidth)
        width = hooks()->strokeWidth(lab);
    // mSlider belongs to the editor and the scale panel uses it too. Replacing the pointer alone
    // would not take the earlier slider out of its parent.
    if (e->mSlider) e->mSlider->removeFromSuperview();
    e->mSlider = ui::make<CustomSliderView>(gfx::Rect{20, 0, W - 40, 35});
    e->mSlider->setMinimumValue(0);
    // The limit follows the canvas: a minWidth of 300 allows strokes up to 60.
    e->mSlider->setMaximumValue(0.2 * e->minWidth);
    e->mSlider->setValue(width);
    e->bottomBodyView->addSubview(e->mSlider);
    auto weak = std::weak_ptr<LabFramePanels>(std::static_pointer_cast<LabFramePanels>(shared_from_this()));
    e->mSlider->valueChangedBlock = [weak](double v) {
        if (auto self = weak.lock()) self->strokeWidthMoved(v);
    };

    if (e->canvasColorView) e->canvasColorView->removeFromSuperview();
    e->canvasColorView = ui::make<ColorSettingView>(gfx::Rect{0, 50, W, 100});
    e->bottomBodyView->addSubview(e->canvasColorView);
    std::optional<gfx::Color> marked;
    // Types 8 and 9 mark the first slot's colour. Other templates with a stroke on their slots
    // open with no mark, because the hook is asked only when the stroke is not on slots.
    if (e->labType == 8 || e->labType == 9)
        marked = first ? std::optional<gfx::Color>(first->imgBorderColor) : std::nullopt;
    else if (!slots && hooks() && hooks()->strokeColor)
        marked = hooks()->strokeColor(lab, e->colorActionType);
    if (marked) e->canvasColorView->setupWithSelectedColors({*marked});
    e->canvasColorView->selectedBlock = [weak](const ColorValue& colors, long) {
        if (auto self = weak.lock()) self->strokeColorChosen(colors);
    };
}

// On slots, every slot gets the same whole number, so the first move levels widths that differed.
// The hook receives the value with its fraction, and no setupViews follows it here.
void LabFramePanels::strokeWidthMoved(double v) {
    auto e = editor();
    if (!e || !e->baseView()) return;
    LabBaseView& lab = *e->baseView();
    if (lab_panels::strokeOnSlots(e->labType)) {
        for (const auto& node : lab.nodeArray)
            if (node) node->imgBorderWidth = std::int64_t(v);
        lab.setupViews();
    } else if (hooks() && hooks()->setStrokeWidth) {
        hooks()->setStrokeWidth(lab, v);
    }
}

void LabFramePanels::strokeColorChosen(const ColorValue& colors) {
    auto e = editor();
    if (!e || !e->baseView() || colors.empty()) return;
    LabBaseView& lab = *e->baseView();
    if (lab_panels::strokeOnSlots(e->labType)) {
        for (const auto& node : lab.nodeArray) {
            if (!node) continue;
            // The colour is written together with borderType 0 on each slot, before the single
            // rebuild after the loop.
            node->borderType = 0;
            node->imgBorderColor = colors.front();
        }
        lab.setupViews();
    } else if (hooks() && hooks()->setStrokeColor) {
        hooks()->setStrokeColor(lab, colors.front(), e->colorActionType);
    }
}

// strokeClosed runs first, while the base view is still at hand and before controls go. The
// editor's mSlider and canvasColorView are not removed here. The picture list is detached but its
// pointer is kept, so frescoListView() still returns it after closing.
void LabFramePanels::close(LaboratoryViewController& e) {
    if (!framePanel_ && e.baseView() && hooks() && hooks()->strokeClosed) hooks()->strokeClosed(*e.baseView(), e.colorActionType);
    removeAndReset(borderTypeControl_);
    for (int side = 0; side < 4; ++side) {
        removeAndReset(sideSliders_[side]);
        removeAndReset(sideLabels_[side]);
    }
    if (frescoListView_) frescoListView_->removeFromSuperview();
}

}  // namespace vl
