#pragma once
// OneWaveLabView (lab type 102): one photo at the top of the canvas, its lower edge cut by a wave,
// and under it a centred block of a bold title and a regular subtitle, both typed on the canvas.
// A title wider than the canvas less 10 points is scaled to that width; when both captions with
// the spacing are taller than 0.4 of the canvas, both shrink by the same factor.
//
// Main thread, except labScreenshotWithMinWidth (any thread, frozen state only).

#include <cstdint>

#include "templates/effects/photo_caption_view.h"

namespace vl {

class OneWaveLabView : public PhotoCaptionView {
public:
    static constexpr LabType kLabType = 102;
    explicit OneWaveLabView(bool thumb = false) : PhotoCaptionView(thumb) {}

    std::int64_t titleFontSize = 32, subtitleFontSize = 16;
    double titleScale = 1, subtitleScale = 1;

    // The wave of a photo c x a (the photo shows above it).
    static gfx::Path wavePath(double c, double a);
    gfx::Path maskPath(double c, double a, double g) const override;
    void setupViews() override;
    void reloadTextView() override;

    // The editor's canvas: the photo's ratio over 1.5 at the width, capped.
    gfx::Size canvasSizeForWidth(double width, double maxHeight) const;
    static void registerLabs();

protected:
    void initView() override;
};

}  // namespace vl
