/*
 * Opens one template canvas from a test argument, fills it with demo photos and reports the result
 * by name. The argument is tried first as a class name and then as a whole number, and the
 * controller keeps one or the other. Nothing is built until the first layout pass, because the
 * sizes come from the view's bounds; later passes only centre the canvas again. A numbered
 * template is sized through LabInstances, a named one here.
 */
#include "templates/collage-a/template_test_screens.h"

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>

#include "canvas/lab_demo_images.h"
#include "canvas/lab_registry.h"
#include "editor/lab_setup.h"
#include "picker/picked_media.h"
#include "platform/services/test_screens.h"
#include "platform/ui/make.h"
#include "platform/ui/view_controller.h"

namespace vl {

namespace {

// className_ decides how the lab is made: when it is set, type_ stays -1 and build() hands over to
// buildNamed().
class TemplateTestController : public ui::ViewController {
public:
    TemplateTestController(std::string name, LabType type) : name_(std::move(name)), type_(type) {}
    // A template without a catalogue number, made by its class name.
    TemplateTestController(std::string name, std::string className)
        : name_(std::move(name)), type_(-1), className_(std::move(className)) {}

    void viewDidLoad() override { view()->setBackgroundColor(gfx::Color::p3(242, 243, 245)); }

    // Runs on every layout pass but builds only while lab_ is null. If no template could be made,
    // lab_ stays null and there is nothing to centre.
    void viewDidLayoutSubviews() override {
        const gfx::Rect b = view()->bounds();
        if (!lab_) build(b);
        if (!lab_) return;
        const gfx::Size size = lab_->frame().size;
        // Only the origin changes, the built size is kept: a 370 point wide lab in 390 point
        // bounds starts at x 10.
        lab_->setFrame({(b.width() - size.width) / 2, (b.height() - size.height) / 2, size.width, size.height});
    }

private:
    void buildNamed(const gfx::Rect& b) {
        lab_ = LabRegistry::shared().makeNamedLab(className_, false);
        if (!lab_) return;
        const double w = b.width() - 20;
        // The fixed 2.1 proportion stands in for an editor set-up: 390 point bounds give a width
        // of 370 and a height of 176.
        lab_->setFrame({0, 0, w, std::round(w / 2.1)});
        // A one-photo canvas gets one demo photo in its own slot, at its own item ratio.
        if (lab_->settings().maxNodeCount <= 1 && lab_->nodeArray.size() == 1 && lab_->nodeArray.front()) {
            lab_->nodeArray.front()->setupWithPhoto(labDemoImage(1), lab_->itemRatio());
            lab_->reloadData();
            lab_->setupViews();
            view()->addSubview(lab_);
            services::testing::reportTestScreen(name_, "opened " + className_ + " at " + std::to_string(int(lab_->frame().width())) +
                                                           " x " + std::to_string(int(lab_->frame().height())));
            return;
        }
        // A template that starts with its own empty slots gets demo photos in them.
        for (std::size_t i = 0; i < lab_->nodeArray.size(); ++i)
            if (lab_->nodeArray[i] && lab_->nodeArray[i]->emptyNode())
                lab_->nodeArray[i]->setupWithPhoto(labDemoImage(long(i % 12) + 1), lab_->nodeArray[i]->targetRatio);
        // Five demo photos, as a free canvas grows by them.
        for (long i = 0; i < 5; ++i) {
            auto node = LabNode::make();
            // Nodes that were made with equal ids become distinct through the loop index.
            node->nid += i;
            node->setupWithPhoto(labDemoImage(i + 1), 1);
            // Appended after the slots the template started with, and before reloadData() and
            // setupViews(), so that both see the full array.
            lab_->nodeArray.push_back(node);
        }
        lab_->reloadData();
        lab_->setupViews();
        view()->addSubview(lab_);
        services::testing::reportTestScreen(name_, "opened " + className_ + " at " + std::to_string(int(lab_->frame().width())) +
                                                       " x " + std::to_string(int(lab_->frame().height())));
    }

    void build(const gfx::Rect& b) {
        if (!className_.empty()) return buildNamed(b);
        const gfx::EdgeInsets safe = view()->safeAreaInsets();
        LabSetupContext context;
        context.labType = type_;
        context.minWidth = b.width() - 20;
        // Leaves 160 points free besides the safe area: 844 points with insets of 47 and 34 allow
        // a canvas of 603.
        context.maxContainerHeight = b.height() - safe.top - safe.bottom - 160;
        context.viewWidth = b.width();
        // A template that starts from handed-over pictures (the stitch's video frames) gets three.
        auto frames = PickedMediaList::make();
        // A demo image that fails to load is skipped, so the list may hold fewer than three.
        for (long i = 1; i <= 3; ++i)
            if (auto photo = labDemoImage(i)) frames->append(MediaItem::ofImage(photo));
        context.videoImages = frames;
        lab_ = instances_.prepare(context);
        if (!lab_) {
            services::testing::reportTestScreen(name_, "no template of type " + std::to_string(type_));
            return;
        }
        // Demo photos in slot order, as the editor's picker would fill them.
        for (std::size_t i = 0; i < lab_->nodeArray.size(); ++i)
            if (auto photo = labDemoImage(long(i % 12) + 1)) lab_->nodeArray[i]->setupWithPhoto(photo, lab_->nodeArray[i]->targetRatio);
        lab_->setupViews();
        lab_->reloadDataAtIndex(-1);
        // The lab stores this block, so a strong pointer to the lab inside it would keep the lab
        // alive forever. The name is copied to keep the block independent of the controller.
        std::weak_ptr<LabBaseView> weak = lab_;
        const std::string name = name_;
        lab_->selectBlock = [weak, name](const LabNodePtr& node) {
            auto lab = weak.lock();
            if (!lab) return;
            // Stays -1 in the report when the selected node is not in the array.
            long index = -1;
            for (std::size_t i = 0; i < lab->nodeArray.size(); ++i)
                if (lab->nodeArray[i] == node) index = long(i);
            services::testing::reportTestScreen(name, "selectBlock " + std::to_string(index));
        };
        view()->addSubview(lab_);
        services::testing::reportTestScreen(name_, "opened " + std::to_string(type_) + " at " +
                                                       std::to_string(int(lab_->frame().width())) + " x " +
                                                       std::to_string(int(lab_->frame().height())));
    }

    std::string name_;
    LabType type_;
    std::string className_;
    LabInstances instances_;
    LabBaseViewPtr lab_;
};

}  // namespace

void registerTemplateTestScreens() {
    services::testing::registerTestScreen(
        "template", [](const std::string& argument, const std::filesystem::path&) -> std::shared_ptr<ui::ViewController> {
            // The instance made here is only tested for null and dropped; the controller makes its
            // own once it has bounds.
            if (LabRegistry::shared().makeNamedLab(argument, true))
                return std::make_shared<TemplateTestController>("template:" + argument, argument);
            char* end = nullptr;
            const long type = std::strtol(argument.c_str(), &end, 10);
            // The whole argument must be a number: "55" leaves end at the terminator, "55x" leaves
            // it at the x and is refused. An empty string would also leave end at a terminator,
            // hence its own test.
            if (argument.empty() || !end || *end != '\0' || !LabRegistry::shared().hasLab(type)) return nullptr;
            return std::make_shared<TemplateTestController>("template:" + std::to_string(type), type);
        });
}

}  // namespace vl
