/*
 * Registers screens that can be opened by name to try out the photo pickers, and logs what the
 * pickers report. For each name a factory checks the argument, returns nullptr for one it does not
 * accept, prepares the library and only then makes the screen. PickerSheetScreen embeds the picker
 * view in the lower part of a dark screen, while PickerControllerScreen presents the full-screen
 * picker once it has appeared. Both adopt their window for the window manager, and their callbacks
 * log the selection by way of describeSelection.
 */
#include "picker/picker_test_screens.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>

#include "app/shell/base_navigation_controller.h"
#include "app/shell/base_view_controller.h"
#include "app/shell/picture_table.h"
#include "app/shell/window_manager.h"
#include "picker/photo_picker_view.h"
#include "picker/photo_picker_view_controller.h"
#include "platform/base/log.h"
#include "platform/photos/library.h"
#include "platform/services/permission_prompt.h"
#include "platform/services/test_screens.h"
#include "platform/ui/make.h"
#include "platform/ui/window.h"

namespace vl {

// An empty selection gives just "0", since the colon comes with the first item. An asset without a
// filename is named by its local identifier.
std::string describeSelection(const PickedMediaList& selection) {
    std::string text = std::to_string(selection.count());
    const char* separator = ": ";
    for (const MediaItem& item : selection.items()) {
        text += separator;
        separator = ", ";
        if (item.isAsset()) {
            text += item.asset.filename.empty() ? item.asset.localIdentifier : item.asset.filename;
        } else if (item.image) {
            const gfx::Size s = item.image->pixelSize();
            text += "picture " + std::to_string(long(s.width)) + "x" + std::to_string(long(s.height));
        }
    }
    return text;
}

namespace {

// What the test screens need that the application's start-up would have done.
void prepare(const std::filesystem::path& folder) {
    installPictureTable();
    services::installPermissionPrompts();
    auto& library = photos::PhotoLibrary::shared();
    // An empty folder with a library already open leaves that library as it is; a given folder is
    // opened every time.
    if (!folder.empty() || !library.isOpen()) {
        // A failure to open is only logged: the screen is still made and shows whatever the picker
        // makes of that library.
        if (base::Status s = library.open(folder, {}, false); !s) base::log::warning(s.error());
        library.rescanNow();
    }
}

// The screen's window becomes the window manager's (toasts, the loading overlay and the system
// screens go there) when the application's own window is not up, as in a test-screen run.
void adoptWindow(ui::ViewController& screen) {
    auto& manager = WindowManager::sharedInstance();
    // A window already set is kept. A view that is not in a window yet has nothing to offer, which
    // is why the screens call this from viewDidAppear and not from viewDidLoad.
    if (manager.window || !screen.view()->window()) return;
    manager.window = std::static_pointer_cast<ui::Window>(screen.view()->window()->sharedSelf());
}

// The template editor's sheet: the picker in a sheet over the lower part of a dark screen.
class PickerSheetScreen : public BaseViewController {
public:
    // Video passes asset type 1 to the picker and the others 0. FromSheet turns off the
    // constructor's flag and sets the picker's sheet mode.
    enum class Kind { Sheet, FromSheet, Video };
    PickerSheetScreen(std::string name, Kind kind, long maxCount) : name_(std::move(name)), kind_(kind), maxCount_(maxCount) {}

    void viewDidLoad() override {
        BaseViewController::viewDidLoad();
        view()->setBackgroundColor(gfx::Color::p3(38, 40, 46));
        sheet_ = ui::make<ui::View>();
        sheet_->setClipsToBounds(true);
        sheet_->layer()->setCornerRadius(12);
        view()->addSubview(sheet_);
        // Made with an empty frame; viewDidLayoutSubviews gives it its real one once the sheet has
        // a size.
        picker_ = ui::make<PhotoPickerView>(gfx::Rect{}, kind_ != Kind::FromSheet, kind_ == Kind::Video ? 1 : 0);
        if (kind_ == Kind::FromSheet) picker_->setFromSheet(true);
        sheet_->addSubview(picker_);
        picker_->setMaxCount(maxCount_);
        // The picker works on this very list, which the close block below also holds, so the
        // closing line shows the selection as it stands at that moment.
        picker_->setSelectedArray(selection_);
        picker_->reloadPreview();
        // The blocks capture a copy of the name and not this, so they do not depend on the screen
        // being alive when they run.
        const std::string name = name_;
        picker_->setSelectedBlock([name](const PickedMediaListPtr& list) {
            services::testing::reportTestScreen(name, "selected " + describeSelection(*list));
        });
        picker_->setCloseBlock([name, list = selection_] {
            services::testing::reportTestScreen(name, "closed with " + describeSelection(*list));
        });
    }
    void viewDidAppear(bool animated) override {
        BaseViewController::viewDidAppear(animated);
        adoptWindow(*this);
    }
    // The sheet covers the lower 70 percent. A view 844 high gives 253.2, rounded to 253, and a
    // sheet 591 high. The sheet's frame must be set first, because the picker is fitted to its
    // bounds.
    void viewDidLayoutSubviews() override {
        BaseViewController::viewDidLayoutSubviews();
        const gfx::Rect b = view()->bounds();
        const double top = std::round(b.height() * 0.3);
        sheet_->setFrame({0, top, b.width(), b.height() - top});
        picker_->resetFrame(sheet_->bounds());
    }

private:
    std::string name_;
    Kind kind_;
    long maxCount_;
    PickedMediaListPtr selection_ = PickedMediaList::make();
    std::shared_ptr<ui::View> sheet_;
    std::shared_ptr<PhotoPickerView> picker_;
};

// A plain screen that presents the full-screen picker when it first appears.
class PickerControllerScreen : public BaseViewController {
public:
    PickerControllerScreen(std::string name, bool gridEditor) : name_(std::move(name)), gridEditor_(gridEditor) {}

    void viewDidAppear(bool animated) override {
        BaseViewController::viewDidAppear(animated);
        adoptWindow(*this);
        // The screen appears again when the full-screen picker is dismissed; without the flag it
        // would present a new one each time.
        if (presentedOnce_) return;
        presentedOnce_ = true;
        auto picker = PhotoPickerViewController::make();
        if (gridEditor_) {
            // The largest signed 32-bit number, in practice no limit. As it differs from the
            // minimum of 1, the exact-count rule stays out of play, whereas 1 and 1 below demands
            // exactly one photo.
            picker->setMaxCount(2147483647);
            picker->setMinCount(1);
            picker->setShowPreview(true);
        } else {
            picker->setMaxCount(1);
            picker->setMinCount(1);
        }
        picker->setSelectedArray(PickedMediaList::make());
        const std::string name = name_;
        if (gridEditor_) {
            auto nav = ui::makeController<BaseNavigationController>(picker);
            nav->setModalPresentationStyle(ui::ModalPresentationStyle::FullScreen);
            presentViewController(nav, true);
        } else {
            presentViewController(picker, true);
        }
        // As the Grid editor does: the block after presenting, read only on Done.
        picker->setSelectedBlock([name](const PickedMediaListPtr& list) {
            services::testing::reportTestScreen(name, "selected " + describeSelection(*list));
        });
        picker->setCloseBlock([name] { services::testing::reportTestScreen(name, "closed"); });
    }

private:
    std::string name_;
    bool gridEditor_;
    bool presentedOnce_ = false;
};

// A whole number from 0 to 2147483647, or nullopt.
std::optional<long> countArgument(const std::string& text) {
    // Ten digits at most keep the value well inside a long long, so the conversion cannot
    // overflow. Signs and spaces fail the digit test: "-1" and "+3" give nullopt, while "003"
    // gives 3.
    if (text.empty() || text.size() > 10 || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    const long long value = std::atoll(text.c_str());
    // Ten digits can still be too large: "2147483648" gets this far and is turned down here.
    if (value > 2147483647LL) return std::nullopt;
    return long(value);
}

}  // namespace

// The factories run when a screen is asked for, not at registration, so registering opens no
// library.
void registerPickerTestScreens() {
    using services::testing::registerTestScreen;
    registerTestScreen("picker-view", [](const std::string& argument, const std::filesystem::path& folder)
                                          -> std::shared_ptr<ui::ViewController> {
        const auto count = argument.empty() ? std::optional<long>(1) : countArgument(argument);
        // Checked before prepare, so a refused argument leaves the library and the prompts
        // untouched. A count of 0 is accepted.
        if (!count) return nullptr;
        prepare(folder);
        // The name is put together again with its argument, so that the log lines carry exactly
        // what was asked for, such as picker-view:3.
        return ui::makeController<PickerSheetScreen>(argument.empty() ? "picker-view" : "picker-view:" + argument,
                                                     PickerSheetScreen::Kind::Sheet, *count);
    });
    registerTestScreen("picker-view-sheet", [](const std::string& argument, const std::filesystem::path& folder)
                                                -> std::shared_ptr<ui::ViewController> {
        if (!argument.empty()) return nullptr;
        prepare(folder);
        return ui::makeController<PickerSheetScreen>("picker-view-sheet", PickerSheetScreen::Kind::FromSheet, 1);
    });
    registerTestScreen("picker-video", [](const std::string& argument, const std::filesystem::path& folder)
                                           -> std::shared_ptr<ui::ViewController> {
        const auto count = argument.empty() ? std::optional<long>(3) : countArgument(argument);
        if (!count) return nullptr;
        prepare(folder);
        return ui::makeController<PickerSheetScreen>(argument.empty() ? "picker-video" : "picker-video:" + argument,
                                                     PickerSheetScreen::Kind::Video, *count);
    });
    registerTestScreen("picker-controller", [](const std::string& argument, const std::filesystem::path& folder)
                                                -> std::shared_ptr<ui::ViewController> {
        if (!argument.empty() && argument != "1") return nullptr;
        prepare(folder);
        // No argument means the many-photo form in a navigation controller, and "1" the
        // single-photo form presented on its own.
        const bool gridEditor = argument.empty();
        return ui::makeController<PickerControllerScreen>(gridEditor ? "picker-controller" : "picker-controller:1",
                                                          gridEditor);
    });
}

}  // namespace vl
