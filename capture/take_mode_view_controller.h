#pragma once
// The camera mode chooser (catalogue entry 10) with the two views the capture screens share: the
// mode tile ShotModeView, large on the chooser and compact as the dual screen's arrangement switch,
// and the shutter PtTakeButton.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/shell/base_view_controller.h"
#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/layer.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/view.h"

namespace vl {

class CustomBlurButton;

// The arrangement carried from the chooser to a capture screen and on to the template editor.
enum ShotType : long { kShotTypeDualStack = 1, kShotTypeDualLinear = 2, kShotTypePano = 3, kShotTypeFour = 4 };

class ShotModeView : public ui::View {
public:
    explicit ShotModeView(long type) : type_(type) {}

    const std::shared_ptr<ui::View>& bodyView() const { return bodyView_; }
    const std::shared_ptr<ui::Button>& mskButton() const { return mskButton_; }
    const std::shared_ptr<ui::Label>& titleLabel() const { return titleLabel_; }
    const std::vector<std::shared_ptr<ui::ImageView>>& itemViewArray() const { return itemViewArray_; }

    bool thumb() const { return thumb_; }
    void setThumb(bool thumb);
    bool selected() const { return selected_; }
    void setSelected(bool selected);
    double itemRaio() const { return itemRaio_; }
    void setItemRaio(double ratio) { itemRaio_ = ratio; }
    long type() const { return type_; }
    const std::string& title() const { return title_; }
    void setTitle(const std::string& title);
    std::function<void(ShotModeView& tile)> clickBlock;

    void initView() override;
    // Lays the tile out for its frame; the host calls it after every frame change.
    void setupViews() override;

private:
    void layoutFull();
    void layoutThumb();

    std::shared_ptr<ui::View> bodyView_;
    std::shared_ptr<ui::Button> mskButton_;
    std::shared_ptr<ui::Label> titleLabel_;
    std::vector<std::shared_ptr<ui::ImageView>> itemViewArray_;
    bool thumb_ = false, selected_ = false;
    double itemRaio_ = 1;
    long type_ = 0;
    std::string title_;
};

// The shutter: a gradient ring 4 pt wide, a clear gap of 2 pt and a gradient disc, built once from
// the bounds it is made with.
class PtTakeButton : public ui::Button {
public:
    const ui::LayerPtr& shapeLayer() const { return shapeLayer_; }
    const ui::LayerPtr& innerLayer() const { return innerLayer_; }
    const ui::LayerPtr& outsideLayer() const { return outsideLayer_; }
    const std::shared_ptr<ui::GradientLayer>& gradientLayer() const { return gradientLayer_; }
    void initView() override;

private:
    ui::LayerPtr shapeLayer_, innerLayer_, outsideLayer_;
    std::shared_ptr<ui::GradientLayer> gradientLayer_;
};

class TakeModeViewController : public BaseViewController {
public:
    // The capture screens the tiles open, by ShotType (1 and 2 share the dual screen, given the
    // type). Filled by the capture screens; a tile whose screen is missing only logs a warning.
    using CaptureScreenFactory = std::function<std::shared_ptr<ui::ViewController>(long shotType)>;
    static void registerCaptureScreen(long shotType, CaptureScreenFactory factory);

    const std::shared_ptr<ui::View>& navigationView() const { return navigationView_; }
    const std::shared_ptr<ui::Label>& titleLabel() const { return titleLabel_; }
    const std::shared_ptr<CustomBlurButton>& backButton() const { return backButton_; }
    const std::shared_ptr<CustomBlurButton>& closeButton() const { return closeButton_; }
    const std::shared_ptr<ui::ScrollView>& contentScrollView() const { return contentScrollView_; }
    const std::shared_ptr<ShotModeView>& dualStackView() const { return dualStackView_; }
    const std::shared_ptr<ShotModeView>& dualLinearView() const { return dualLinearView_; }
    const std::shared_ptr<ShotModeView>& panoLinearView() const { return panoLinearView_; }
    const std::shared_ptr<ShotModeView>& fourGridView() const { return fourGridView_; }

    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;

private:
    void setupContentViews();
    void setupNavigationView();
    void setupViews();
    void open(ShotModeView& tile);

    std::shared_ptr<ui::View> navigationView_;
    std::shared_ptr<ui::Label> titleLabel_;
    std::shared_ptr<CustomBlurButton> backButton_, closeButton_;
    std::shared_ptr<ui::ScrollView> contentScrollView_;
    std::shared_ptr<ShotModeView> dualStackView_, dualLinearView_, panoLinearView_, fourGridView_;
};


}  // namespace vl
