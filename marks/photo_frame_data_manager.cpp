#include "marks/photo_frame_data_manager.h"

#include "platform/base/bundle.h"

namespace vl {

double PhotoFrameObject::width() {
    if (!(width_ > 1)) width_ = 1;
    return width_;
}

double PhotoFrameObject::height() {
    if (!(height_ > 1)) height_ = 1;
    return height_;
}

PhotoFrameDataManager& PhotoFrameDataManager::defaultManager() {
    static PhotoFrameDataManager* manager = [] {
        auto* m = new PhotoFrameDataManager();
        m->initData();
        return m;
    }();
    return *manager;
}

void PhotoFrameDataManager::initData() {
    photoFrameArray.clear();
    for (auto& frame : defaultPhotoFrameArray()) photoFrameArray.push_back(std::move(frame));
}

std::vector<std::shared_ptr<PhotoFrameObject>> PhotoFrameDataManager::defaultPhotoFrameArray() {
    struct BuiltIn {
        const char* resource;
        double width, height;
        double left, right, top, bottom;
        double red, green, blue;
    };
    static const BuiltIn builtIns[] = {
        {"photoframe1", 750, 750, 73, 77, 76, 74, 255, 255, 255},
        {"photoframe2", 750, 750, 77, 77, 77, 77, 241, 23, 12},
    };
    // The edge ratio is kept in single precision, as the frames were described.
    const double edge = double(0.3f);
    std::vector<std::shared_ptr<PhotoFrameObject>> frames;
    for (const BuiltIn& b : builtIns) {
        auto frame = std::make_shared<PhotoFrameObject>();
        if (auto path = base::Bundle::main().pathForResource(b.resource, "png")) frame->url = path->string();
        frame->setWidth(b.width);
        frame->setHeight(b.height);
        frame->paddingLeft = b.left;
        frame->paddingRight = b.right;
        frame->paddingTop = b.top;
        frame->paddingBottom = b.bottom;
        frame->edgeLeftRatio = frame->edgeRightRatio = frame->edgeTopRatio = frame->edgeBottomRatio = edge;
        frame->bgRed = b.red;
        frame->bgGreen = b.green;
        frame->bgBlue = b.blue;
        frames.push_back(std::move(frame));
    }
    return frames;
}

}  // namespace vl
