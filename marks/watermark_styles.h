#pragma once
// The watermark style views: one class per WatermarkType, all derived from WatermarkBaseView. A
// style draws the title (watermarkString), the device text (deviceString) and one tint; some add a
// bundle picture, outlines or today's date. Most styles size themselves to their content in
// setupViews(), so a snapshot has the style's own size and aspect ratio.
//
// Scale. s is 1 for a preview (thumb) and max(1, 2 x width / 375) for a rendering, taken from the
// width at the start of each layout: a 1500 pt rendering draws with s = 8.
//
// Creation. ui::make<T>(frame) constructs a style, sets its frame and runs its initView() only
// (the styles declare kOwnerRunsSetupViews), as the styles expect: laying a style out once with the
// preview defaults would shrink it before the renderer lays it out at full size. The registered
// factories use it, so the renderer's order (texts, thumb, setupWithTintColor, setupViews, snapshot)
// lays a style out from the frame it was given. Main thread only.

#include <memory>
#include <string>
#include <vector>

#include "marks/circle_type_view.h"
#include "platform/gfx/attributed_string.h"
#include "platform/gfx/font.h"
#include "platform/gfx/image.h"
#include "platform/ui/collection_view.h"
#include "platform/ui/flow_layout.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/layer.h"
#include "toolkit/watermark_registry.h"

namespace vl {

// Registers the style of every WatermarkType that has one (0 and 2 to 12) with the watermark
// registry. Idempotent.
void registerWatermarkStyles();

class WatermarkBaseView : public WatermarkStyleView {
public:
    // ui::make runs initView() only: the renderer runs setupViews() once it has configured the style.
    static constexpr bool kOwnerRunsSetupViews = true;

    void setupWithTintColor(const gfx::Color& color) override { watermarkTintColor = color; }
    void setupViews() override {}
    // The label anchor of the tag and sign styles (0 to 4); the other styles only store it.
    long labelPosition() const { return labelPosition_; }
    virtual void setPosition(long position) { labelPosition_ = position; }

protected:
    void initView() override;
    // The style scale for the current width (see the header comment).
    double styleScale() const;
    static gfx::Size fit(const ui::Label& label, double width, double height) {
        return label.sizeThatFits({width, height});
    }
    static std::shared_ptr<ui::Label> makeLabel(const gfx::Color& color, gfx::TextAlignment alignment);

    long labelPosition_ = 0;
};

// The bundle picture by name recoloured to the tint (its alpha as a mask over the colour).
gfx::ImagePtr tintedBundlePicture(const std::string& name, const gfx::Color& tint);
// The bundle picture by name; the single-colour marks "camera" and "apple" are drawn here when the
// bundle has none.
gfx::ImagePtr watermarkBundlePicture(const std::string& name);

// 0: the application icon.
class DefaultWatermarkView : public WatermarkBaseView {
public:
    void setupViews() override;
    std::shared_ptr<ui::ImageView> imgView;

protected:
    void initView() override;
};

// 1: a crossed-out circle meaning "no watermark" (previews only; placed from the creation frame).
class NoneWatermarkView : public WatermarkBaseView {
public:
    std::shared_ptr<ui::View> inCircleView;
    std::shared_ptr<ui::View> rectView;

protected:
    void initView() override;
};

// 2: an outlined rounded box, the title over today's date.
class LocationDateWatermarkView : public WatermarkBaseView {
public:
    void setupWithTintColor(const gfx::Color& color) override;
    void setupViews() override;
    std::shared_ptr<ui::Label> titleLabel;
    std::shared_ptr<ui::Label> subtitleLabel;

protected:
    void initView() override;
};

// 3: a circle with the uppercase title over the top and a camera in the middle.
class BadgeWatermarkView : public WatermarkBaseView {
public:
    void setupWithTintColor(const gfx::Color& color) override;
    void setupViews() override;
    std::shared_ptr<ui::View> outCircleView;
    std::shared_ptr<CircleTypeView> circleTextLabel;
    std::shared_ptr<ui::ImageView> cameraImgView;

protected:
    void initView() override;
};

// 4: two concentric rings cut by a full-width boxed label.
class SignWatermarkView : public WatermarkBaseView {
public:
    void setupWithTintColor(const gfx::Color& color) override;
    void setupViews() override;
    void setPosition(long position) override;
    std::shared_ptr<ui::Label> watermarkLabel;
    std::shared_ptr<ui::ShapeLayer> inShapeLayer;
    std::shared_ptr<ui::ShapeLayer> outShapeLayer;

protected:
    void initView() override;
};

// 5: a tall hexagon outline cut by a centred label.
class IconWatermarkView : public WatermarkBaseView {
public:
    void setupWithTintColor(const gfx::Color& color) override;
    void setupViews() override;
    std::shared_ptr<ui::ShapeLayer> shapeLayer;
    std::shared_ptr<ui::Label> watermarkLabel;

protected:
    void initView() override;
};

// 6: camera and title at the top, today's date along the bottom of a circle.
class DateWatermarkView : public WatermarkBaseView {
public:
    void setupWithTintColor(const gfx::Color& color) override;
    void setupViews() override;
    std::shared_ptr<ui::Label> watermarkLabel;
    std::shared_ptr<CircleTypeView> dateView;
    std::shared_ptr<ui::ImageView> imgView;

    // The text reversed by user-perceived characters ("May 6" -> "6 yaM"), so that it reads in
    // order along the bottom of a circle.
    static std::string reversedByCharacters(const std::string& text);

protected:
    void initView() override;
};

// 7: a round avatar over the uppercase name.
class UserWatermarkView : public WatermarkBaseView {
public:
    void setupWithTintColor(const gfx::Color& color) override;
    void setupViews() override;
    void setAvatar(gfx::ImagePtr avatar);
    gfx::ImagePtr avatar;
    std::shared_ptr<ui::ImageView> avatarImgView;
    std::shared_ptr<ui::Label> nameLabel;

protected:
    void initView() override;
};

// 8: the logo over a caption naming the camera.
class ShotOnWatermarkView : public WatermarkBaseView {
public:
    void setupWithTintColor(const gfx::Color& color) override;
    void setupViews() override;
    std::shared_ptr<ui::Label> watermarkLabel;
    std::shared_ptr<ui::ImageView> imgView;

    // The caption for the texts: "%@ • Shot on %@", the title alone, "Shot on %@", or empty.
    static std::string caption(const std::string& title, const std::string& device);

protected:
    void initView() override;
};

// 9: the title tiled diagonally over the whole picture (a rotated grid of cells).
class LeanWatermarkView : public WatermarkBaseView, public ui::CollectionViewDataSource {
public:
    void setupViews() override;
    std::shared_ptr<ui::CollectionViewFlowLayout> flowLayout;
    std::shared_ptr<ui::CollectionView> collectionView;
    std::vector<long> dataSource;
    gfx::AttributedString attrString;

    long numberOfItemsInSection(ui::CollectionView& cv, long section) override;
    ui::CollectionViewCellPtr cellForItemAtIndexPath(ui::CollectionView& cv, const ui::IndexPath& indexPath) override;

protected:
    void initView() override;
};

// 10: the logo at the left, the device line and the title (or today's date) beside it.
class LeftBottomDeviceWatermarkView : public WatermarkBaseView {
public:
    void setupWithTintColor(const gfx::Color& color) override;
    void setupViews() override;
    std::shared_ptr<ui::Label> watermarkLabel;
    std::shared_ptr<ui::ImageView> imgView;
    std::shared_ptr<ui::Label> deviceLabel;

protected:
    void initView() override;
};

// 11: the title in square brackets over the device text.
class TwoLineWatermarkView : public WatermarkBaseView {
public:
    void setupWithTintColor(const gfx::Color& color) override;
    void setupViews() override;
    std::shared_ptr<ui::Label> firstLabel;
    std::shared_ptr<ui::Label> secondLabel;

protected:
    void initView() override;
};

// 12: two text lines inside four rounded corner marks.
class ShotFocusWatermarkView : public WatermarkBaseView {
public:
    void setupWithTintColor(const gfx::Color& color) override;
    void setupViews() override;
    std::shared_ptr<ui::Label> firstLabel;
    std::shared_ptr<ui::Label> secondLabel;
    std::shared_ptr<ui::ShapeLayer> topLeftLayer;
    std::shared_ptr<ui::ShapeLayer> topRightLayer;
    std::shared_ptr<ui::ShapeLayer> btmLeftLayer;
    std::shared_ptr<ui::ShapeLayer> btmRightLayer;

protected:
    void initView() override;
};

// No WatermarkType: the uppercase title in a box inside a thicker frame (a settings preview).
class TagWatermarkView : public WatermarkBaseView {
public:
    void setupWithTintColor(const gfx::Color& color) override;
    void setupViews() override;
    void setPosition(long position) override;
    std::shared_ptr<ui::View> borderView;
    std::shared_ptr<ui::Label> watermarkLabel;

protected:
    void initView() override;
};

}  // namespace vl
