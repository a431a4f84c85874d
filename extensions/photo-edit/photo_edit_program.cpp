/*
 * Runs one edit from the command line to the written files without showing a window. The arguments
 * and the picture are checked first, then the input is reported, and a cancel ends there. A finish
 * lays out a PhotoPhoneView as on the device screen, waits for its blur, exports it, and writes
 * the JPEG followed by its sidecars. Event lines go to `out` and are flushed one by one, while
 * usage errors, unusable pictures and warnings go to `err`.
 */
#include "extensions/photo-edit/photo_edit_program.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "extensions/photo-edit/edit_output.h"
#include "extensions/photo-edit/photo_phone_view.h"
#include "platform/base/dispatch.h"
#include "platform/base/files.h"
#include "platform/gfx/codec.h"
#include "platform/gfx/pixel_ops.h"
#include "platform/ui/make.h"
#include "platform/ui/screen.h"
#include "toolkit/app_group.h"

namespace vl::photoedit {

namespace fs = std::filesystem;

namespace {

// Code 2 means that the command line or the picture cannot be used; code 1 means that the edit
// failed after both were accepted.
constexpr int kExitFailed = 1;
constexpr int kExitBadInput = 2;

std::string sizeText(gfx::Size s) { return std::to_string(long(s.width)) + "x" + std::to_string(long(s.height)); }

// The upright picture fitted into `screen` pixels, never enlarged.
gfx::ImagePtr placeholderFor(const gfx::ImagePtr& upright, gfx::Size screen) {
    const gfx::Size s = upright->pixelSize();
    // The smaller factor makes both sides fit: 2340 x 1000 into 1170 x 2532 gives 0.5 and so 1170
    // x 500. The 1.0 in the list prevents enlarging.
    const double k = std::min({1.0, screen.width / s.width, screen.height / s.height});
    if (k >= 1) return upright;
    // A very thin picture could round to nothing: 10000 x 2 at 0.117 has a height of 0.234, which
    // is raised to 1.
    const int w = std::max(1, int(std::lround(s.width * k))), h = std::max(1, int(std::lround(s.height * k)));
    auto bitmap = gfx::resize(*upright->bitmap(), w, h);
    return bitmap ? gfx::Image::make(std::move(bitmap)) : nullptr;
}

}  // namespace

int runPhotoEditProgram(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
    const std::string program = argc > 0 && argv[0] ? fs::path(argv[0]).filename().string() : "vistaloom-photo-edit";
    // Returns the exit code, so a failed check can print its message and leave in one statement.
    auto usage = [&](const std::string& problem) {
        err << program << ": " << problem << "\nusage: " << program << " (--finish | --cancel) [--output FILE] PICTURE\n";
        return kExitBadInput;
    };
    bool finish = false, cancel = false;
    std::optional<fs::path> output;
    std::optional<fs::path> picture;
    for (int i = 1; i < argc; ++i) {
        // A null entry is read as an empty string, because building a std::string from a null
        // pointer is undefined.
        const std::string a = argv[i] ? argv[i] : "";
        if (a == "--finish") {
            finish = true;
        } else if (a == "--cancel") {
            cancel = true;
        } else if (a == "--output" || a.rfind("--output=", 0) == 0) {
            if (a == "--output" && i + 1 >= argc) return usage("--output needs a file");
            // The separate form takes the next argument and steps over it; 9 is the length of
            // "--output=", so "--output=a.jpg" gives "a.jpg". When the option is repeated, the
            // last one counts.
            output = a == "--output" ? fs::path(argv[++i]) : fs::path(a.substr(9));
        } else if (a.rfind("--", 0) == 0) {
            return usage("this build does not know " + a);
        } else if (picture) {
            return usage("one picture at a time");
        } else {
            picture = fs::path(a);
        }
    }
    if (!picture) return usage("no picture");
    // Equal flags mean that both or neither were given, so one comparison refuses both mistakes.
    if (finish == cancel) return usage("give one of --finish and --cancel");
    // symlink_status does not follow links, so a link whose target is gone still counts as an
    // existing output.
    if (output && fs::exists(fs::symlink_status(*output)))
        return usage("the output " + output->string() + " exists already");

    // The picture, decoded no larger than the export can use.
    auto decoded = gfx::decodeFile(picture->string(), gfx::DecodeOptions{1.0, true, kExportLongSide});
    if (!decoded) {
        err << program << ": " << picture->string() << " is not a picture that can be edited: " << decoded.error() << '\n';
        return kExitBadInput;
    }
    auto fullSize = decoded->image->upright();
    if (!fullSize) {
        err << program << ": cannot hold " << picture->string() << '\n';
        return kExitBadInput;
    }
    // The error code keeps file_size from throwing; when the size cannot be read, the input line
    // says 0 bytes.
    std::error_code sizeError;
    const auto bytes = fs::file_size(*picture, sizeError);
    // The file's own size in pixels (the decode may be reduced).
    gfx::Size stored = fullSize->pixelSize();
    const auto* pw = decoded->properties.find("PixelWidth");
    const auto* ph = decoded->properties.find("PixelHeight");
    // The properties replace the decoded size only when both are present and positive, so the
    // report never mixes the two sources.
    if (pw && ph && pw->integerValue() > 0 && ph->integerValue() > 0)
        stored = {double(pw->integerValue()), double(ph->integerValue())};
    out << "input " << picture->string() << ' ' << (sizeError ? 0 : bytes) << " bytes " << sizeText(stored)
        << ' ' << gfx::formatName(decoded->format) << std::endl;

    // The earlier adjustment is only reported and does not reach the canvas, so the edit starts
    // afresh. Warnings go to `err` to keep the event lines on `out` readable by a program.
    if (auto prior = readPriorAdjustment(*picture, [&](const std::string& w) { err << program << ": warning: " << w << '\n'; }))
        out << "adjustment offered " << prior->formatIdentifier << ' ' << prior->formatVersion << ": declined" << std::endl;

    // Comes after the input and adjustment lines, so a cancelled run still reports them, and an
    // unusable picture fails even with --cancel.
    if (cancel) {
        out << "cancelled" << std::endl;
        return 0;
    }

    // The views are built and the main loop is run on this thread, so it is marked before either
    // begins.
    base::MainLoop::markCurrentThreadAsMain();
    const gfx::Rect screen = ui::Screen::main().nativeBounds();
    auto placeholder = placeholderFor(fullSize, screen.size.width > 0 ? screen.size : gfx::Size{1170, 2532});
    if (!placeholder) {
        out << "failed: the placeholder could not be made" << std::endl;
        return kExitFailed;
    }
    // The fallbacks agree with each other: 390 x 844 points at scale 3 are the 1170 x 2532 pixels
    // used for the placeholder.
    const gfx::Rect bounds = ui::Screen::main().bounds();
    const double width = bounds.width() > 0 ? bounds.width() : 390;
    const double height = bounds.height() > 0 ? bounds.height() : 844;
    auto canvas = ui::make<PhotoPhoneView>(gfx::Rect{0, 0, width, width * 0.75});
    canvas->setImage(placeholder);
    canvas->setFullSizeImage(fullSize);
    // The band above the tool area (200 pt and the bottom inset) and below the 50 pt bar.
    const auto insets = ui::Screen::main().safeAreaInsets();
    // A screen of 390 x 844 without insets leaves 844 - 200 - 50 = 594 points of height.
    canvas->setupViewWithMaxSize({width, height - (200 + insets.bottom) - 50 - insets.top});
    // Finish waits for every piece of work, the blur included.
    for (int round = 0; round < 10 && canvas->isBlurring(); ++round) base::MainLoop::runUntilIdle(60);

    // The export is passed on unchecked because finishEdit answers a null picture with an error.
    auto edit = finishEdit(canvas->exportImage(), kAppBundleIdentifier);
    if (!edit) {
        out << "failed: " << edit.error() << std::endl;
        return kExitFailed;
    }
    auto written = writeEditResult(*picture, output, edit->jpeg);
    if (!written) {
        out << "failed: " << written.error() << std::endl;
        return kExitFailed;
    }
    // The sidecars come second because they are named after the path that writeEditResult settled
    // on, which may carry a number.
    if (auto status = writeAdjustmentSidecars(*written, edit->adjustment, picture->filename().string()); !status.ok()) {
        out << "failed: " << status.error() << std::endl;
        return kExitFailed;
    }
    // Decoding the finished bytes makes the reported size that of the encoded JPEG and not of the
    // canvas; 0x0 is printed if they cannot be decoded.
    const auto result = gfx::decodeImage(edit->jpeg);
    out << "done " << written->string() << ' ' << sizeText(result ? result->image->pixelSize() : gfx::Size{}) << ' '
        << edit->adjustment.formatIdentifier << ' ' << edit->adjustment.formatVersion << ' '
        << edit->adjustment.data.size() << std::endl;
    return 0;
}

}  // namespace vl::photoedit
