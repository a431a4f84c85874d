#pragma once
// The picture-frame catalogue: artwork that surrounds a photo, each frame described by the pixel
// size of its picture, the insets of the photo window inside it, edge ratios and a background
// colour. The catalogue is built once, on the first defaultManager() call, and lives for the
// process; nothing adds or removes frames afterwards.

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vl {

class PhotoFrameObject {
public:
    // Path of the frame picture in the application bundle; nullopt when the bundle has no such file.
    std::optional<std::string> url;
    // Insets of the photo window inside the picture, in the picture's pixels.
    double paddingLeft = 0, paddingRight = 0, paddingTop = 0, paddingBottom = 0;
    double angle = 0;
    double edgeLeftRatio = 0, edgeRightRatio = 0, edgeTopRatio = 0, edgeBottomRatio = 0;
    // Background colour components, 0 to 255.
    double bgRed = 0, bgGreen = 0, bgBlue = 0;
    double marginLeftRatio = 0, marginTopRatio = 0;
    bool landscape = false;

    // The picture's pixel size. A stored value of 1 or less reads as 1 (and 1 is stored), so the
    // ratios below never divide by zero.
    double width();
    void setWidth(double width) { width_ = width; }
    double height();
    void setHeight(double height) { height_ = height; }

    double ratio() { return width() / height(); }
    double paddingLeftRatio() { return paddingLeft / width(); }
    double paddingRightRatio() { return paddingRight / width(); }
    double paddingTopRatio() { return paddingTop / height(); }
    double paddingBottomRatio() { return paddingBottom / height(); }
    double contentWidthRatio() { return 1 - paddingLeftRatio() - paddingRightRatio(); }
    double contentHeightRatio() { return 1 - paddingTopRatio() - paddingBottomRatio(); }
    // The photo window's width over its height.
    double contentRatio() {
        return (width() - paddingLeft - paddingRight) / (height() - paddingTop - paddingBottom);
    }

private:
    double width_ = 0;
    double height_ = 0;
};

class PhotoFrameDataManager {
public:
    // The process-wide catalogue; the first call builds it (once, thread-safe).
    static PhotoFrameDataManager& defaultManager();

    // The frames in catalogue order.
    std::vector<std::shared_ptr<PhotoFrameObject>> photoFrameArray;

    // Empties the list and appends the built-in frames.
    void initData();
    // A new list of the built-in frames, made on each call.
    static std::vector<std::shared_ptr<PhotoFrameObject>> defaultPhotoFrameArray();
};

}  // namespace vl
