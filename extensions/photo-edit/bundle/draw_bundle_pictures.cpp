// Draws the plug-in bundle's pictures from the application's picture table at build time:
//   draw_bundle_pictures OUTPUT_FOLDER NAME...
// Each NAME is written as NAME@2x.png and NAME@3x.png. A name the table does not draw fails the build.
#include <cstdio>
#include <filesystem>
#include <string>

#include "app/shell/picture_table.h"
#include "platform/base/files.h"
#include "platform/gfx/codec.h"
#include "platform/host/photo_editing_extension.h"

namespace {

int drawPictures(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s OUTPUT_FOLDER NAME...\n", argv[0]);
        return 2;
    }
    const std::filesystem::path out = argv[1];
    std::error_code ec;
    std::filesystem::create_directories(out, ec);
    for (int i = 2; i < argc; ++i) {
        const std::string name = argv[i];
        for (int scale : {2, 3}) {
            auto picture = vl::drawnPicture(name, scale);
            if (!picture) picture = vl::drawnPicture(name + ".png", scale);
            if (!picture) {
                std::fprintf(stderr, "%s: the picture table draws no \"%s\"\n", argv[0], name.c_str());
                return 1;
            }
            const auto png = gfx::encodePNG(*picture);
            const auto path = out / (name + "@" + std::to_string(scale) + "x.png");
            if (png.empty() || !base::files::writeFileAtomically(path, std::string(png.begin(), png.end())).ok()) {
                std::fprintf(stderr, "%s: cannot write %s\n", argv[0], path.c_str());
                return 1;
            }
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    return host::runOffscreenTool(argc, argv, [&] { return drawPictures(argc, argv); });
}
