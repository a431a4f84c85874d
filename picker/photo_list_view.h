#pragma once
// The two forms of an album page over one AlbumGrid: PhotoListView, a plain view that the
// embeddable picker pages through, and PhotoListViewController, a child controller that the
// full-screen picker pages through.
//
//   PhotoListView: the grid exists from creation and the first batch is asked for at once; its
//   own spinner, centred again by every resetFrame.
//   PhotoListViewController: the grid is built when the view loads; only page 0 asks for its first
//   batch then, the others wait for the host's requestData; the base controller's spinner; item
//   widths cut to whole points; the grid reloads when the application returns to the foreground.
//
// Main thread only.

#include <memory>
#include <optional>

#include "app/shell/base_view_controller.h"
#include "picker/album_grid.h"
#include "platform/base/notification_center.h"
#include "platform/ui/spinner.h"
#include "platform/ui/view.h"

namespace vl {

class PhotoListView : public ui::View {
public:
    // ui::make<PhotoListView>(frame, collection, assetType): nullopt lists the whole library.
    PhotoListView(std::optional<photos::AssetCollection> collection, long assetType);

    // The page's settings and state.
    AlbumGrid& grid() { return *grid_; }
    const std::shared_ptr<AlbumGrid>& gridPtr() const { return grid_; }
    const std::shared_ptr<ui::CollectionView>& collectionView() const { return grid_->collectionView(); }

    void resetFrame(const gfx::Rect& frame);
    void requestData() { grid_->requestData(); }
    void reloadSelectedStatus() { grid_->reloadSelectedStatus(); }
    void showLoadingView();
    void hideLoadingView();
    const std::shared_ptr<ui::ActivityIndicator>& loadingAnimatedView() const { return loadingAnimatedView_; }

protected:
    void initView() override;

private:
    std::shared_ptr<AlbumGrid> grid_;
    std::shared_ptr<ui::ActivityIndicator> loadingAnimatedView_;
};

class PhotoListViewController : public BaseViewController {
public:
    explicit PhotoListViewController(std::optional<photos::AssetCollection> collection);
    static std::shared_ptr<PhotoListViewController> make(std::optional<photos::AssetCollection> collection);

    AlbumGrid& grid() { return *grid_; }
    const std::shared_ptr<AlbumGrid>& gridPtr() const { return grid_; }
    // nullptr until the view loads.
    const std::shared_ptr<ui::CollectionView>& collectionView() const { return grid_->collectionView(); }

    void resetFrame(const gfx::Rect& frame);
    void requestData() { grid_->requestData(); }
    void reloadSelectedStatus() { grid_->reloadSelectedStatus(); }

    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;

private:
    std::shared_ptr<AlbumGrid> grid_;
    base::ObserverToken foregroundToken_;
};

}  // namespace vl
