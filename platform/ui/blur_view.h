#pragma once
// ui::VisualEffectView: a material, a blurred and tinted copy of whatever lies behind the view, with
// a content view on top for the view's own subviews.
//
// What lies behind. Whenever the view's layer is rendered (on screen, in a snapshot, in
// renderInContext of any tree holding it, on any thread), it draws what lies beneath it in the
// picture being made: the render's root (the window on screen, the snapshotted view, the copied card
// in an export) drawn up to the view's layer (Layer::renderInContext with stopBefore), clipped to a
// margin around its bounds, at the render's animation time. That is every layer drawn before it, with
// its ancestors' own content, clips, opacity, masks and shadows as they apply; its own subviews (the
// content view), everything drawn after it and its ancestors' borders are left out.
//
// The material. The backdrop is blurred with a Gaussian of standard deviation blurRadius / 2 points
// (pixels at the edge of the tree repeat outwards), its colours saturated by `saturation` (1 leaves
// them), and the tint colour is laid over it; the whole is clipped to the bounds rounded by the
// layer's corner radius. The backdrop is captured at a reduced resolution, kBlurSigmaPixels pixels
// per blur sigma (never above the resolution drawn at), which the blur makes invisible, so a large
// material costs about the same as a small one.
//
// Materials (blurRadius points, saturation, tint):
//   SystemUltraThinMaterialLight   30, 1.8, white 0.35        SystemUltraThinMaterialDark   30, 1.8, black 0.30
//   SystemThinMaterialLight        30, 1.8, white 0.60        SystemThinMaterialDark        30, 1.8, black 0.45
//   SystemMaterialLight            40, 1.8, white 0.75        SystemMaterialDark            40, 1.8, black 0.60
//   SystemThickMaterialLight       40, 1.8, white 0.88        SystemThickMaterialDark       40, 1.8, black 0.70
//   SystemChromeMaterialLight      40, 1.8, grey 0.97 at 0.80 SystemChromeMaterialDark      40, 1.8, grey 0.10 at 0.75
//   ExtraLight 30, 1.8, grey 0.97 at 0.5; Light 30, 1.8, white 0.3; Dark 30, 1.8, grey 0.11 at 0.73;
//   Regular and Prominent follow the appearance like the system materials (Light / ExtraLight by day,
//   Dark at night).
// The system materials without Light or Dark in their names follow the view's appearance: the
// Light material in light appearance, the Dark one in dark.
//
// Views are main-thread only; the drawing itself reads only layers (the material is resolved on the
// main thread), so a layer tree holding a material can be rendered on a worker like any other.

#include <cstdint>
#include <memory>
#include <optional>

#include "platform/gfx/color.h"
#include "platform/gfx/context.h"
#include "platform/gfx/geometry.h"
#include "platform/ui/view.h"

namespace ui {

// Numbered as the platform numbers them.
enum class BlurStyle {
    ExtraLight = 0,
    Light = 1,
    Dark = 2,
    Regular = 4,
    Prominent = 5,
    SystemUltraThinMaterial = 6,
    SystemThinMaterial = 7,
    SystemMaterial = 8,
    SystemThickMaterial = 9,
    SystemChromeMaterial = 10,
    SystemUltraThinMaterialLight = 11,
    SystemThinMaterialLight = 12,
    SystemMaterialLight = 13,
    SystemThickMaterialLight = 14,
    SystemChromeMaterialLight = 15,
    SystemUltraThinMaterialDark = 16,
    SystemThinMaterialDark = 17,
    SystemMaterialDark = 18,
    SystemThickMaterialDark = 19,
    SystemChromeMaterialDark = 20,
};

// The parameters of a material.
struct BlurMaterial {
    double blurRadius = 30;      // points; the Gaussian's sigma is half of it
    double saturation = 1.8;
    gfx::Color tint;             // laid over the blurred backdrop

    // The material a style draws with under an appearance (styles that follow it resolve here).
    static BlurMaterial forStyle(BlurStyle style, bool dark);
};

// Pixels per sigma of the blur at which backdrops are captured.
inline constexpr double kBlurSigmaPixels = 8;

// A picture of the backdrop of `target` within `area` (target's space) at `scale` pixels per point:
// the render's root drawn up to `target` (PremultipliedFirst, in `space`, Display P3 by default).
// nullptr when the area is empty or too large, or the pass does not know where target lies in the
// root (under a perspective warp).
gfx::ImagePtr captureBackdrop(const RenderPass& pass, const Layer& target, const gfx::Rect& area, double scale,
                              gfx::ColorSpacePtr space = nullptr);
// How many backdrops have been captured in this process (a counter for tests and diagnostics).
std::uint64_t backdropCaptureCount();

// A material's blurred backdrop kept between renders (thread-safe). It is used again while nothing
// that lies beneath the material changed (the layers drawn before it, its ancestors' own properties,
// its place in the render), at the same resolution and size; anything animating beneath it is blurred
// afresh each time.
class KeptBackdrop;

// A kept backdrop for the copies of one tree that a picture is drawn from in bands, on several
// threads at once (an export: each strip draws a tree of its own, made the same way from the same
// frozen state). The first band that needs the material's backdrop makes it, and every band of
// every copy uses it, as long as the material lies at the same place in its render with the same
// area, resolution and colour space; the caller promises that what lies beneath the material is
// the same in every copy and does not change while the backdrop is used. Pass it to drawMaterial;
// a tree where something animates beneath the material still blurs afresh.
std::shared_ptr<KeptBackdrop> makeBackdropForCopies();

// The material drawn into `ctx` over `rect` of `target` (its layer space) in the render `pass`: what
// the view's layer does when it is rendered. With `kept`, the blurred backdrop is kept there.
void drawMaterial(gfx::BitmapContext& ctx, const Layer& target, const gfx::Rect& rect, const BlurMaterial& material,
                  const RenderPass& pass, KeptBackdrop* kept = nullptr);

// Makes and keeps the blurred backdrop that drawMaterial would draw over `rect` of `target` in the
// render `pass` at `deviceScale` pixels per point into pixels of `space` (what the view's layer does
// before a render that draws it in bands: the backdrops of several materials are made at once).
void prepareMaterial(const Layer& target, const gfx::Rect& rect, const BlurMaterial& material, const RenderPass& pass,
                     KeptBackdrop& kept, double deviceScale, const gfx::ColorSpacePtr& space);

class VisualEffectView : public View {
public:
    // A view without an effect draws nothing of its own.
    VisualEffectView();
    explicit VisualEffectView(std::optional<BlurStyle> style);
    ~VisualEffectView() override;

    std::optional<BlurStyle> style() const { return style_; }
    void setStyle(std::optional<BlurStyle> style);
    // The material drawn now (after the appearance); nullopt without an effect.
    std::optional<BlurMaterial> material() const;

    // Add the view's own subviews here; it fills the bounds.
    View* contentView() const { return contentView_.get(); }

protected:
    void layoutSubviews() override;
    void traitCollectionDidChange(const TraitCollection& previous) override;

private:
    void refresh();

    std::optional<BlurStyle> style_;
    std::shared_ptr<View> contentView_;
    std::shared_ptr<KeptBackdrop> kept_;
};

}  // namespace ui
