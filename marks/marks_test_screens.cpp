#include "marks/marks_test_screens.h"

#include "app/shell/picture_table.h"
#include "app/shell/window_manager.h"
#include "marks/add_watermark_view_controller.h"
#include "platform/base/dispatch.h"
#include "platform/base/log.h"
#include "platform/photos/library.h"
#include "platform/services/permission_prompt.h"
#include "platform/services/test_screens.h"
#include "platform/ui/make.h"
#include "app/shell/base_navigation_controller.h"
#include "platform/ui/navigation_controller.h"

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

// The batch watermark screen holding the library's first photos, as if picked.
class AddWatermarkTestScreen : public AddWatermarkViewController {
public:
    explicit AddWatermarkTestScreen(std::string argument) : argument_(std::move(argument)) {}
    void viewDidLoad() override {
        AddWatermarkViewController::viewDidLoad();
        std::vector<MediaItem> items;
        photos::FetchOptions options;
        options.predicate.mediaType = photos::MediaType::Image;
        const auto assets = photos::PhotoLibrary::shared().fetchAssets(options);
        for (std::size_t i = 0; i < assets.count() && items.size() < 6; ++i) items.push_back(MediaItem::ofAsset(assets[i]));
        isAdd = true;
        pickerSelected(items);
        pickerClosed();
        const std::string name = argument_.empty() ? "add-watermark" : "add-watermark:" + argument_;
        services::testing::reportTestScreen(name, "photos " + std::to_string(srcSource.size()));
        auto weak = weakSelf<AddWatermarkTestScreen>();
        const std::string argument = argument_;
        base::DispatchQueue::main().async([weak, argument, name] {
            auto self = weak.lock();
            if (!self) return;
            if (argument == "panel") self->watermarkAction();
            if (argument == "ratio") self->ratioAction();
            services::testing::reportTestScreen(name, "ready");
        });
    }

private:
    std::string argument_;
};

}  // namespace

void registerMarksTestScreens() {
    using services::testing::registerTestScreen;
    registerTestScreen("add-watermark", [](const std::string& argument, const std::filesystem::path& folder)
                                            -> std::shared_ptr<ui::ViewController> {
        if (!argument.empty() && argument != "panel" && argument != "ratio") return nullptr;
        prepareLibrary(folder);
        auto screen = ui::makeController<AddWatermarkTestScreen>(argument);
        return ui::makeController<BaseNavigationController>(screen);
    });
}

}  // namespace vl
