// Small helpers over assets.
#include "platform/photos/asset.h"

namespace photos {

std::string fileStem(const Asset& asset) {
    const std::string& name = !asset.filename.empty() ? asset.filename : asset.originalFilename;
    return name.substr(0, name.find('.'));
}

}  // namespace photos
