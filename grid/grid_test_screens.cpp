/*
 * Registers two test screens, "grid-editor" and "grid-photo-editor", whose factories turn an
 * argument string and a folder into a view controller. A factory first rejects arguments it
 * doesn't know, then prepares the shared photo library, builds its screen and wraps it in a
 * BaseNavigationController. Each screen reports its state by name once its base class has loaded,
 * then reports "ready" from a later main-queue task. Both screens read the shared library, so it
 * has to be prepared before they fetch from it.
 */
#include "grid/grid_test_screens.h"

#include <set>

#include "app/shell/base_navigation_controller.h"
#include "app/shell/picture_table.h"
#include "grid/edit_view_controller.h"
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

// An empty folder keeps a library that is already open, without a rescan; a given folder is opened
// even then. A failed open is only logged, and the rescan and the screen still go ahead.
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
    // The layout fields and device are set before the base class loads, so its setup sees them;
    // photos are appended after it. Arguments other than "strip" and "waterfall" leave the layout
    // at the inherited values.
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
            // Takes at most the first six images: with ten in the library, indexes 0 to 5 are
            // used; with two, the loop stops at the count.
            for (std::size_t i = 0; i < assets.count() && photos.size() < 6; ++i) photos.push_back(assets[i]);
        }
        appendPhotos(photos);
        // One photo chooses its own strip; keep the asked layout for several.
        const std::string name = argument_.empty() ? "grid-editor" : "grid-editor:" + argument_;
        // Counted from dataSource after the append, so the report gives what the grid holds, not
        // what was fetched.
        services::testing::reportTestScreen(name, "photos " + std::to_string(dataSource.size()));
        auto weak = weakSelf<GridTestScreen>();
        // Queued so that "ready" follows the report above. The weak reference doesn't keep the
        // screen alive, and nothing is reported if it has gone by then.
        base::DispatchQueue::main().async([weak, name] {
            if (weak.lock()) services::testing::reportTestScreen(name, "ready");
        });
    }

private:
    std::string argument_;
};

// The single-photo editor alone, on the library's first photo (an empty node without one); "device"
// frames it with the first phone.
class GridPhotoTestScreen : public EditViewController {
public:
    GridPhotoTestScreen(ImageNodePtr node, std::string name) : EditViewController(std::move(node)), name_(std::move(name)) {}
    void viewDidLoad() override {
        EditViewController::viewDidLoad();
        services::testing::reportTestScreen(name_, imageNode->emptyNode() ? "empty" : "photo");
        auto weak = weakSelf<GridPhotoTestScreen>();
        const std::string name = name_;
        base::DispatchQueue::main().async([weak, name] {
            if (weak.lock()) services::testing::reportTestScreen(name, "ready");
        });
    }

private:
    std::string name_;
};

}  // namespace

void registerGridTestScreens() {
    services::testing::registerTestScreen(
        "grid-photo-editor", [](const std::string& argument, const std::filesystem::path& folder) -> std::shared_ptr<ui::ViewController> {
            // Returning null here, before prepareLibrary, means an unknown argument leaves the
            // library untouched.
            if (argument != "" && argument != "device" && argument != "empty") return nullptr;
            prepareLibrary(folder);
            auto node = ImageNode::make();
            if (argument != "empty") {
                photos::FetchOptions options;
                options.predicate.mediaType = photos::MediaType::Image;
                const auto assets = photos::PhotoLibrary::shared().fetchAssets(options);
                // Without any image the node stays as made, and the screen still opens.
                if (assets.count() > 0) node->setupWithPhoto(assets[0], -1);
            }
            // Independent of the photo: a node without one still gets the device, while an empty
            // phone list leaves it unset.
            if (argument == "device") {
                const auto& phones = DeviceManager::sharedInstance().iPhoneArray();
                if (!phones.empty()) node->setDevice(phones.front()->copiedModel());
            }
            // The argument becomes a suffix, so "device" reports as "grid-photo-editor:device" and
            // an empty argument adds no colon.
            const std::string name = argument.empty() ? "grid-photo-editor" : "grid-photo-editor:" + argument;
            auto screen = ui::makeController<GridPhotoTestScreen>(node, name);
            return ui::makeController<BaseNavigationController>(screen);
        });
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
