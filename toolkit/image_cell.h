#pragma once
// ImageCell: a collection cell showing one picture (a picture, a library asset or a picture file)
// with a small red delete button in its top-right corner; the shot strip of the sequence camera.
//
// Every configure tags the cell's load: a library thumbnail or a file read that arrives after the
// cell was configured again (a reused cell now shows another item) is dropped, and pictures reach
// the image view only on the main thread.
//
// Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <variant>

#include "platform/gfx/image.h"
#include "platform/photos/asset.h"
#include "platform/photos/image_manager.h"
#include "platform/ui/collection_view.h"
#include "platform/ui/image_view.h"

namespace vl {

class PIconButton;

class ImageCell : public ui::CollectionViewCell {
public:
    // The item the cell shows: nothing yet, a picture, a library asset or the path of a picture file.
    using PhotoObject = std::variant<std::monostate, gfx::ImagePtr, photos::Asset, std::string>;

    // The library thumbnail's size in pixels.
    static constexpr double kAssetThumbnailSide = 1080;

    // Called with the cell when its delete button is tapped; the host removes photoObj from its
    // list. The host captures itself weakly.
    std::function<void(ImageCell& cell)> deleteBlock;

    const PhotoObject& photoObj() const { return photoObj_; }
    const std::shared_ptr<ui::ImageView>& cellImageView() const { return cellImageView_; }
    const std::shared_ptr<PIconButton>& deleteButton() const { return deleteButton_; }

    void configWithImage(const gfx::ImagePtr& image);
    // Shows the asset's thumbnail when the library delivers it.
    void configWithAsset(const photos::Asset& asset);
    // Reads the file on a global queue, cuts its centre to the cell's shape (shrunk to twice the
    // cell's width when larger), and shows it.
    void configWithFilePath(const std::string& path);

    // The picture configWithFilePath shows for a picture of that file in a cell of `cellSize`
    // points: the centred crop at the cell's width-to-height ratio, redrawn at twice the cell
    // width (and the height that keeps the ratio) when the crop is wider than that. Any thread.
    static gfx::ImagePtr filePicture(const gfx::ImagePtr& picture, gfx::Size cellSize);

protected:
    void initView() override;
    void layoutSubviews() override;

private:
    // Starts a new load: what is still under way for an earlier configure is dropped when it arrives.
    std::uint64_t beginLoad();
    void showLoaded(std::uint64_t token, const gfx::ImagePtr& image);
    void deleteAction();

    std::shared_ptr<ui::ImageView> cellImageView_;
    std::shared_ptr<PIconButton> deleteButton_;
    PhotoObject photoObj_;
    std::uint64_t loadToken_ = 0;
    photos::ImageRequestID requestID_ = photos::kInvalidImageRequestID;
};

}  // namespace vl
