#pragma once
// PhotoCell: the thumbnail cell of the photo grids (the album pages, the preview strip, the option
// and mask lists, the video frame lists). It shows a library asset (with a video's duration), a
// picture file, a picture, or a pair of pictures for dark and light appearance; marks itself as the
// single choice (frame and check mark) or with a pick number; and carries a check button and a
// delete button that its users show when they need them.
//
// Thumbnails of assets load asynchronously at twice the cell's size in points. Every configure
// cancels the cell's previous request and tags the new one, so a result that arrives after the
// cell was bound to another asset (a reused cell scrolled on) is dropped; results are applied on
// the main thread only.
//
// Cells are reused and have no reuse hook: each configure sets the picture, the placeholder colour
// and the video text; the marks stay as last set until the next showSelectedStatus or showIndex,
// and the buttons and resolutionLabel stay as their user left them.
//
// Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/image.h"
#include "platform/photos/asset.h"
#include "platform/photos/image_manager.h"
#include "platform/ui/button.h"
#include "platform/ui/collection_view.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"

namespace vl {

class PIconButton;
class PhotoCell;

using PhotoCellCheckHandler = std::function<void(PhotoCell& cell, bool selected)>;
using PhotoCellDeleteHandler = std::function<void(PhotoCell& cell)>;

class PhotoCell : public ui::CollectionViewCell {
public:
    static constexpr const char* kIdentifier = "PhotoCellIdentifier";

    // The asset last configured (invalid when none).
    const photos::Asset& asset() const { return asset_; }
    // The image pair last configured (dark first, light last).
    const std::vector<gfx::ImagePtr>& imageArray() const { return imageArray_; }
    bool selectedStatus() const { return selectedStatus_; }
    bool hideLiveIcon = false;
    PhotoCellCheckHandler checkBlock;
    PhotoCellDeleteHandler deleteBlock;

    // Where thumbnails are asked for: a grid's shared caching manager; the loader's own manager
    // when unset.
    void setImageManager(std::shared_ptr<photos::ImageManager> manager) { imageManager_ = std::move(manager); }

    // An invalid asset loads nothing. `loadLive` shows a live photo's view and badge (no user
    // turns it on; nothing plays).
    void configWithAsset(const photos::Asset& asset, bool loadLive);
    // The picture stored in that file, decoded now; a file that cannot be read leaves the image
    // view empty.
    void configWithURL(const std::string& path, bool autoSize);
    // Also writes the picture's size in points into resolutionLabel ("1000x800").
    void configWithImage(const gfx::ImagePtr& image, bool autoSize);
    // The dark-appearance picture first, the light one last; follows the appearance.
    void configWithImageArray(const std::vector<gfx::ImagePtr>& images);

    // The single-choice mark: frame and check mark shown exactly when `selected`; hides the number.
    void showSelectedStatus(bool selected);
    // The pick number index + 1; hidden when index < 0. Leaves frame and check mark alone.
    void showIndex(long index);

    // "mm:ss" below an hour, "hh:mm:ss" from an hour on, from the duration cut to whole seconds.
    static std::string durationText(double seconds);

    // Subviews that users restyle and tests read.
    const std::shared_ptr<ui::ImageView>& cellImageView() const { return cellImageView_; }
    const std::shared_ptr<ui::View>& livePhotoView() const { return livePhotoView_; }
    const std::shared_ptr<ui::ImageView>& liveIconView() const { return liveIconView_; }
    const std::shared_ptr<ui::View>& cellBorderView() const { return cellBorderView_; }
    const std::shared_ptr<ui::Label>& indexLabel() const { return indexLabel_; }
    const std::shared_ptr<ui::ImageView>& checkedView() const { return checkedView_; }
    const std::shared_ptr<ui::Label>& videoLabel() const { return videoLabel_; }
    const std::shared_ptr<PIconButton>& checkButton() const { return checkButton_; }
    const std::shared_ptr<ui::Button>& deleteButton() const { return deleteButton_; }
    const std::shared_ptr<ui::Label>& resolutionLabel() const { return resolutionLabel_; }

    // The placeholder colour shown until an asset's thumbnail arrives.
    static gfx::Color placeholderColor();
    // The request size of an asset's thumbnail for a cell of `size` points: twice each side, in
    // pixels, whatever the screen's scale.
    static gfx::Size thumbnailSizeForCell(gfx::Size size) { return {size.width * 2, size.height * 2}; }

protected:
    void initView() override;
    void layoutSubviews() override;
    void traitCollectionDidChange(const ui::TraitCollection& previous) override;

private:
    enum class Content { None, Asset, File, Image, Pair };

    void loadCell();
    void cancelLoad();
    void applyThumbnail(std::uint64_t token, const std::string& identifier, const gfx::ImagePtr& image);
    void showImage(const gfx::ImagePtr& image, bool autoSize, bool fromFile);
    void pickPairImage();
    void checkAction();
    void deleteAction();

    std::shared_ptr<ui::ImageView> cellImageView_;
    std::shared_ptr<ui::View> livePhotoView_;
    std::shared_ptr<ui::ImageView> liveIconView_;
    std::shared_ptr<ui::View> cellBorderView_;
    std::shared_ptr<ui::Label> indexLabel_;
    std::shared_ptr<ui::ImageView> checkedView_;
    std::shared_ptr<ui::Label> videoLabel_;
    std::shared_ptr<PIconButton> checkButton_;
    std::shared_ptr<ui::Button> deleteButton_;
    std::shared_ptr<ui::Label> resolutionLabel_;

    photos::Asset asset_;
    std::vector<gfx::ImagePtr> imageArray_;
    bool selectedStatus_ = false;
    Content content_ = Content::None;
    bool autoSized_ = false;   // a picture placed at its own size or inset keeps its frame
    std::shared_ptr<photos::ImageManager> imageManager_;
    // The pending thumbnail request and the tag that a result must carry to be shown.
    photos::ImageRequestID requestID_ = photos::kInvalidImageRequestID;
    std::uint64_t loadToken_ = 0;
};

}  // namespace vl
