/*
 * Defines five small host screens and registers each under a fixed name with a factory that checks
 * the argument and returns null for one it does not take. A shared base controller draws the title
 * and the button row and drives the subclasses through three hooks: build() while the view loads,
 * layoutPiece() on each layout pass, and appeared() once, on the first appearance. The strip and
 * thumb screens create their pieces in build(); the popup and the two sheets open in appeared()
 * and can be opened again by a button. Block calls and button actions end in log lines under the
 * screen's name, which is what scripts and tests read.
 */
#include "panels/panels_test_screens.h"

#include <charconv>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/shell/window_manager.h"
#include "panels/add_color_popup_view.h"
#include "panels/color_setting_view.h"
#include "panels/color_thumb_view.h"
#include "panels/cut_sheet_view.h"
#include "panels/save_sheet_view.h"
#include "platform/base/localization.h"
#include "platform/services/test_screens.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/make.h"
#include "platform/ui/view_controller.h"
#include "platform/ui/window.h"
#include "toolkit/color_string.h"

namespace vl {

namespace {

// Joins the colours with single spaces. An empty value becomes "(none)", so a log line never ends
// in a blank.
std::string describe(const ColorValue& colors) {
    std::string text;
    for (const gfx::Color& c : colors) text += (text.empty() ? "" : " ") + toString(c);
    return text.empty() ? "(none)" : text;
}

// A dark screen with a title and a row of buttons along the top; the piece goes below.
class PanelsTestScreen : public ui::ViewController {
public:
    explicit PanelsTestScreen(std::string name) : name_(std::move(name)) {}

    void viewDidLoad() override {
        ui::ViewController::viewDidLoad();
        view()->setBackgroundColor(gfx::Color::p3(28, 28, 30));
        title_ = ui::make<ui::Label>(gfx::Rect{});
        title_->setText(name_);
        title_->setTextColor(gfx::Color::whiteColor());
        title_->setTextAlignment(gfx::TextAlignment::Center);
        title_->setFont(gfx::Font::systemFont(15, gfx::FontWeight::Medium));
        view()->addSubview(title_);
        // The hook runs here and not in the constructor, where a virtual call would not reach the
        // subclass. By now the view exists, so build() can read its bounds and add to it.
        build();
    }

    void viewDidLayoutSubviews() override {
        const gfx::Rect b = view()->bounds();
        // Screens with little or no safe area inset still get 20 points above the title.
        const double top = std::max(view()->safeAreaInsets().top, 20.0);
        title_->setFrame({20, top, b.width() - 40, 24});
        const double n = double(buttons_.size());
        // Buttons share the width with gaps of 10 between them and at both ends, up to 110 each.
        // On a view 390 wide, four buttons get (390 - 50) / 4 = 85, while two would get 180 and
        // are held to 110. The test on n avoids dividing by zero.
        const double width = n > 0 ? std::min(110.0, (b.width() - 10 * (n + 1)) / n) : 0;
        for (std::size_t i = 0; i < buttons_.size(); ++i)
            buttons_[i]->setFrame({10 + double(i) * (width + 10), top + 34, width, 36});
        // The button row ends at top + 70, so the piece is offered the space from 10 below it.
        layoutPiece(b, top + 80);
        // A sheet is added after the buttons and covers the whole view, so the buttons are raised
        // again on each pass to stay visible and tappable.
        for (const auto& button : buttons_) view()->bringSubviewToFront(button);
    }

    void viewDidAppear(bool animated) override {
        ui::ViewController::viewDidAppear(animated);
        // The pieces that lay themselves over the application window (the popup, the toast) find
        // this screen's window there.
        auto& wm = WindowManager::sharedInstance();
        // A window already stored is left alone; only an empty slot is filled.
        if (!wm.window)
            if (ui::View* window = view()->window())
                wm.window = std::dynamic_pointer_cast<ui::Window>(window->sharedSelf());
        // Forces the layout now, because the positions logged next are read from the buttons'
        // frames.
        view()->layoutIfNeeded();
        if (!buttonsReported_) {
            buttonsReported_ = true;
            for (const auto& button : buttons_) {
                // The centre is taken in the button's own coordinates, converted out of them and
                // rounded to whole numbers, ready for a script to tap.
                const gfx::Point c =
                    button->convertPointTo({button->bounds().width() / 2, button->bounds().height() / 2}, nullptr);
                report("button " + button->titleLabel()->text() + " at " + std::to_string(long(std::lround(c.x))) + "," +
                       std::to_string(long(std::lround(c.y))));
            }
        }
        if (appeared_) return;
        // The view can appear more than once. The flag is set before the hook runs, so even an
        // appearance caused by the hook itself does not open the piece twice.
        appeared_ = true;
        appeared();
    }

protected:
    // Subclass hooks, empty by default. A layout pass is forced before appeared() runs, so
    // layoutPiece() has to cope with a piece that does not exist yet.
    virtual void build() {}
    virtual void layoutPiece(const gfx::Rect& bounds, double top) {}
    virtual void appeared() {}

    void report(const std::string& what) const { services::testing::reportTestScreen(name_, what); }

    void addButton(const std::string& title, std::function<void()> action) {
        auto button = ui::make<ui::Button>(gfx::Rect{0, 0, 100, 36});
        button->setTitle(title);
        button->setTitleColor(gfx::Color::whiteColor());
        button->setBackgroundColor(gfx::Color::p3(72, 72, 78));
        button->layer()->setCornerRadius(8);
        if (auto* label = button->titleLabel()) {
            label->setFont(gfx::Font::systemFont(13, gfx::FontWeight::Medium));
            // Four buttons on a narrow screen leave little room, so long titles shrink to fit.
            label->setAdjustsFontSizeToFitWidth(true);
        }
        button->addTarget([run = std::move(action)](ui::Control&, const ui::Event*) { run(); },
                          ui::ControlEvents::TouchUpInside);
        view()->addSubview(button);
        // The order of addButton() calls is the order from left to right.
        buttons_.push_back(button);
    }

    std::string name_;

private:
    std::shared_ptr<ui::Label> title_;
    std::vector<std::shared_ptr<ui::Button>> buttons_;
    bool appeared_ = false;
    bool buttonsReported_ = false;
};

class ColourStripScreen : public PanelsTestScreen {
public:
    ColourStripScreen(std::string name, std::string argument) : PanelsTestScreen(std::move(name)), argument_(std::move(argument)) {}

protected:
    void build() override {
        strip_ = ui::make<ColorSettingView>(gfx::Rect{0, 0, view()->bounds().width(), 150});
        if (argument_ == "clear") strip_->setAllowClearColor(true);
        if (argument_ == "gradient") strip_->setShowGradient(true);
        strip_->selectedBlock = [this](const ColorValue& colors, long index) {
            report("selected " + std::to_string(index) + ": " + describe(colors));
        };
        // This block copies the name instead of capturing the screen. The view tree also holds the
        // strip, so the strip can be released after this screen's own members are gone.
        strip_->deallocBlock = [name = name_] { services::testing::reportTestScreen(name, "released"); };
        view()->addSubview(strip_);
        addButton("Transparent", [this] {
            strip_->setAllowClearColor(!strip_->allowClearColor());
            report("transparent item " + std::string(strip_->allowClearColor() ? "on" : "off"));
        });
        addButton("Gradients", [this] {
            strip_->setShowGradient(!strip_->showGradient());
            report("gradients " + std::string(strip_->showGradient() ? "on" : "off"));
        });
        addButton("Insert", [this] {
            const ColorValue colors{gfx::Color::srgb255(255, 94, 58), gfx::Color::srgb255(255, 42, 104),
                                    gfx::Color::srgb255(120, 60, 255)};
            strip_->insertColors(colors);
            // The block is copied and then called by hand with index 0, so the log shows "selected
            // 0: " and the three colours.
            if (auto run = strip_->selectedBlock) run(colors, 0);  // as the hosts report it
        });
        addButton("White", [this] {
            strip_->setupWithSelectedColors({gfx::Color::sRGB(1, 1, 1)});
            // The index is read back from the strip, so the line shows what the strip really
            // marked.
            report("marked " + std::to_string(strip_->selectedIndex()));
        });
    }
    void layoutPiece(const gfx::Rect& b, double top) override { strip_->setFrame({0, top + 40, b.width(), 150}); }

private:
    std::string argument_;
    std::shared_ptr<ColorSettingView> strip_;
};

class ColourThumbsScreen : public PanelsTestScreen {
public:
    using PanelsTestScreen::PanelsTestScreen;

protected:
    void build() override {
        const double w = view()->bounds().width();
        strips_ = {ui::make<ColorThumbView>(gfx::Rect{20, 0, 250, 35}),
                   ui::make<ColorThumbView>(gfx::Rect{20, 0, 250, 35}, true, false),
                   ui::make<ColorThumbView>(gfx::Rect{20, 0, 250, 75}),
                   ui::make<ColorThumbView>(gfx::Rect{20, 0, w - 40, 35}, false, true)};
        // Labels and strips are paired by index, so a strip added above needs a label at the same
        // place here.
        const char* labels[] = {"plain", "transparent", "two rows", "watermark"};
        for (std::size_t i = 0; i < strips_.size(); ++i) {
            // Each block owns a copy of its label, since the array is local to build(). A call
            // without a value is logged as "(none)".
            strips_[i]->selectedBlock = [this, label = std::string(labels[i])](const std::optional<ColorValue>& v, bool more) {
                report(label + (more ? " more: " : " selected: ") + (v ? describe(*v) : "(none)"));
            };
            view()->addSubview(strips_[i]);
        }
        addButton("Gradients", [this] {
            // The new state comes from the first strip and is applied to all of them, so they stay
            // in step.
            const bool show = !strips_.front()->showGradient();
            for (const auto& s : strips_) s->setShowGradient(show);
            report(std::string("gradients ") + (show ? "on" : "off"));
        });
        addButton("Replace", [this] {
            const ColorValue colors{gfx::Color::srgb255(255, 94, 58)};
            for (const auto& s : strips_) s->replaceWithColors(colors, 0);
            report("replaced with " + describe(colors));
        });
    }
    void layoutPiece(const gfx::Rect&, double top) override {
        // Stacks the strips by changing only their y. With heights of 35, 35, 75 and 35 and gaps
        // of 30, they start 20, 85, 150 and 255 below top.
        double y = top + 20;
        for (const auto& s : strips_) {
            gfx::Rect f = s->frame();
            f.origin.y = y;
            s->setFrame(f);
            // The contents are set up again after the frame is assigned, so they follow the new
            // frame.
            s->setupViews();
            y += f.height() + 30;
        }
    }

private:
    std::vector<std::shared_ptr<ColorThumbView>> strips_;
};

class ColourPopupScreen : public PanelsTestScreen {
public:
    using PanelsTestScreen::PanelsTestScreen;

protected:
    void build() override {
        addButton("Open", [this] { open(); });
    }
    void appeared() override { open(); }

private:
    void open() {
        report("opened");
        // shared_from_this() needs a controller that is already owned by a shared pointer, so
        // open() cannot be called from a constructor. The callback copies the name and so does not
        // depend on this screen still existing when the colours are submitted.
        AddColorPopupView::showInVC(std::static_pointer_cast<ui::ViewController>(shared_from_this()),
                                    [name = name_](std::vector<gfx::Color> colors) {
                                        services::testing::reportTestScreen(
                                            name, "submitted " + std::to_string(colors.size()) + ": " + describe(colors));
                                    });
    }
};

class SaveSheetScreen : public PanelsTestScreen {
public:
    // The ratio is kept as text too, so the log repeats it as it was given: "2.1", where
    // std::to_string would write "2.100000".
    SaveSheetScreen(std::string name, double ratio, std::string ratioText)
        : PanelsTestScreen(std::move(name)), ratio_(ratio), ratioText_(std::move(ratioText)) {}

protected:
    void build() override {
        for (long status : {1L, 2L, 3L})
            addButton("Status " + std::to_string(status), [this, status] {
                // The sheet pointer is null before the first opening and after a close, so the
                // button logs that instead of using it.
                if (!sheet_) return report("no sheet (tap Again)");
                sheet_->updateStatus(status);
                report("status " + std::to_string(status));
            });
        addButton("Again", [this] { open(); });
    }
    void appeared() override { open(); }
    // As the editors do: a new frame only when the screen's size changed (a layout pass during
    // the show spring would put the body back where it started).
    void layoutPiece(const gfx::Rect& b, double) override {
        if (!sheet_ || sheet_->frame() == b) return;
        sheet_->setFrame(b);
        sheet_->setupViews();
    }

private:
    void open() {
        // One sheet at a time: "Again" does nothing until closeBlock has cleared the pointer.
        if (sheet_) return;
        sheet_ = ui::make<SaveSheetView>(gfx::Rect{}, ratio_);
        view()->addSubview(sheet_);
        // The full frame is set and the contents are built before show(). As the frame then equals
        // the view's bounds, the layout pass requested below returns early in layoutPiece() and
        // leaves the show animation alone.
        sheet_->setFrame(view()->bounds());
        sheet_->setupViews();
        sheet_->show();
        sheet_->saveBlock = [this](long type) { report("save " + std::to_string(type)); };
        sheet_->closeBlock = [this] {
            report("closed");
            // Dropping the reference lets open() make a new sheet. It comes last because the sheet
            // owns this block and may be destroyed along with it.
            sheet_.reset();
        };
        // Asks for a layout pass, which brings the buttons back in front of the sheet just added.
        view()->setNeedsLayout();
        report("shown for ratio " + ratioText_);
    }

    double ratio_;
    std::string ratioText_;
    std::shared_ptr<SaveSheetView> sheet_;
};

class BatchSheetScreen : public PanelsTestScreen {
public:
    using PanelsTestScreen::PanelsTestScreen;

protected:
    void build() override {
        addButton("Result", [this] {
            if (!sheet_) return report("no sheet (tap Again)");
            // The flag is the difference between the plain result and the feed result; a failure
            // goes through a call of its own below.
            sheet_->updateWithText(base::localized("12 pictures saved to Album"), false);
            report("result");
        });
        addButton("Feed", [this] {
            if (!sheet_) return report("no sheet (tap Again)");
            sheet_->updateWithText(base::localized("9 pictures saved to Album, post them in order"), true);
            report("feed result");
        });
        addButton("Failure", [this] {
            if (!sheet_) return report("no sheet (tap Again)");
            sheet_->updateWithFailureText(base::localized("Fail to save image, try again"));
            report("failure");
        });
        addButton("Again", [this] { open(); });
    }
    void appeared() override { open(); }
    // As the editors do: a new frame only when the screen's size changed (a layout pass during
    // the show spring would put the body back where it started).
    void layoutPiece(const gfx::Rect& b, double) override {
        // Returns early before the sheet is opened, after it has closed, and while its frame
        // already matches the view.
        if (!sheet_ || sheet_->frame() == b) return;
        sheet_->setFrame(b);
        sheet_->setupViews();
    }

private:
    void open() {
        if (sheet_) return;
        sheet_ = ui::make<CutSheetView>(gfx::Rect{});
        view()->addSubview(sheet_);
        // The same order as in the save sheet: frame, contents, then show(), so that the next
        // layout pass finds the frame unchanged.
        sheet_->setFrame(view()->bounds());
        sheet_->setupViews();
        sheet_->show();
        sheet_->closeBlock = [this] {
            report("closed");
            // Has to stay the last step, as the block belongs to the sheet being let go.
            sheet_.reset();
        };
        sheet_->moreBlock = [this] { report("more"); };
        view()->setNeedsLayout();
        report("shown");
    }

    std::shared_ptr<CutSheetView> sheet_;
};

}  // namespace

// Each name appears twice, once as the key for lookup and once as the prefix of the screen's log
// lines, and the two have to match for scripts to find the output. A factory refuses an argument
// by returning null.
void registerPanelsTestScreens() {
    using services::testing::registerTestScreen;
    registerTestScreen("colour-strip", [](const std::string& argument, const std::filesystem::path&) -> std::shared_ptr<ui::ViewController> {
        if (!argument.empty() && argument != "clear" && argument != "gradient") return nullptr;
        return ui::makeController<ColourStripScreen>("colour-strip", argument);
    });
    registerTestScreen("colour-thumbs", [](const std::string& argument, const std::filesystem::path&) -> std::shared_ptr<ui::ViewController> {
        if (!argument.empty()) return nullptr;
        return ui::makeController<ColourThumbsScreen>("colour-thumbs");
    });
    registerTestScreen("colour-popup", [](const std::string& argument, const std::filesystem::path&) -> std::shared_ptr<ui::ViewController> {
        if (!argument.empty()) return nullptr;
        return ui::makeController<ColourPopupScreen>("colour-popup");
    });
    registerTestScreen("save-sheet", [](const std::string& argument, const std::filesystem::path&) -> std::shared_ptr<ui::ViewController> {
        double ratio = 1;
        if (!argument.empty()) {
            // The whole argument has to be a number: "2.1" passes, "2.1x" stops before its end and
            // is refused, and "abc" gives an error. from_chars also accepts "inf" and "nan", hence
            // the finite check, and the last test turns away zero and negatives such as "-1".
            const auto [end, ec] = std::from_chars(argument.data(), argument.data() + argument.size(), ratio);
            if (ec != std::errc() || end != argument.data() + argument.size() || !std::isfinite(ratio) || ratio <= 0)
                return nullptr;
        }
        return ui::makeController<SaveSheetScreen>("save-sheet", ratio, argument.empty() ? std::string("1") : argument);
    });
    registerTestScreen("batch-sheet", [](const std::string& argument, const std::filesystem::path&) -> std::shared_ptr<ui::ViewController> {
        if (!argument.empty()) return nullptr;
        return ui::makeController<BatchSheetScreen>("batch-sheet");
    });
}

}  // namespace vl
