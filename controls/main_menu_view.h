#pragma once
// The bottom tool menu of the editors: a horizontal strip of MenuItems (an icon, a title, a type
// number), with a few types drawn specially (the separator, the canvas colour swatch, the ratio text
// box), and taps reported to a weak delegate. The settings screen shows a three-item preview.
//
// Two presentations, chosen application-wide by WindowManager::specificToolbar() and read each
// time a cell is laid out: full menus (icon above its title) and simplified ones (icon only,
// centred). Hosts size the menu with hostMenuView(), the one rule every host follows, and call it
// again when they replace the items or the setting changes ("NOTIFICATION_SIMPLIFY_TOOLBAR").
//
// Main thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/color.h"
#include "platform/gfx/image.h"
#include "platform/ui/collection_view.h"
#include "platform/ui/flow_layout.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/layer.h"
#include "platform/ui/view.h"

namespace vl {

// The item numbers every editor shares. The menu itself treats Separator, Album, Canvas, Ratio,
// TitleOnly, Variant and GridLayout specially; the others only mean something to their hosts.
namespace MenuItemType {
inline constexpr std::int64_t Separator = 0;     // a 30-point gap with a short line; never reaches a host
inline constexpr std::int64_t Album = 1;
inline constexpr std::int64_t Text = 3;
inline constexpr std::int64_t Filter = 4;
inline constexpr std::int64_t Canvas = 5;        // shows the colour swatch instead of an icon
inline constexpr std::int64_t WallpaperLayout = 6;
inline constexpr std::int64_t Ratio = 7;         // shows the ratio text in a box instead of an icon
inline constexpr std::int64_t Stroke = 9;
inline constexpr std::int64_t Sticker = 11;
inline constexpr std::int64_t Mask = 12;
inline constexpr std::int64_t Device = 14;
inline constexpr std::int64_t Corner = 15;
inline constexpr std::int64_t Space = 16;
inline constexpr std::int64_t Blur = 17;
inline constexpr std::int64_t Watermark = 18;
inline constexpr std::int64_t TitleOnly = 19;    // drawn without its icon
inline constexpr std::int64_t Padding = 21;
inline constexpr std::int64_t Scale = 22;
inline constexpr std::int64_t PhotoFrame = 24;
inline constexpr std::int64_t Calendar = 25;
inline constexpr std::int64_t CaptionAlignment = 26;
inline constexpr std::int64_t BorderPadding = 30;
inline constexpr std::int64_t Aspect = 32;
inline constexpr std::int64_t Header = 33;
inline constexpr std::int64_t Footer = 34;
inline constexpr std::int64_t Gradient = 35;
inline constexpr std::int64_t Variant = 36;      // the template variant's thumbnail, 20 points high
inline constexpr std::int64_t GridLayout = 37;   // the grid layout's picture at its own size
inline constexpr std::int64_t Shadow = 38;
}  // namespace MenuItemType

// One tool button. Items are told apart by identity: hosts keep the ones they change later.
struct MenuItem {
    gfx::ImagePtr image;
    std::string title;            // already localised
    std::int64_t itemType = 0;
    bool showBadge = false;

    static std::shared_ptr<MenuItem> itemWithImage(gfx::ImagePtr image, const std::string& title, std::int64_t type);
};
using MenuItemPtr = std::shared_ptr<MenuItem>;

class MainMenuView;

class MainMenuViewDelegate {
public:
    virtual ~MainMenuViewDelegate() = default;
    // Once per accepted tap.
    virtual void mainMenuView(MainMenuView& menu, const MenuItemPtr& item) {
        (void)menu;
        (void)item;
    }
};

class MainMenuCell : public ui::CollectionViewCell {
public:
    static constexpr const char* kReuseIdentifier = "MainMenuCell";

    const MenuItemPtr& item() const { return item_; }
    const std::shared_ptr<ui::View>& cellContainerView() const { return cellContainerView_; }
    const std::shared_ptr<ui::ImageView>& cellImageView() const { return cellImageView_; }
    const std::shared_ptr<ui::Label>& cellTitleLabel() const { return cellTitleLabel_; }     // the ratio box
    const std::shared_ptr<ui::Label>& cellContentLabel() const { return cellContentLabel_; } // the caption
    const std::shared_ptr<ui::View>& cellEmptyView() const { return cellEmptyView_; }        // the separator line
    const std::shared_ptr<ui::View>& cellBadgeView() const { return cellBadgeView_; }
    bool cellSelected() const { return cellSelected_; }
    // The icon's size as configured.
    gfx::Size iconSize() const { return iconSize_; }

    void configWithItem(const MenuItemPtr& item);
    void showBadge(bool show);
    // Draws the pressed look persistently.
    void showSelectedStatus(bool selected);
    void setHighlighted(bool highlighted) override;

protected:
    void initView() override;
    void layoutSubviews() override;

private:
    void showPressed(bool pressed);

    MenuItemPtr item_;
    std::shared_ptr<ui::View> cellContainerView_;
    std::shared_ptr<ui::ImageView> cellImageView_;
    std::shared_ptr<ui::Label> cellTitleLabel_;
    std::shared_ptr<ui::Label> cellContentLabel_;
    std::shared_ptr<ui::View> cellEmptyView_;
    std::shared_ptr<ui::View> cellBadgeView_;
    gfx::Size iconSize_{20, 20};
    bool cellSelected_ = false;
};

class MainMenuView : public ui::View, public ui::CollectionViewDataSource, public ui::CollectionViewDelegateFlowLayout {
public:
    // How long a tap locks the strip.
    static constexpr double kTapLock = 0.3;

    static std::shared_ptr<MainMenuView> initWithFrame(const gfx::Rect& frame, std::vector<MenuItemPtr> menuArray);

    std::weak_ptr<MainMenuViewDelegate> delegate;
    // The swatch's border colour.
    gfx::Color cellTintColor = gfx::Color::whiteColor();

    const std::vector<MenuItemPtr>& menuArray() const { return menuArray_; }
    void setMenuArray(std::vector<MenuItemPtr> items);
    const std::string& ratioString() const { return ratioString_; }
    // Sets the ratio item's text and ratioWidth (its width + 40) and reloads.
    void setRatioString(const std::string& ratio);
    double ratioWidth() const { return ratioWidth_; }
    const gfx::Color& canvasColor() const { return canvasColor_; }
    // Fills the swatch with one colour and hides any gradient.
    void setCanvasColor(const gfx::Color& color);
    // A gradient in the swatch: direction 0 horizontal, 1 vertical, any other diagonal.
    void showGradientColor(const std::vector<gfx::Color>& colors, long direction);
    // Items drawn at half opacity that ignore taps; a null item is ignored.
    void disableItem(const MenuItemPtr& item);
    void enableItem(const MenuItemPtr& item);
    const std::vector<MenuItemPtr>& disabledArray() const { return disabledArray_; }
    // The item tapped during the last 0.3 s, else nullptr.
    const MenuItemPtr& selectedItem() const { return selectedItem_; }

    const std::shared_ptr<ui::CollectionView>& collectionView() const { return collectionView_; }
    const std::shared_ptr<ui::CollectionViewFlowLayout>& flowLayout() const { return flowLayout_; }
    const std::shared_ptr<ui::View>& canvasView() const { return canvasView_; }
    const std::shared_ptr<ui::GradientLayer>& bgGradientLayer() const { return bgGradientLayer_; }

    // The width of an item in the current presentation.
    double itemWidth(const MenuItem& item) const;

    // Data source and flow-layout delegate of the strip.
    long numberOfItemsInSection(ui::CollectionView& cv, long section) override;
    ui::CollectionViewCellPtr cellForItemAtIndexPath(ui::CollectionView& cv, const ui::IndexPath& ip) override;
    std::optional<gfx::Size> sizeForItemAtIndexPath(ui::CollectionView& cv, ui::CollectionViewLayout& layout,
                                                    const ui::IndexPath& ip) override;
    void didSelectItemAtIndexPath(ui::CollectionView& cv, const ui::IndexPath& ip) override;

    void traitCollectionDidChange(const ui::TraitCollection& previous) override;

protected:
    void initView() override;
    void layoutSubviews() override;

private:
    bool isDisabled(const MenuItem& item) const;

    std::vector<MenuItemPtr> menuArray_;
    std::vector<MenuItemPtr> disabledArray_;
    MenuItemPtr selectedItem_;
    std::string ratioString_;
    double ratioWidth_ = 0;
    gfx::Color canvasColor_ = gfx::Color::clear();
    std::shared_ptr<ui::CollectionView> collectionView_;
    std::shared_ptr<ui::CollectionViewFlowLayout> flowLayout_;
    std::shared_ptr<ui::View> canvasView_;
    std::shared_ptr<ui::GradientLayer> bgGradientLayer_;
};

// The height of a hosted menu: 54 points with full tool menus, 44 with simplified ones.
double hostedMenuHeight();
// The hosting rule every host of a tool menu follows: the menu takes the height above and the width
// min(hostWidth, 30 + ratioWidth + (n - 1) x step), or 30 + n x step when it has no ratio item (step
// 65 with full menus, 50 with simplified ones); its strip scrolls only when that sum exceeds the
// width. The origin stays; the host centres the menu in its blurred container. Returns the size.
gfx::Size hostMenuView(MainMenuView& menu, double hostWidth);

}  // namespace vl
