/*
 * Divides the canvas into four photo slots with four draggable fences between them. The fence
 * positions are kept in the settings as fractions of the canvas: 0 and 3 are the x of the upper
 * and lower vertical fences, 1 and 2 the y of the left and right horizontal ones. setupViews turns
 * these fractions into slot frames and then fence frames; a drag writes a new fraction and runs
 * setupViews again. The tutorial moves frames directly and leaves the fractions alone.
 */
#include "templates/collage-a/four_collage_view.h"

#include <algorithm>

#include "canvas/lab_registry.h"
#include "platform/base/localization.h"
#include "platform/ui/make.h"
#include "platform/ui/view_animation.h"
#include "templates/collage-a/fence_collage.h"
#include "templates/collage-a/lab_template_setup.h"

namespace vl {

namespace {
// Rounds to single precision but keeps the type double: 1/3 becomes 0.3333333433.
double single(double v) { return double(float(v)); }
}  // namespace

void FourCollageView::initView() {
    LabSlotTemplate::initView();
    LabSettings& s = mutableSettings();
    s.itemSpacing = thumb() ? 5 : 10;
    s.itemCorner = thumb() ? 2 : 5;
    s.paddingLeft = s.paddingTop = s.itemSpacing;
    s.canvasRatio = double(4.0f / 3.0f);
    s.canvasRatioString.clear();
    s.itemRatio = -1;
    s.itemRatioString = base::localized("Auto");
    s.allowCanvasRatio = true;
    s.autoCanvasRatio = s.allowPaper = s.allowItemRatio = false;
    setWhiteCanvas();
    for (long i = 0; i < 4; ++i) addSlot(i, -1, i + 1, std::nullopt);
    s.maxNodeCount = 4;

    // Fences from an earlier run are taken out of the view first, so running this again does not
    // leave eight of them.
    for (const auto& fence : fenceViewArray) fence->removeFromSuperview();
    fenceViewArray.clear();
    for (int i = 0; i < 4; ++i) {
        auto fence = ui::make<ui::View>(gfx::Rect{});
        addSubview(fence);
        fenceViewArray.push_back(fence);
        // The handler holds the view weakly: the view owns the fence, and a strong pointer in the
        // fence's gesture would keep both alive.
        FenceCollage::addPanGesture(fence, [weak = weakSelf<FourCollageView>()](ui::View& view, ui::GestureRecognizer& g) {
            if (auto self = weak.lock()) self->fenceDragged(view, g);
        });
        if (thumb()) fence->setUserInteractionEnabled(false);
    }
    for (const auto& fence : fenceViewArray) bringSubviewToFront(fence);
    if (thumb()) reloadDataAtIndex(-1);
}

LabSlotScreenshot::Traits FourCollageView::screenshotTraits() const { return FenceCollage::traits(); }

std::array<double, 4> FourCollageView::fenceRatios() const {
    const auto& s = *settings().as<FourCollageSettings>();
    return {single(s.fence0), single(s.fence1), single(s.fence2), single(s.fence3)};
}

void FourCollageView::setupViews() {
    LabSlotTemplate::setupViews();
    const LabSettings& st = settings();
    const double W = bounds().width(), H = bounds().height();
    const double pl = double(st.paddingLeft), pt = double(st.paddingTop), s = double(st.itemSpacing);
    const double half = double(float(st.itemSpacing) / 2.0f);
    const auto f = fenceRatios();
    // Each slot ends half a spacing short of its fence's centre line, and its neighbour takes what
    // remains. With W 400, padding and spacing 10 and f[0] 0.6, w0 is 225 and w1 is 145, leaving a
    // gap from 235 to 245 around the fence at 240.
    const double w0 = W * f[0] - half - pl, h0 = H * f[1] - half - pt;
    const double w1 = W - s - 2 * pl - w0, h1 = H * f[2] - half - pt;
    const double w2 = W * f[3] - half - pl, h2 = H - s - 2 * pt - h0;
    const double w3 = W - s - 2 * pl - w2, h3 = H - s - 2 * pt - h1;
    const gfx::Rect frames[4] = {{pl, pt, w0, h0}, {W - w1 - pl, pt, w1, h1}, {pl, H - h2 - pt, w2, h2}, {W - w3 - pl, H - h3 - pt, w3, h3}};
    frameArray.clear();
    for (std::size_t i = 0; i < itemViewArray.size() && i < 4; ++i) {
        // The photo is refitted to the slot's new shape before the slot is placed; a slot without
        // height uses ratio 1.
        if (i < nodeArray.size()) nodeArray[i]->reloadWithTargetRatio(frames[i].height() > 0 ? frames[i].width() / frames[i].height() : 1);
        placeSlot(i, frames[i]);
    }
    setupFenceView();
}

// The order matters, as later fences start from the frames of earlier ones: fence 1 runs from the
// left edge to the far side of fence 0, fence 2 goes on from there to the right edge, and fence 3
// runs from the lower end of fence 0 to the bottom.
void FourCollageView::setupFenceView() {
    if (fenceViewArray.size() < 4) return;
    const double W = bounds().width(), H = bounds().height();
    const double T = FenceCollage::thickness(settings().itemSpacing);
    const auto f = fenceRatios();
    fenceViewArray[0]->setFrame({W * f[0] - T / 2, 0, T, H * f[1]});
    const gfx::Rect F0 = fenceViewArray[0]->frame();
    fenceViewArray[1]->setFrame({0, F0.maxY() - T / 2, F0.maxX(), T});
    const gfx::Rect F1 = fenceViewArray[1]->frame();
    fenceViewArray[2]->setFrame({F1.maxX(), H * f[2] - T / 2, W - F1.maxX(), T});
    fenceViewArray[3]->setFrame({W * f[3] - T / 2, F0.maxY(), T, H - F0.maxY()});
}

void FourCollageView::fenceDragged(ui::View& fence, ui::GestureRecognizer& gesture) {
    auto it = std::find_if(fenceViewArray.begin(), fenceViewArray.end(), [&](const auto& v) { return v.get() == &fence; });
    if (it == fenceViewArray.end()) return;
    const long i = long(it - fenceViewArray.begin());
    const LabSettings& st = settings();
    const double W = bounds().width(), H = bounds().height();
    const double pl = double(st.paddingLeft), pt = double(st.paddingTop), half = double(st.itemSpacing) / 2;
    const double m = FenceCollage::kMinSlotSide;
    // A fence stops where a slot beside it would fall below the smallest side.
    auto clamp = [&](gfx::Point c) {
        // Taking the middle of the canvas into both bounds keeps the lower one from passing the
        // upper one, which std::clamp requires. On a canvas too small for two slots of the
        // smallest side, both bounds become W / 2 and the fence stays centred.
        c.x = std::clamp(c.x, std::min(pl + half + m, W / 2), std::max(W - pl - half - m, W / 2));
        c.y = std::clamp(c.y, std::min(pt + half + m, H / 2), std::max(H - pt - half - m, H / 2));
        return c;
    };
    const FenceCollage::DragPhase phase = FenceCollage::applyDragStep(gesture, fence, clamp);
    if (phase != FenceCollage::DragPhase::Moved) return;
    const gfx::Rect f = fence.frame();
    editSettings<FourCollageSettings>([&](FourCollageSettings& s) {
        double* entries[4] = {&s.fence0, &s.fence1, &s.fence2, &s.fence3};
        if (f.width() > f.height() && H > 0)
            *entries[i] = f.midY() / H;
        else if (f.height() > f.width() && W > 0)
            *entries[i] = f.midX() / W;
        else
            return;
        // Moving a vertical fence levels the two horizontal ones, and moving a horizontal fence
        // aligns the two vertical ones, so one dividing line always runs straight through. Were
        // both pairs offset, slots could overlap: with fences 0 and 1 at 0.6 and fences 2 and 3 at
        // 0.4, the upper left and lower right slots would both cover the middle.
        if (i == 0 || i == 3)
            s.fence2 = s.fence1;
        else
            s.fence3 = s.fence0;
    });
    // The drag moved just one fence; this brings the slots and the other fences into line with the
    // new fractions.
    setupViews();
}

void FourCollageView::showTutorial() {
    LabBaseView::showTutorial();
    // Leaves before any flag is changed, since only the last animation step turns touches and
    // layout back on.
    if (itemViewArray.size() < 2 || fenceViewArray.empty()) return;
    forbidLayoutSubviews = true;
    setUserInteractionEnabled(false);
    setMultipleTouchEnabled(false);
    auto fence = fenceViewArray[0];
    fence->setBackgroundColor(FenceCollage::tutorialColor());
    std::vector<LabItemViewPtr> slots(itemViewArray.begin(), itemViewArray.begin() + 2);
    auto weak = weakSelf<FourCollageView>();
    // Moves the fence by dx, widening slot 0 and narrowing slot 1 by the same amount so the gap
    // stays constant. Frames are read when a step runs, so the steps add up: -30, +60 and -30 end
    // where they began, after two seconds.
    auto shift = [slots, fence](double dx) {
        return [slots, fence, dx] {
            for (std::size_t k = 0; k < slots.size(); ++k) {
                gfx::Rect r = slots[k]->frame();
                if (k == 0)
                    r = {r.x(), r.y(), r.width() + dx, r.height()};
                else
                    r = {r.x() + dx, r.y(), r.width() - dx, r.height()};
                slots[k]->setFrame(r);
            }
            gfx::Point c = fence->center();
            fence->setCenter({c.x + dx, c.y});
        };
    };
    const auto linear = ui::AnimationOptions::CurveLinear;
    ui::animate(0.5, 0, linear, shift(-30), [=](bool) {
        ui::animate(1.0, 0, linear, shift(60), [=](bool) {
            ui::animate(0.5, 0, linear, shift(-30), [=](bool) {
                // The view may be gone by the time the animation ends, so it is held weakly and
                // checked before its state is restored.
                auto self = weak.lock();
                if (!self) return;
                fence->setBackgroundColor(gfx::Color::clear());
                self->setUserInteractionEnabled(true);
                self->setMultipleTouchEnabled(true);
                for (const auto& slot : self->itemViewArray) slot->setBackgroundColor(gfx::Color::clear());
                self->forbidLayoutSubviews = false;
            });
        });
    });
}

gfx::Size FourCollageView::canvasSizeForWidth(double width, double maxHeight) const {
    const double ratio = settings().canvasRatio > 0 ? settings().canvasRatio : double(4.0f / 3.0f);
    double W = width, H = width / ratio;
    // Capping the height also narrows the width, which keeps the ratio: at 4:3, a width of 375
    // needs 281.25, and a cap of 240 gives 320 x 240.
    if (H > maxHeight) {
        H = maxHeight;
        W = H * ratio;
    }
    return {W, H};
}

gfx::Size FourCollageView::prepareWithMinWidth(double minWidth) {
    LabSlotTemplate::prepareWithMinWidth(minWidth);
    const gfx::Size size = FenceCollage::exportSize(settings().canvasRatio, minWidth);
    // Stored after the base call so that it replaces the pixel size in the prepared state; the
    // export state and the caller then get the same size.
    preparingState().pixelSize = size;
    return size;
}

void FourCollageView::registerLabs() {
    LabRegistry::shared().registerLab(kLabType, [](LabType, bool thumb) {
        return std::static_pointer_cast<LabBaseView>(ui::make<FourCollageView>(gfx::Rect{}, thumb));
    });
    registerLabSetup<FourCollageView>(kLabType, "fourCollageView");
}

}  // namespace vl
