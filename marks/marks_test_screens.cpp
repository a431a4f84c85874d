#include "marks/marks_test_screens.h"

#include <map>
#include <set>

#include "app/shell/picture_table.h"
#include "app/shell/window_manager.h"
#include "marks/add_border_view_controller.h"
#include "marks/add_watermark_view_controller.h"
#include "marks/exif_mode_view_controller.h"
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

// A batch screen holding the library's first photos, as if picked; an argument opens one panel.
template <class Screen>
class BatchTestScreen : public Screen {
public:
    BatchTestScreen(std::string base, std::string argument)
        : base_(std::move(base)), argument_(std::move(argument)) {}
    void viewDidLoad() override {
        Screen::viewDidLoad();
        std::vector<MediaItem> items;
        photos::FetchOptions options;
        options.predicate.mediaType = photos::MediaType::Image;
        const auto assets = photos::PhotoLibrary::shared().fetchAssets(options);
        for (std::size_t i = 0; i < assets.count() && items.size() < 6; ++i) items.push_back(MediaItem::ofAsset(assets[i]));
        this->isAdd = true;
        this->pickerSelected(items);
        this->pickerClosed();
        const std::string name = argument_.empty() ? base_ : base_ + ":" + argument_;
        services::testing::reportTestScreen(name, "photos " + std::to_string(this->srcSource.size()));
        auto weak = this->template weakSelf<BatchTestScreen>();
        const std::string argument = argument_;
        base::DispatchQueue::main().async([weak, argument, name] {
            auto self = weak.lock();
            if (!self) return;
            self->openPanel(argument);
            services::testing::reportTestScreen(name, "ready");
        });
    }

private:
    void openPanel(const std::string& argument);
    std::string base_, argument_;
};

template <>
void BatchTestScreen<AddWatermarkViewController>::openPanel(const std::string& argument) {
    if (argument == "panel") watermarkAction();
    if (argument == "ratio") ratioAction();
}

template <>
void BatchTestScreen<AddBorderViewController>::openPanel(const std::string& argument) {
    const std::map<std::string, void (AddBorderViewController::*)()> panels = {
        {"ratio", &AddBorderViewController::ratioAction},       {"watermark", &AddBorderViewController::watermarkAction},
        {"canvas", &AddBorderViewController::canvasColorAction}, {"blur", &AddBorderViewController::blurAction},
        {"padding", &AddBorderViewController::paddingAction},   {"stroke", &AddBorderViewController::borderAction},
        {"corner", &AddBorderViewController::cornerAction},     {"shadow", &AddBorderViewController::projectionAction},
    };
    if (auto it = panels.find(argument); it != panels.end()) (this->*(it->second))();
}

// The EXIF caption mode on the library's first photo, as if picked; "empty" leaves the picker open.
class ExifTestScreen : public ExifModeViewController {
public:
    explicit ExifTestScreen(std::string argument) : argument_(std::move(argument)) {}
    void viewDidAppear(bool animated) override {
        ExifModeViewController::viewDidAppear(animated);
        if (started_) return;
        started_ = true;
        const std::string name = argument_.empty() ? "exif-mode" : "exif-mode:" + argument_;
        if (argument_ == "empty") {
            services::testing::reportTestScreen(name, "ready");
            return;
        }
        photos::FetchOptions options;
        options.predicate.mediaType = photos::MediaType::Image;
        const auto assets = photos::PhotoLibrary::shared().fetchAssets(options);
        if (assets.count() == 0) {
            services::testing::reportTestScreen(name, "no photos");
            return;
        }
        pickerSelected({MediaItem::ofAsset(assets[0])});
        pickerClosed();
        services::testing::reportTestScreen(name, "ready");
    }

private:
    std::string argument_;
    bool started_ = false;
};

}  // namespace

void registerMarksTestScreens() {
    using services::testing::registerTestScreen;
    registerTestScreen("add-watermark", [](const std::string& argument, const std::filesystem::path& folder)
                                            -> std::shared_ptr<ui::ViewController> {
        if (!argument.empty() && argument != "panel" && argument != "ratio") return nullptr;
        prepareLibrary(folder);
        auto screen = ui::makeController<BatchTestScreen<AddWatermarkViewController>>("add-watermark", argument);
        return ui::makeController<BaseNavigationController>(screen);
    });
    registerTestScreen("add-border", [](const std::string& argument, const std::filesystem::path& folder)
                                         -> std::shared_ptr<ui::ViewController> {
        static const std::set<std::string> panels = {"", "ratio", "watermark", "canvas", "blur",
                                                     "padding", "stroke", "corner", "shadow"};
        if (!panels.count(argument)) return nullptr;
        prepareLibrary(folder);
        auto screen = ui::makeController<BatchTestScreen<AddBorderViewController>>("add-border", argument);
        return ui::makeController<BaseNavigationController>(screen);
    });
    registerTestScreen("exif-mode", [](const std::string& argument, const std::filesystem::path& folder)
                                        -> std::shared_ptr<ui::ViewController> {
        if (!argument.empty() && argument != "empty") return nullptr;
        prepareLibrary(folder);
        return ui::makeController<BaseNavigationController>(ui::makeController<ExifTestScreen>(argument));
    });
}

}  // namespace vl
