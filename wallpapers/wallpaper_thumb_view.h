#pragma once
// WallpaperThumbView: one tile of the wallpaper hub, a small screen-shaped preview of a wallpaper
// kind with the current time and date drawn over it as the lock screen shows them. A colour tile
// shows a ColorPaperView (vertical gradients), a picture tile (types 0 and 1) its picture, every
// other type a paper thumbnail made by paperFactory. A tap calls clickBlock.
//
// Main thread only.

#include <functional>
#include <memory>
#include <vector>

#include "platform/gfx/color.h"
#include "platform/gfx/image.h"
#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/view.h"
#include "wallpapers/color_paper_view.h"

namespace vl {

class WallpaperThumbView : public ui::View {
public:
    // The paper thumbnail of a WallpaperType (2 to 11) in thumbnail mode, and how it lays itself out
    // after a frame change (its setupViews).
    struct PaperThumbnail {
        std::shared_ptr<ui::View> view;
        std::function<void(ui::View& paper)> setupViews;
    };
    // Set at start-up by whoever builds the papers. Empty, or answering no view: the tile keeps its
    // picture area.
    using PaperFactory = std::function<PaperThumbnail(long type)>;
    static PaperFactory& paperFactory();

    WallpaperThumbView() = default;
    explicit WallpaperThumbView(long type) : type_(type) {}

    long type() const { return type_; }
    const std::vector<gfx::Color>& bgColorArray() const { return bgColorArray_; }
    // Shows the colour area with the value, hides the picture area.
    void setBgColorArray(std::vector<gfx::Color> colors);
    const gfx::ImagePtr& image() const { return image_; }
    void setImage(gfx::ImagePtr image);
    const gfx::ImagePtr& icon() const { return icon_; }
    void setIcon(gfx::ImagePtr icon);
    bool selected() const { return selected_; }
    void setSelected(bool selected);
    void startAnimating();
    void stopAnimating();
    gfx::Size imgSize() const { return imgSize_; }

    std::function<void(WallpaperThumbView& tile)> clickBlock;

    // Redraws the clock and date for now.
    void updateTimeLabel();
    // The clock's scale: 0.5 on a tablet, else the tile's width / 375.
    double clockScale() const;

    const std::shared_ptr<ui::ImageView>& imageView() const { return imageView_; }
    const std::shared_ptr<ColorPaperView>& colorView() const { return colorView_; }
    const std::shared_ptr<ui::View>& paperView() const { return paperView_; }
    const std::shared_ptr<ui::ImageView>& iconView() const { return iconView_; }
    const std::shared_ptr<ui::Label>& timeLabel() const { return timeLabel_; }
    const std::shared_ptr<ui::Label>& dayLabel() const { return dayLabel_; }
    const std::shared_ptr<ui::Button>& customButton() const { return customButton_; }

    void layoutSubviews() override;

protected:
    void initView() override;

private:
    long type_ = 0;
    std::vector<gfx::Color> bgColorArray_;
    gfx::ImagePtr image_, icon_;
    bool selected_ = false;
    gfx::Size imgSize_;
    std::shared_ptr<ui::ImageView> imageView_;
    std::shared_ptr<ColorPaperView> colorView_;
    std::shared_ptr<ui::View> paperView_;
    std::function<void(ui::View& paper)> paperSetup_;
    std::shared_ptr<ui::ImageView> iconView_;
    std::shared_ptr<ui::Label> timeLabel_, dayLabel_;
    std::shared_ptr<ui::Button> customButton_;
};

}  // namespace vl
