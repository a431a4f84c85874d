#include "grid/grid_test_screens.h"

#include <set>

#include "app/shell/base_navigation_controller.h"
#include "app/shell/picture_table.h"
#include "grid/main_view_controller.h"
#include "platform/base/dispatch.h"
#include "platform/base/log.h"
#include "platform/photos/library.h"
#include "platform/services/permission_prompt.h"
#include "platform/services/test_screens.h"
#include "platform/ui/make.h"
#include "toolkit/device_manager.h"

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

class GridTestScreen : public MainViewController {
public:
    explicit GridTestScreen(std::string argument) : argument_(std::move(argument)) {}
    void viewDidLoad() override {
        if (argument_ == "strip") gridType = 0;
        if (argument_ == "waterfall") {
            gridType = 3;
            itemSpacing = 6;
            paddingLeft = paddingRight = paddingTop = paddingBottom = 12;
        }
        if (argument_ == "device") {
            const auto& phones = DeviceManager::sharedInstance().iPhoneArray();
            if (!phones.empty()) device = phones.front()->copiedModel();
        }
        MainViewController::viewDidLoad();
        std::vector<GridPhotoSource> photos;
        if (argument_ != "empty") {
            photos::FetchOptions options;
            options.predicate.mediaType = photos::MediaType::Image;
            const auto assets = photos::PhotoLibrary::shared().fetchAssets(options);
            for (std::size_t i = 0; i < assets.count() && photos.size() < 6; ++i) photos.push_back(assets[i]);
        }
        appendPhotos(photos);
        // One photo chooses its own strip; keep the asked layout for several.
        const std::string name = argument_.empty() ? "grid-editor" : "grid-editor:" + argument_;
        services::testing::reportTestScreen(name, "photos " + std::to_string(dataSource.size()));
        auto weak = weakSelf<GridTestScreen>();
        base::DispatchQueue::main().async([weak, name] {
            if (weak.lock()) services::testing::reportTestScreen(name, "ready");
        });
    }

private:
    std::string argument_;
};

}  // namespace

void registerGridTestScreens() {
    services::testing::registerTestScreen(
        "grid-editor", [](const std::string& argument, const std::filesystem::path& folder) -> std::shared_ptr<ui::ViewController> {
            static const std::set<std::string> arguments = {"", "strip", "waterfall", "device", "empty"};
            if (!arguments.count(argument)) return nullptr;
            prepareLibrary(folder);
            auto screen = ui::makeController<GridTestScreen>(argument);
            return ui::makeController<BaseNavigationController>(screen);
        });
}

}  // namespace vl
