#include "widgets/widgets_test_screens.h"

#include "app/shell/base_navigation_controller.h"
#include "app/shell/picture_table.h"
#include "platform/base/log.h"
#include "platform/photos/library.h"
#include "platform/services/permission_prompt.h"
#include "platform/services/test_screens.h"
#include "platform/ui/make.h"
#include "widgets/widget_edit_view_controller.h"
#include "widgets/widget_portfolio_view_controller.h"
#include "widgets/widgets_manager_view_controller.h"

namespace vl {

namespace {

void prepareLibrary(const std::filesystem::path& folder) {
    installPictureTable();
    services::installPermissionPrompts();
    auto& library = photos::PhotoLibrary::shared();
    if (!folder.empty() || !library.isOpen()) {
        if (base::Status s = library.open(folder, {}, false); !s) base::log::warning(s.error());
        library.rescanNow();
    }
}

// The editor holding the library's first photos, as if picked.
class WidgetEditTestScreen : public WidgetEditViewController {
public:
    void viewDidLoad() override {
        WidgetEditViewController::viewDidLoad();
        std::vector<MediaItem> items;
        photos::FetchOptions options;
        options.predicate.mediaType = photos::MediaType::Image;
        const auto assets = photos::PhotoLibrary::shared().fetchAssets(options);
        for (std::size_t i = 0; i < assets.count() && items.size() < 3; ++i) items.push_back(MediaItem::ofAsset(assets[i]));
        isAdd = true;
        pickerSelected(items);
        pickerClosed();
        services::testing::reportTestScreen("widget-edit:" + std::to_string(widgetType),
                                            "photos " + std::to_string(nodeArray.size()));
    }
};

}  // namespace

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
        if (argument.size() != 1 || argument[0] < '1' || argument[0] > '5') return nullptr;
        prepareLibrary(folder);
        auto editor = ui::makeController<WidgetEditTestScreen>();
        editor->widgetType = argument[0] - '0';
        return ui::makeController<BaseNavigationController>(editor);
    });
    registerTestScreen("widget-portfolio", [](const std::string& argument, const std::filesystem::path& folder)
                                               -> std::shared_ptr<ui::ViewController> {
        if (!argument.empty()) return nullptr;
        prepareLibrary(folder);
        return ui::makeController<BaseNavigationController>(ui::makeController<WidgetPortfolisViewController>());
    });
}

}  // namespace vl
