#pragma once
// ThreeBrokenLabView (lab type 105): one photo on a black canvas seen through three vertical strips
// of equal width with gaps of the item spacing, and a bold white title under it, typed on the
// canvas. While the editor's canvas-colour panel is open, a row of buttons in the photo's dominant
// colours lies along the photo's foot (cut by the strips like the photo); a button makes its colour
// the canvas colour and drops any background picture or blur.
//
// The colours are picked on the high-priority queue from a 320-pixel picture each time the photo
// shows a new picture; a pick that finishes after a newer picture came is dropped.
//
// Main thread, except labScreenshotWithMinWidth (any thread, frozen state only).

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "templates/effects/photo_caption_view.h"

namespace ui {
class Button;
}

namespace vl {

class ThreeBrokenLabView : public PhotoCaptionView {
public:
    static constexpr LabType kLabType = 105;
    explicit ThreeBrokenLabView(bool thumb = false) : PhotoCaptionView(thumb) {}

    std::int64_t titleFontSize = 32;
    double titleScale = 1;
    std::vector<std::shared_ptr<ui::Button>> colorButtonArray;
    std::function<void(const gfx::Color&)> colorBlock;   // after a button set the canvas colour

    // The three strips of a photo c x a with gaps g.
    static gfx::Path stripPath(double c, double a, double g);
    gfx::Path maskPath(double c, double a, double g) const override;
    void setupViews() override;
    LabThumbGeometry thumbGeometry() const override;
    void reloadTextView() override;

    // Picks the photo's colours again and rebuilds the buttons.
    void loadCubeColors();
    bool colorsPending() const { return colorsPending_ > 0; }
    void showCubeColors(bool show);
    // Button `index` of the row; an index outside the picked colours is ignored.
    void colorAction(std::size_t index);

    gfx::Size canvasSizeForWidth(double width, double maxHeight) const;
    static void registerLabs();

protected:
    void initView() override;
    void photoShown() override { loadCubeColors(); }
    std::vector<CaptionPictureItem> pictureItems() const override;
    double exportMaskSpacing() const override { return double(settings().itemSpacing); }
    // Nearly every row shows the photo: beyond five pieces at once, the others only wait for its rows.
    int exportPieceThreads() const override { return 5; }

private:
    void rebuildButtons();
    bool showingColors_ = false;
    std::uint64_t colorGeneration_ = 0;
    long colorsPending_ = 0;
};

}  // namespace vl
