/*
 * Runs one edit of a picture by a plug-in controller, either in a desktop window or driven by a
 * script, and turns the outcome into one printed line and an exit code. Arguments are checked
 * first, then the picture is read and decoded to a screen-sized placeholder, often on a second
 * thread while the application starts. The plug-in's controller sits under a bar whose buttons
 * call an EditRun, the shared record of the edit's state, options, input and exit code. A finished
 * edit comes back through the main queue, where its rendered file and adjustment data are checked
 * before a result is written beside the picture or added to the library. That queue has to be
 * drained for an edit to end, by the scripted rounds or by the pump on Qt's loop.
 */
#include "platform/host/photo_editing_extension.h"

#include <QGuiApplication>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <future>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/base/bundle.h"
#include "platform/base/clock.h"
#include "platform/base/dispatch.h"
#include "platform/base/files.h"
#include "platform/base/log.h"
#include "platform/base/paths.h"
#include "platform/gfx/codec.h"
#include "platform/gfx/font.h"
#include "platform/gfx/metadata.h"
#include "platform/gfx/picture_check.h"
#include "platform/gfx/pixel_ops.h"
#include "platform/gfx/row_decoding.h"
#include "platform/host/desktop.h"
#include "platform/host/main_queue_pump.h"
#include "platform/host/script.h"
#include "platform/host/session.h"
#include "platform/photos/changes.h"
#include "platform/photos/content_editing.h"
#include "platform/photos/library.h"
#include "platform/photos/resource.h"
#include "platform/ui/application.h"
#include "platform/ui/button.h"
#include "platform/ui/device.h"
#include "platform/ui/device_wiring.h"
#include "platform/ui/label.h"
#include "platform/ui/make.h"
#include "platform/ui/screen.h"
#include "platform/ui/view_controller.h"
#include "platform/ui/window.h"

namespace host {

namespace fs = std::filesystem;

namespace {

// Returned when the plug-in or its result fails; kExitBadInput is for arguments, a script, an
// asset or a picture that cannot be used.
constexpr int kExitFailed = 1;
constexpr int kExitBadInput = 2;
// The largest rendered file read back.
constexpr std::size_t kMaxRenderedBytes = std::size_t(256) << 20;
// In points, added below the top safe-area inset, so the bar is taller than this on a screen with
// an inset.
constexpr double kBarHeight = 44;

// After a successful parse without help, exactly one of picture and asset is set, and at most one
// of finish and cancel. For an asset, runPhotoEditingExtension later fills in picture with the
// path of a temporary copy, so code after that point tells the two cases apart by asset, not by
// picture.
struct ExtensionOptions {
    Options host;
    bool finish = false, cancel = false;
    std::optional<fs::path> output;
    std::optional<fs::path> picture;
    std::optional<std::string> asset;  // a library asset's local identifier
};

// Cuts off fractions rather than rounding: 1170 by 2532.9 gives "1170x2532".
std::string sizeText(gfx::Size s) { return std::to_string(long(s.width)) + "x" + std::to_string(long(s.height)); }

// Splits the command line in two: the options of this program are taken here, and those shared
// with the host's other programs are collected in `forwarded` for parseOptions. The rules that
// span several options are checked at the end, when all are known, so their order on the command
// line does not matter.
base::Result<ExtensionOptions> parseExtensionOptions(int argc, char** argv) {
    ExtensionOptions o;
    std::vector<const char*> forwarded{argc > 0 ? argv[0] : "vistaloom-photo-edit"};
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i] ? argv[i] : "";
        // Accepts both "--output x" and "--output=x". The first form moves `i` past the value, so
        // a match must be used at once. Nullopt means the argument is some other option, while an
        // empty string means this option without a value, which the callers report as an error.
        auto valueOf = [&](const std::string& name) -> std::optional<std::string> {
            if (a == name) return i + 1 < argc && argv[i + 1] ? std::optional<std::string>(argv[++i]) : std::string();
            if (a.rfind(name + "=", 0) == 0) return a.substr(name.size() + 1);
            return std::nullopt;
        };
        if (a == "--finish") {
            o.finish = true;
        } else if (a == "--cancel") {
            o.cancel = true;
        } else if (auto v = valueOf("--output")) {
            if (v->empty()) return base::Error("--output needs a file");
            o.output = fs::path(*v);
        } else if (auto id = valueOf("--asset")) {
            if (id->empty()) return base::Error("--asset needs an identifier");
            o.asset = *id;
        } else if (a == "--device" || a == "--script" || a == "--snapshot" || a == "--library") {
            forwarded.push_back(argv[i]);
            // The value travels with its option, so it is not mistaken for the picture on the next
            // round. A missing value is left for parseOptions to judge.
            if (i + 1 < argc) forwarded.push_back(argv[++i]);
        } else if (a.rfind("--device=", 0) == 0 || a.rfind("--script=", 0) == 0 || a.rfind("--snapshot=", 0) == 0 ||
                   a.rfind("--library=", 0) == 0 ||
                   a == "--help" || a == "-h") {
            // The value is part of the same argument here, or there is none, so nothing more is
            // skipped.
            forwarded.push_back(argv[i]);
        } else if (a.rfind("-", 0) == 0 && a.size() > 1) {
            // A lone "-" gets past this test because of the size check and is taken as a file
            // name.
            return base::Error("this program does not know " + a);
        } else if (o.picture) {
            return base::Error("one picture at a time");
        } else {
            o.picture = fs::path(a);
        }
    }
    auto parsed = parseOptions(int(forwarded.size()), forwarded.data());
    if (!parsed) return base::Error(parsed.error());
    o.host = *parsed;
    // Leaves before the checks below, so that --help works without a picture.
    if (o.host.help) return o;
    if (o.picture && o.asset) return base::Error("give a picture or --asset, not both");
    if (!o.picture && !o.asset) return base::Error("no picture (the library grid is not offered here: give --asset ID)");
    if (o.asset && o.output) return base::Error("--output is for pictures from files; a library edit becomes a new asset");
    if (o.finish && o.cancel) return base::Error("give one of --finish and --cancel");
    // symlink_status does not follow links, so a link whose target is gone also counts as existing
    // and is refused.
    if (o.output && fs::exists(fs::symlink_status(*o.output)))
        return base::Error("the output " + o.output->string() + " exists already");
    if (auto s = checkOptions(o.host); !s) return base::Error(s.error());
    return o;
}

// A JPEG decoded for a thumbnail of `side` pixels (of a stored `width` x `height` picture) in bands
// of rows on a few threads at once: the picture at the JPEG scale the decode reads, the pixels
// gfx::decodeImage gives, and its reduction to `side`. Nothing when it is no JPEG read in rows or
// its data is broken (gfx::decodeImage then gives the picture or the reason).
std::optional<std::pair<gfx::ImagePtr, gfx::ImagePtr>> decodeInBands(const base::Value::Data& bytes, gfx::Size stored,
                                                                      int side) {
    // The stored size is needed up front to choose the scale and to check the decode; without it
    // the caller falls back to gfx::decodeImage.
    if (gfx::sniffFormat(bytes) != gfx::ImageFormat::JPEG || !(stored.width > 0 && stored.height > 0)) return std::nullopt;
    const int w = int(stored.width), h = int(stored.height);
    const int d = gfx::jpegScaleDenominator(w, h, side);
    // The decode gets its own copy of the bytes. finish() must have succeeded before image() is
    // used, since a partly decoded picture must not become the placeholder.
    auto rows = gfx::RowDecoding::start(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), {}, nullptr, d);
    if (!rows || !rows->finish()) return std::nullopt;
    const gfx::ImagePtr scaled = rows->image();
    const gfx::ConstBitmapPtr& decoded = scaled->bitmap();
    // A scaled decode rounds partial pixels up: a width of 1001 at d = 8 gives (1001 + 7) / 8 =
    // 126. Any other size means the data does not match the header, and the picture is left to the
    // fallback.
    if (decoded->width() != (w + d - 1) / d || decoded->height() != (h + d - 1) / d) return std::nullopt;
    auto reduced = gfx::downscaleForThumbnail(decoded, side);
    if (!reduced) return std::nullopt;
    // The small picture comes first and the larger decode second. Both are still turned as stored,
    // with the orientation only noted on the image, so the caller makes the first one upright.
    return std::make_pair(gfx::Image::make(std::move(reduced), 1.0, scaled->orientation()), scaled);
}

// The upright picture fitted into `screen` pixels, never enlarged.
gfx::ImagePtr placeholderFor(const gfx::ImagePtr& upright, gfx::Size screen) {
    const gfx::Size s = upright->pixelSize();
    // The tighter side decides. A 3000x4000 picture on 1170x2532 gives min(1, 0.39, 0.633) = 0.39,
    // hence 1170x1560.
    const double k = std::min({1.0, screen.width / s.width, screen.height / s.height});
    if (k >= 1) return upright;
    // At least one pixel a side, since a very long, thin picture could otherwise round to a width
    // or height of zero. A failed resize gives null, which the caller reports.
    const int w = std::max(1, int(std::lround(s.width * k))), h = std::max(1, int(std::lround(s.height * k)));
    auto bitmap = gfx::resize(*upright->bitmap(), w, h);
    return bitmap ? gfx::Image::make(std::move(bitmap)) : nullptr;
}

// The host's screen: its bar (Cancel, the display name, Done) over the plug-in's controller.
class EditingHostController : public ui::ViewController {
public:
    // May be set before or after the view loads, because the buttons look them up at each tap.
    std::function<void()> doneBlock, cancelBlock;

    // Has to be called before the view is loaded: viewDidLoad reads the title and the child once,
    // and later changes would not show.
    void setup(const std::string& title, ui::ViewControllerPtr child) {
        title_ = title;
        child_ = std::move(child);
    }

    void viewDidLoad() override {
        view()->setBackgroundColor(gfx::Color::p3(15, 18, 30));
        bar_ = ui::make<ui::View>(gfx::Rect{});
        bar_->setBackgroundColor(gfx::Color::p3(25, 25, 25));
        titleLabel_ = ui::make<ui::Label>(gfx::Rect{});
        titleLabel_->setText(title_);
        titleLabel_->setTextColor(gfx::Color::whiteColor());
        titleLabel_->setFont(gfx::Font::systemFont(17, gfx::Font::Weight::Semibold));
        titleLabel_->setTextAlignment(gfx::TextAlignment::Center);
        bar_->addSubview(titleLabel_);
        auto button = [&](const char* text, bool bold, std::function<void()>& block) {
            auto b = ui::make<ui::Button>(gfx::Rect{});
            b->setTitle(std::string(text));
            b->setTitleColor(bold ? gfx::Color::p3(4, 178, 106) : gfx::Color::whiteColor());
            b->titleLabel()->setFont(gfx::Font::systemFont(17, bold ? gfx::Font::Weight::Semibold : gfx::Font::Weight::Regular));
            // Captures a reference to the member, not its present value, so a block assigned after
            // this point is the one that runs. An empty block makes the tap do nothing.
            b->addTarget([&block](ui::Control&, const ui::Event*) {
                if (block) block();
            }, ui::ControlEvents::TouchUpInside);
            bar_->addSubview(b);
            return b;
        };
        cancelButton_ = button("Cancel", false, cancelBlock);
        doneButton_ = button("Done", true, doneBlock);
        view()->addSubview(bar_);
        if (child_) {
            // The parent is set before the child's view is loaded and added, and the child is told
            // of the move last, as view controller containment expects.
            addChildViewController(child_);
            view()->addSubview(child_->view());
            child_->didMoveToParentViewController(this);
        }
    }

    void viewDidLayoutSubviews() override {
        const gfx::Rect b = view()->bounds();
        const double top = view()->safeAreaInsets().top;
        // The bar's background reaches up behind the top inset, while its label and buttons start
        // below it.
        bar_->setFrame({0, 0, b.width(), top + kBarHeight});
        // Leaves 90 points free on each side for an 80-point button 8 points from the edge. At a
        // width of 390 the title spans 90 to 300 and Done starts at 302.
        titleLabel_->setFrame({90, top, std::max(0.0, b.width() - 180), kBarHeight});
        cancelButton_->setFrame({8, top, 80, kBarHeight});
        doneButton_->setFrame({b.width() - 88, top, 80, kBarHeight});
        // The child gets what the bar leaves; the height is held at zero for a view shorter than
        // the bar.
        if (child_) child_->view()->setFrame({0, top + kBarHeight, b.width(), std::max(0.0, b.height() - top - kBarHeight)});
    }

private:
    std::string title_;
    ui::ViewControllerPtr child_;
    ui::ViewPtr bar_;
    std::shared_ptr<ui::Label> titleLabel_;
    std::shared_ptr<ui::Button> cancelButton_, doneButton_;
};

// One edit from start to end.
struct EditRun : std::enable_shared_from_this<EditRun> {
    // Cancel goes from Editing straight to Ended, Done by way of Finishing. Each entry point
    // checks the state it expects, which is what makes repeated taps and late results harmless to
    // the outcome already reported.
    enum class State { Editing, Finishing, Ended };
    State state = State::Editing;
    int exitCode = 0;
    ExtensionOptions options;
    std::shared_ptr<photos::ContentEditingInput> input;
    std::shared_ptr<ui::ViewController> principal;
    // Points into the object that `principal` owns, so it is valid just as long as `principal` is
    // held.
    photos::ContentEditingController* controller = nullptr;
    std::function<void()> onEnded;

    // State and exit code are set before the callback, which may stop the event loop whose caller
    // then reads them.
    void end(int code) {
        state = State::Ended;
        exitCode = code;
        if (onEnded) onEnded();
    }

    // The outcome goes to standard output, like "done" and "cancelled"; refusals before the edit
    // go to standard error instead.
    void fail(const std::string& reason) {
        std::cout << "failed: " << reason << std::endl;
        end(kExitFailed);
    }

    void cancel() {
        // Once Done has been pressed, a cancel is ignored and the running finish decides the
        // outcome.
        if (state != State::Editing) return;
        if (controller->shouldShowCancelConfirmation())
            base::log::info("the plug-in asks to confirm the cancel; the host cancels (nothing is kept)");
        controller->cancelContentEditing();
        std::cout << "cancelled" << std::endl;
        end(0);
    }

    void finish() {
        if (state != State::Editing) return;
        // Set before the plug-in is called, so a second Done is ignored even if the plug-in
        // answers from within the call.
        state = State::Finishing;
        // Whatever thread the plug-in answers on, the result is handled on the main queue, after
        // this call has returned. The weak pointer lets an answer that arrives after the run is
        // gone be dropped.
        controller->finishContentEditing([weak = weak_from_this()](std::shared_ptr<photos::ContentEditingOutput> output) {
            base::DispatchQueue::main().async([weak, output] {
                if (auto self = weak.lock()) self->finished(output);
            });
        });
    }

    void finished(const std::shared_ptr<photos::ContentEditingOutput>& output) {
        // Drops a second answer, and one that comes after the run was given up as unfinished.
        if (state != State::Finishing) return;
        if (!output) return fail("the plug-in wrote no result");
        // The size limit keeps a runaway result from being read into memory whole.
        auto bytes = base::files::readFile(output->renderedContentURL(), kMaxRenderedBytes);
        if (!bytes) return fail("the plug-in wrote no result: " + bytes.error());
        // A whole JPEG, from its header to its end marker; the header gives the stored size.
        const auto stored = gfx::wholeJPEGSize(*bytes);
        if (!stored) return fail("the rendered file is not a JPEG");
        const gfx::Size size = *stored;
        // The last of the checks on the output. They all come before the first write, so a refused
        // result leaves no new file or asset behind.
        if (!output->adjustmentData) return fail("the plug-in attached no adjustment data");
        if (options.asset) {
            // A library edit becomes a new asset; the original asset stays as it is.
            std::shared_ptr<photos::AssetCreationRequest> request;
            photos::ChangeError error;
            const fs::path rendered = output->renderedContentURL();
            // The change block fills in `request` during this blocking call, so it can be read
            // straight afterwards.
            if (!photos::performChangesAndWait(
                    [&] { request = photos::AssetCreationRequest::creationRequestForAssetFromImageAtFileURL(rendered); }, &error))
                return fail("the library refused the new asset: " + error.message);
            const std::string created = request ? request->placeholderForCreatedAsset()->localIdentifier() : std::string();
            std::cout << "done asset:" << created << ' ' << sizeText(size) << ' ' << output->adjustmentData->formatIdentifier
                      << ' ' << output->adjustmentData->formatVersion << ' ' << output->adjustmentData->data.size() << std::endl;
            return end(0);
        }
        // The buffer is moved, not copied, so `bytes` must not be used below; the size was taken
        // from it earlier.
        const std::vector<std::uint8_t> jpeg = std::move(*bytes);
        auto written = photos::writeEditResult(*options.picture, options.output, jpeg);
        if (!written) return fail(written.error());
        // The result and each sidecar are flushed as they are written; one flush of the folder
        // then puts the three names on disk before the edit is reported done.
        if (auto s = photos::writeAdjustmentSidecars(*written, *output->adjustmentData, options.picture->filename().string(),
                                                     base::files::FolderFlush::ByCaller);
            !s)
            return fail(s.error());
        // A bare file name such as "out.jpg" has an empty parent path, hence the current folder.
        // The files are already written at this point, so a failed flush is logged and the edit
        // still counts as done.
        if (auto s = base::files::flushFolder(written->has_parent_path() ? written->parent_path() : fs::path(".")); !s)
            base::log::warning(s.error());
        // The fields are the path, the pixel size, the adjustment's format identifier and version,
        // and the length of its data in bytes. The line for assets has the same order with
        // "asset:" and the new identifier as the path.
        std::cout << "done " << written->string() << ' ' << sizeText(size) << ' '
                  << output->adjustmentData->formatIdentifier << ' ' << output->adjustmentData->formatVersion << ' '
                  << output->adjustmentData->data.size() << std::endl;
        end(0);
    }
};

// A copy of a library asset's picture file in this process's temporary folder.
base::Result<fs::path> copyAssetFile(const std::string& identifier, const std::string& libraryFolder) {
    // The shared library stays open after this function; runPhotoEditingExtension closes it at its
    // end.
    photos::PhotoLibrary& library = photos::PhotoLibrary::shared();
    if (auto s = library.open(libraryFolder, {}, false); !s) return base::Error(s.error());
    // Comes before the lookup, so that the lookup works on the rescanned library.
    library.rescanNow();
    auto found = library.fetchAssetsWithLocalIdentifiers({identifier});
    if (found.empty()) return base::Error("the library has no asset " + identifier);
    const photos::Asset asset = found.objectAtIndex(0);
    if (asset.mediaType != photos::MediaType::Image) return base::Error("the asset " + identifier + " is not a picture");
    const auto resources = photos::AssetResource::assetResourcesForAsset(asset);
    if (resources.empty()) return base::Error("the asset " + identifier + " has no file");
    // The copy keeps the original's extension when that has at most 8 characters with its dot, as
    // ".jpeg" does; a longer one is dropped. The process number keeps copies of programs running
    // at once apart.
    const std::string extension = fs::path(resources.front().originalFilename).extension().string();
    const fs::path copy = fs::path(base::paths::temporaryDirectory()) /
                          ("asset-" + std::to_string(::getpid()) + (extension.size() <= 8 ? extension : std::string()));
    // Turns the callback into a blocking call. The callback refers to this local promise, so the
    // function must not return before the result has arrived.
    std::promise<base::Status> done;
    auto result = done.get_future();
    photos::AssetResourceManager::defaultManager().writeDataForAssetResource(
        resources.front(), copy, {}, [&done](const base::Status& s) { done.set_value(s); });
    if (auto s = result.get(); !s) return base::Error("cannot read the asset " + identifier + ": " + s.error());
    return copy;
}

// Leaves the process at once with `code`, once what it reports is out and its temporary folder is
// gone: nothing it wrote is pending (every file is closed and flushed as it was written), and what
// is left (windows, pictures, the application object, the library's threads) is memory the system
// takes back faster than it can be taken apart.
[[noreturn]] void leaveNow(int code) {
    // _exit runs no destructors and flushes no stream buffers, so both output layers are emptied
    // by hand before it.
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    base::paths::removeTemporaryDirectory();
    ::_exit(code);
}

// Hands the code back so that a caller can print and return in one statement.
int fail(int code, const std::string& program, const std::string& message) {
    std::cerr << program << ": " << message << '\n';
    return code;
}

}  // namespace

// Everything that can be refused without a screen is refused by an early return. Once the window
// is up, problems go through the EditRun instead, so that the teardown at the end still takes
// place.
int runPhotoEditingExtension(int argc, char** argv, const PhotoEditingExtension& extension) {
    const std::string program = argc > 0 && argv[0] ? fs::path(argv[0]).filename().string() : "vistaloom-photo-edit";
    const std::string usageLine =
        "usage: " + program + " [--device NAME] [--script FILE] [--snapshot FILE] [--finish | --cancel] [--output FILE] PICTURE\n"
        "       " + program + " [--library DIR] [--device NAME] [--script FILE] [--snapshot FILE] [--finish | --cancel] --asset ID";
    // The bundle names the class the host is to run.
    if (const base::Value* ext = base::Bundle::main().infoValue("NSExtension")) {
        // A bundle that names no class is accepted; a name that differs from the extension's is
        // refused.
        const base::Value* principal = ext->find("NSExtensionPrincipalClass");
        if (principal && principal->string() && *principal->string() != extension.principalClass)
            return fail(kExitFailed, program, "the bundle's principal class " + *principal->string() + " is not " +
                                                  extension.principalClass);
    }
    auto parsed = parseExtensionOptions(argc, argv);
    if (!parsed) return fail(kExitBadInput, program, parsed.error() + "\n" + usageLine);
    if (parsed->host.help) {
        std::cout << usageLine << '\n';
        return 0;
    }
    auto run = std::make_shared<EditRun>();
    run->options = std::move(*parsed);
    // A reference into the run, not a copy: the path stored in run->options.picture for an asset
    // is seen through `o` as well.
    const ExtensionOptions& o = run->options;
    // Any one of these options means no desktop window and a manual clock. A snapshot or script
    // alone therefore also ends by itself, with a cancel if the script has not ended the edit.
    const bool scripted = !o.host.script.empty() || !o.host.snapshot.empty() || o.finish || o.cancel;
    std::optional<Script> script;
    if (!o.host.script.empty()) {
        auto loaded = loadScript(o.host.script);
        if (!loaded) return fail(kExitBadInput, program, loaded.error());
        script = std::move(*loaded);
    }

    std::string shownName = o.picture ? o.picture->string() : std::string();
    if (o.asset) {
        auto copied = copyAssetFile(*o.asset, o.host.library);
        if (!copied) return fail(kExitBadInput, program, copied.error());
        // From here on an asset is read like a file, through its copy; messages keep using the
        // asset's name.
        run->options.picture = *copied;
        shownName = "asset:" + *o.asset;
    }


    ui::installDeviceWiring();
    // An empty name, or one that select() turns down, gives the default device. This comes before
    // the screen's bounds are read for the placeholder's size.
    if (o.host.device.empty() || !ui::DeviceProfile::select(o.host.device)) ui::DeviceProfile::selectDefault();

    // Only the placeholder is decoded here, from a reduced decode at the screen's size; that decode
    // goes with the input, and the plug-in reads the full-size picture from its file only when it
    // renders the result at another size. The file is read once: its properties at once, and its
    // placeholder on a thread of its own while the screen is built.
    auto fileBytes = base::files::readFile(o.picture->string(), gfx::kMaxPictureFileBytes);
    if (!fileBytes)
        return fail(kExitBadInput, program, shownName + " is not a picture that can be edited: " + fileBytes.error());
    const base::Value probed = gfx::readProperties(*fileBytes);
    const gfx::ImageFormat format = gfx::sniffFormat(*fileBytes);
    const auto* pw = probed.find("PixelWidth");
    const auto* ph = probed.find("PixelHeight");
    gfx::Size stored;
    // Both sides must be known and positive. Otherwise `stored` stays empty, which later forces
    // the decode to happen before the application starts.
    if (pw && ph && pw->integerValue() > 0 && ph->integerValue() > 0)
        stored = {double(pw->integerValue()), double(ph->integerValue())};
    int orientation = 1;
    // Values outside 1 to 8 are treated as 1, upright.
    if (const auto* value = probed.find("Orientation"); value && value->integerValue() >= 1 && value->integerValue() <= 8)
        orientation = int(value->integerValue());
    const gfx::Rect nativeScreen = ui::Screen::main().nativeBounds();
    const gfx::Size screenPixels =
        nativeScreen.size.width > 0 && nativeScreen.size.height > 0 ? nativeScreen.size : gfx::Size{1170, 2532};
    // Used as it is when the header gives no size to work from.
    int placeholderSide = extension.maxLongSide;
    if (stored.width > 0) {
        // Orientations 5 to 8 turn the picture by a quarter, so the sides swap before the fit. A
        // stored 4032x3024 with orientation 6 is 3024x4032 upright; on 1170x2532 the factor is
        // about 0.387 and the longer side becomes 1560.
        const gfx::Size upright = orientation >= 5 ? gfx::Size{stored.height, stored.width} : stored;
        const double k = std::min({1.0, screenPixels.width / upright.width, screenPixels.height / upright.height});
        placeholderSide = std::max(1, int(std::lround(std::max(upright.width, upright.height) * k)));
    }
    // The upright picture, or why there is none; and the picture as decoded before its reduction
    // to the placeholder's size, which the plug-in may render from.
    struct Read {
        gfx::ImagePtr upright, reduced;
        std::string why;
    };
    // Takes over the file's bytes, so the properties and format had to be read above. They are
    // held by a shared pointer, so the copy of this lambda given to another thread shares them,
    // and nothing it uses belongs to the main thread.
    auto readPicture = [bytes = std::make_shared<const base::Value::Data>(std::move(*fileBytes)), placeholderSide, stored,
                        path = o.picture->string(), shownName]() -> Read {
        // If the banded decode, or turning its result upright, gives nothing, the general decoder
        // below tries again and supplies the reason on failure.
        if (auto banded = decodeInBands(*bytes, stored, placeholderSide)) {
            if (auto upright = banded->first->upright()) return {upright, banded->second, std::string()};
        }
        gfx::DecodeOptions options{1.0, false, placeholderSide};
        // Asks for the decode before its last reduction as well, so that this path can fill
        // Read::reduced as the banded one does.
        options.keepScaledDecode = true;
        auto decoded = gfx::decodeImage(*bytes, options);
        if (!decoded) return {nullptr, nullptr, shownName + " is not a picture that can be edited: " + path + ": " + decoded.error()};
        auto upright = decoded->image->upright();
        if (!upright) return {nullptr, nullptr, "cannot hold " + path};
        return {upright, decoded->scaledDecode, std::string()};
    };
    // A picture whose header gives its size is decoded meanwhile; any other is decoded now, so that
    // a file that is no picture is refused before anything is shown.
    std::future<Read> reading;
    gfx::ImagePtr shown, reduced;
    if (stored.width > 0 && format != gfx::ImageFormat::Unknown) {
        // std::async throws when no thread can be started. The future then stays invalid, and the
        // picture is decoded on this thread just below.
        try {
            reading = std::async(std::launch::async, readPicture);
        } catch (const std::system_error&) {
        }
    }
    if (!reading.valid()) {
        Read read = readPicture();
        if (!read.upright) return fail(kExitBadInput, program, read.why);
        shown = std::move(read.upright);
        reduced = std::move(read.reduced);
    }
    // The application (its platform plug-in and fonts) starts while the picture decodes.
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QString::fromStdString(extension.displayName));
    QGuiApplication::setDesktopFileName("app.vistaloom.photo-edit");
    base::MainLoop::markCurrentThreadAsMain();
    auto input = std::make_shared<photos::ContentEditingInput>();
    input->fullSizeImageURL = *o.picture;
    input->uniformTypeIdentifier = gfx::formatName(format);
    std::error_code sizeError;
    input->fileSize = fs::file_size(*o.picture, sizeError);
    if (sizeError) input->fileSize = 0;
    // `shown` is set whenever `stored` is empty, because the background decode is started only for
    // a known size.
    input->pixelSize = stored.width > 0 ? stored : shown->pixelSize();
    input->fullSizeImageOrientation = orientation;
    std::cout << "input " << shownName << ' ' << input->fileSize << " bytes " << sizeText(input->pixelSize) << ' '
              << input->uniformTypeIdentifier << std::endl;
    // Earlier adjustments are looked for beside a picture file only; an asset's edit starts
    // without any.
    if (!o.asset)
        input->adjustmentData = photos::readPriorAdjustment(*o.picture, [&](const std::string& w) { std::cerr << program << ": warning: " << w << '\n'; });
    run->input = input;

    run->principal = extension.makePrincipal ? extension.makePrincipal() : nullptr;
    // An absent factory or a null result also ends up as a null controller here, so one check
    // covers those cases and a class of the wrong kind.
    run->controller = dynamic_cast<photos::ContentEditingController*>(run->principal.get());
    if (!run->controller) return fail(kExitFailed, program, "the principal class " + extension.principalClass + " is not a content-editing controller");
    if (input->adjustmentData) {
        const bool accepted = run->controller->canHandleAdjustmentData(*input->adjustmentData);
        std::cout << "adjustment offered " << input->adjustmentData->formatIdentifier << ' '
                  << input->adjustmentData->formatVersion << ": " << (accepted ? "accepted" : "declined") << std::endl;
        // A declined edit starts from the picture as it looks now.
        if (!accepted) input->adjustmentData.reset();
    }

    // Switched before the session and the application start, so that their timing runs on the
    // manual clock too. Both ways out below switch it back.
    if (scripted) base::Clock::setManual(true);
    int code = 0;
    {
        // Declared first in this block so that it outlives the window and controllers, which are
        // released before the block ends.
        ScreenSession session;
        ui::Application::shared().launch(makeDefaultApplicationDelegate());
        auto hostController = ui::makeController<EditingHostController>();
        hostController->setup(extension.displayName, run->principal);
        // Weak, so the bar's buttons do not keep the run alive.
        hostController->doneBlock = [weak = std::weak_ptr<EditRun>(run)] {
            if (auto r = weak.lock()) r->finish();
        };
        hostController->cancelBlock = [weak = std::weak_ptr<EditRun>(run)] {
            if (auto r = weak.lock()) r->cancel();
        };
        auto window = ui::Window::make();
        window->setRootViewController(hostController);
        window->makeKeyAndVisible();
        // Builds and lays out the plug-in's views before it is given the picture, using the time
        // the decode still needs.
        session.runUntilIdle(10);

        if (reading.valid()) {
            // Waits for the decode if it is still running. The window exists by now, so a failure
            // is printed here and ends the run further down instead of returning.
            Read read = reading.get();
            if (!read.upright) std::cerr << program << ": " << read.why << '\n';
            shown = std::move(read.upright);
            reduced = std::move(read.reduced);
        }
        // Must be in place before startContentEditing receives the input.
        input->reducedDecode = std::move(reduced);
        const gfx::Rect screen = ui::Screen::main().nativeBounds();
        // Fits the picture once more, since one decoded without a known size was limited by
        // maxLongSide rather than by the screen.
        auto placeholder = shown ? placeholderFor(shown, screen.size.width > 0 ? screen.size : gfx::Size{1170, 2532}) : nullptr;
        if (!shown) {
            // Ends without a "failed" line, as the reason has already gone to standard error. The
            // state then skips both ways of editing below.
            run->end(kExitBadInput);
        } else if (!placeholder) {
            run->fail("the placeholder could not be made");
        } else {
            run->controller->startContentEditing(input, placeholder);
        }

        if (run->state == EditRun::State::Editing && scripted) {
            // With no script to play and nothing to show, Done follows as soon as the screen is
            // laid out and the work it started (the blurred picture) has come back: the clock is
            // not moved on, so its animations (a panel scrolling into place), which change nothing
            // the result draws, are not played out first.
            const bool straightToDone = o.finish && !script && o.host.snapshot.empty();
            const double settling = straightToDone ? 0 : 30;
            session.runUntilIdle(settling);
            if (script) {
                if (auto s = runScript(*script, session); !s) {
                    std::cerr << program << ": " << s.error() << '\n';
                    // A script may have pressed Done or Cancel before it failed; an edit that has
                    // ended keeps its own exit code.
                    if (run->state != EditRun::State::Ended) run->end(kExitFailed);
                }
            }
            session.runUntilIdle(settling);
            // Taken before Done or Cancel is applied, so it shows the editor as the script left
            // it; skipped once something has failed.
            if (run->exitCode == 0 && !o.host.snapshot.empty()) {
                if (auto s = session.snapshotToFile(o.host.snapshot); !s) {
                    std::cerr << program << ": " << s.error() << '\n';
                    if (run->state != EditRun::State::Ended) run->end(kExitFailed);
                }
            }
            // A script that already pressed a button has left Editing, and nothing more is pressed
            // for it. Without --finish the edit is cancelled.
            if (run->state == EditRun::State::Editing) {
                if (o.finish) run->finish();
                else run->cancel();
            }
            // The plug-in's answer arrives through the main queue, so the session is run again
            // until it has been handled, at most 20 times; then the run is reported as failed
            // rather than waiting for ever.
            for (int round = 0; round < 20 && run->state != EditRun::State::Ended; ++round)
                session.runUntilIdle(straightToDone ? 0 : 60);
            if (run->state != EditRun::State::Ended) run->fail("the plug-in did not finish");
        } else if (run->state == EditRun::State::Editing) {
            // Work done on the main queue can change the keyboard or the views, so both are
            // brought up to date after each drain.
            MainQueuePump pump([&session] {
                session.keyboardFollower().update();
                layoutVisibleWindows();
            });
            // Set for the desktop case alone: the scripted rounds watch the state themselves and
            // have no event loop to quit.
            run->onEnded = [] { QGuiApplication::quit(); };
            DesktopWindow desktopWindow(session);
            desktopWindow.show();
            QGuiApplication::exec();
            // The loop can also end by the window being closed. An edit still open then is
            // cancelled, with the callback cleared first because the loop it would quit has
            // already returned.
            if (run->state != EditRun::State::Ended) {
                run->onEnded = nullptr;
                run->cancel();
            }
        }
        code = run->exitCode;
        window->setHidden(true);
        if (o.finish && !o.asset) {
            // A finished (or failed) edit of a file has written and reported everything: the
            // application is told it ends, and the process leaves without taking itself apart.
            ui::Application::shared().terminate();
            // Runs what the termination has queued, since the process ends on the next lines.
            base::MainLoop::drain();
            if (scripted) base::Clock::setManual(false);
            leaveNow(code);
        }
        // The views and the plug-in are released while the session and application still exist.
        // run->controller points at nothing once the principal is gone and must not be used after
        // this.
        window.reset();
        hostController.reset();
        run->principal.reset();
        ui::Application::shared().terminate();
        // Lets work queued by the teardown run before the session goes.
        base::MainLoop::drain();
    }
    // Comes after the last drain, so queued work still finds the library open.
    if (o.asset) photos::PhotoLibrary::shared().close();
    if (scripted) base::Clock::setManual(false);
    return code;
}

int runOffscreenTool(int argc, char** argv, const std::function<int()>& body) {
    // Qt picks its platform plug-in when the application object is constructed, so the variable
    // has to be set before that. Offscreen, the tool needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    base::MainLoop::markCurrentThreadAsMain();
    // The application object lives until the body has returned; an empty body counts as success.
    return body ? body() : 0;
}

}  // namespace host
