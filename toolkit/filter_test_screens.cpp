#include "toolkit/filter_test_screens.h"

#include <filesystem>
#include <memory>
#include <string>

#include "platform/base/dispatch.h"
#include "platform/base/log.h"
#include "platform/gfx/codec.h"
#include "platform/gfx/named_image.h"
#include "platform/photos/library.h"
#include "platform/services/test_screens.h"
#include "platform/ui/image_view.h"
#include "platform/ui/make.h"
#include "platform/ui/view_controller.h"
#include "toolkit/filter_helper.h"
#include "toolkit/image_manager.h"
#include "toolkit/image_node.h"
#include "toolkit/photo_filter_view.h"

namespace vl {

namespace {

constexpr const char* kName = "filter-strip";

gfx::ImagePtr demoPicture() {
#ifdef VL_GENERATED_RESOURCES_DIR
    if (auto image = gfx::imageWithContentsOfFile(std::string(VL_GENERATED_RESOURCES_DIR) + "/images/demo-1.jpg"))
        return image;
#endif
    return gfx::imageNamed("demo-1");
}

class FilterStripController : public ui::ViewController {
public:
    FilterStripController(std::string argument, std::filesystem::path folder)
        : argument_(std::move(argument)), folder_(std::move(folder)) {}

    void viewDidLoad() override {
        view()->setBackgroundColor(gfx::Color::p3(20, 22, 25));
        photoView_ = ui::make<ui::ImageView>(gfx::Rect{});
        photoView_->setContentMode(ui::ContentMode::ScaleAspectFit);
        view()->addSubview(photoView_);
        node_ = ImageNode::make();
        if (argument_ == "demo") {
            node_->setupWithPhoto(demoPicture(), 0);
        } else if (!argument_.empty()) {
            node_->setupWithPhoto(argument_, 0);
        } else {
            auto& library = photos::PhotoLibrary::shared();
            if (!folder_.empty() || !library.isOpen()) {
                if (base::Status s = library.open(folder_, {}, false); !s) base::log::warning(s.error());
                library.rescanNow();
            }
            photos::FetchOptions o = photos::FetchOptions::newestFirst(1);
            o.predicate.mediaType = photos::MediaType::Image;
            if (auto newest = library.fetchAssets(o).firstObject()) node_->setupWithPhoto(*newest, 0);
        }
        if (node_->emptyNode() || (!node_->asset && !node_->image))
            services::testing::reportTestScreen(kName, "no photo");
    }

    void viewDidLayoutSubviews() override {
        const gfx::Rect b = view()->bounds();
        const gfx::EdgeInsets safe = view()->safeAreaInsets();
        const double stripY = b.height() - safe.bottom - 60 - 10;
        photoView_->setFrame({0, safe.top, b.width(), stripY - safe.top - 10});
        if (strip_) return;
        // Built at its final size, as the editors build theirs.
        strip_ = ui::make<PhotoFilterView>(gfx::Rect{0, stripY, b.width(), 60}, node_->filterType);
        if (argument_ == "demo") strip_->setExcludeTypeArray({0, 1});
        auto weak = weakSelf<FilterStripController>();
        strip_->setFilterSelectBlock([weak](FilterType type) {
            if (auto self = weak.lock()) self->apply(type);
        });
        view()->addSubview(strip_);
        strip_->setupWithOriginalImageNode(*node_);
        showPhoto();
    }

private:
    void showPhoto() {
        if (node_->image) {
            photoView_->setImage(FilterHelper::filterImageWithType(node_->filterType, node_->image));
            return;
        }
        if (!node_->asset) return;
        const gfx::Size size{1200, 1200};
        auto weak = weakSelf<FilterStripController>();
        const FilterType type = node_->filterType;
        ImageManager::sharedInstance().getThumbImageFromPHAsset(
            *node_->asset, size, false, [weak, type](const gfx::ImagePtr& image, const std::string&, const std::string&) {
                auto filtered = FilterHelper::filterImageWithType(type, image);
                base::DispatchQueue::main().async([weak, image, filtered, type] {
                    auto self = weak.lock();
                    if (!self || self->node_->filterType != type) return;
                    self->photoView_->setImage(filtered ? filtered : image);
                });
            });
    }

    void apply(FilterType type) {
        node_->filterType = type;
        services::testing::reportTestScreen(kName, "type " + std::to_string(type));
        showPhoto();
    }

    std::string argument_;
    std::filesystem::path folder_;
    std::shared_ptr<ImageNode> node_;
    std::shared_ptr<ui::ImageView> photoView_;
    std::shared_ptr<PhotoFilterView> strip_;
};

}  // namespace

void registerFilterTestScreens() {
    services::testing::registerTestScreen(
        kName, [](const std::string& argument, const std::filesystem::path& folder) -> std::shared_ptr<ui::ViewController> {
            return ui::makeController<FilterStripController>(argument, folder);
        });
}

}  // namespace vl
