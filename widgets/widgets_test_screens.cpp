/*
 * Registers five named screens that bring up the widget and cutting screens directly on a photo
 * library. Each factory checks its argument, prepares the shared library and returns a controller
 * inside a navigation controller, or null when the argument doesn't fit. The subclasses here stand
 * in for the user: they hand library photos to the real editor or chooser, then report what it
 * holds. The library has to be prepared first, because these screens fetch from the shared
 * instance as they load or lay out.
 */
#include "widgets/widgets_test_screens.h"

#include "app/shell/base_navigation_controller.h"
#include "app/shell/picture_table.h"
#include "platform/base/log.h"
#include "platform/photos/library.h"
#include "platform/services/permission_prompt.h"
#include "platform/services/test_screens.h"
#include "platform/ui/make.h"
#include "widgets/cut_manager_view_controller.h"
#include "widgets/nine_cut_view_controller.h"
#include "widgets/widget_edit_view_controller.h"
#include "widgets/widget_layout_choosers.h"
#include "widgets/widget_portfolio_view_controller.h"
#include "widgets/widgets_manager_view_controller.h"

namespace vl {

namespace {

// A given folder is opened even if a library is already open; with an empty folder, an open
// library is kept and not rescanned. A failed open is only logged, so the screen still comes up,
// perhaps without photos.
void prepareLibrary(const std::filesystem::path& folder) {
    installPictureTable();
    services::installPermissionPrompts();
    auto& library = photos::PhotoLibrary::shared();
    if (!folder.empty() || !library.isOpen()) {
        if (base::Status s = library.open(folder, {}, false); !s) base::log::warning(s.error());
        library.rescanNow();
    }
}

std::vector<MediaItem> libraryPhotos(std::size_t count);

// The editor holding the library's first photos, as if picked.
class WidgetEditTestScreen : public WidgetEditViewController {
public:
    void viewDidLoad() override {
        WidgetEditViewController::viewDidLoad();
        isAdd = true;
        pickerSelected(libraryPhotos(3));
        pickerClosed();
        // The count is read from the editor after the picks, so it tells what the editor holds,
        // not the three asked for.
        services::testing::reportTestScreen("widget-edit:" + std::to_string(widgetType),
                                            "photos " + std::to_string(nodeArray.size()));
    }
};

// Returns the first images in fetch order, leaving out other media. The result can be shorter than
// asked: two images and a count of 3 give two items, and an empty library gives none.
std::vector<MediaItem> libraryPhotos(std::size_t count) {
    std::vector<MediaItem> items;
    photos::FetchOptions options;
    options.predicate.mediaType = photos::MediaType::Image;
    const auto assets = photos::PhotoLibrary::shared().fetchAssets(options);
    for (std::size_t i = 0; i < assets.count() && items.size() < count; ++i) items.push_back(MediaItem::ofAsset(assets[i]));
    return items;
}

// The cutting editor of one type holding the library's first photo, its photo sheet closed.
class NineCutTestScreen : public NineCutViewController {
public:
    void viewDidLoad() override {
        // Cleared before the base class loads, so no step of its loading can see the flag still
        // set.
        opensSheetOnAppear = false;
        NineCutViewController::viewDidLoad();
        const auto photos = libraryPhotos(1);
        if (!photos.empty()) pickerSelected(photos);
        // An image of 4000 by 3000 pixels in type 2 reports "cut:2" with "picture 4000x3000"; with
        // no source image the report is "no picture".
        services::testing::reportTestScreen("cut:" + std::to_string(long(type)),
                                            srcImage ? "picture " + std::to_string(long(srcImage->pixelSize().width)) + "x" +
                                                           std::to_string(long(srcImage->pixelSize().height))
                                                     : "no picture");
    }
};

// A style chooser 120 points high across the screen, filled with the library's first photos; the
// chosen layout is logged.
class WidgetStylesTestScreen : public BaseViewController {
public:
    explicit WidgetStylesTestScreen(std::string size) : size_(std::move(size)) {}
    std::shared_ptr<WidgetsStyleBaseView> chooser;

    void viewDidLoad() override {
        BaseViewController::viewDidLoad();
        if (size_ == "small") chooser = ui::make<WidgetsSmallView>(gfx::Rect{});
        else if (size_ == "medium") chooser = ui::make<WidgetsMediumView>(gfx::Rect{});
        else chooser = ui::make<WidgetsLargeView>(gfx::Rect{});
        const std::string name = "widget-styles:" + size_;
        // The name is captured by value because the block outlives this function. Leaving out the
        // screen itself avoids an ownership cycle through the chooser.
        chooser->selectBlock = [name](WidgetLayout layout, const std::vector<LabNodePtr>& nodes) {
            services::testing::reportTestScreen(name, "layout " + std::to_string(layout) + ", slots " +
                                                          std::to_string(nodes.size()));
        };
        view()->addSubview(chooser);
        // Opens the way for a single layout pass, now that the chooser exists; that pass sets the
        // flag again.
        forbidLayoutSubviews = false;
    }
    void viewDidLayoutSubviews() override {
        BaseViewController::viewDidLayoutSubviews();
        if (forbidLayoutSubviews) return;
        const gfx::Rect b = view()->bounds();
        // Centred vertically: in a view 800 points high the chooser runs from 340 to 460. Its
        // frame comes before its setup because it was created with an empty rectangle.
        chooser->setFrame({0, (b.height() - 120) / 2, b.width(), 120});
        chooser->setupViews();
        chooser->setupWithAssets(libraryPhotos(9));
        services::testing::reportTestScreen("widget-styles:" + size_, "ready");
        // Later passes stop at the check above, so the chooser is filled once and keeps its first
        // frame.
        forbidLayoutSubviews = true;
    }

private:
    std::string size_;
};

}  // namespace

// The factories capture nothing, so they can be kept and run after this function returns.
void registerWidgetsTestScreens() {
    using services::testing::registerTestScreen;
    registerTestScreen("widgets", [](const std::string& argument, const std::filesystem::path& folder)
                                      -> std::shared_ptr<ui::ViewController> {
        if (!argument.empty()) return nullptr;
        prepareLibrary(folder);
        return ui::makeController<BaseNavigationController>(ui::makeController<WidgetsManagerViewController>());
    });
    registerTestScreen("widget-edit", [](const std::string& argument, const std::filesystem::path& folder)
                                          -> std::shared_ptr<ui::ViewController> {
        // The length is tested first, so "10" is refused and an empty argument is never indexed.
        // The digit then converts directly: '3' gives kind 3.
        if (argument.size() != 1 || argument[0] < '1' || argument[0] > '5') return nullptr;
        prepareLibrary(folder);
        auto editor = ui::makeController<WidgetEditTestScreen>();
        editor->widgetType = argument[0] - '0';
        return ui::makeController<BaseNavigationController>(editor);
    });
    registerTestScreen("cut", [](const std::string& argument, const std::filesystem::path& folder)
                                   -> std::shared_ptr<ui::ViewController> {
        // "cut": the hub; "cut:0" to "cut:3": the editor of that type on the library's first photo.
        if (argument.empty()) {
            prepareLibrary(folder);
            return ui::makeController<BaseNavigationController>(ui::makeController<CutManagerViewController>());
        }
        // Keeps the cast to the cutting type below within 0 to 3.
        if (argument.size() != 1 || argument[0] < '0' || argument[0] > '3') return nullptr;
        prepareLibrary(folder);
        auto editor = ui::makeController<NineCutTestScreen>();
        editor->setType(NineCutType(argument[0] - '0'));
        return ui::makeController<BaseNavigationController>(editor);
    });
    registerTestScreen("widget-styles", [](const std::string& argument, const std::filesystem::path& folder)
                                            -> std::shared_ptr<ui::ViewController> {
        // Checked here because the screen itself would show any unknown size as large.
        if (argument != "small" && argument != "medium" && argument != "large") return nullptr;
        prepareLibrary(folder);
        return ui::makeController<BaseNavigationController>(ui::makeController<WidgetStylesTestScreen>(argument));
    });
    registerTestScreen("widget-portfolio", [](const std::string& argument, const std::filesystem::path& folder)
                                               -> std::shared_ptr<ui::ViewController> {
        if (!argument.empty()) return nullptr;
        prepareLibrary(folder);
        return ui::makeController<BaseNavigationController>(ui::makeController<WidgetPortfolisViewController>());
    });
}

}  // namespace vl
