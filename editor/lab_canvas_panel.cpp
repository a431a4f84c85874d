// The canvas panel: colours, gradients with a direction, background pictures and their blur.
#include "editor/lab_canvas_panel.h"

#include <algorithm>

#include "app/shell/picture_table.h"
#include "app/shell/view_frame.h"
#include "controls/custom_segmented_control.h"
#include "controls/custom_slider_view.h"
#include "editor/lab_style_options.h"
#include "editor/laboratory_view_controller.h"
#include "panels/add_color_popup_view.h"
#include "panels/color_setting_view.h"
#include "picker/thumb_strips.h"
#include "platform/base/bundle.h"
#include "platform/base/localization.h"
#include "platform/gfx/codec.h"
#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/make.h"
#include "toolkit/image_manager.h"

namespace vl {

namespace {

// Builds the canvas tool and writes each choice into the template. build() creates a type control
// that switches between colours, gradients and pictures, and connects every control to a handler
// through a weak pointer. The handlers edit the settings, drop background pictures that no longer
// fit, and then have the base view redraw through setupContainerBackground or loadBlurBg. Type 16
// follows its own path in the colour and picture handlers, since its choice is kept in the
// editor's extra index instead of bgIdx. The list reports only a position, so pictures_ and the
// list items must keep the same order.
template <class T>
void removeAndReset(std::shared_ptr<T>& view) {
    if (view) view->removeFromSuperview();
    view.reset();
}

// Null when the bundle has no such file.
gfx::ImagePtr bundlePicture(const std::string& name, const std::string& type) {
    auto path = base::Bundle::main().pathForResource(name, type);
    return path ? gfx::imageWithContentsOfFile(path->string()) : nullptr;
}

}  // namespace

std::shared_ptr<LabCanvasPanel> LabCanvasPanel::open(const std::shared_ptr<LaboratoryViewController>& e) {
    if (!e || !e->baseView()) return nullptr;
    std::shared_ptr<LabCanvasPanel> p(new LabCanvasPanel(e));
    // Building waits until the shared pointer exists, because build() calls shared_from_this(),
    // which needs an owner.
    p->build();
    return p;
}

void LabCanvasPanel::build() {
    auto e = editor();
    LabBaseView& lab = *e->baseView();
    // Comes before the layout below, which adds to the header and body views and takes its width
    // from bodyWidth().
    e->initBottomViewWithHeight(200);
    lab.editingBg = true;
    const double W = bodyWidth();
    // The panel owns some of these controls, and they own their callbacks. A strong pointer in a
    // callback would form a cycle and keep the panel alive after it closes.
    auto weak = std::weak_ptr<LabCanvasPanel>(std::static_pointer_cast<LabCanvasPanel>(shared_from_this()));

    auto more = ui::make<ui::Button>(gfx::Rect{0, 0, 50, 50});
    more->setImage(pictureNamed("add"));
    more->addTarget([weak](ui::Control& sender, const ui::Event*) {
        auto self = weak.lock();
        if (!self) return;
        sender.setEnabled(false);
        self->colorMoreAction();
        sender.setEnabled(true);
    }, ui::ControlEvents::TouchUpInside);
    more->setFrame({frame::width(*e->bottomHeaderView) - 100, (frame::height(*e->bottomHeaderView) - 50) / 2, 50, 50});
    e->bottomHeaderView->addSubview(more);

    canvasTypeControl_ = CustomSegmentedControl::initWithItems(
        {pictureNamed("singlecolor"), pictureNamed("multicolor"), pictureNamed("album")});
    canvasTypeControl_->setBounds({0, 0, 135, 30});
    canvasTypeControl_->setCenter({20 + 67.5, 20});
    canvasTypeControl_->setSelectedSegmentIndex(0);
    e->bottomBodyView->addSubview(canvasTypeControl_);
    canvasTypeControl_->valueChangedBlock = [weak](std::int64_t i) {
        if (auto self = weak.lock()) self->typeChanged(i);
    };

    canvasDirectionControl_ = CustomSegmentedControl::initWithItems(
        {pictureNamed("gradient-horizon"), pictureNamed("gradient-vertical"), pictureNamed("gradient-diagonal")});
    canvasDirectionControl_->setBounds({0, 0, 135, 30});
    // Centres are left edge plus half the width of 135. The type control spans 20 to 155, so this
    // one starts at 170 and has its centre at 237.5.
    canvasDirectionControl_->setCenter({frame::maxX(*canvasTypeControl_) + 15 + 67.5, canvasTypeControl_->center().y});
    canvasDirectionControl_->setSelectedSegmentIndex(lab.settings().canvasDirection);
    canvasDirectionControl_->setHidden(true);
    e->bottomBodyView->addSubview(canvasDirectionControl_);
    canvasDirectionControl_->valueChangedBlock = [weak](std::int64_t d) {
        if (auto self = weak.lock()) self->directionChanged(d);
    };

    // Picture entries: the slots' library photos (each entry keeps its slot), the walls of 16, the picker.
    std::vector<long> slots;
    std::vector<gfx::ImagePtr> thumbs;
    // Takes at most five slots and skips those without a library photo or a thumbnail. slots and
    // thumbs grow together: if only nodes 0 and 2 have photos, slots is {0, 2} and thumbs holds
    // two pictures.
    for (std::size_t i = 0; i < lab.nodeArray.size() && slots.size() < 5; ++i) {
        const LabNodePtr& node = lab.nodeArray[i];
        if (!node || !node->asset()) continue;
        gfx::ImagePtr thumb;
        // The callback writes into a local by reference, so the fetch has to finish before thumb
        // is tested below; a late callback would write to a dead variable.
        ImageManager::sharedInstance().getThumbImageFromPHAsset(
            *node->asset(), {100, 100}, true,
            [&thumb](const gfx::ImagePtr& picture, const std::string&, const std::string&) { thumb = picture; });
        if (!thumb) continue;
        slots.push_back(long(i));
        thumbs.push_back(thumb);
    }
    pictures_ = lab_panels::canvasPictures(e->labType, lab.settings().forbidBgImg, slots);
    std::vector<ThumbItem> items;
    for (const auto& p : pictures_) {
        if (!p.name.empty()) {
            items.emplace_back(pictureNamed(p.name));
        } else {
            // slotIndex is a node index, not a position in thumbs: with slots {0, 2}, slotIndex 2
            // is found at position 1 and shows thumbs[1]. An unknown slot still adds an empty
            // item, which keeps the items in step with pictures_.
            auto at = std::find(slots.begin(), slots.end(), p.slotIndex);
            items.emplace_back(at != slots.end() ? thumbs[std::size_t(at - slots.begin())] : gfx::ImagePtr{});
        }
    }
    const double n = double(items.size());
    // Each item takes 65 points, plus 15 once. Four items give 275, centred at x 50 in a body 375
    // wide; a longer list is capped at the full width.
    const double listWidth = std::min(n * 65 + 15, W);
    maskListView_ = ui::make<ImageCollectionView>(gfx::Rect{(W - listWidth) / 2, 50, listWidth, 50}, 1.0);
    maskListView_->setDataSource(std::move(items));
    // The selection comes from wherever pictureChosen stored it for this type. colorsChosen stores
    // -1 there when a colour replaces the picture.
    maskListView_->setSelectedIndex(e->labType == 16 ? e->extraIndex : lab.settings().bgIdx);
    maskListView_->setHidden(true);
    e->bottomBodyView->addSubview(maskListView_);
    maskListView_->selectedBlock = [weak](const gfx::ImagePtr&, const gfx::ImagePtr&, std::int64_t k) {
        if (auto self = weak.lock()) self->pictureChosen(k);
    };

    // The slider belongs to the editor and is shared by tools. The old one leaves the view tree
    // before the pointer is replaced, or it would stay on screen with nothing referring to it.
    if (e->mSlider) e->mSlider->removeFromSuperview();
    e->mSlider = ui::make<CustomSliderView>(gfx::Rect{20, 120, W - 40, 35});
    e->mSlider->setMinimumValue(0);
    e->mSlider->setMaximumValue(120);
    e->mSlider->setValue(double(lab.settings().bgBlurRadius));
    e->mSlider->setHidden(true);
    e->bottomBodyView->addSubview(e->mSlider);
    e->mSlider->valueChangedBlock = [weak](double v) {
        if (auto self = weak.lock()) self->blurMoved(v);
    };
    e->mSlider->valueEndBlock = [weak](double v) {
        if (auto self = weak.lock()) self->blurReleased(v);
    };

    if (e->canvasColorView) e->canvasColorView->removeFromSuperview();
    // Covers y 50 to 200, the same area as the picture list (50 to 100) and the blur slider (120
    // to 155). showType therefore shows either this view or those two.
    e->canvasColorView = ui::make<ColorSettingView>(gfx::Rect{0, 50, W, 150});
    if (lab_panels::canvasAllowsClearColor(e->labType)) e->canvasColorView->setAllowClearColor(true);
    e->bottomBodyView->addSubview(e->canvasColorView);
    e->canvasColorView->setupWithSelectedColors(lab.settings().canvasColorArray);
    e->canvasColorView->selectedBlock = [weak](const ColorValue& colors, long) {
        if (auto self = weak.lock()) self->colorsChosen(colors);
    };
    if (hooks() && hooks()->showCanvasColors) {
        std::weak_ptr<LaboratoryViewController> weakEditor = e;
        // The callback reads the colours again from the settings when it is called, and holds the
        // editor weakly because the hook may keep it longer than the panel lives.
        hooks()->showCanvasColors(lab, true, [weakEditor] {
            auto editor = weakEditor.lock();
            if (editor && editor->canvasColorView && editor->baseView())
                editor->canvasColorView->setupWithSelectedColors(editor->baseView()->settings().canvasColorArray);
        });
    }
}

// Changes visibility only. Switching the type leaves the template as it is until a colour,
// direction or picture is chosen.
void LabCanvasPanel::showType(std::int64_t i) {
    auto e = editor();
    if (!e || !e->canvasColorView) return;
    const bool picture = i == 2;
    e->canvasColorView->setHidden(picture);
    canvasDirectionControl_->setHidden(i != 1);
    maskListView_->setHidden(!picture);
    if (e->mSlider) e->mSlider->setHidden(!picture);
    if (!picture) e->canvasColorView->setShowGradient(i == 1);
}

void LabCanvasPanel::typeChanged(std::int64_t i) { showType(i); }

// The segment index is itself the stored direction, which is why build() can preselect the segment
// straight from the settings.
void LabCanvasPanel::directionChanged(std::int64_t d) {
    auto e = editor();
    if (!e || !e->baseView()) return;
    e->baseView()->editSettings([d](LabSettings& s) { s.canvasDirection = d; });
    e->baseView()->setupContainerBackground();
    if (e->borderNode) e->borderNode->canvasDirection = d;
}

void LabCanvasPanel::colorsChosen(const ColorValue& colors) {
    auto e = editor();
    if (!e || !e->baseView()) return;
    LabBaseView& lab = *e->baseView();
    if (e->labType == 16) {
        lab.editSettings([&](LabSettings& s) {
            s.canvasColorArray = colors;
            s.allowBlurBg = false;
        });
        LabStyleOptions::storeExtraIndex(*e, -1);
        if (lab.bgImageView) lab.bgImageView->setImage(nullptr);
        if (hooks() && hooks()->setShowWall) hooks()->setShowWall(lab, false);
    } else {
        // A colour replaces the picture completely: index, image, asset, blurred copy and radius
        // are all cleared, here and in the border node, so neither keeps a remainder of the old
        // background.
        lab.editSettings([&](LabSettings& s) {
            s.canvasColorArray = colors;
            s.bgIdx = -1;
            s.allowBlurBg = false;
            s.bgBlurRadius = 0;
        });
        lab.bgImage = nullptr;
        lab.bgAsset.reset();
        lab.bgBlurImage = nullptr;
        if (lab.bgImageView) lab.bgImageView->setImage(nullptr);
        if (auto& b = e->borderNode) {
            b->bgIdx = -1;
            b->bgImage = nullptr;
            b->bgAsset.reset();
            b->bgBlurImage = nullptr;
            b->allowBlurBg = false;
            b->bgBlurRadius = 0;
        }
    }
    lab.setupContainerBackground();
    if (e->borderNode) e->borderNode->canvasColorArray = colors;
}

void LabCanvasPanel::pictureChosen(std::int64_t k) {
    auto e = editor();
    // k is a position in pictures_; a negative or too large one is ignored.
    if (!e || !e->baseView() || k < 0 || std::size_t(k) >= pictures_.size()) return;
    LabBaseView& lab = *e->baseView();
    const lab_panels::CanvasPicture& entry = pictures_[std::size_t(k)];
    auto setBlurSlider = [&](double v) {
        if (e->mSlider) e->mSlider->setValue(v);
    };
    if (e->labType == 16) {
        LabStyleOptions::storeExtraIndex(*e, long(k));
        if (e->canvasColorView) e->canvasColorView->setupWithSelectedColors({});
        if (entry.kind == lab_panels::CanvasPicture::Kind::Picker) {
            // The flag is set before the picker opens. The background is not redrawn on this path,
            // since no photo has been picked yet.
            e->pickBgPhoto = true;
            setBlurSlider(0);
            e->pickPhotoAction();
            return;
        }
        if (entry.kind == lab_panels::CanvasPicture::Kind::BlurredSlot) {
            // A slot's photo starts with a blur of 20, and the slider is moved to match the stored
            // radius.
            lab.editSettings([](LabSettings& s) {
                s.bgBlurRadius = 20;
                s.allowBlurBg = true;
            });
            setBlurSlider(20);
        } else {
            lab.editSettings([](LabSettings& s) { s.allowBlurBg = false; });
            // The file name follows from the list position: entry 0 loads wall1.jpg and entry 2
            // loads wall3.jpg. Reordering this type's entries would change which wall each one
            // loads.
            lab.bgImage = bundlePicture("wall" + std::to_string(k + 1), "jpg");
            if (hooks() && hooks()->setShowWall) hooks()->setShowWall(lab, true);
        }
        lab.bgAsset.reset();
        lab.setupContainerBackground();
        return;
    }
    if (entry.kind == lab_panels::CanvasPicture::Kind::Picker) {
        lab.editSettings([k](LabSettings& s) {
            s.bgIdx = k;
            s.bgBlurRadius = 0;
        });
        lab.bgBlurImage = nullptr;
        e->pickBgPhoto = true;
        setBlurSlider(0);
        e->pickPhotoAction();
        return;
    }
    // The entries were made when the panel was built, so the slot and its photo are checked again
    // before use.
    if (entry.slotIndex < 0 || std::size_t(entry.slotIndex) >= lab.nodeArray.size()) return;
    const LabNodePtr& slot = lab.nodeArray[std::size_t(entry.slotIndex)];
    if (!slot || !slot->asset()) return;
    lab.editSettings([k](LabSettings& s) {
        s.allowBlurBg = true;
        s.bgBlurRadius = 20;
        s.bgIdx = k;
    });
    // The old image and its blurred copy are dropped before the redraw, leaving the slot's asset
    // as the source of the background.
    lab.bgBlurImage = nullptr;
    lab.bgImage = nullptr;
    lab.bgAsset = slot->asset();
    setBlurSlider(20);
    if (auto& b = e->borderNode) {
        b->allowBlurBg = true;
        b->bgBlurImage = nullptr;
        b->bgImage = nullptr;
        b->bgBlurRadius = 20;
        b->bgIdx = k;
        b->bgAsset = slot->asset();
    }
    lab.setupContainerBackground();
}

// Runs for each slider movement, so it only stores the radius and shows the tip; the blurred
// picture is loaded on release. Fractions are cut off: 37.9 is stored and shown as 37.
void LabCanvasPanel::blurMoved(double v) {
    auto e = editor();
    if (!e || !e->baseView()) return;
    e->baseView()->bgBlurImage = nullptr;
    e->baseView()->editSettings([v](LabSettings& s) { s.bgBlurRadius = std::int64_t(v); });
    e->showTip(base::localized("Blur") + ": " + std::to_string(std::int64_t(v)));
}

void LabCanvasPanel::blurReleased(double v) {
    auto e = editor();
    if (!e || !e->baseView()) return;
    // Stored again because the release value may differ from the last movement. The old blurred
    // copy must be gone and the new radius in place before loadBlurBg runs.
    e->baseView()->editSettings([v](LabSettings& s) { s.bgBlurRadius = std::int64_t(v); });
    e->baseView()->bgBlurImage = nullptr;
    e->baseView()->loadBlurBg();
    e->hideTip();
}

void LabCanvasPanel::colorMoreAction() {
    auto e = editor();
    if (!e) return;
    auto weak = std::weak_ptr<LabCanvasPanel>(std::static_pointer_cast<LabCanvasPanel>(shared_from_this()));
    AddColorPopupView::showInVC(e, [weak](std::vector<gfx::Color> colors) {
        if (auto self = weak.lock()) self->customColors(colors);
    });
}

void LabCanvasPanel::customColors(const ColorValue& colors) {
    auto e = editor();
    if (!e || colors.empty()) return;
    // One colour selects the plain type (0), two or more the gradient type (1).
    const std::int64_t type = colors.size() > 1 ? 1 : 0;
    canvasTypeControl_->setSelectedSegmentIndex(type);
    // Called directly, so the right views show whether or not setting the segment triggers the
    // control's callback.
    showType(type);
    if (e->canvasColorView) e->canvasColorView->insertColors(colors);
    // The colour view has only been given the new colours so far; this call applies them to the
    // template.
    colorsChosen(colors);
}

// Removes the controls the panel owns, even when the template is already gone. The slider and the
// colour view are the editor's and were registered with the bottom panel for removal. Clearing
// editingBg and calling the hook with false undo what build() switched on.
void LabCanvasPanel::close(LaboratoryViewController& e) {
    removeAndReset(canvasTypeControl_);
    removeAndReset(canvasDirectionControl_);
    removeAndReset(maskListView_);
    if (!e.baseView()) return;
    e.baseView()->editingBg = false;
    if (hooks() && hooks()->showCanvasColors) hooks()->showCanvasColors(*e.baseView(), false, nullptr);
}

}  // namespace vl
