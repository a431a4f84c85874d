#include "platform/ui/device.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <algorithm>
#include <mutex>

#include "platform/base/bundle.h"
#include "platform/base/log.h"
#include "platform/base/notification_center.h"
#include "platform/ui/application.h"
#include "platform/ui/screen.h"

namespace ui {

InterfaceOrientation interfaceOrientationFor(DeviceOrientation o) {
    switch (o) {
        case DeviceOrientation::Portrait: return InterfaceOrientation::Portrait;
        case DeviceOrientation::PortraitUpsideDown: return InterfaceOrientation::PortraitUpsideDown;
        case DeviceOrientation::LandscapeLeft: return InterfaceOrientation::LandscapeRight;
        case DeviceOrientation::LandscapeRight: return InterfaceOrientation::LandscapeLeft;
        default: return InterfaceOrientation::Unknown;
    }
}

const CameraInfo* DeviceProfile::camera(CameraPosition position) const {
    for (const auto& c : cameras)
        if (c.position == position) return &c;
    return nullptr;
}

gfx::Size DeviceProfile::screenSizeFor(InterfaceOrientation o) const {
    if (isLandscape(o)) return {screenSize.height, screenSize.width};
    return screenSize;
}

gfx::EdgeInsets DeviceProfile::safeAreaInsetsFor(InterfaceOrientation o) const {
    const gfx::EdgeInsets& p = safeAreaPortrait;
    const gfx::EdgeInsets& l = safeAreaLandscape;
    switch (o) {
        case InterfaceOrientation::PortraitUpsideDown: return {p.bottom, p.right, p.top, p.left};
        case InterfaceOrientation::LandscapeRight: return l;
        case InterfaceOrientation::LandscapeLeft: return {l.top, l.right, l.bottom, l.left};
        default: return p;
    }
}

double DeviceProfile::keyboardHeightFor(InterfaceOrientation o) const {
    return isLandscape(o) ? keyboardHeightLandscape : keyboardHeightPortrait;
}

// --- Parsing -------------------------------------------------------------------------------------

namespace {

double number(const base::Value* v, double fallback) {
    if (!v || !v->isNumber()) return fallback;
    double d = v->doubleValue(fallback);
    return std::isfinite(d) ? d : fallback;
}

std::string text(const base::Value* v, const std::string& fallback = {}) {
    return v && v->isString() ? *v->string() : fallback;
}

// Insets from {"top", "left", "bottom", "right"}; negative or non-finite sides read as 0.
gfx::EdgeInsets insets(const base::Value* v) {
    gfx::EdgeInsets e;
    if (!v || !v->isDictionary()) return e;
    auto side = [&](const char* key) { return std::max(0.0, number(v->find(key), 0)); };
    e.top = side("top");
    e.left = side("left");
    e.bottom = side("bottom");
    e.right = side("right");
    return e;
}

}  // namespace

std::vector<DeviceProfile> DeviceProfile::parse(const base::Value& catalogue, std::vector<std::string>* problems) {
    std::vector<DeviceProfile> out;
    auto problem = [&](std::string message) {
        if (problems) problems->push_back(std::move(message));
    };
    const base::Value* list = catalogue.find("profiles");
    if (!list || !list->isArray()) {
        problem("the device catalogue has no \"profiles\" list");
        return out;
    }
    std::size_t index = 0;
    for (const base::Value& entry : *list->array()) {
        const std::string where = "device profile " + std::to_string(index++);
        if (!entry.isDictionary()) {
            problem(where + " is not a dictionary");
            continue;
        }
        DeviceProfile p;
        p.name = text(entry.find("name"));
        if (p.name.empty()) {
            problem(where + " has no name");
            continue;
        }
        bool duplicate = false;
        for (const auto& q : out) duplicate = duplicate || q.name == p.name;
        if (duplicate) {
            problem(where + " repeats the name \"" + p.name + "\"; the first one is kept");
            continue;
        }
        const base::Value* screen = entry.find("screen");
        p.screenSize = {number(screen ? screen->find("width") : nullptr, 0),
                        number(screen ? screen->find("height") : nullptr, 0)};
        p.scale = number(screen ? screen->find("scale") : nullptr, 0);
        p.nativeScale = number(screen ? screen->find("nativeScale") : nullptr, p.scale);
        // Screens far beyond any device would only make absurd window and bitmap sizes.
        auto sane = [](double v, double limit) { return v > 0 && v <= limit; };
        if (!sane(p.screenSize.width, 10000) || !sane(p.screenSize.height, 10000) || !sane(p.scale, 8) ||
            !sane(p.nativeScale, 8)) {
            problem("device profile \"" + p.name + "\" has no usable screen size and scale");
            continue;
        }
        p.modelIdentifier = text(entry.find("model"));
        p.systemName = text(entry.find("systemName"), "iOS");
        p.systemVersion = text(entry.find("systemVersion"));
        const std::string idiom = text(entry.find("idiom"), "phone");
        if (idiom == "pad") {
            p.idiom = UserInterfaceIdiom::Pad;
        } else {
            if (idiom != "phone") problem("device profile \"" + p.name + "\": unknown idiom \"" + idiom + "\", taken as phone");
            p.idiom = UserInterfaceIdiom::Phone;
        }
        p.simulator = entry.find("simulator") ? entry.find("simulator")->boolValue(false) : false;
        p.hasNotch = entry.find("notch") ? entry.find("notch")->boolValue(false) : false;
        if (const base::Value* safe = entry.find("safeArea")) {
            p.safeAreaPortrait = insets(safe->find("portrait"));
            p.safeAreaLandscape = insets(safe->find("landscape"));
        }
        if (const base::Value* cams = entry.find("cameras"); cams && cams->isArray()) {
            for (const base::Value& c : *cams->array()) {
                CameraInfo info;
                const std::string pos = text(c.find("position"));
                info.position = pos == "front" ? CameraPosition::Front
                                : pos == "back" ? CameraPosition::Back
                                                : CameraPosition::Unspecified;
                info.name = text(c.find("name"));
                info.photoWidth = int(std::clamp(number(c.find("width"), 0), 0.0, 100000.0));
                info.photoHeight = int(std::clamp(number(c.find("height"), 0), 0.0, 100000.0));
                p.cameras.push_back(std::move(info));
            }
        }
        if (const base::Value* kb = entry.find("keyboard")) {
            p.keyboardHeightPortrait = std::clamp(number(kb->find("portrait"), 0), 0.0, p.screenSize.height);
            p.keyboardHeightLandscape = std::clamp(number(kb->find("landscape"), 0), 0.0, p.screenSize.width);
        }
        if (const base::Value* langs = entry.find("preferredLanguages"); langs && langs->isArray()) {
            for (const base::Value& l : *langs->array())
                if (l.isString() && !l.string()->empty()) p.preferredLanguages.push_back(*l.string());
        }
        out.push_back(std::move(p));
    }
    return out;
}

DeviceProfile DeviceProfile::builtInDefault() {
    DeviceProfile p;
    p.name = "phone-390";
    p.modelIdentifier = "iPhone14,5";
    p.systemName = "iOS";
    p.systemVersion = "17.5";
    p.idiom = UserInterfaceIdiom::Phone;
    p.screenSize = {390, 844};
    p.scale = 3;
    p.nativeScale = 3;
    p.safeAreaPortrait = {47, 0, 34, 0};
    p.safeAreaLandscape = {0, 47, 21, 47};
    p.hasNotch = true;
    p.cameras = {{CameraPosition::Back, "Back Camera", 4032, 3024}, {CameraPosition::Front, "Front Camera", 3088, 2316}};
    p.keyboardHeightPortrait = 336;
    p.keyboardHeightLandscape = 209;
    p.preferredLanguages = {"en-US"};
    return p;
}

// --- The catalogue -------------------------------------------------------------------------------

namespace {

struct Catalogue {
    std::vector<DeviceProfile> profiles;
    std::string defaultName;
    std::size_t defaultIndex = 0;
};

const Catalogue& catalogue() {
    static const Catalogue c = [] {
        Catalogue c;
        const auto file = base::Bundle::main().bundlePath() / "devices" / "profiles.json";
        std::vector<std::string> problems;
        std::optional<base::Value> json;
        std::error_code ec;
        if (std::filesystem::is_regular_file(file, ec)) {
            std::ifstream in(file, std::ios::binary);
            std::ostringstream buffer;
            buffer << in.rdbuf();
            std::string error;
            if (!in.is_open()) {
                problems.push_back("cannot read the device catalogue " + file.string());
            } else if (!(json = base::Value::fromJSON(buffer.str(), &error))) {
                problems.push_back("the device catalogue " + file.string() + " is not JSON: " + error);
            }
        } else {
            problems.push_back("no device catalogue at " + file.string());
        }
        if (json) c.profiles = DeviceProfile::parse(*json, &problems);
        for (const auto& p : problems) base::log::warning(p);
        if (c.profiles.empty()) {
            base::log::warning("no usable device profile; using the built-in default phone");
            c.profiles.push_back(DeviceProfile::builtInDefault());
        }
        std::string wanted = json ? text(json->find("default"), "phone-390") : "phone-390";
        c.defaultIndex = 0;
        bool found = false;
        for (std::size_t i = 0; i < c.profiles.size(); ++i) {
            if (c.profiles[i].name == wanted) {
                c.defaultIndex = i;
                found = true;
                break;
            }
        }
        if (!found) base::log::warning("the default device profile \"" + wanted + "\" is not in the catalogue; using \"" +
                                       c.profiles[0].name + "\"");
        c.defaultName = c.profiles[c.defaultIndex].name;
        return c;
    }();
    return c;
}

std::atomic<const DeviceProfile*> gCurrent{nullptr};
std::atomic<int> gOrientation{static_cast<int>(DeviceOrientation::Portrait)};

// Main thread only, as select() itself.
DeviceProfile::SelectionHook& selectionHook() {
    static auto* hook = new DeviceProfile::SelectionHook();
    return *hook;
}

}  // namespace

const DeviceProfile& DeviceProfile::current() {
    if (const DeviceProfile* p = gCurrent.load(std::memory_order_acquire)) return *p;
    const Catalogue& c = catalogue();
    return c.profiles[c.defaultIndex];
}

const DeviceProfile* DeviceProfile::named(std::string_view name) {
    for (const auto& p : catalogue().profiles)
        if (p.name == name) return &p;
    return nullptr;
}

const std::vector<DeviceProfile>& DeviceProfile::all() { return catalogue().profiles; }

const std::string& DeviceProfile::defaultName() { return catalogue().defaultName; }

bool DeviceProfile::select(std::string_view name) {
    const DeviceProfile* p = named(name);
    if (!p) {
        std::string known;
        for (const auto& q : all()) known += (known.empty() ? "" : ", ") + q.name;
        base::log::warning("unknown device profile \"" + std::string(name) + "\" (known: " + known + ")");
        return false;
    }
    gCurrent.store(p, std::memory_order_release);
    gOrientation.store(static_cast<int>(DeviceOrientation::Portrait));
    if (selectionHook()) selectionHook()(*p);
    return true;
}

void DeviceProfile::setSelectionHook(SelectionHook hook) { selectionHook() = std::move(hook); }

void DeviceProfile::selectDefault() { select(defaultName()); }

bool DeviceProfile::selectFromArguments(int argc, const char* const* argv) {
    for (int i = 1; i < argc && argv && argv[i]; ++i) {
        std::string_view arg = argv[i];
        std::string_view value;
        if (arg == "--device") {
            if (i + 1 >= argc || !argv[i + 1]) {
                base::log::warning("--device needs a profile name");
                selectDefault();
                return false;
            }
            value = argv[i + 1];
        } else if (arg.starts_with("--device=")) {
            value = arg.substr(std::strlen("--device="));
        } else {
            continue;
        }
        if (select(value)) return true;
        selectDefault();
        return false;
    }
    selectDefault();
    return true;
}

// --- Device --------------------------------------------------------------------------------------

const std::string& Device::modelIdentifier() { return DeviceProfile::current().modelIdentifier; }
const std::string& Device::systemName() { return DeviceProfile::current().systemName; }
const std::string& Device::systemVersion() { return DeviceProfile::current().systemVersion; }
std::string Device::model() { return isPad() ? "iPad" : "iPhone"; }
UserInterfaceIdiom Device::userInterfaceIdiom() { return DeviceProfile::current().idiom; }
bool Device::isPad() { return DeviceProfile::current().isPad(); }
bool Device::isSimulator() { return DeviceProfile::current().simulator; }

DeviceOrientation Device::orientation() { return static_cast<DeviceOrientation>(gOrientation.load()); }

void Device::setOrientation(DeviceOrientation orientation) {
    const int value = static_cast<int>(orientation);
    if (value < 0 || value > static_cast<int>(DeviceOrientation::FaceDown)) return;
    if (gOrientation.exchange(value) == value) return;
    base::NotificationCenter::defaultCenter().post(kDeviceOrientationDidChange, nullptr);
    const InterfaceOrientation io = interfaceOrientationFor(orientation);
    if (io == InterfaceOrientation::Unknown) return;
    if (Application::shared().supportedInterfaceOrientationsForWindow(nullptr) & maskFor(io))
        Screen::main().setInterfaceOrientation(io);
}

}  // namespace ui
