/*
 * Lays out one large and two small slots and lets two draggable fences move the gaps between them.
 * formula() derives the base arrangement from canvas size, paddings, spacing and ratios.
 * setupItemView() resets the fence ratios when that base changes, then builds the slot frames from
 * the ratios, and setupFenceView() places the fence views from the same ratios. A drag writes one
 * ratio and runs setupItemView() again. The user's large-slot ratio is remembered apart from the
 * crop a fence makes, since otherwise each drag would change the base and reset the fences.
 */
#include "templates/collage-a/three_collage_view.h"

#include <algorithm>
#include <cmath>

#include "canvas/lab_registry.h"
#include "platform/base/localization.h"
#include "platform/ui/make.h"
#include "platform/ui/view_animation.h"
#include "templates/collage-a/fence_collage.h"
#include "templates/collage-a/lab_template_setup.h"

namespace vl {

namespace {

// The padding share: leftover space before the group, 0 and 1 both counted as 1.
double share(double a, double b) {
    // Paddings of 30 and 10 put three quarters of the leftover space in front. The floor of 1 also
    // prevents a division by zero: two zero paddings give one half, so the group is centred.
    const double x = std::max(a, 1.0), y = std::max(b, 1.0);
    return x / (x + y);
}

// The small tolerance absorbs rounding noise. Lists of different length differ, so an emptied
// lastFormula_ never matches the three frames of a real layout.
bool sameFrames(const std::vector<gfx::Rect>& a, const std::vector<gfx::Rect>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::abs(a[i].x() - b[i].x()) > 1e-9 || std::abs(a[i].y() - b[i].y()) > 1e-9 ||
            std::abs(a[i].width() - b[i].width()) > 1e-9 || std::abs(a[i].height() - b[i].height()) > 1e-9)
            return false;
    return true;
}

}  // namespace

void ThreeCollageView::initView() {
    LabSlotTemplate::initView();
    LabSettings& s = mutableSettings();
    s.itemSpacing = thumb() ? 5 : 10;
    s.itemCorner = thumb() ? 2 : 5;
    s.paddingLeft = s.paddingRight = s.paddingTop = s.paddingBottom = s.itemSpacing;
    s.canvasRatio = double(4.0f / 3.0f);
    // canvasSizeForWidth() takes a string without a colon as no chosen ratio, so unless the canvas
    // is paper its height follows the style.
    s.canvasRatioString.clear();
    s.itemRatio = 1;
    s.itemRatioString = "1:1";
    s.allowCanvasRatio = s.autoCanvasRatio = s.allowPaper = s.allowItemRatio = true;
    s.maxNodeCount = 3;
    setWhiteCanvas();
    for (long i = 0; i < 3; ++i) addSlot(i, 1, 0, slotTintColor());
    // Forgetting the last layout makes the next setupItemView() put both fences on their gaps.
    lastFormula_.clear();
    lastStyle_ = -1;
    largeRatio_ = croppedLarge_ = 0;

    // Fences left from an earlier initView() are removed first. The drag handler holds the view
    // weakly, because the view owns the fence that the handler is attached to.
    for (auto* fence : {&firstFenceView, &secondFenceView}) {
        if (*fence) (*fence)->removeFromSuperview();
        *fence = ui::make<ui::View>(gfx::Rect{});
        (*fence)->setClipsToBounds(true);
        addSubview(*fence);
        FenceCollage::addPanGesture(*fence, [weak = weakSelf<ThreeCollageView>()](ui::View& view, ui::GestureRecognizer& g) {
            if (auto self = weak.lock()) self->fenceDragged(view, g);
        });
        if (thumb()) (*fence)->setUserInteractionEnabled(false);
    }
}

LabSlotScreenshot::Traits ThreeCollageView::screenshotTraits() const { return FenceCollage::traits(); }

std::int64_t ThreeCollageView::style() const { return settings().as<ThreeCollageSettings>()->style; }
void ThreeCollageView::setStyle(std::int64_t style) {
    editSettings<ThreeCollageSettings>([style](ThreeCollageSettings& s) { s.style = style; });
}
double ThreeCollageView::firstFenceRatio() const { return settings().as<ThreeCollageSettings>()->firstFenceRatio; }
double ThreeCollageView::secondFenceRatio() const { return settings().as<ThreeCollageSettings>()->secondFenceRatio; }

std::size_t ThreeCollageView::largeIndex() const { return style() == 2 || style() == 3 ? 2 : 0; }

double ThreeCollageView::largeRatio() const {
    const std::size_t i = largeIndex();
    if (i >= nodeArray.size()) return 1;
    const LabNode& node = *nodeArray[i];
    double g = node.targetRatio;
    // A crop the fences made is not the user's choice: the layout keeps the user's ratio.
    if (croppedLarge_ > 0 && g == croppedLarge_ && largeRatio_ > 0) g = largeRatio_;
    return g > 0 ? g : node.srcRatio();
}

// X and Y are the group's origin, A and B the large slot's height and width, v and w a small
// slot's width and height, and t the gap. An unknown style leaves all but t at zero.
ThreeCollageView::Formula ThreeCollageView::formula(gfx::Size size) const {
    const LabSettings& st = settings();
    const double W = size.width, H = size.height;
    const double pl = double(st.paddingLeft), pr = double(st.paddingRight), pt = double(st.paddingTop),
                 pb = double(st.paddingBottom);
    const double t = double(st.itemSpacing);
    const double e = itemRatio() > 0 ? itemRatio() : 1;
    const double g = largeRatio();
    Formula f;
    f.t = t;
    const std::int64_t s = style();
    if (s == 0 || s == 2) {
        // Solves B + t + v = W - pl - pr with B = g * A and A = 2 * v / e + t. For W 400, paddings
        // and gap 10 and both ratios 1, v is 360 / 3 = 120, A and B are 250, and 250 + 10 + 120
        // fills the 380 available.
        f.v = (W - t - pl - pr - t * g) / (2 * g / e + 1);
        f.w = f.v / e;
        f.A = 2 * f.w + t;
        f.B = g * f.A;
        if (f.A + pt + pb <= H) {
            f.X = pl;
            f.Y = (H - f.A) * share(pt, pb);
        } else {
            // Too tall for the canvas, so the height is fixed and the widths follow from it. With
            // the same numbers and H 200, A and B are 180 and v is 85, which leaves 125 points to
            // share out sideways.
            f.A = H - pt - pb;
            f.B = g * f.A;
            f.w = (f.A - t) / 2;
            f.v = e * f.w;
            f.X = (W - f.B - t - f.v) * share(pl, pr);
            f.Y = pt;
        }
    } else if (s == 1 || s == 3) {
        // Here the two small slots fill the width and the large one spans both: W 400 with
        // paddings and gap 10 gives v 185 and B 380.
        f.v = (W - pl - pr - t) / 2;
        f.w = f.v / e;
        f.B = 2 * f.v + t;
        f.A = f.B / g;
        if (f.w + t + f.A + pt + pb <= H) {
            f.X = pl;
            f.Y = (H - f.A - f.w - t) * share(pt, pb);
        } else {
            f.B = (H - pt - pb - t + t / 2) / (0.5 / e + 1 / g);
            f.v = (f.B - t) / 2;
            f.w = f.v / e;
            f.A = f.B / g;
            f.X = (W - f.B) * share(pl, pr);
            f.Y = pt;
        }
    }
    return f;
}

// The rectangles are in slot order, so the large one comes first in styles 0 and 1 and last in 2
// and 3. Three rectangles come back even for an unknown style, which lets setupItemView() index
// the result by slot.
std::vector<gfx::Rect> ThreeCollageView::formulaFrames(gfx::Size size) const {
    const Formula f = formula(size);
    const double X = f.X, Y = f.Y, A = f.A, B = f.B, v = f.v, w = f.w, t = f.t;
    switch (style()) {
    case 0: return {{X, Y, B, A}, {X + B + t, Y, v, w}, {X + B + t, Y + w + t, v, w}};
    case 1: return {{X, Y, B, A}, {X, Y + A + t, v, w}, {X + v + t, Y + A + t, v, w}};
    case 2: return {{X, Y, v, w}, {X, Y + w + t, v, w}, {X + v + t, Y, B, A}};
    case 3: return {{X, Y, v, w}, {X + v + t, Y, v, w}, {X, Y + w + t, B, A}};
    default: return {{X, Y, 0, 0}, {X, Y, 0, 0}, {X, Y, 0, 0}};
    }
}

// Uses the same equations as the width-filling branches of formula(), so both must change
// together. With width 400, paddings and gap 10 and ratios 1, styles 0 and 2 need 2 * 120 + 10 +
// 20 = 270, styles 1 and 3 need 595.
double ThreeCollageView::automaticHeight(double width) const {
    const LabSettings& st = settings();
    const double pl = double(st.paddingLeft), pr = double(st.paddingRight), pt = double(st.paddingTop),
                 pb = double(st.paddingBottom), t = double(st.itemSpacing);
    const double e = itemRatio() > 0 ? itemRatio() : 1, g = largeRatio();
    if (style() == 1 || style() == 3) {
        const double v = (width - pl - pr - t) / 2, w = v / e, B = 2 * v + t;
        return w + t + B / g + pt + pb;
    }
    const double v = (width - t - pl - pr - t * g) / (2 * g / e + 1);
    return 2 * (v / e) + t + pt + pb;
}

gfx::Size ThreeCollageView::canvasSizeForWidth(double width, double maxHeight) const {
    const LabSettings& st = settings();
    double W = width, H = 0;
    // A chosen ratio or a paper format fixes the canvas shape; otherwise the arrangement decides
    // it.
    if (st.canvasRatioString.find(':') != std::string::npos || st.isPaper) {
        const double ratio = st.canvasRatio > 0 ? st.canvasRatio : 1;
        H = W / ratio;
        if (H > maxHeight) {
            H = maxHeight;
            W = H * ratio;
        }
        return {W, H};
    }
    H = automaticHeight(W);
    if (H <= maxHeight) return {W, H};
    H = maxHeight;
    const double pl = double(st.paddingLeft), pr = double(st.paddingRight), pt = double(st.paddingTop),
                 pb = double(st.paddingBottom), t = double(st.itemSpacing);
    const double e = itemRatio() > 0 ? itemRatio() : 1, g = largeRatio();
    if (style() == 1 || style() == 3) {
        // automaticHeight() solved for v at a given height: 595 with paddings and gap 10 and
        // ratios 1 gives back v 185 and a width of 400.
        const double v = (H - pt - pb - t - t / g) / (1 / e + 2 / g);
        W = 2 * v + t + pl + pr;
    } else {
        // q is the height of a small slot. A cap of 210 with the same spacing and ratios gives q
        // 90 and a width of 190 + 90 + 10 + 20 = 310.
        const double q = (H - pt - pb - t) / 2;
        W = (2 * q + t) * g + q * e + t + pl + pr;
    }
    return {W, H};
}

void ThreeCollageView::setItemRatio(double ratio) {
    LabSlotTemplate::setItemRatio(ratio);
    for (const auto& node : nodeArray) node->reloadWithTargetRatio(ratio);
}

// The slots go first, because setupItemView() may reset the fence ratios that setupFenceView()
// reads.
void ThreeCollageView::setupViews() {
    LabSlotTemplate::setupViews();
    setupItemView();
    setupFenceView();
}

void ThreeCollageView::setupItemView() {
    const gfx::Size size = bounds().size;
    const std::size_t large = largeIndex();
    if (large < nodeArray.size()) {
        const double g = nodeArray[large]->targetRatio;
        // Must happen before the formula is evaluated, which takes the large ratio from here while
        // the node still carries a fence crop.
        if (!(croppedLarge_ > 0 && g == croppedLarge_)) largeRatio_ = g;
    }
    const std::vector<gfx::Rect> base = formulaFrames(size);
    const Formula f = formula(size);
    const std::int64_t s = style();
    const double W = size.width, H = size.height, t = f.t;

    // A new layout puts the fences back on its gaps.
    if (s != lastStyle_ || !sameFrames(base, lastFormula_)) {
        lastStyle_ = s;
        lastFormula_ = base;
        auto& st = mutableSettingsAs<ThreeCollageSettings>();
        if (W > 0 && H > 0 && s >= 0 && s <= 3) {
            // P is the middle of the gap beside the large slot and Q the middle of the gap between
            // the small ones, both as fractions of the canvas. In style 0 with X 10, B 250, t 10
            // and W 400, P is 265 / 400 = 0.6625.
            const double P = (s == 0 || s == 2) ? (f.X + (s == 0 ? f.B : f.v) + t / 2) / W : (f.Y + (s == 1 ? f.A : f.w) + t / 2) / H;
            const double Q = (s == 0 || s == 2) ? (f.Y + f.w + t / 2) / H : (f.X + f.v + t / 2) / W;
            // The first fence borders the large slot in styles 0 and 1, while in 2 and 3 the
            // second one does. The same swap is undone below when the ratios are read.
            if (s <= 1) {
                st.firstFenceRatio = P;
                st.secondFenceRatio = Q;
            } else {
                st.firstFenceRatio = Q;
                st.secondFenceRatio = P;
            }
        }
    }

    std::vector<gfx::Rect> frames = base;
    if (s >= 0 && s <= 3 && W > 0 && H > 0) {
        const double r1 = firstFenceRatio(), r2 = secondFenceRatio();
        const double P = s <= 1 ? r1 : r2, Q = s <= 1 ? r2 : r1;
        const double X = f.X, Y = f.Y, A = f.A, B = f.B, v = f.v, w = f.w, h2 = t / 2;
        switch (s) {
        case 0: {
            // The outer edges of the group stay where the formula put them and only the inner
            // edges follow the fences. With the right edge at 390 and the gap 10, moving p from
            // 265 to 300 widens the large slot from 250 to 285 and narrows the small ones from 120
            // to 85.
            const double p = W * P, q = H * Q, R = X + B + t + v;
            frames = {{X, Y, p - h2 - X, A}, {p + h2, Y, R - p - h2, q - h2 - Y}, {p + h2, q + h2, R - p - h2, Y + A - q - h2}};
            break;
        }
        case 1: {
            const double p = H * P, q = W * Q, bottom = Y + A + t + w;
            frames = {{X, Y, B, p - h2 - Y}, {X, p + h2, q - h2 - X, bottom - p - h2}, {q + h2, p + h2, X + B - q - h2, bottom - p - h2}};
            break;
        }
        case 2: {
            const double p = W * P, q = H * Q, R = X + v + t + B, bottom = Y + 2 * w + t;
            frames = {{X, Y, p - h2 - X, q - h2 - Y}, {X, q + h2, p - h2 - X, bottom - q - h2}, {p + h2, Y, R - p - h2, A}};
            break;
        }
        default: {
            const double p = H * P, q = W * Q, right = X + 2 * v + t, bottom = Y + w + t + A;
            frames = {{X, Y, q - h2 - X, p - h2 - Y}, {q + h2, Y, right - q - h2, p - h2 - Y}, {X, p + h2, B, bottom - p - h2}};
            break;
        }
        }
    }

    frameArray.clear();
    for (std::size_t i = 0; i < itemViewArray.size() && i < frames.size(); ++i) {
        placeSlot(i, frames[i]);
        // Slots the fences reshaped are cropped to their new shapes.
        if (i < nodeArray.size() && !sameFrames({frames[i]}, {base[i]}) && frames[i].height() > 0) {
            const double ratio = frames[i].width() / frames[i].height();
            nodeArray[i]->reloadWithTargetRatio(ratio);
            // Stores what the node holds after the crop and not the computed ratio, since later
            // checks compare the two for equality.
            if (i == large) croppedLarge_ = nodeArray[i]->targetRatio;
        }
        itemViewArray[i]->configWithNode(i < nodeArray.size() ? nodeArray[i] : nullptr, allowLoadImage);
    }
}

// The fence beside the large slot crosses the whole canvas, and the other one ends at its edge.
// The crossing fence is placed first in each style because the other's frame is computed from it.
void ThreeCollageView::setupFenceView() {
    if (!firstFenceView || !secondFenceView) return;
    const double W = bounds().width(), H = bounds().height();
    const double T = FenceCollage::thickness(settings().itemSpacing);
    const double r1 = firstFenceRatio(), r2 = secondFenceRatio();
    switch (style()) {
    case 0:
        firstFenceView->setFrame({W * r1 - T / 2, 0, T, H});
        secondFenceView->setFrame({firstFenceView->frame().maxX(), H * r2 - T / 2, W - firstFenceView->frame().maxX(), T});
        break;
    case 1:
        firstFenceView->setFrame({0, H * r1 - T / 2, W, T});
        secondFenceView->setFrame({W * r2 - T / 2, firstFenceView->frame().maxY(), T, H - firstFenceView->frame().maxY()});
        break;
    case 2:
        secondFenceView->setFrame({W * r2 - T / 2, 0, T, H});
        firstFenceView->setFrame({0, H * r1 - T / 2, secondFenceView->frame().x(), T});
        break;
    case 3:
        secondFenceView->setFrame({0, H * r2 - T / 2, W, T});
        firstFenceView->setFrame({W * r1 - T / 2, 0, T, secondFenceView->frame().y()});
        break;
    default: break;
    }
}

// Handles one step of a pan on either fence. The slots follow during the drag, while the other
// fence is realigned only when the drag ends.
void ThreeCollageView::fenceDragged(ui::View& fence, ui::GestureRecognizer& gesture) {
    const bool first = &fence == firstFenceView.get();
    if (!first && &fence != secondFenceView.get()) return;
    const std::int64_t s = style();
    if (s < 0 || s > 3) return;
    const gfx::Size size = bounds().size;
    const Formula f = formula(size);
    const double t = f.t, m = FenceCollage::kMinSlotSide;
    // The fence on the large slot's edge, or the one between the small slots.
    const bool onLarge = (s <= 1) == first;
    // Keeps the fence centre far enough inside the group for the slots on both sides to keep the
    // minimum side m. In style 0 with the group from 10 to 390, a gap of 10 and m of 20, the fence
    // on the large slot may move between 35 and 365.
    auto clamp = [&](gfx::Point c) {
        double lo = 0, hi = 0;
        const bool vertical = fence.frame().height() > fence.frame().width();
        if (onLarge) {
            lo = vertical ? f.X : f.Y;
            hi = vertical ? f.X + (s == 0 || s == 2 ? f.B + t + f.v : f.B) : f.Y + (s == 1 || s == 3 ? f.A + t + f.w : f.A);
        } else {
            lo = vertical ? f.X : f.Y;
            hi = vertical ? f.X + 2 * f.v + t : f.Y + 2 * f.w + t;
            if (s == 0) lo = f.Y, hi = f.Y + f.A;
            if (s == 1) lo = f.X, hi = f.X + f.B;
        }
        // The upper bound is never below the lower one, as std::clamp requires; a range that is
        // too narrow pins the fence at a.
        const double a = lo + t / 2 + m, b = std::max(a, hi - t / 2 - m);
        if (vertical)
            c.x = std::clamp(c.x, a, b);
        else
            c.y = std::clamp(c.y, a, b);
        return c;
    };
    const FenceCollage::DragPhase phase = FenceCollage::applyDragStep(gesture, fence, clamp);
    if (phase == FenceCollage::DragPhase::Ended) {
        setupFenceView();
        return;
    }
    if (phase != FenceCollage::DragPhase::Moved) return;
    const gfx::Point c = fence.center();
    auto& st = mutableSettingsAs<ThreeCollageSettings>();
    const double W = size.width, H = size.height;
    // The first fence is the upright one in styles 0 and 3, so its x counts against the width; in
    // 1 and 2 it lies flat and its y counts against the height. The second fence is the opposite
    // each time.
    if (first)
        st.firstFenceRatio = (s == 0 || s == 3) ? c.x / W : c.y / H;
    else
        st.secondFenceRatio = (s == 0 || s == 3) ? c.y / H : c.x / W;
    // The formula still uses the user's large ratio, so the base is unchanged and the fence ratio
    // just written is not reset.
    setupItemView();
}

void ThreeCollageView::showTutorial() {
    LabBaseView::showTutorial();
    if (itemViewArray.size() < 3 || !firstFenceView) return;
    // Layout is held off until the last step ends, so that a layout pass cannot overwrite the
    // animated frames.
    forbidLayoutSubviews = true;
    setUserInteractionEnabled(false);
    setMultipleTouchEnabled(false);
    auto fence = firstFenceView;
    fence->setBackgroundColor(FenceCollage::tutorialColor());
    std::vector<LabItemViewPtr> slots(itemViewArray.begin(), itemViewArray.begin() + 3);
    auto weak = weakSelf<ThreeCollageView>();
    // Makes a step that moves the right edge of slot 0, the left edges of the other two and the
    // fence by dx. Frames are read when the step runs, so each step continues from the previous
    // one.
    auto shift = [slots, fence](double dx) {
        return [slots, fence, dx] {
            for (std::size_t k = 0; k < slots.size(); ++k) {
                gfx::Rect r = slots[k]->frame();
                r = k == 0 ? gfx::Rect{r.x(), r.y(), r.width() + dx, r.height()} : gfx::Rect{r.x() + dx, r.y(), r.width() - dx, r.height()};
                slots[k]->setFrame(r);
            }
            const gfx::Point c = fence->center();
            fence->setCenter({c.x + dx, c.y});
        };
    };
    const auto linear = ui::AnimationOptions::CurveLinear;
    // The steps of -30, 60 and -30 add up to zero, which brings everything back to where it
    // started. The view itself is held weakly, so the tutorial does not keep it alive.
    ui::animate(0.5, 0, linear, shift(-30), [=](bool) {
        ui::animate(1.0, 0, linear, shift(60), [=](bool) {
            ui::animate(0.5, 0, linear, shift(-30), [=](bool) {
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

LabThumbGeometry ThreeCollageView::thumbGeometry() const {
    LabThumbGeometry g;
    g.style = style();
    return g;
}

gfx::Size ThreeCollageView::prepareWithMinWidth(double minWidth) {
    LabSlotTemplate::prepareWithMinWidth(minWidth);
    // Replaces the size from the base call in both the state and the result, so that the two
    // agree.
    const gfx::Size size = FenceCollage::exportSize(settings().canvasRatio, minWidth);
    preparingState().pixelSize = size;
    return size;
}

void ThreeCollageView::registerLabs() {
    LabRegistry::shared().registerLab(kLabType, [](LabType, bool thumb) {
        return std::static_pointer_cast<LabBaseView>(ui::make<ThreeCollageView>(gfx::Rect{}, thumb));
    });
    registerLabSetup<ThreeCollageView>(kLabType, "threeCollageView");
    // The Layout strip: style i, the canvas rebuilt around it.
    setLayoutHooks<ThreeCollageView>(kLabType, {}, [](ThreeCollageView& view, long i) {
        // An index outside the four styles is refused and the style stays as it was.
        if (i < 0 || i > 3) return false;
        view.setStyle(i);
        return true;
    });
}

}  // namespace vl
