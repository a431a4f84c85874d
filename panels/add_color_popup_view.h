#pragma once
// AddColorPopupView: the full-screen "Customize Color" popup that an editor opens from the add
// button of its colour panel. The user picks one of three ways and builds colours: one solid
// colour from red, green and blue sliders, a gradient of up to five colours (each set with the same
// sliders), or up to five colours taken from a photo. "Submit" closes the popup and hands the
// colours to the host.
//
//     AddColorPopupView::showInVC(hostController, [weak](std::vector<gfx::Color> colors) { ... });
//
// The popup lays itself over the WindowManager window and removes itself when it closes; hosts
// keep no reference. What a host may rely on:
//   - the callback runs at most once, on the main thread, after the popup has left the window, and
//     only through "Submit"; the close button and a tap outside the panel call nothing;
//   - the list holds one colour (solid), one to five in left-to-right order (gradient), or the
//     marked photo colours in order, none to five (photo);
//   - every colour is sRGB with components that are multiples of 1/255 (the popup's own chrome is
//     Display P3).
// The host controller is held weakly and only presents the photo picker; when it is gone the photo
// button does nothing. The dominant colours of a photo are found on the global high-priority queue
// and applied on the main queue only while the popup still shows the photo way.
//
// Main thread only.

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "panels/color_popup_controls.h"
#include "platform/gfx/color.h"
#include "platform/gfx/image.h"
#include "platform/services/image_picker.h"
#include "platform/ui/button.h"
#include "platform/ui/gesture.h"
#include "platform/ui/label.h"
#include "platform/ui/tap.h"
#include "platform/ui/view.h"
#include "platform/ui/view_controller.h"

namespace vl {

class AddColorPopupView : public ui::View, public ui::GestureRecognizerDelegate, public services::ImagePickerDelegate {
public:
    using AddColorCallback = std::function<void(std::vector<gfx::Color> colors)>;
    enum Source : long { SourceSolid = 0, SourceGradient = 1, SourceImage = 2 };

    static constexpr long kItemHeight = 45;
    // The height-to-width ratio of a swatch, single precision (0.6499999761581421).
    static constexpr double kItemRatio = double(0.65f);
    static constexpr long kMaxColors = 5;

    // Shows a popup of the main screen's bounds over the WindowManager window (which must exist)
    // and returns it (hosts need not keep it).
    static std::shared_ptr<AddColorPopupView> showInVC(const std::shared_ptr<ui::ViewController>& vc,
                                                       AddColorCallback block);

    // The chosen way; -1 while the three rows are shown.
    long source() const { return source_; }
    long idx() const { return idx_; }
    long red() const { return red_; }
    long green() const { return green_; }
    long blue() const { return blue_; }
    const std::vector<gfx::Color>& colorArray() const { return colorArray_; }
    const std::vector<std::shared_ptr<ColorItemView>>& itemViewArray() const { return itemViewArray_; }
    const gfx::ImagePtr& image() const { return image_; }

    // Swatch width (itemHeight / itemRatio, about 69.2 pt) and the panel width: the main screen's
    // smaller side less 20, at most 500.
    static double itemWidth() { return double(kItemHeight) / kItemRatio; }
    static double panelWidth();

    const std::shared_ptr<ui::View>& bodyView() const { return bodyView_; }
    const std::shared_ptr<ui::Label>& titleLabel() const { return titleLabel_; }
    const std::shared_ptr<ui::Button>& closeButton() const { return closeButton_; }
    const std::shared_ptr<ColorOptionView>& solidColorView() const { return solidColorView_; }
    const std::shared_ptr<ColorOptionView>& gradColorView() const { return gradColorView_; }
    const std::shared_ptr<ColorOptionView>& imgColorView() const { return imgColorView_; }
    const std::shared_ptr<ui::Button>& doneButton() const { return doneButton_; }
    const std::shared_ptr<ui::Button>& addButton() const { return addButton_; }
    const std::shared_ptr<ui::Button>& photoButton() const { return photoButton_; }
    const std::shared_ptr<ui::Label>& redLabel() const { return redLabel_; }
    const std::shared_ptr<ui::Label>& greenLabel() const { return greenLabel_; }
    const std::shared_ptr<ui::Label>& blueLabel() const { return blueLabel_; }
    const std::shared_ptr<ColorSliderView>& redSlider() const { return redSlider_; }
    const std::shared_ptr<ColorSliderView>& greenSlider() const { return greenSlider_; }
    const std::shared_ptr<ColorSliderView>& blueSlider() const { return blueSlider_; }
    const std::shared_ptr<ui::TapGestureRecognizer>& tapGesture() const { return tapGesture_; }
    const std::shared_ptr<services::ImagePickerController>& imgPicker() const { return imgPicker_; }

    // The photo picker's answers (the popup is its delegate).
    void didFinishPickingImage(services::ImagePickerController& picker, const gfx::ImagePtr& originalImage,
                               const std::string& assetIdentifier) override;
    void didCancel(services::ImagePickerController& picker) override;

    bool shouldReceiveTouch(ui::GestureRecognizer* recognizer, const ui::Touch* touch) override;

protected:
    void initView() override;

private:
    ui::Label* makeComponentLabel(std::shared_ptr<ui::Label>& label, double y, const char* text);
    std::shared_ptr<ColorSliderView> makeSlider(double y, int component);
    std::shared_ptr<ColorItemView> makeItem(gfx::Point center);
    void open();
    void chooseSource(long source);
    void sliderMoved(int component, double value);
    void showComponentsOf(const gfx::Color& color);
    void addColor();
    void selectItem(ColorItemView& item);
    void deleteItem(ColorItemView& item);
    void wireGradientItem(const std::shared_ptr<ColorItemView>& item);
    void openPhotoPicker();
    void applyPhotoColors(const std::vector<gfx::Color>& colors);
    void submit();
    void close(std::function<void()> completion);
    long indexOf(const ColorItemView& item) const;

    long source_ = -1;
    AddColorCallback callback_;
    std::weak_ptr<ui::ViewController> vc_;
    long idx_ = 0;
    std::vector<gfx::Color> colorArray_;
    std::vector<std::shared_ptr<ColorItemView>> itemViewArray_;
    std::shared_ptr<ui::View> bodyView_;
    std::shared_ptr<ui::Label> titleLabel_;
    std::shared_ptr<ui::Button> closeButton_;
    std::shared_ptr<ColorOptionView> solidColorView_, gradColorView_, imgColorView_;
    std::shared_ptr<ui::Button> doneButton_, addButton_, photoButton_;
    std::shared_ptr<ui::Label> redLabel_, greenLabel_, blueLabel_;
    std::shared_ptr<ColorSliderView> redSlider_, greenSlider_, blueSlider_;
    long red_ = 255, green_ = 255, blue_ = 255;
    std::shared_ptr<ui::TapGestureRecognizer> tapGesture_;
    std::shared_ptr<services::ImagePickerController> imgPicker_;
    gfx::ImagePtr image_;
    bool closing_ = false;
};

}  // namespace vl
