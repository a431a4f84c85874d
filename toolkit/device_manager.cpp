/*
 * Turns the bundled device data into an ordered catalogue of mock-ups and answers questions about
 * a model's geometry, kind and corners. The shared manager loads the JSON, catalogueFromJSON
 * filters and orders it into modelArray, and the list getters pick their subsets out of that array
 * on first read and keep them, so modelArray has to be filled before they are called. The subsets
 * hold the same model pointers, so a change to one model shows in each list that has it. Ratios
 * and screen rectangles go through the getters that follow `landscape`, so turning a model changes
 * them without touching the stored lengths.
 */
#include "toolkit/device_manager.h"
#include "toolkit/model_fields.h"

#include <algorithm>
#include <cctype>
#include <map>

#include "platform/base/bundle.h"
#include "platform/base/keyed_archive.h"
#include "platform/base/log.h"
#include "platform/ui/device.h"

namespace vl {
namespace {

bool contains(const std::string& text, std::string_view fragment) { return text.find(fragment) != std::string::npos; }

std::string lower(std::string text) {
    // std::tolower is undefined for negative values other than EOF, which a plain char holding a
    // non-ASCII byte can give; hence the cast to unsigned char.
    for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The first variant's frame name, lower-cased ("" without variants).
std::string firstFileNameLower(const DeviceModel& m) {
    // A null first variant counts like no variants, so callers can search the result without a
    // check of their own.
    return m.colorArray.empty() || !m.colorArray.front() ? std::string() : lower(m.colorArray.front()->fileName);
}

}  // namespace

gfx::Color ColorModel::color() const {
    return gfx::Color::sRGB(float(red) / 255.0f, float(green) / 255.0f, float(blue) / 255.0f, 1.0);
}

std::shared_ptr<ColorModel> ColorModel::copiedModel() const { return std::make_shared<ColorModel>(*this); }

void ColorModel::readFrom(const base::ModelReader& r) { readFields(*this, r); }

void ColorModel::writeTo(base::ModelWriter& w) const { writeFields(*this, w); }

base::Value::Data ColorModel::archivedData() const {
    base::ModelWriter w;
    writeTo(w);
    // unarchived() passes the same name string to unarchiveObject, so the two have to change
    // together.
    return base::archiveObject("ColorModel", w.take());
}

std::shared_ptr<ColorModel> ColorModel::unarchived(const base::Value::Data& data) {
    auto payload = base::unarchiveObject(data, "ColorModel");
    return payload ? base::modelFromDictionary<ColorModel>(*payload) : nullptr;
}

ColorModelPtr DeviceModel::colorModel() const {
    // An empty colorArray fails here for index 0 as well, so callers must expect nullptr even from
    // a model whose index was never changed.
    if (colorSelectedIndex < 0 || std::uint64_t(colorSelectedIndex) >= colorArray.size()) return nullptr;
    return colorArray[std::size_t(colorSelectedIndex)];
}

double DeviceModel::contentRatio() const {
    // The subtraction is done on integers and only its result becomes a float: 2000 - 60 over 1000
    // - 40 gives about 2.02. A default-built model divides 0 by 0 and gives NaN; catalogueFromJSON
    // lets no such model into the catalogue.
    float w = float(width() - paddingLeft() - paddingRight());
    float h = float(height() - paddingTop() - paddingBottom());
    return double(w / h);
}

double DeviceModel::deviceRatio() const { return double(float(width()) / float(height())); }

gfx::Rect DeviceModel::contentRect() const {
    // An upright frame of 1000 by 2000 with paddings left 10, top 20, right 30 and bottom 40 gives
    // about x 0.01, y 0.01, width 0.96 and height 0.97.
    float w = float(width()), h = float(height());
    return gfx::Rect{double(float(paddingLeft()) / w), double(float(paddingTop()) / h),
                     double(float(width() - paddingLeft() - paddingRight()) / w),
                     double(float(height() - paddingTop() - paddingBottom()) / h)};
}

gfx::Rect deviceScreenRect(const DeviceModel* device, gfx::Size size) {
    if (!device) return {0, 0, size.width, size.height};
    const gfx::Rect c = device->contentRect();
    return {c.x() * size.width, c.y() * size.height, c.width() * size.width, c.height() * size.height};
}

double deviceScreenCorner(gfx::Size screen, const DeviceModel* device, double corner) {
    const double shorter = std::min(screen.width, screen.height);
    // With a device, `corner` is ignored: a screen of 200 by 400 and a ratio of 0.065 give a
    // radius of about 13, and a ratio of 0 gives square corners.
    if (device) return device->cornerRatio() > 0 ? shorter * device->cornerRatio() : 0;
    // The upper bound is applied first and 0 last, so the radius can't go negative even when the
    // screen's shorter side does.
    return std::max(0.0, std::min(corner, shorter / 2));
}

bool DeviceModel::allowOrientation() const {
    // Only the first variant is looked at, and the search is case-sensitive, unlike the
    // lower-cased "x-" search of the list getters.
    if (!colorArray.empty() && colorArray.front() && contains(colorArray.front()->fileName, "X-")) return false;
    return !contains(deviceName, "MacBook") && !contains(deviceName, "iMac");
}

long DeviceModel::deviceType() const {
    if (contains(deviceName, "MacBook")) return DeviceKindLaptop;
    if (contains(deviceName, "Watch")) return DeviceKindWatch;
    if (contains(deviceName, "iPad")) return DeviceKindTablet;
    // A name with none of the three fragments ends up here, "iMac 24" included.
    return DeviceKindPhone;
}

double DeviceModel::cornerRatio() const {
    float ratio = 0;
    // A longer fragment has to be tested before a shorter one it contains: "iPhone 16 Pro Max"
    // stops here with 0.072, while a test for "iPhone 16" placed first would give it 0.065.
    if (contains(deviceName, "iPhone 16 Pro")) ratio = 0.072f;
    else if (contains(deviceName, "iPhone 16")) ratio = 0.065f;
    else if (contains(deviceName, "iPhone 15 Pro")) ratio = 0.065f;
    else if (contains(deviceName, "iPhone 14")) ratio = 0.04f;
    else if (contains(deviceName, "iPhone 15")) ratio = 0.04f;
    else if (contains(deviceName, "iPhone 11") || contains(deviceName, "iPhone 12") || contains(deviceName, "iPhone 13")) ratio = 0.025f;
    // The result is the widened single-precision number, double(0.072f) and not 0.072, which
    // matters to exact comparisons.
    return double(ratio);
}

std::shared_ptr<DeviceModel> DeviceModel::copiedModel() const {
    auto copy = std::make_shared<DeviceModel>(*this);
    // The copy constructor copies just the pointers in colorArray; without this loop the new model
    // would share its variants with the original. Null entries stay null.
    for (auto& variant : copy->colorArray) {
        if (variant) variant = variant->copiedModel();
    }
    return copy;
}

void DeviceModel::readFrom(const base::ModelReader& r) { readFields(*this, r); }

void DeviceModel::writeTo(base::ModelWriter& w) const { writeFields(*this, w); }

base::Value::Data DeviceModel::archivedData() const {
    base::ModelWriter w;
    writeTo(w);
    return base::archiveObject("DeviceModel", w.take());
}

std::shared_ptr<DeviceModel> DeviceModel::unarchived(const base::Value::Data& data) {
    auto payload = base::unarchiveObject(data, "DeviceModel");
    return payload ? base::modelFromDictionary<DeviceModel>(*payload) : nullptr;
}

const std::vector<std::string>& DeviceTagOrder() {
    // Tags are matched whole, so "X-iPhone 15" and "iPhone 15" are separate groups, and a tag new
    // to the data needs an entry here before its models show up.
    static const std::vector<std::string> order = {
        "iPhone 16 Pro Max", "iPhone 16 Pro", "iPhone 16 Plus", "iPhone 16", "X-iPhone 15 Pro Max", "iPhone 15 Pro Max",
        "X-iPhone 15 Pro", "iPhone 15 Pro", "iPhone 15 Plus", "X-iPhone 15", "iPhone 15", "X-iPhone 14 Pro Max",
        "iPhone 14 Pro Max", "X-iPhone 14 Pro", "iPhone 14 Pro", "iPhone 14 Plus", "iPhone 14", "iPhone 13 Pro Max",
        "X-iPhone 13 Pro", "iPhone 13 Pro", "X-iPhone 13", "iPhone 13", "iPhone 13 mini", "iPhone SE", "X-iPhone 12 Pro",
        "iPhone 12 Pro", "X-iPhone 12", "iPhone 12", "X-iPhone 11 Pro", "iPhone 11 Pro", "X-iPhone 11", "iPhone 11",
        "X-iPhone 7 Plus", "iPhone 7 Plus", "iPad Pro 13 M4", "iPad Pro 11 M4", "iPad Air 4", "X-iPad mini 6",
        "iPad mini 6", "iPad 9", "iPad Pro 11", "iPad Pro 12.9", "iPad Pro 10.5", "MacBook Pro 16", "MacBook Pro 14",
        "MacBook Air", "MacBook Pro 15.4", "MacBook Pro 13", "iMac 24", "Apple Watch Ultra 2", "Apple Watch S10",
        "Apple Watch S7", "Apple Watch S6"};
    return order;
}

DeviceManager& DeviceManager::sharedInstance() {
    // The language runs a static's initialiser once and makes a concurrent first caller wait for
    // it. initData must not call sharedInstance(), which would re-enter this initialiser.
    static DeviceManager* manager = [] {
        auto* m = new DeviceManager();
        m->initData();
        return m;
    }();
    return *manager;
}

bool DeviceManager::iPad() { return contains(ui::Device::modelIdentifier(), "iPad"); }

std::vector<DeviceModelPtr> DeviceManager::catalogueFromJSON(const base::Value& json, bool tablet) {
    const base::Value* devices = json.find("devices");
    if (!devices || !devices->isArray()) return {};
    auto models = base::modelsFromArray<DeviceModel>(*devices);

    std::map<std::string, std::vector<DeviceModelPtr>> groups;
    for (auto& m : models) {
        // Sizes must be positive: the ratios divide by the frame's and the screen area's height.
        bool sized = m->width() > 0 && m->height() > 0 && m->width() - m->paddingLeft() - m->paddingRight() > 0 &&
                     m->height() - m->paddingTop() - m->paddingBottom() > 0;
        if (!sized) {
            base::log::warning("DeviceData: model " + std::to_string(m->mId) + " (\"" + m->deviceName +
                               "\") has no positive frame or screen size; left out");
            continue;
        }
        // Appending keeps the file order within a tag. The map's own key order plays no part in
        // the result.
        groups[m->deviceTag].push_back(m);
    }
    std::vector<DeviceModelPtr> ordered;
    // Asking for listed tags, rather than walking the map, is what drops models with another tag
    // or none: their groups are never looked up.
    for (const auto& tag : DeviceTagOrder()) {
        auto it = groups.find(tag);
        if (it != groups.end()) ordered.insert(ordered.end(), it->second.begin(), it->second.end());
    }
    if (tablet) {
        // The partition is stable so that tablets and the rest each keep their tag order: 6, 2, 3,
        // 1 with model 1 an iPad becomes 1, 6, 2, 3.
        std::stable_partition(ordered.begin(), ordered.end(),
                              [](const DeviceModelPtr& m) { return contains(m->deviceName, "iPad"); });
    }
    return ordered;
}

void DeviceManager::initData() {
    modelArray.clear();
    // Filled before the JSON is read, so the names are there even when loading fails and
    // modelArray stays empty.
    nameArray = DeviceTagOrder();
    auto json = base::Bundle::main().jsonForResource("DeviceData", "json");
    if (!json) {
        base::log::warning("DeviceData.json is missing or not JSON; the device catalogue is empty");
        return;
    }
    auto models = catalogueFromJSON(*json, iPad());
    modelArray.insert(modelArray.end(), models.begin(), models.end());
}

const std::vector<DeviceModelPtr>& DeviceManager::iPhoneArray() {
    // The optional, not the list's size, tells whether the subset was built, so an empty result is
    // kept too.
    if (!iPhone_) {
        iPhone_.emplace();
        for (const auto& m : modelArray) {
            // The frame name decides what is left out, not the tag; a model without variants gives
            // "" and stays in.
            if (contains(lower(m->deviceName), "iphone") && !contains(firstFileNameLower(*m), "x-")) iPhone_->push_back(m);
        }
    }
    return *iPhone_;
}

const std::vector<DeviceModelPtr>& DeviceManager::iPhoneiPadArray() {
    if (!iPhoneiPad_) {
        iPhoneiPad_.emplace();
        for (const auto& m : modelArray) {
            std::string name = lower(m->deviceName);
            if (!contains(firstFileNameLower(*m), "x-") && (contains(name, "iphone") || contains(name, "ipad"))) {
                iPhoneiPad_->push_back(m);
            }
        }
    }
    return *iPhoneiPad_;
}

const std::vector<DeviceModelPtr>& DeviceManager::devXArray() {
    if (!devX_) {
        devX_.emplace();
        for (const auto& m : modelArray) {
            // This is the opposite of the test in the two lists above, so no model is both here
            // and in one of them.
            if (contains(firstFileNameLower(*m), "x-")) devX_->push_back(m);
        }
    }
    return *devX_;
}

DeviceModelPtr DeviceManager::iPadPro() const {
    for (const auto& m : modelArray) {
        if (contains(m->deviceName, "iPad Pro")) return m;
    }
    return nullptr;
}

std::vector<DeviceModelPtr> DeviceManager::deviceArrayWithMid(std::int64_t mid) const {
    std::vector<DeviceModelPtr> copies;
    for (const auto& m : modelArray) {
        if (m->mId != mid) continue;
        // A model that has the id but no colour variants gives an empty list as well.
        for (std::size_t i = 0; i < m->colorArray.size(); ++i) {
            auto copy = m->copiedModel();
            copy->colorSelectedIndex = std::int64_t(i);
            copies.push_back(copy);
        }
        break;
    }
    return copies;
}

DeviceModelPtr DeviceManager::deviceWithMid(std::int64_t mid, std::int64_t colorIndex) {
    for (const auto& m : modelArray) {
        if (m->mId == mid) {
            // Everyone holding this shared model sees the new index; one that is out of range
            // makes colorModel() return nullptr.
            m->colorSelectedIndex = colorIndex;
            return m;
        }
    }
    return nullptr;
}

}  // namespace vl
