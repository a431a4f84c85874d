#pragma once
// WallpaperManagerViewController: the wallpaper hub. Fourteen screen-shaped tiles in three titled
// sections ("Color Paper", "Photo Paper", "Collage Paper"), three per row, each with the lock-screen
// clock on it, refreshed every 5 seconds by the hub's clock for as long as the hub exists. A tile
// pushes a new editor: the colour wallpaper editor (solid or gradient) or the photo wallpaper
// editor of the tile's WallpaperType, made by photoEditorFactory. The hub keeps no data.
//
// Main thread only.

#include <functional>
#include <memory>
#include <vector>

#include "app/shell/base_view_controller.h"
#include "controls/custom_blur_button.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/view_controller.h"
#include "wallpapers/wallpaper_clock.h"
#include "wallpapers/wallpaper_thumb_view.h"

namespace vl {

class WallpaperManagerViewController : public BaseViewController {
public:
    // Makes the photo wallpaper editor of a WallpaperType (0 to 11); set at start-up. Empty, or
    // answering nullptr: the tile's tap is logged and nothing is pushed.
    using PhotoEditorFactory = std::function<std::shared_ptr<ui::ViewController>(long type)>;
    static PhotoEditorFactory& photoEditorFactory();

    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;

    // The tiles in layout order: the two colour tiles, the two photo tiles, the ten collage tiles.
    const std::vector<std::shared_ptr<WallpaperThumbView>>& tiles() const { return tiles_; }
    const std::shared_ptr<ui::ScrollView>& contentScrollView() const { return contentScrollView_; }
    const std::shared_ptr<ui::Label>& colorTagLabel() const { return colorTagLabel_; }
    const std::shared_ptr<ui::Label>& photoTagLabel() const { return photoTagLabel_; }
    const std::shared_ptr<ui::Label>& collageTagLabel() const { return collageTagLabel_; }
    const std::shared_ptr<ui::Label>& titleLabel() const { return titleLabel_; }
    const std::shared_ptr<CustomBlurButton>& backButton() const { return backButton_; }
    const std::shared_ptr<ui::Button>& menuButton() const { return menuButton_; }
    const std::shared_ptr<CustomBlurButton>& closeButton() const { return closeButton_; }
    const WallpaperClock& clock() const { return clock_; }

    // Redraws every tile's clock.
    void updateTimeLabels();
    // What a tile's tap does: opens the editor of the tile at `index` of tiles().
    void openTile(std::size_t index);

private:
    void initContentView();
    void initNavigationView();
    void goBack();

    std::shared_ptr<ui::View> navigationView_;
    std::shared_ptr<ui::Label> titleLabel_;
    std::shared_ptr<CustomBlurButton> backButton_, closeButton_;
    std::shared_ptr<ui::Button> menuButton_;
    std::shared_ptr<ui::ScrollView> contentScrollView_;
    std::shared_ptr<ui::Label> colorTagLabel_, photoTagLabel_, collageTagLabel_;
    std::vector<std::shared_ptr<WallpaperThumbView>> tiles_;
    WallpaperClock clock_;
};

}  // namespace vl
