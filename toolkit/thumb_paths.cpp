#include "toolkit/thumb_paths.h"

#include "platform/gfx/codec.h"

namespace vl {

namespace {

gfx::ImagePtr pictureAtPath(const std::string& path) { return path.empty() ? nullptr : gfx::imageWithContentsOfFile(path); }

}  // namespace

std::string pathWithoutThumbPrefix(std::string path) {
    static const std::string mark = "thumb-";
    for (auto at = path.find(mark); at != std::string::npos; at = path.find(mark, at)) path.erase(at, mark.size());
    return path;
}

std::pair<gfx::ImagePtr, gfx::ImagePtr> thumbAndPictureForPath(const std::string& path) {
    gfx::ImagePtr thumb = path.find("thumb-") != std::string::npos ? pictureAtPath(path) : nullptr;
    return {thumb, pictureAtPath(pathWithoutThumbPrefix(path))};
}

}  // namespace vl
