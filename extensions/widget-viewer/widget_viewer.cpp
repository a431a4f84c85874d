/*
 * Parses the command line, picks one entry from the stored list of the chosen size, and draws it
 * either once into a PNG or repeatedly into a window. Both ways go through render(), which loads
 * the picture from disk for a given time. In window mode each redraw arms a timer for the next
 * picture change, and an announced reload picks the entry again before redrawing. These callbacks
 * share the entry, the picture names and the generation number without a lock, so they belong on
 * the main thread. The device profile is selected before the viewer is built from its geometry.
 */
#include "extensions/widget-viewer/widget_viewer.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "app/shell/window_manager.h"
#include "platform/base/clock.h"
#include "platform/base/dates.h"
#include "platform/base/dispatch.h"
#include "platform/base/files.h"
#include "platform/base/localization.h"
#include "platform/base/log.h"
#include "platform/gfx/codec.h"
#include "platform/gfx/color.h"
#include "platform/gfx/font.h"
#include "platform/gfx/text_layout.h"
#include "platform/host/widget_window.h"
#include "platform/services/widget_helper.h"
#include "platform/ui/device.h"
#include "platform/ui/device_wiring.h"
#include "platform/ui/screen.h"
#include "toolkit/date_function.h"
#include "toolkit/public_function.h"
#include "widgets/widget_calendar_lines.h"

namespace vl {

namespace {

base::Result<double> parseInterval(const std::string& text) {
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    // strtod stops at the first character it cannot use, so "10s" leaves end on the "s" and is
    // refused. It also accepts "inf" and "nan", which the isfinite test turns away; the interval
    // is a divisor later and has to be finite and above 0.
    if (text.empty() || !end || *end != '\0' || !std::isfinite(v) || v <= 0)
        return base::Error("--interval needs a number of seconds above 0, not \"" + text + "\"");
    return v;
}

}  // namespace

std::string widgetViewerUsage() {
    return "usage: vistaloom-widget [--family small|medium|large] [--style NAME] [--interval SECONDS]\n"
           "                        [--show-date] [--device NAME] [--snapshot FILE.png]\n"
           "Shows one stored widget in a small window that stays on top; a drag moves it, Escape closes it.\n";
}

base::Result<WidgetViewerOptions> parseWidgetViewerOptions(int argc, const char* const* argv) {
    WidgetViewerOptions o;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        std::optional<std::string> inlineValue;
        if (arg.rfind("--", 0) == 0) {
            // Splits at the first "=" only, so "--style=a=b" gives the option --style and the
            // value "a=b". Arguments with a single dash are left whole.
            if (auto eq = arg.find('='); eq != std::string::npos) {
                inlineValue = arg.substr(eq + 1);
                arg = arg.substr(0, eq);
            }
        }
        // Prefers the text after "=", otherwise takes the next argument and moves i past it.
        // Because of that step it may be called only once per option.
        auto value = [&]() -> std::optional<std::string> {
            if (inlineValue) return inlineValue;
            if (i + 1 < argc) return std::string(argv[++i]);
            return std::nullopt;
        };
        if (arg == "--help" || arg == "-h") {
            // Parsing goes on after --help, so a bad option later on the line still ends in an
            // error rather than the usage text.
            o.help = true;
        } else if (arg == "--show-date") {
            o.showDate = true;
        } else if (arg == "--family" || arg == "--style" || arg == "--interval" || arg == "--device" ||
                   arg == "--snapshot") {
            auto v = value();
            if (!v) return base::Error(arg + " needs a value");
            if (arg == "--family") {
                if (*v != "small" && *v != "medium" && *v != "large")
                    return base::Error("--family is small, medium or large, not \"" + *v + "\"");
                o.family = *v;
            } else if (arg == "--style") {
                o.style = *v;
            } else if (arg == "--interval") {
                auto seconds = parseInterval(*v);
                if (!seconds) return base::Error(seconds.error());
                o.interval = *seconds;
            } else if (arg == "--device") {
                o.device = *v;
            } else {
                // A name shorter than four characters gives an empty ending and is refused.
                // Exactly two spellings pass; a mixed one such as ".Png" does not.
                const std::string lower = v->size() >= 4 ? v->substr(v->size() - 4) : "";
                if (lower != ".png" && lower != ".PNG")
                    return base::Error("--snapshot writes a PNG file (a name ending in .png), not \"" + *v + "\"");
                o.snapshot = *v;
            }
        } else if (arg.rfind("-platform", 0) == 0 || arg.rfind("-", 0) != 0) {
            // Qt's own options and their values pass through.
        } else {
            return base::Error("unknown option " + arg);
        }
    }
    return o;
}

// Loads the entry at once, so render() works without a window, as the snapshot needs. A scale of
// zero or below, or NaN, becomes 1.
WidgetViewer::WidgetViewer(WidgetViewerOptions options, std::shared_ptr<IconInfo> iconInfo, double screenScale)
    : options_(std::move(options)), iconInfo_(std::move(iconInfo)), scale_(screenScale > 0 ? screenScale : 1) {
    reload();
}

WidgetViewer::~WidgetViewer() { *alive_ = false; }

// Any family other than medium and large counts as small. The parser admits just the three names,
// but options filled in by hand are not checked.
WidgetType WidgetViewer::type() const {
    if (options_.family == "medium") return 2;
    if (options_.family == "large") return 3;
    return 1;
}

gfx::Size WidgetViewer::size() const {
    // Without a geometry row the widget is a 170 point square, whatever the family, and render()
    // gives it square corners.
    if (!iconInfo_) return {170, 170};
    switch (type()) {
    case 2: return {double(iconInfo_->mediumWidth), double(iconInfo_->mediumHeight)};
    case 3: return {double(iconInfo_->largeWidth), double(iconInfo_->largeHeight)};
    default: return {double(iconInfo_->smallWidth), double(iconInfo_->smallHeight)};
    }
}

// Clears the old entry and names first, so a list that no longer holds a match leaves the viewer
// empty instead of showing stale pictures.
void WidgetViewer::reload() {
    entry_.reset();
    pictureNames_.clear();
    const auto list = readWidgetList(WidgetDataManager::keyForType(type()), type());
    for (const WidgetModelPtr& m : list) {
        if (options_.style && m->name != *options_.style) continue;
        entry_ = m;
        break;
    }
    // With no entry the name list stays empty, pictureIndexAt() answers -1 and render() draws the
    // placeholder.
    if (!entry_) return;
    for (const std::string& name : entry_->pictureNames())
        if (widgetPicturePath(name)) pictureNames_.push_back(name);
}

long WidgetViewer::pictureIndexAt(double t) const {
    if (pictureNames_.empty()) return -1;
    const long n = long(pictureNames_.size());
    const double slot = std::floor(t / options_.interval);
    // A very small interval can push the division to infinity, which has no remainder and cannot
    // be converted to long; the first picture is used then.
    if (!std::isfinite(slot)) return 0;
    // The remainder is taken while the value is still a double, so a huge slot number cannot
    // overflow long. fmod keeps the sign of the slot: with 2 pictures and an interval of 10, t =
    // -1 gives slot -1, remainder -1, and adding 2 makes it 1.
    const long index = long(std::fmod(slot, double(n)));
    return index < 0 ? index + n : index;
}

gfx::ImagePtr WidgetViewer::render(double t) {
    const gfx::Size s = size();
    const double corner = iconInfo_ ? double(iconInfo_->itemCorner) : 0;
    auto root = ui::Layer::make();
    root->setBounds({0, 0, s.width, s.height});
    // The radius is capped at half the shorter side, so a 160 by 160 widget never gets more than
    // 80.
    root->setCornerRadius(std::min(corner, std::min(s.width, s.height) / 2));
    root->setMasksToBounds(true);

    gfx::ImagePtr picture;
    if (const long index = pictureIndexAt(t); index >= 0) {
        // The path is looked up again at each drawing, and a file may have gone since reload(). A
        // missing path or an unreadable file leaves picture null and leads to the placeholder
        // below.
        if (auto path = widgetPicturePath(pictureNames_[std::size_t(index)])) {
            picture = gfx::imageWithContentsOfFile(path->string());
            if (!picture) base::log::warning("widget: cannot read the picture " + path->string());
        }
    }
    if (picture) {
        root->setContents(picture);
        root->setContentsGravity(ui::ContentsGravity::ResizeAspectFill);
    } else {
        // The list cell's empty look, with the portfolio's caption for the size.
        root->setBackgroundColor(gfx::Color::p3(235, 239, 242, 0.5));
        static const char* const captions[] = {"Small widget.", "Medium widget.", "Large widget."};
        gfx::TextAttributes attributes;
        attributes.font = gfx::Font::systemFont(16, gfx::Font::Weight::Medium);
        attributes.foregroundColor = gfx::Color::p3(170, 178, 189);
        gfx::AttributedString caption(base::localized(captions[type() - 1]), attributes);
        // Measures the caption at the widget's width, with 999 as a height limit, so that the
        // label can be centred: a height of 20 in a 160 point widget puts its top at 70.
        const gfx::Size measured = gfx::boundingRect(caption, gfx::Size{s.width, 999}).size;
        auto label = ui::TextLayer::make();
        label->setString(std::move(caption));
        label->setAlignmentMode(ui::TextLayer::Alignment::Center);
        label->setContentsScale(scale_);
        label->setFrame({0, (s.height - measured.height) / 2, s.width, measured.height});
        root->addSublayer(label);
    }
    // Added last, so the calendar lines lie above the picture or the placeholder alike.
    if (options_.showDate) {
        const auto texts = widgetCalendarTexts(base::Date{t}, PublicFunction::isChinese());
        const auto layers = makeWidgetCalendarLayers(texts, s, 1, type(), scale_);
        root->addSublayer(layers.dayTextLayer);
        root->addSublayer(layers.weekdayTextLayer);
        root->addSublayer(layers.monthTextLayer);
    }
    return PublicFunction::screenshotWithLayer(root, scale_);
}

void WidgetViewer::showWindow() {
    // The window and the reload observer are made on the first call only; a later call just
    // redraws and shows the window again.
    if (!window_) {
        window_ = std::make_unique<host::WidgetWindow>(size());
        // The viewer holds the only strong reference, so the weak one expires with it and a late
        // callback returns before touching this.
        std::weak_ptr<bool> alive = alive_;
        reloadObservation_ = services::WidgetCenter::observeReloads([this, alive] {
            if (alive.expired()) return;
            reload();
            redraw();
        });
    }
    redraw();
    window_->show();
}

void WidgetViewer::redraw() {
    if (!window_) return;
    window_->setPicture(render(base::Clock::wallNow()));
    ++redraws_;
    scheduleNextChange();
}

void WidgetViewer::scheduleNextChange() {
    // Raising the number first makes every timer armed earlier stale, even when the early return
    // below arms no new one, as after a reload that leaves a single picture.
    const std::uint64_t generation = ++generation_;
    if (pictureNames_.size() < 2) return;
    const double t = base::Clock::wallNow();
    // The next multiple of the interval: at t = 1000 with 900 seconds, floor gives 1, next is 1800
    // and the wait is 800.
    const double next = (std::floor(t / options_.interval) + 1) * options_.interval;
    std::weak_ptr<bool> alive = alive_;
    // The extra microsecond makes the timer fire just past the boundary; firing a hair early would
    // draw the old picture again.
    base::DispatchQueue::main().asyncAfter(std::max(0.0, next - t) + 1e-6, [this, alive, generation] {
        if (alive.expired() || generation != generation_) return;
        redraw();
    });
}

int runWidgetViewer(int argc, char** argv) {
    auto parsed = parseWidgetViewerOptions(argc, argv);
    if (!parsed) {
        std::fprintf(stderr, "vistaloom-widget: %s\n%s", parsed.error().c_str(), widgetViewerUsage().c_str());
        return 2;
    }
    const WidgetViewerOptions options = *parsed;
    if (options.help) {
        std::fputs(widgetViewerUsage().c_str(), stdout);
        return 0;
    }
    // Declared outside the callback so that the viewer outlives the setup and stays for as long as
    // the loop runs.
    std::unique_ptr<WidgetViewer> viewer;
    return host::runWidgetLoop(argc, argv, [&]() -> std::optional<int> {
        ui::installDeviceWiring();
        if (!options.device.empty() && !ui::DeviceProfile::select(options.device)) {
            std::fprintf(stderr, "vistaloom-widget: no device profile named \"%s\"\n", options.device.c_str());
            return 2;
        }
        if (options.device.empty()) ui::DeviceProfile::selectDefault();
        // Read after the profile is selected, so that the row and the screen scale belong to the
        // chosen device.
        auto iconInfo = WindowManager::sharedInstance().iconInfo();
        viewer = std::make_unique<WidgetViewer>(options, iconInfo, ui::Screen::main().scale());
        if (!options.snapshot.empty()) {
            gfx::ImagePtr picture = viewer->render(base::Clock::wallNow());
            // A failed drawing becomes an empty byte list too, so one check covers both drawing
            // and encoding errors. These and write errors exit with 1, bad usage with 2.
            const std::vector<std::uint8_t> bytes = picture ? gfx::encodePNG(*picture) : std::vector<std::uint8_t>{};
            if (bytes.empty()) {
                std::fprintf(stderr, "vistaloom-widget: cannot draw the widget\n");
                return 1;
            }
            const std::string_view data(reinterpret_cast<const char*>(bytes.data()), bytes.size());
            if (auto written = base::files::writeFileAtomically(options.snapshot, data); !written) {
                std::fprintf(stderr, "vistaloom-widget: cannot write %s: %s\n", options.snapshot.c_str(),
                             written.error().c_str());
                return 1;
            }
            return 0;
        }
        viewer->showWindow();
        // No exit code here, unlike the snapshot's branch: the program goes on with the window
        // open.
        return std::nullopt;
    });
}

}  // namespace vl
