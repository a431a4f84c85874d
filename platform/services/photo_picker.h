#pragma once
// The system photo picker: a grid of the photo library's assets, newest first, from which the
// user picks up to `selectionLimit` items.
//
// The picker reads the library itself, as the platform's picker runs outside the application:
// it needs no photo-library permission. With a selection limit of 1 a tap picks the asset at once;
// otherwise taps toggle, each picked asset shows its position in the selection, further assets are
// refused (dimmed) once the limit is reached, and "Add" finishes. "Cancel" finishes with no
// results. The results come in the order the assets were picked.
//
// Results are item providers. Their loads run on a concurrent queue and complete there, never on
// the main queue; callers that load several join them with a dispatch group and hop to main:
//
//     base::DispatchGroup group;
//     for (const auto& r : results) {
//         group.enter();
//         r.itemProvider->loadImage([&, group](const gfx::ImagePtr& image, const std::string& error) mutable {
//             ...                                   // on the providers' queue
//             group.leave();
//         });
//     }
//     group.notify(base::DispatchQueue::main(), [] { ... });
//
// Each tile shows its asset's picture at the tile's pixel size, cut to the tile on whole pixels so
// that drawing it resamples nothing. A tile that stays on screen keeps its picture through any
// scroll, bounce or overscroll; a tile that comes back, or is reused, asks again for what it lacks
// (a stand-in, a cancelled load, a new size) and shows it when it arrives. Loads run on the image
// manager's queues, so waiting for the UI loop to be idle waits for the visible tiles' pictures.
//
// The picker does not dismiss itself: the delegate (or the block) dismisses it. Main thread only,
// except the item providers, which may be used from any thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/image.h"
#include "platform/photos/asset.h"
#include "platform/ui/view_controller.h"

namespace services {

// What the picker offers, as bits; 0 offers everything.
namespace PickerFilter {
inline constexpr unsigned Images = 1u << 0;      // still pictures (live photos included)
inline constexpr unsigned Videos = 1u << 1;
inline constexpr unsigned LivePhotos = 1u << 2;
inline constexpr unsigned Any = 0;
// Whether an asset passes the filter.
bool accepts(unsigned filter, const photos::Asset& asset);
}  // namespace PickerFilter

struct PhotoPickerConfiguration {
    // The most items that can be picked; 0 means no limit.
    long selectionLimit = 1;
    unsigned filter = PickerFilter::Any;
    // Assets shown as picked when the picker opens (those the filter does not offer are dropped).
    std::vector<std::string> preselectedAssetIdentifiers;
};

// A picked item's contents.
class ItemProvider {
public:
    explicit ItemProvider(photos::Asset asset);

    const photos::Asset& asset() const { return asset_; }
    // The file's name without its extension ("IMG_0001").
    std::string suggestedName() const;
    // "public.jpeg", "public.png", "public.heic", "com.apple.quicktime-movie", ... of the file.
    std::string typeIdentifier() const;
    // True for pictures (and live photos), false for videos.
    bool canLoadImage() const;

    using ImageHandler = std::function<void(const gfx::ImagePtr& image, const std::string& error)>;
    using FileHandler = std::function<void(const std::string& path, const std::string& error)>;
    // The full picture, upright, decoded on the providers' concurrent queue; the handler runs
    // there. A video, or a file that has gone or does not decode: no picture and the reason.
    void loadImage(ImageHandler handler) const;
    // The asset's file (a video's movie, a picture's original), on the same queue.
    void loadFilePath(FileHandler handler) const;

private:
    photos::Asset asset_;
};

struct PickerResult {
    std::string assetIdentifier;
    std::shared_ptr<const ItemProvider> itemProvider;
};

class PhotoPickerController;

class PhotoPickerDelegate {
public:
    virtual ~PhotoPickerDelegate() = default;
    // Called once: the picked items in pick order, or none when the user cancelled.
    virtual void didFinishPicking(PhotoPickerController& picker, const std::vector<PickerResult>& results) = 0;
};

class PhotoPickerController : public ui::ViewController {
public:
    explicit PhotoPickerController(PhotoPickerConfiguration configuration = {});
    ~PhotoPickerController() override;

    const PhotoPickerConfiguration& configuration() const { return configuration_; }
    // Held weakly.
    void setDelegate(const std::shared_ptr<PhotoPickerDelegate>& delegate) { delegate_ = delegate; }
    // Called once with the same results as the delegate.
    std::function<void(const std::vector<PickerResult>& results)> didFinishPicking;

    // The assets the grid shows (newest first) and the picked ones, in pick order.
    std::size_t assetCount() const;
    photos::Asset assetAt(std::size_t index) const;
    const std::vector<std::string>& selectedIdentifiers() const { return selected_; }
    // Whether the limit is reached (further assets are refused).
    bool isSelectionFull() const;

    // What the controls do, for code and tests: a tap on the asset at `index`, "Add", "Cancel".
    void tapAsset(std::size_t index);
    void add();
    void cancel();
    // Reads the library again (the picker does so when it loads).
    void reloadAssets();

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidLayoutSubviews() override;

    struct Views;

private:
    void finish(std::vector<PickerResult> results);
    void refreshSelectionUI();

    PhotoPickerConfiguration configuration_;
    std::weak_ptr<PhotoPickerDelegate> delegate_;
    photos::FetchResult<photos::Asset> fetch_;
    std::vector<std::size_t> shown_;   // indexes into fetch_ when the filter leaves some out
    bool filtered_ = false;
    std::vector<std::string> selected_;
    bool finished_ = false;
    std::shared_ptr<Views> views_;
};

}  // namespace services
