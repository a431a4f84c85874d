#pragma once
// FeaturePopView: the full-screen "Recommend" pop-up: four templates as live previews on pages
// that swipe and advance by themselves every 5 s, page dots under them, and a round close button.
// Choosing a page opens its template (73 to 76) once the pop-up has gone. FeatureItemView is one
// page (a preview above its title) and PageIndicatorView the row of dots with a sliding highlight.
//
// At most one pop-up is on screen (show() does nothing while one is). A page whose template is not
// registered shows only its title. Opening a template goes through the handler set with
// setOpenTemplateHandler (the feature router); without one the choice is logged and nothing opens.
// Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "canvas/lab_base_view.h"
#include "platform/base/notification_center.h"
#include "platform/ui/button.h"
#include "platform/ui/collection_view.h"
#include "platform/ui/flow_layout.h"
#include "platform/ui/gesture.h"
#include "platform/ui/label.h"
#include "platform/ui/layer.h"
#include "platform/ui/tap.h"
#include "platform/ui/view.h"

namespace vl {

class PageIndicatorView : public ui::View {
public:
    explicit PageIndicatorView(long pages) : pages_(pages) {}
    long pages() const { return pages_; }
    const std::shared_ptr<ui::View>& highlightView() const { return highlightView_; }
    const ui::LayerPtr& highlightMaskLayer() const { return highlightMaskLayer_; }
    // The scroll position in pages: the green window sits on dot floor(x), slid by the fraction.
    void updateWithRatio(double ratio);

protected:
    void initView() override;

private:
    long pages_ = 0;
    std::shared_ptr<ui::View> highlightView_;
    ui::LayerPtr highlightMaskLayer_;
};

class FeatureItemView : public ui::View {
public:
    const std::shared_ptr<ui::Label>& titleLabel() const { return titleLabel_; }
    // The template preview on this page (nullptr when the template is not registered).
    std::shared_ptr<LabBaseView> preview;
    void layoutSubviews() override;

protected:
    void initView() override;

private:
    std::shared_ptr<ui::Label> titleLabel_;
};

class FeaturePopView : public ui::View,
                       public ui::CollectionViewDataSource,
                       public ui::CollectionViewDelegateFlowLayout,
                       public ui::GestureRecognizerDelegate {
public:
    static constexpr long kFirstType = 73;
    static constexpr const char* kCellIdentifier = "FeatureItemCell";

    // Shows a pop-up over `host` (the window manager's window when null) unless one is on screen.
    static void show(ui::View* host = nullptr);
    // The pop-up on screen, or nullptr.
    static std::shared_ptr<FeaturePopView> current();
    // Where a chosen template type goes (the feature router); empty: nowhere (logged).
    static void setOpenTemplateHandler(std::function<void(LabType)> handler);

    long pages = 4;
    long currentIndex = 0;

    const std::shared_ptr<ui::View>& containerView() const { return containerView_; }
    const std::shared_ptr<ui::Label>& titleLabel() const { return titleLabel_; }
    const std::shared_ptr<ui::CollectionView>& collectionView() const { return collectionView_; }
    const std::shared_ptr<PageIndicatorView>& indicatorView() const { return indicatorView_; }
    const std::shared_ptr<ui::Button>& closeButton() const { return closeButton_; }
    const std::shared_ptr<ui::TapGestureRecognizer>& tapGesture() const { return tapGesture_; }
    const std::vector<std::shared_ptr<FeatureItemView>>& itemViews() const { return items_; }

    void appear();
    void dismiss(std::function<void()> completion);
    void autoScrollNext();
    void scrollToNext();
    void selectAtIndex(long index);
    void closeAction();
    void tapAction();
    void screenChanged();

    long numberOfItemsInSection(ui::CollectionView& cv, long section) override;
    ui::CollectionViewCellPtr cellForItemAtIndexPath(ui::CollectionView& cv, const ui::IndexPath& ip) override;
    void didSelectItemAtIndexPath(ui::CollectionView& cv, const ui::IndexPath& ip) override;
    void scrollViewDidScroll(ui::ScrollView& scrollView) override;
    void scrollViewWillBeginDragging(ui::ScrollView& scrollView) override;
    void scrollViewDidEndDragging(ui::ScrollView& scrollView, bool willDecelerate) override;
    bool shouldReceiveTouch(ui::GestureRecognizer* recognizer, const ui::Touch* touch) override;

protected:
    void initView() override;
    // A pop-up taken off screen by any means no longer counts as the one on screen.
    void didMoveToSuperview() override;

private:
    std::shared_ptr<FeatureItemView> makePage(long index, double side);

    std::shared_ptr<ui::View> containerView_;
    std::shared_ptr<ui::Label> titleLabel_;
    std::shared_ptr<ui::CollectionViewFlowLayout> flowLayout_;
    std::shared_ptr<ui::CollectionView> collectionView_;
    std::shared_ptr<PageIndicatorView> indicatorView_;
    std::shared_ptr<ui::Button> closeButton_;
    std::shared_ptr<ui::TapGestureRecognizer> tapGesture_;
    std::vector<std::shared_ptr<FeatureItemView>> items_;
    base::ObserverToken screenObserver_;
};

// The test screen "recommend": a plain screen that shows the pop-up when it appears.
void registerRecommendTestScreens();

}  // namespace vl
