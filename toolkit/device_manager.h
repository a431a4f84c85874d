#pragma once
// The device mock-up catalogue: phones, tablets, laptops, a desktop and watches into whose screens
// photos are put. Each DeviceModel has colour variants (ColorModel) naming a frame picture and a
// thumbnail in the bundle. The DeviceManager reads "DeviceData.json" once per process and orders
// it by DeviceTagOrder.
//
// The models in the manager's lists are shared by the whole process: a reader that turns a model
// or changes its colour for its own use works on copiedModel(). Only deviceWithMid() and the device
// picker's colour buttons change a shared model's colour index.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/model_mapping.h"
#include "platform/base/value.h"
#include "platform/gfx/color.h"
#include "platform/gfx/geometry.h"

namespace vl {

// DeviceKind numbers, decided by the model name.
enum DeviceKind : long { DeviceKindPhone = 0, DeviceKindTablet = 1, DeviceKindLaptop = 2, DeviceKindWatch = 3 };

// One colour variant of a mock-up.
class ColorModel {
public:
    std::int64_t mId = 0;
    std::int64_t red = 0, green = 0, blue = 0;  // swatch bytes, 0 to 255
    std::string thumbName;                      // thumbnail picture, a PNG in the bundle
    std::string fileName;                       // frame picture "<fileName>.png" in the bundle

    // A new sRGB colour, each component the byte / 255 in single precision, alpha 1.
    gfx::Color color() const;
    std::shared_ptr<ColorModel> copiedModel() const;

    // The stored fields, in storage order (see toolkit/model_fields.h).
    template <class Visit>
    static void fields(Visit&& visit) {
        visit("mId", &ColorModel::mId);
        visit("red", &ColorModel::red);
        visit("green", &ColorModel::green);
        visit("blue", &ColorModel::blue);
        visit("thumbName", &ColorModel::thumbName);
        visit("fileName", &ColorModel::fileName);
    }
    void readFrom(const base::ModelReader& reader);
    void writeTo(base::ModelWriter& writer) const;
    // Keyed archiving of every field under its own name.
    base::Value::Data archivedData() const;
    static std::shared_ptr<ColorModel> unarchived(const base::Value::Data& data);
};
using ColorModelPtr = std::shared_ptr<ColorModel>;

// One mock-up. Lengths are pixels of the frame picture; the stored size and paddings are the
// upright frame's, and the reads follow `landscape` (a turned frame swaps width and height and
// moves each padding one edge round: left reads top, top reads right, ...). Writes store upright.
class DeviceModel {
public:
    std::int64_t mId = 0;        // 1 or more
    std::string deviceName;      // its fragments decide kind, corner ratio and orientation
    std::string deviceTag;       // one of DeviceTagOrder
    std::string maskName;
    bool landscape = false;
    std::int64_t colorSelectedIndex = 0;
    std::vector<ColorModelPtr> colorArray;

    std::int64_t width() const { return landscape ? height_ : width_; }
    std::int64_t height() const { return landscape ? width_ : height_; }
    std::int64_t paddingLeft() const { return landscape ? paddingTop_ : paddingLeft_; }
    std::int64_t paddingTop() const { return landscape ? paddingRight_ : paddingTop_; }
    std::int64_t paddingRight() const { return landscape ? paddingBottom_ : paddingRight_; }
    std::int64_t paddingBottom() const { return landscape ? paddingLeft_ : paddingBottom_; }
    void setWidth(std::int64_t v) { width_ = v; }
    void setHeight(std::int64_t v) { height_ = v; }
    void setPaddingLeft(std::int64_t v) { paddingLeft_ = v; }
    void setPaddingTop(std::int64_t v) { paddingTop_ = v; }
    void setPaddingRight(std::int64_t v) { paddingRight_ = v; }
    void setPaddingBottom(std::int64_t v) { paddingBottom_ = v; }

    // colorArray[colorSelectedIndex], or nullptr when the index is out of range.
    ColorModelPtr colorModel() const;
    double contentRatio() const;  // screen area width / height, single precision
    double deviceRatio() const;   // width / height, single precision
    gfx::Rect contentRect() const;  // screen area as fractions of the frame
    bool allowOrientation() const;
    long deviceType() const;      // DeviceKind
    double cornerRatio() const;   // screen corner radius / shorter side of the screen area

    // A new model with the same stored values and copies of the colour variants.
    std::shared_ptr<DeviceModel> copiedModel() const;

    // The stored fields, in storage order (see toolkit/model_fields.h); lengths are the upright
    // frame's.
    template <class Visit>
    static void fields(Visit&& visit) {
        visit("mId", &DeviceModel::mId);
        visit("deviceName", &DeviceModel::deviceName);
        visit("deviceTag", &DeviceModel::deviceTag);
        visit("maskName", &DeviceModel::maskName);
        visit("width", &DeviceModel::width_);
        visit("height", &DeviceModel::height_);
        visit("paddingLeft", &DeviceModel::paddingLeft_);
        visit("paddingTop", &DeviceModel::paddingTop_);
        visit("paddingRight", &DeviceModel::paddingRight_);
        visit("paddingBottom", &DeviceModel::paddingBottom_);
        visit("landscape", &DeviceModel::landscape);
        visit("colorSelectedIndex", &DeviceModel::colorSelectedIndex);
        visit("colorArray", &DeviceModel::colorArray);
    }
    void readFrom(const base::ModelReader& reader);
    void writeTo(base::ModelWriter& writer) const;
    base::Value::Data archivedData() const;
    static std::shared_ptr<DeviceModel> unarchived(const base::Value::Data& data);

private:
    std::int64_t width_ = 0, height_ = 0;
    std::int64_t paddingLeft_ = 0, paddingTop_ = 0, paddingRight_ = 0, paddingBottom_ = 0;
};
using DeviceModelPtr = std::shared_ptr<DeviceModel>;

// The 53 tags in catalogue order.
const std::vector<std::string>& DeviceTagOrder();

class DeviceManager {
public:
    // The one manager; the first call loads the catalogue, once.
    static DeviceManager& sharedInstance();

    // The hardware model identifier names an iPad.
    static bool iPad();

    // Loads the catalogue from the bundle's "DeviceData.json".
    void initData();

    std::vector<DeviceModelPtr> modelArray;  // the catalogue in catalogue order
    std::vector<std::string> nameArray;      // DeviceTagOrder

    // Subsets of the shared models, built on first read and kept.
    const std::vector<DeviceModelPtr>& iPhoneArray();
    const std::vector<DeviceModelPtr>& iPhoneiPadArray();
    const std::vector<DeviceModelPtr>& devXArray();

    // The first model whose name contains "iPad Pro", or nullptr.
    DeviceModelPtr iPadPro() const;
    // One copy per colour variant of the first model with this id, each copy with its variant's
    // index chosen; empty when no model has the id.
    std::vector<DeviceModelPtr> deviceArrayWithMid(std::int64_t mid) const;
    // The shared model with this id after storing `colorIndex` as its chosen colour (no range
    // check); nullptr when none has the id.
    DeviceModelPtr deviceWithMid(std::int64_t mid, std::int64_t colorIndex);

    // The catalogue order of a parsed "DeviceData" value: models grouped by tag in file order,
    // groups in DeviceTagOrder, models with another or no tag left out, and on a tablet the models
    // named "iPad" moved to the front. Models without a positive size or screen area are skipped
    // with a logged warning.
    static std::vector<DeviceModelPtr> catalogueFromJSON(const base::Value& json, bool tablet);

private:
    DeviceManager() = default;
    std::optional<std::vector<DeviceModelPtr>> iPhone_, iPhoneiPad_, devX_;
};

// The screen of a device frame drawn `size` large (its screen area); the whole of `size` without
// a device.
gfx::Rect deviceScreenRect(const DeviceModel* device, gfx::Size size);
// The corner radius of that screen: the device's screen corner, or without a device `corner`
// within 0 and half the screen's shorter side.
double deviceScreenCorner(gfx::Size screen, const DeviceModel* device, double corner);

}  // namespace vl
