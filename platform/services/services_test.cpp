// The system screens with real files, a real photo library, real windows and touches, on the
// manual clock.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/clock.h"
#include "platform/base/dispatch.h"
#include "platform/base/files.h"
#include "platform/base/paths.h"
#include "platform/base/settings.h"
#include "platform/gfx/codec.h"
#include "platform/gfx/image_renderer.h"
#include "platform/photos/library.h"
#include "platform/services/clipboard.h"
#include "platform/services/files_browser.h"
#include "platform/services/image_picker.h"
#include "platform/services/mail_composer.h"
#include "platform/services/message_alert.h"
#include "platform/services/permission_prompt.h"
#include "platform/services/tracking.h"
#include "platform/services/photo_picker.h"
#include "platform/services/screen_kit.h"
#include "platform/services/share_sheet.h"
#include "platform/services/test_screens.h"
#include "platform/services/web_page.h"
#include "platform/ui/animator.h"
#include "platform/ui/application.h"
#include "platform/ui/button.h"
#include "platform/ui/collection_view.h"
#include "platform/ui/device.h"
#include "platform/ui/label.h"
#include "platform/ui/make.h"
#include "platform/ui/screen.h"
#include "platform/ui/touch_dispatch.h"
#include "platform/ui/view_controller.h"
#include "platform/ui/window.h"

namespace fs = std::filesystem;

namespace {

using Strings = std::vector<std::string>;

gfx::ImagePtr picture(int w, int h, gfx::Color color, bool opaque = true) {
    return gfx::renderImage({double(w), double(h)}, opaque, 1, [&](gfx::BitmapContext& ctx) {
        ctx.setFillColor(color);
        ctx.fillRect({0, 0, double(w), double(h)});
    });
}

void writePicture(const fs::path& path, const gfx::ImagePtr& image, gfx::ImageFileType type) {
    fs::create_directories(path.parent_path());
    std::vector<std::uint8_t> bytes = gfx::encodeImage(*image, type);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

Strings namesIn(const fs::path& dir) {
    Strings out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

// A temporary home for the settings and files of one test, the manual clock, and one window.
class Services : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/vl-services-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        tmp = pattern;
        base::paths::setOverrideRoot(tmp / "home");
        base::MainLoop::markCurrentThreadAsMain();
        base::Clock::setManual(true);
        ui::DeviceProfile::select("phone-390");
    }
    void TearDown() override {
        ui::TouchDispatcher::shared().cancelAllTouches();
        ui::Animator::completeAllNow();
        base::MainLoop::drain();
        if (window) window->setHidden(true);
        root.reset();
        window.reset();
        base::MainLoop::runUntilIdle(5);
        base::Clock::setManual(false);
        ui::Application::shared().setExternalURLHandler(nullptr);
        photos::PhotoLibrary::shared().close();
        base::paths::setOverrideRoot({});
        std::error_code ec;
        fs::remove_all(tmp, ec);
    }

    // A visible window whose root controller can present.
    ui::ViewController& showRoot() {
        root = ui::makeController<ui::ViewController>();
        window = ui::Window::make();
        window->setRootViewController(root);
        window->makeKeyAndVisible();
        window->layoutIfNeeded();
        return *root;
    }
    void advance(double s) {
        base::Clock::advance(s);
        base::MainLoop::drain();
    }
    void tap(gfx::Point p) {
        auto& t = ui::TouchDispatcher::shared();
        t.touchDown(1, p);
        advance(0.05);
        t.touchUp(1, p);
        advance(0.3);
    }
    // The centre of a view, on screen.
    static gfx::Point centre(const ui::View& v) {
        const gfx::Rect r = v.convertRectTo(v.bounds(), nullptr);
        return {r.midX(), r.midY()};
    }
    // The first view of type T in `view`'s tree.
    template <class T>
    static T* find(ui::View& view) {
        if (auto* t = dynamic_cast<T*>(&view)) return t;
        for (const auto& s : view.subviews())
            if (T* found = find<T>(*s)) return found;
        return nullptr;
    }
    // The first visible label showing `text` in `view`'s tree.
    static ui::Label* label(ui::View& view, const std::string& text) {
        if (auto* l = dynamic_cast<ui::Label*>(&view); l && !l->isHidden() && l->text() == text) return l;
        for (const auto& s : view.subviews())
            if (ui::Label* found = label(*s, text)) return found;
        return nullptr;
    }
    // The first visible button with this title in `view`'s tree.
    static ui::Button* button(ui::View& view, const std::string& title) {
        if (auto* b = dynamic_cast<ui::Button*>(&view); b && !b->isHidden() && b->currentTitle() == title) return b;
        for (const auto& s : view.subviews())
            if (ui::Button* found = button(*s, title)) return found;
        return nullptr;
    }

    fs::path tmp;
    std::shared_ptr<ui::ViewController> root;
    std::shared_ptr<ui::Window> window;
};

TEST(ByteCountText, SaysByteForOneAndBytesOtherwise) {
    const std::pair<std::uintmax_t, const char*> cases[] = {
        {0, "0 bytes"}, {1, "1 byte"}, {2, "2 bytes"}, {999, "999 bytes"}, {1500, "2 KB"}, {2500000, "2.5 MB"}};
    for (const auto& [bytes, text] : cases) EXPECT_EQ(services::kit::byteCountText(bytes), text) << bytes;
}

// Sets an environment variable for the scope and puts the old value back.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (old_) ::setenv(name_, old_->c_str(), 1);
        else ::unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST_F(Services, PlacesAreHomeAndTheUserFoldersThatExist) {
    // Desktop and Documents under their usual names, Pictures renamed in user-dirs.dirs, Downloads
    // named there but missing, Videos turned off (the home folder itself).
    const fs::path home = tmp / "user";
    for (const char* folder : {"Desktop", "Documents", "Bilder", "Videos"}) fs::create_directories(home / folder);
    fs::create_directories(home / ".config");
    std::ofstream(home / ".config" / "user-dirs.dirs") << "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n"
                                                       << "XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n"
                                                       << "XDG_VIDEOS_DIR=\"$HOME/\"\n";
    ScopedEnv homeEnv("HOME", home.string());
    ScopedEnv configEnv("XDG_CONFIG_HOME", "");

    Strings titles;
    std::vector<fs::path> paths;
    for (const services::FolderPlace& p : services::standardPlaces()) {
        titles.push_back(p.title);
        paths.push_back(p.path);
    }
    EXPECT_EQ(titles, (Strings{"Home", "Desktop", "Documents", "Pictures"}));
    EXPECT_EQ(paths, (std::vector<fs::path>{home, home / "Desktop", home / "Documents", home / "Bilder"}));

    // The browser offers them as its places and opens in Pictures.
    auto browser = services::FilesBrowserController::forOpening({services::FileTypes::image()}, false);
    browser->loadViewIfNeeded();
    for (const std::string& t : titles) EXPECT_NE(button(*browser->view(), t), nullptr) << t;
    EXPECT_EQ(browser->directory(), home / "Bilder");
}

// ---- Files export ------------------------------------------------------------------------------------------

TEST(ExportFileName, KeepsOrAddsTheTypesExtensionAndRefusesNamesThatAreNotPlain) {
    struct Case {
        std::string name, extension, expected;  // expected empty: refused
    };
    const Case cases[] = {
        {"Holiday", "jpg", "Holiday.jpg"},
        {"Holiday.JPEG", "jpg", "Holiday.JPEG"},      // the same content under another spelling
        {"clip.m4v", "mp4", "clip.m4v"},
        {"shot.png", "jpg", "shot.png.jpg"},          // a wrong extension does not change the type
        {"  spaced out \t", "png", "spaced out.png"},
        {"v1.2 final", "heic", "v1.2 final.heic"},
        {"\xe5\x81\x87\xe6\x97\xa5 \xf0\x9f\x98\x80", "jpg", "\xe5\x81\x87\xe6\x97\xa5 \xf0\x9f\x98\x80.jpg"},
        {"notes", "", "notes"},
        {"", "jpg", ""},
        {"   ", "jpg", ""},
        {".", "jpg", ""},
        {"..", "jpg", ""},
        {"../escape", "jpg", ""},
        {"a/b", "jpg", ""},
        {".hidden", "jpg", ""},
        {std::string("nul\0inside", 10), "jpg", ""},
        {"line\nbreak", "jpg", ""},
        {std::string(300, 'x'), "jpg", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        base::Result<std::string> r = services::exportFileName(c.name, c.extension);
        if (c.expected.empty()) {
            EXPECT_FALSE(r);
        } else {
            ASSERT_TRUE(r) << r.error();
            EXPECT_EQ(*r, c.expected);
        }
    }
}

TEST_F(Services, ExportCopiesAtomicallyWithTheContentsExtensionAndNeverOverwritesUnasked) {
    // The application's temporary export has no extension; its content says what it is.
    const fs::path source = tmp / "export-1234";
    writePicture(source, picture(40, 30, gfx::Color::p3(4, 178, 106), false), gfx::ImageFileType::PNG);
    const fs::path jpeg = tmp / "jpeg-without-name";
    writePicture(jpeg, picture(40, 30, gfx::Color::p3(200, 30, 30)), gfx::ImageFileType::JPEG);
    EXPECT_EQ(services::preferredExtensionForFile(source), "png");
    EXPECT_EQ(services::preferredExtensionForFile(jpeg), "jpg");

    const fs::path out = tmp / "Pictures";
    fs::create_directories(out);
    base::Result<fs::path> first = services::exportFileCopy(source, out, "Photo");
    ASSERT_TRUE(first) << first.error();
    EXPECT_EQ(*first, out / "Photo.png");
    EXPECT_EQ(*base::files::readFile(*first), *base::files::readFile(source));
    base::Result<fs::path> second = services::exportFileCopy(source, out, "Photo.png");
    ASSERT_TRUE(second) << second.error();
    EXPECT_EQ(*second, out / "Photo 2.png");
    // A JPEG named "Photo.png" becomes "Photo.png.jpg": no clash even when clashes are refused.
    EXPECT_TRUE(services::exportFileCopy(jpeg, out, "Photo.png", services::ExistingFilePolicy::Fail));
    EXPECT_FALSE(services::exportFileCopy(source, out, "Photo", services::ExistingFilePolicy::Fail));
    base::Result<fs::path> replaced = services::exportFileCopy(jpeg, out, "Photo 2.jpg", services::ExistingFilePolicy::Replace);
    ASSERT_TRUE(replaced) << replaced.error();
    EXPECT_EQ(gfx::decodeFile(replaced->string())->format, gfx::ImageFormat::JPEG);
    // Hostile names write nothing; no temporary file is left behind by anything above.
    EXPECT_FALSE(services::exportFileCopy(source, out, "../outside"));
    EXPECT_FALSE(services::exportFileCopy(source, out, "sub/dir"));
    EXPECT_EQ(namesIn(out), (Strings{"Photo 2.jpg", "Photo 2.png", "Photo.png", "Photo.png.jpg"}));
    EXPECT_FALSE(fs::exists(tmp / "outside.png"));
}

TEST_F(Services, AnExportIntoAFolderThatCannotBeWrittenFailsAndLeavesNothing) {
    const fs::path source = tmp / "source";
    writePicture(source, picture(20, 20, gfx::Color::p3(10, 20, 30)), gfx::ImageFileType::JPEG);
    // A "folder" inside a regular file, and /proc, refuse every user, root too.
    const fs::path file = tmp / "a-file";
    std::ofstream(file) << "x";
    std::vector<fs::path> unwritable = {file / "inside", "/proc"};
    const fs::path readOnly = tmp / "read-only";
    fs::create_directories(readOnly);
    ::chmod(readOnly.c_str(), 0500);
    if (::geteuid() != 0) unwritable.push_back(readOnly);  // permissions do not stop root
    for (const fs::path& folder : unwritable) {
        SCOPED_TRACE(folder.string());
        base::Result<fs::path> r = services::exportFileCopy(source, folder, "Photo");
        EXPECT_FALSE(r);
        EXPECT_NE(r.error().find(folder.string()), std::string::npos) << r.error();
    }
    EXPECT_TRUE(namesIn(readOnly).empty());
    for (const std::string& name : namesIn(tmp)) EXPECT_NE(name[0], '.') << "left behind: " << name;
    ::chmod(readOnly.c_str(), 0700);
}

TEST_F(Services, ExportScreenReportsFailureStaysOpenAndReportsCancelOrSaveOnce) {
    const fs::path source = tmp / "render";
    writePicture(source, picture(64, 48, gfx::Color::p3(4, 178, 106)), gfx::ImageFileType::JPEG);
    const fs::path file = tmp / "not-a-folder";
    std::ofstream(file) << "x";
    const fs::path good = tmp / "Exports";
    fs::create_directories(good);

    struct Outcome {
        std::vector<services::FilesResult> results;
        Strings failures;
    };
    auto open = [&](Outcome& o) {
        auto browser = services::FilesBrowserController::forExporting({source}, "Vistaloom 2024-05-01");
        browser->completion = [&o](const services::FilesResult& r) { o.results.push_back(r); };
        browser->failed = [&o](const std::string& e) { o.failures.push_back(e); };
        browser->loadViewIfNeeded();
        return browser;
    };
    {
        Outcome o;
        auto browser = open(o);
        EXPECT_EQ(browser->fileName(), "Vistaloom 2024-05-01.jpg");   // shown with the extension
        browser->setDirectory(file / "inside");
        EXPECT_FALSE(browser->message().empty());                    // an unreadable folder says so
        browser->confirm();
        ASSERT_EQ(o.failures.size(), 1u);
        EXPECT_TRUE(o.results.empty());                               // still open
        browser->setDirectory(good);
        browser->setFileName("a/b");
        browser->confirm();
        EXPECT_EQ(o.failures.size(), 2u);
        EXPECT_TRUE(namesIn(good).empty());
        browser->cancel();
        browser->confirm();
        ASSERT_EQ(o.results.size(), 1u);
        EXPECT_EQ(o.results[0].status, services::FilesResult::Status::Cancelled);
        EXPECT_TRUE(namesIn(good).empty());
    }
    {
        Outcome o;
        auto browser = open(o);
        browser->setDirectory(good);
        browser->setFileName("Trip");
        browser->confirm();
        browser->cancel();
        ASSERT_EQ(o.results.size(), 1u);
        EXPECT_EQ(o.results[0].status, services::FilesResult::Status::Saved);
        EXPECT_EQ(o.results[0].paths, (Strings{(good / "Trip.jpg").string()}));
        EXPECT_EQ(namesIn(good), (Strings{"Trip.jpg"}));
    }
}

// ---- Files import ----------------------------------------------------------------------------------------

TEST_F(Services, ImportListsFoldersAndPicturesSkipsHiddenAndDanglingEntriesAndResolvesLinks) {
    const fs::path dir = tmp / "Pictures", elsewhere = tmp / "elsewhere";
    writePicture(dir / "b.JPG", picture(8, 8, gfx::Color::black()), gfx::ImageFileType::JPEG);
    writePicture(dir / "a.png", picture(8, 8, gfx::Color::black()), gfx::ImageFileType::PNG);
    writePicture(elsewhere / "real.jpg", picture(8, 8, gfx::Color::black()), gfx::ImageFileType::JPEG);
    std::ofstream(dir / "notes.txt") << "text";
    std::ofstream(dir / ".secret.jpg") << "hidden";
    fs::create_directories(dir / "Trips");
    fs::create_symlink(elsewhere / "real.jpg", dir / "c-link.jpg");
    fs::create_symlink(elsewhere, dir / "Linked folder");
    fs::create_symlink(tmp / "gone.jpg", dir / "dangling.jpg");

    auto browser = services::FilesBrowserController::forOpening({services::FileTypes::image()}, true);
    std::vector<services::FilesResult> results;
    browser->completion = [&](const services::FilesResult& r) { results.push_back(r); };
    browser->setDirectory(dir);
    browser->loadViewIfNeeded();
    Strings names;
    for (const auto& e : browser->entries()) names.push_back(e.name + (browser->isSelectable(e) ? "" : " (dimmed)"));
    EXPECT_EQ(names, (Strings{"Linked folder", "Trips", "a.png", "b.JPG", "c-link.jpg", "notes.txt (dimmed)"}));

    browser->chooseEntry(5);  // dimmed: nothing
    browser->chooseEntry(4);
    browser->chooseEntry(2);
    browser->chooseEntry(3);
    browser->chooseEntry(3);  // unchecked again
    browser->confirm();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].status, services::FilesResult::Status::Picked);
    EXPECT_EQ(results[0].paths, (Strings{fs::canonical(elsewhere / "real.jpg").string(), (dir / "a.png").string()}));

    // A folder link opens its target; with single selection a tap picks at once.
    auto single = services::FilesBrowserController::forOpening({services::FileTypes::png()});
    std::vector<services::FilesResult> picked;
    single->completion = [&](const services::FilesResult& r) { picked.push_back(r); };
    single->setDirectory(dir);
    single->loadViewIfNeeded();
    single->chooseEntry(0);
    EXPECT_EQ(single->directory(), fs::canonical(elsewhere));
    single->setDirectory(dir);
    single->chooseEntry(3);  // b.JPG is no PNG
    EXPECT_TRUE(picked.empty());
    single->chooseEntry(2);
    ASSERT_EQ(picked.size(), 1u);
    EXPECT_EQ(picked[0].paths, (Strings{(dir / "a.png").string()}));
}

// ---- Photo picker ------------------------------------------------------------------------------------------

class PhotoPicker : public Services {
protected:
    void SetUp() override {
        Services::SetUp();
        // Six pictures, img0 the oldest; the picker lists the newest first. img4 is stored sideways
        // (EXIF orientation 6): 100 x 40 pixels that show as 40 x 100.
        const fs::path lib = tmp / "library";
        for (int i = 0; i < 6; ++i) {
            const fs::path p = lib / ("img" + std::to_string(i) + ".jpg");
            if (i == 4) writeSideways(p, picture(100, 40, gfx::Color::srgb255(160, 100, 200)));
            else writePicture(p, picture(60 + 10 * i, 40, gfx::Color::srgb255(40 * i, 100, 200)), gfx::ImageFileType::JPEG);
            fs::last_write_time(p, fs::file_time_type::clock::now() - std::chrono::hours(24 * (10 - i)));
        }
        ASSERT_TRUE(photos::PhotoLibrary::shared().open(lib, tmp / "index", false).ok());
        photos::PhotoLibrary::shared().rescanNow();
    }
    // Writing stores orientation 1; the IFD0 entry (big-endian SHORT 0x0112) is patched to 6.
    static void writeSideways(const fs::path& p, const gfx::ImagePtr& image) {
        base::Value props(base::Value::Dictionary{});
        ASSERT_TRUE(gfx::writeImageFile(p.string(), *image, gfx::ImageFileType::JPEG, 0.9, &props));
        base::Value::Data b = *base::files::readFile(p);
        const std::uint8_t entry[] = {0x01, 0x12, 0x00, 0x03, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01};
        auto it = std::search(b.begin(), b.end(), std::begin(entry), std::end(entry));
        ASSERT_NE(it, b.end());
        *(it + 9) = 6;
        ASSERT_TRUE(base::files::writeFileAtomically(p, b));
    }
    std::string filenameOf(const std::string& id) {
        auto found = photos::PhotoLibrary::shared().fetchAssetsWithLocalIdentifiers({id});
        return found.empty() ? std::string() : found[0].filename;
    }
};

TEST_F(PhotoPicker, TheLimitRefusesFurtherAssetsAndResultsComeInPickOrderWithLoadablePictures) {
    services::PhotoPickerConfiguration c;
    c.selectionLimit = 2;
    auto picker = ui::makeController<services::PhotoPickerController>(c);
    std::vector<std::vector<services::PickerResult>> finished;
    picker->didFinishPicking = [&](const std::vector<services::PickerResult>& r) { finished.push_back(r); };
    showRoot().present(picker, false);
    advance(0.1);
    ASSERT_EQ(picker->assetCount(), 6u);
    EXPECT_EQ(picker->assetAt(0).filename, "img5.jpg");

    // Real taps on the grid: cells 3 and 1, then 0 is refused; 3 again frees a place for 0.
    auto* grid = find<ui::CollectionView>(*picker->view());
    ASSERT_NE(grid, nullptr);
    auto tapItem = [&](long item) {
        auto cell = grid->cellForItemAtIndexPath(ui::IndexPath::forItem(item, 0));
        ASSERT_TRUE(cell);
        tap(centre(*cell));
    };
    tapItem(3);
    tapItem(1);
    tapItem(0);
    EXPECT_TRUE(picker->isSelectionFull());
    ASSERT_EQ(picker->selectedIdentifiers().size(), 2u);
    tapItem(3);
    tapItem(0);
    Strings picked;
    for (const auto& id : picker->selectedIdentifiers()) picked.push_back(filenameOf(id));
    EXPECT_EQ(picked, (Strings{"img4.jpg", "img5.jpg"}));
    tap(centre(*button(*picker->view(), "Add")));
    ASSERT_EQ(finished.size(), 1u);
    ASSERT_EQ(finished[0].size(), 2u);
    EXPECT_EQ(filenameOf(finished[0][0].assetIdentifier), "img4.jpg");

    // The pictures load on the providers' queue, off the main thread; a group joins them.
    base::DispatchGroup group;
    std::mutex m;
    std::vector<gfx::Size> sizes(2);
    std::atomic<int> onMain{0};
    for (std::size_t i = 0; i < 2; ++i) {
        group.enter();
        finished[0][i].itemProvider->loadImage([&, i, group](const gfx::ImagePtr& image, const std::string& error) mutable {
            if (base::DispatchQueue::isMainThread()) ++onMain;
            {
                std::lock_guard<std::mutex> lock(m);
                if (image) sizes[i] = image->pixelSize();
                else ADD_FAILURE() << error;
            }
            // Only after the lock is released: the last leave lets the test end and its mutex go.
            group.leave();
        });
    }
    ASSERT_TRUE(group.wait(20));
    EXPECT_EQ(onMain.load(), 0);
    EXPECT_EQ(sizes[0], gfx::Size(40, 100));  // upright
    EXPECT_EQ(sizes[1], gfx::Size(110, 40));
}

TEST_F(PhotoPicker, OnePickFinishesAtOnceNoLimitTakesEverythingAndCancelGivesNothing) {
    struct Case {
        long limit;
        int taps;
        bool cancel;
        std::size_t results;
    };
    const Case cases[] = {{1, 1, false, 1}, {0, 6, false, 6}, {3, 2, true, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.limit);
        services::PhotoPickerConfiguration config;
        config.selectionLimit = c.limit;
        auto picker = ui::makeController<services::PhotoPickerController>(config);
        std::vector<std::vector<services::PickerResult>> finished;
        picker->didFinishPicking = [&](const std::vector<services::PickerResult>& r) { finished.push_back(r); };
        picker->loadViewIfNeeded();
        for (int i = 0; i < c.taps; ++i) picker->tapAsset(std::size_t(i));
        if (c.cancel) picker->cancel();
        else picker->add();
        picker->add();  // a second ending is ignored
        ASSERT_EQ(finished.size(), 1u);
        EXPECT_EQ(finished[0].size(), c.results);
    }
}

TEST_F(PhotoPicker, TheImagePickerHandsBackTheWholePictureUprightOnTheMainThread) {
    auto picker = ui::makeController<services::ImagePickerController>();
    gfx::ImagePtr picked;
    std::string id;
    bool onMain = false, cancelled = false;
    picker->didFinishPickingImage = [&](const gfx::ImagePtr& image, const std::string& assetId) {
        onMain = base::DispatchQueue::isMainThread();
        picked = image;
        id = assetId;
    };
    picker->didCancel = [&] { cancelled = true; };
    picker->loadViewIfNeeded();
    EXPECT_EQ(picker->photoPicker().configuration().selectionLimit, 1);
    picker->photoPicker().tapAsset(1);
    for (int i = 0; i < 200 && !picked; ++i) base::MainLoop::runUntilIdle(0.1);
    ASSERT_TRUE(picked);
    EXPECT_TRUE(onMain);
    EXPECT_FALSE(cancelled);
    EXPECT_EQ(filenameOf(id), "img4.jpg");
    EXPECT_EQ(picked->pixelSize(), gfx::Size(40, 100));
    EXPECT_EQ(picked->orientation(), gfx::Orientation::Up);
    EXPECT_EQ(picked->bitmap()->width(), 40);  // turned in its pixels, not only flagged

    auto other = ui::makeController<services::ImagePickerController>();
    other->didCancel = [&] { cancelled = true; };
    other->loadViewIfNeeded();
    other->photoPicker().cancel();
    EXPECT_TRUE(cancelled);
}

// A library of 60 tiles, each its own colour, for scrolling the picker's grid.
class PhotoPickerScrolling : public Services {
protected:
    void SetUp() override {
        Services::SetUp();
        const fs::path lib = tmp / "library";
        for (int i = 0; i < kCount; ++i) {
            const fs::path p = lib / ("tile" + std::to_string(i) + ".jpg");
            writePicture(p, picture(600, 600, colourOf(i)), gfx::ImageFileType::JPEG);
            fs::last_write_time(p, fs::file_time_type::clock::now() - std::chrono::hours(kCount - i));
        }
        ASSERT_TRUE(photos::PhotoLibrary::shared().open(lib, tmp / "index", false).ok());
        photos::PhotoLibrary::shared().rescanNow();
    }
    static gfx::Color colourOf(int i) { return gfx::Color::srgb255(20 + 3 * i, 200 - 3 * i, (i * 37) % 200 + 30); }
    static int indexOf(const std::string& filename) { return std::stoi(filename.substr(4)); }

    void drag(gfx::Point from, gfx::Point to, int steps = 12) {
        auto& t = ui::TouchDispatcher::shared();
        t.touchDown(1, from);
        for (int i = 1; i <= steps; ++i) {
            advance(1.0 / 60);
            const double f = double(i) / steps;
            t.touchMove(1, {from.x + (to.x - from.x) * f, from.y + (to.y - from.y) * f});
        }
        t.touchUp(1, to);
    }

    // Every visible cell shows the picture of the asset at its index path; the failures name them.
    void expectEveryVisibleTileShowsItsPicture(services::PhotoPickerController& picker, ui::CollectionView& grid) {
        auto cells = grid.visibleCells();
        ASSERT_FALSE(cells.empty());
        for (const auto& cell : cells) {
            auto ip = grid.indexPathForCell(cell.get());
            ASSERT_TRUE(ip);
            const photos::Asset asset = picker.assetAt(std::size_t(ip->item));
            auto* image = find<ui::ImageView>(*cell);
            ASSERT_NE(image, nullptr);
            if (!image->image()) {
                ADD_FAILURE() << "no picture in the tile of " << asset.filename;
                continue;
            }
            const gfx::Size px = image->image()->pixelSize();
            const double scale = ui::Screen::main().scale();
            EXPECT_GE(px.width, std::floor(cell->bounds().width() * scale)) << "a soft stand-in stays in " << asset.filename << ": " << px.width << " px for a tile of " << cell->bounds().width() << " pt";
            const gfx::RGBA8 got = image->image()->pixelAt(int(px.width / 2), int(px.height / 2));
            const gfx::RGBA8 want = picture(1, 1, colourOf(indexOf(asset.filename)))->pixelAt(0, 0);
            EXPECT_LE(std::abs(int(got.r) - int(want.r)) + std::abs(int(got.g) - int(want.g)) + std::abs(int(got.b) - int(want.b)), 24)
                << "the tile of " << asset.filename << " shows another picture";
        }
    }

    static constexpr int kCount = 60;
};

TEST_F(PhotoPickerScrolling, TilesKeepOrGetBackTheirPicturesAfterBouncesAndOverscrolls) {
    services::PhotoPickerConfiguration c;
    c.selectionLimit = 0;
    auto picker = ui::makeController<services::PhotoPickerController>(c);
    showRoot().present(picker, false);
    auto* grid = find<ui::CollectionView>(*picker->view());
    ASSERT_NE(grid, nullptr);
    {
        // Bounced before the first pictures have arrived.
        SCOPED_TRACE("opened and pulled at once");
        advance(0.02);
        drag({195, 400}, {195, 470}, 4);
        drag({195, 470}, {195, 300}, 4);
        base::MainLoop::runUntilIdle(10);
        expectEveryVisibleTileShowsItsPicture(*picker, *grid);
    }

    struct Case {
        const char* name;
        gfx::Point from, to;
        bool toBottomFirst;
    };
    const Case cases[] = {
        {"an overscroll at the top", {195, 300}, {195, 600}, false},
        {"a short drag that springs back", {195, 600}, {195, 520}, false},
        {"a drag down then back", {195, 500}, {195, 380}, false},
        {"an overscroll at the bottom", {195, 700}, {195, 300}, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        if (k.toBottomFirst) {
            grid->setContentOffset({0, grid->contentSize().height - grid->bounds().height() + grid->contentInset().bottom});
            base::MainLoop::runUntilIdle(10);
        }
        drag(k.from, k.to);
        if (std::string(k.name) == "a drag down then back") drag(k.to, k.from);
        base::MainLoop::runUntilIdle(10);
        expectEveryVisibleTileShowsItsPicture(*picker, *grid);
        grid->setContentOffset({0, -grid->contentInset().top});
        base::MainLoop::runUntilIdle(10);
        expectEveryVisibleTileShowsItsPicture(*picker, *grid);
    }
}

TEST_F(PhotoPicker, TilesAreSharpAtTheirPixelSizeAndKeepOnePixelOutlines) {
    // Twice the tile's pixel size, white, with 2-px black lines on even pixels: the edges and a
    // cross through the middle. Reduced with area averaging, each becomes a 1-px black line.
    const int tile = 96 * 3;   // a tile of the 390-pt phone at scale 3
    const int side = 2 * tile;
    const gfx::ImagePtr outlined = gfx::renderImage({double(side), double(side)}, true, 1, [&](gfx::BitmapContext& ctx) {
        ctx.setFillColor(gfx::Color::srgb255(255, 255, 255));
        ctx.fillRect({0, 0, double(side), double(side)});
        ctx.setFillColor(gfx::Color::srgb255(0, 0, 0));
        ctx.fillRects({{0, 0, double(side), 2}, {0, double(side - 2), double(side), 2}, {0, 0, 2, double(side)},
                       {double(side - 2), 0, 2, double(side)}, {double(tile), 0, 2, double(side)},
                       {0, double(tile), double(side), 2}});
    });
    const fs::path file = tmp / "library" / "outlined.png";
    writePicture(file, outlined, gfx::ImageFileType::PNG);
    photos::PhotoLibrary::shared().rescanNow();

    auto picker = ui::makeController<services::PhotoPickerController>();
    showRoot().present(picker, false);
    base::MainLoop::runUntilIdle(10);
    auto* grid = find<ui::CollectionView>(*picker->view());
    ASSERT_NE(grid, nullptr);
    ASSERT_EQ(picker->assetAt(0).filename, "outlined.png");
    auto cell = grid->cellForItemAtIndexPath(ui::IndexPath::forItem(0, 0));
    ASSERT_TRUE(cell);
    ASSERT_DOUBLE_EQ(cell->bounds().width(), 96);
    const gfx::ImagePtr shot = cell->snapshotImage(3);
    ASSERT_TRUE(shot);
    ASSERT_EQ(shot->pixelSize(), gfx::Size(tile, tile));

    auto level = [&](int x, int y) {
        const gfx::RGBA8 p = shot->pixelAt(x, y);
        return (int(p.r) + int(p.g) + int(p.b)) / 3;
    };
    // Across the middle row (clear of the badge in the top right corner): the left edge, the
    // vertical line at the centre and the right edge are black, their neighbours white.
    const int y = tile / 2 + 20;
    EXPECT_LE(level(0, y), 40);
    EXPECT_GE(level(1, y), 215);
    EXPECT_GE(level(tile / 2 - 1, y), 215);
    EXPECT_LE(level(tile / 2, y), 40);
    EXPECT_GE(level(tile / 2 + 1, y), 215);
    EXPECT_GE(level(tile - 2, y), 215);
    EXPECT_LE(level(tile - 1, y), 40);
    // Down the column a quarter in: the top edge, the horizontal line at the centre, the bottom.
    const int x = tile / 4;
    EXPECT_LE(level(x, 0), 40);
    EXPECT_GE(level(x, 1), 215);
    EXPECT_GE(level(x, tile / 2 - 1), 215);
    EXPECT_LE(level(x, tile / 2), 40);
    EXPECT_GE(level(x, tile / 2 + 1), 215);
    EXPECT_LE(level(x, tile - 1), 40);
}

// ---- Permission prompts --------------------------------------------------------------------------------------

TEST_F(Services, APromptIsShownOnceForConcurrentRequestsAndItsAnswerIsRemembered) {
    showRoot();
    ASSERT_EQ(services::CameraAuthorization::status(), services::AuthorizationStatus::NotDetermined);
    const int shownBefore = services::PermissionPrompt::shownCount();
    std::mutex m;
    std::vector<bool> answers;
    std::atomic<int> onMain{0};
    base::DispatchGroup group;
    auto ask = [&] {
        group.enter();
        services::CameraAuthorization::requestAccess([&, group](bool granted) mutable {
            if (base::DispatchQueue::isMainThread()) ++onMain;
            {
                std::lock_guard<std::mutex> lock(m);
                answers.push_back(granted);
            }
            group.leave();
        });
    };
    std::thread other(ask);
    ask();
    other.join();
    advance(0.5);
    ASSERT_TRUE(services::PermissionPrompt::isShowing());
    EXPECT_EQ(services::PermissionPrompt::shownCount(), shownBefore + 1);
    auto prompt = ui::Window::keyWindow();
    ASSERT_EQ(prompt->windowLevel(), ui::Window::LevelAlert);
    ui::Button* allow = button(*prompt, "Allow");
    ASSERT_NE(allow, nullptr);
    tap(centre(*allow));
    ASSERT_TRUE(group.wait(10));
    EXPECT_EQ(answers, (std::vector<bool>{true, true}));
    EXPECT_EQ(onMain.load(), 0);
    EXPECT_FALSE(services::PermissionPrompt::isShowing());
    EXPECT_EQ(services::CameraAuthorization::status(), services::AuthorizationStatus::Authorized);
    EXPECT_EQ(base::UserDefaults::standard().integerForKey(services::kCameraAuthorizationKey), 3);

    // Remembered: no prompt, the answer at once (still off main).
    group.enter();
    bool again = false;
    services::CameraAuthorization::requestAccess([&, group](bool granted) mutable {
        again = granted;
        group.leave();
    });
    ASSERT_TRUE(group.wait(10));
    EXPECT_TRUE(again);
    EXPECT_EQ(services::PermissionPrompt::shownCount(), shownBefore + 1);

    // Tracking has one authority (the tracking manager, tested with the analytics client); this
    // name gives its answer. The photo library asks through the same prompt as the camera.
    services::installPermissionPrompts();
    EXPECT_EQ(int(services::TrackingAuthorization::status()), int(services::TrackingManager::trackingAuthorizationStatus()));

    std::atomic<int> library{-1};
    group.enter();
    photos::PhotoLibrary::shared().requestAuthorization([&, group](photos::AuthorizationStatus s) mutable {
        library = int(s);
        group.leave();
    });
    base::MainLoop::runUntilIdle(1);  // the library's queue asks the prompt, which hops to main
    ASSERT_TRUE(services::PermissionPrompt::isShowing());
    EXPECT_EQ(services::PermissionPrompt::showingKind(), services::PermissionKind::PhotoLibrary);
    tap(centre(*button(*ui::Window::keyWindow(), "Allow")));
    ASSERT_TRUE(group.wait(10));
    EXPECT_EQ(library.load(), int(photos::AuthorizationStatus::Authorized));
    EXPECT_EQ(photos::PhotoLibrary::shared().authorizationStatus(), photos::AuthorizationStatus::Authorized);
}

// ---- Mail ------------------------------------------------------------------------------------------------

TEST(MailtoURL, PercentEncodesSubjectBodyAndAddresses) {
    struct Case {
        Strings to;
        std::string subject, body;
        std::string expected;
    };
    const Case cases[] = {
        {{"feedback@vistaloom.example"}, "Feedback", "", "mailto:feedback@vistaloom.example?subject=Feedback"},
        {{"a@b.c", " d+tag@e.f "}, "Hi & bye?", "Line 1\nLine 2\r\nL3 100%",
         "mailto:a@b.c,d+tag@e.f?subject=Hi%20%26%20bye%3F&body=Line%201%0D%0ALine%202%0D%0AL3%20100%25"},
        {{"x@y.z"}, "\xc3\xbc \xf0\x9f\x98\x80", "#=/",
         "mailto:x@y.z?subject=%C3%BC%20%F0%9F%98%80&body=%23%3D%2F"},
        {{"odd name,@x.y", "", "bad\n@x.y"}, "", "", "mailto:odd%20name%2C@x.y"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(services::mailtoURL(c.to, c.subject, c.body), c.expected);
    }
    EXPECT_EQ(services::mailtoURL({"a@b.c"}, "s", "", {"c@d.e"}), "mailto:a@b.c?cc=c@d.e&subject=s");
}

TEST_F(Services, MailIsHandedToTheDesktopOrCannotBeSent) {
    auto compose = [&] {
        auto mail = ui::makeController<services::MailComposeController>();
        mail->setToRecipients({"feedback@vistaloom.example"});
        mail->setSubject("Feedback");
        mail->setMessageBody("\n\nVersion 3.1");
        mail->loadViewIfNeeded();
        return mail;
    };
    std::vector<services::MailComposeResult> results;
    EXPECT_FALSE(services::MailComposeController::canSendMail());
    auto mail = compose();
    mail->didFinish = [&](services::MailComposeResult r, const std::string&) { results.push_back(r); };
    mail->send();
    EXPECT_EQ(results, (std::vector<services::MailComposeResult>{services::MailComposeResult::Failed}));
    ASSERT_TRUE(services::isMessageAlertShowing());  // said, not only logged
    EXPECT_EQ(services::showingMessageAlertTitle(), "Cannot Send Mail");
    services::dismissMessageAlert();

    // The host's opener is missing: the handler fails and the alert names the program.
    ui::Application::shared().setExternalURLHandler([](const std::string&) { return false; });
    results.clear();
    mail = compose();
    mail->openProgram = "no-such-opener";
    std::string error;
    mail->didFinish = [&](services::MailComposeResult r, const std::string& e) {
        results.push_back(r);
        error = e;
    };
    mail->send();
    base::MainLoop::drain();
    EXPECT_EQ(results, (std::vector<services::MailComposeResult>{services::MailComposeResult::Failed}));
    EXPECT_NE(error.find("no-such-opener"), std::string::npos) << error;
    ASSERT_TRUE(services::isMessageAlertShowing());
    EXPECT_NE(services::showingMessageAlertMessage().find("\u201cno-such-opener\u201d"), std::string::npos)
        << services::showingMessageAlertMessage();
    services::dismissMessageAlert();

    Strings opened;
    ui::Application::shared().setExternalURLHandler([&](const std::string& url) {
        opened.push_back(url);
        return true;
    });
    EXPECT_TRUE(services::MailComposeController::canSendMail());
    results.clear();
    mail = compose();
    mail->didFinish = [&](services::MailComposeResult r, const std::string&) { results.push_back(r); };
    mail->send();
    base::MainLoop::drain();
    EXPECT_EQ(results, (std::vector<services::MailComposeResult>{services::MailComposeResult::Sent}));
    EXPECT_EQ(opened, (Strings{"mailto:feedback@vistaloom.example?subject=Feedback&body=%0D%0A%0D%0AVersion%203.1"}));
    auto cancelled = compose();
    cancelled->didFinish = [&](services::MailComposeResult r, const std::string&) { results.push_back(r); };
    cancelled->cancel();
    EXPECT_EQ(results.back(), services::MailComposeResult::Cancelled);
}

// ---- Web page --------------------------------------------------------------------------------------------------

TEST(WebDocument, ReadsTheSupportedPartAndSkipsScriptsAndUnknownEntities) {
    const services::WebDocument d = services::parseWebDocument(
        "<html><head><title> About &amp; more </title><style>p{color:red}</style></head><body>"
        "<h1>Hello&nbsp;world</h1><script>alert('x')</script>"
        "<p>Text   with <b>bold</b>, <a href=\"privacy.html\">a link</a> &bogus; &#128512; &#0; &#xD800;</p>"
        "<ul><li>one</li><li>two<ol><li>inner</li></ol></li></ul><!-- <p>hidden</p> --><hr>tail < 3"
        "</body></html>");
    EXPECT_EQ(d.title, "About & more");
    ASSERT_EQ(d.blocks.size(), 7u);
    EXPECT_EQ(d.blocks[0].kind, services::WebBlock::Kind::Heading1);
    EXPECT_EQ(d.blocks[0].spans[0].text, "Hello\xc2\xa0world");
    const auto& p = d.blocks[1].spans;
    ASSERT_EQ(p.size(), 5u);
    EXPECT_EQ(p[0].text, "Text with ");
    EXPECT_TRUE(p[1].bold);
    EXPECT_EQ(p[3].href, "privacy.html");
    EXPECT_EQ(p[3].text, "a link");
    EXPECT_EQ(p[4].text, " &bogus; \xf0\x9f\x98\x80 &#0; &#xD800;");
    EXPECT_EQ(d.blocks[2].spans[0].text, "one");
    EXPECT_EQ(d.blocks[4].depth, 2);
    EXPECT_EQ(d.blocks[4].ordinal, 1);
    EXPECT_EQ(d.blocks[5].kind, services::WebBlock::Kind::Rule);
    EXPECT_EQ(d.blocks[6].spans[0].text, "tail < 3");
}

TEST_F(Services, APageLoadsWithProgressOnTheClockAndItsLinksStayInTheBundle) {
    Strings opened;
    ui::Application::shared().setExternalURLHandler([&](const std::string& url) {
        opened.push_back(url);
        return true;
    });
    auto page = ui::makeController<services::WebPageController>(services::bundlePageURL("about"), "About");
    page->setModalPresentationStyle(ui::ModalPresentationStyle::FullScreen);
    showRoot().present(page, false);
    services::WebView& web = *page->webView();
    std::vector<double> progress;
    int finished = 0;
    web.estimatedProgressChanged = [&](double p) {
        progress.push_back(p);
        page->progressDidChange(p);
    };
    web.didFinishNavigation = [&] { ++finished; };
    web.loadURL("about");
    EXPECT_EQ(progress, (std::vector<double>{0.1}));
    EXPECT_FALSE(page->progressView()->isHidden());
    EXPECT_NEAR(page->progressView()->frame().width(), 390 * 0.1, 0.01);
    base::MainLoop::runUntilIdle(5);
    EXPECT_EQ(progress, (std::vector<double>{0.1, 0.5, 0.9, 1.0}));
    EXPECT_EQ(finished, 1);
    EXPECT_TRUE(page->progressView()->isHidden());
    EXPECT_EQ(web.title(), "About Vistaloom");

    // The bar hides from 0.98 in single precision on: exactly 0.98 in double still shows it.
    page->progressDidChange(0.98);
    EXPECT_FALSE(page->progressView()->isHidden());
    page->progressDidChange(0.99);
    EXPECT_TRUE(page->progressView()->isHidden());

    // A tap on the privacy link (scrolled into view) opens that page in place.
    web.layoutIfNeeded();
    auto findLink = [&] {
        auto links = web.linkFrames();
        auto it = std::find_if(links.begin(), links.end(), [](const auto& l) { return l.first == "privacy.html"; });
        return it == links.end() ? gfx::Rect::null() : it->second;
    };
    ASSERT_FALSE(findLink().isNull());
    web.scrollView()->setContentOffset({0, std::max(0.0, findLink().minY() - 200)});
    const gfx::Rect r = web.convertRectTo(findLink(), nullptr);
    tap({r.midX(), r.midY()});
    base::MainLoop::runUntilIdle(5);
    EXPECT_EQ(web.title(), "Privacy");

    // Web addresses go to the browser; files outside the bundle's pages are refused.
    Strings failures;
    web.didFailNavigation = [&](const std::string& e) { failures.push_back(e); };
    web.loadURL("https://vistaloom.example/help");
    base::MainLoop::runUntilIdle(5);
    EXPECT_EQ(opened, (Strings{"https://vistaloom.example/help"}));
    for (const char* bad : {"file:///etc/passwd", "../../../etc/passwd", "javascript:alert(1)"}) web.followLink(bad), base::MainLoop::runUntilIdle(5);
    web.loadURL(services::bundlePageURL("../Info.json"));
    base::MainLoop::runUntilIdle(5);
    EXPECT_EQ(failures.size(), 3u);  // the javascript link is not followed at all
    EXPECT_EQ(web.title(), "Cannot Open the Page");
}

// ---- Share sheet ---------------------------------------------------------------------------------------------

TEST_F(Services, ShareSheetCopiesOpensAndSavesACopyThroughTheExportScreen) {
    auto image = picture(30, 20, gfx::Color::p3(4, 178, 106));
    struct Done {
        std::optional<std::string> type;
        bool completed;
    };
    std::vector<Done> done;
    auto make = [&] {
        auto sheet = ui::makeController<services::ShareSheetController>(
            std::vector<services::ActivityItem>{services::ActivityItem::picture(image)});
        sheet->completion = [&](const std::optional<std::string>& t, bool c) { done.push_back({t, c}); };
        return sheet;
    };
    ui::ViewController& presenter = showRoot();

    // Copy: the picture on the clipboard, the sheet gone, the completion after it.
    services::Clipboard::install(services::Clipboard::makeInMemory());
    auto sheet = make();
    sheet->presentFrom(presenter, presenter.view(), false);
    ui::Label* copyRow = label(*sheet->view(), "Copy");
    ASSERT_NE(copyRow, nullptr);
    tap(centre(*copyRow));
    advance(0.5);
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0].type, std::string(services::ActivityType::CopyToClipboard));
    EXPECT_TRUE(done[0].completed);
    EXPECT_EQ(services::Clipboard::general().image(), image);
    EXPECT_EQ(presenter.presentedViewController(), nullptr);

    // Open with the default application: the picture written as JPEG, handed to the program.
    sheet = make();
    sheet->openProgram = "true";
    sheet->perform(services::ActivityType::OpenWithDefaultApplication);
    ASSERT_EQ(done.size(), 2u);
    EXPECT_TRUE(done[1].completed);
    ASSERT_EQ(sheet->itemFiles().size(), 1u);
    EXPECT_EQ(sheet->itemFiles()[0].extension(), ".jpg");
    EXPECT_EQ(gfx::decodeFile(sheet->itemFiles()[0].string())->format, gfx::ImageFormat::JPEG);
    EXPECT_FALSE(services::isMessageAlertShowing());
    // Without the opener the sheet says what is missing instead of doing nothing.
    for (const std::string& missing : {(tmp / "no-such-program").string(), std::string("xdg-open-not-here")}) {
        SCOPED_TRACE(missing);
        sheet = make();
        sheet->openProgram = missing;
        sheet->perform(services::ActivityType::OpenWithDefaultApplication);
        EXPECT_FALSE(done.back().completed);
        ASSERT_TRUE(services::isMessageAlertShowing());
        EXPECT_EQ(services::showingMessageAlertTitle(), "Cannot Open with Default Application");
        EXPECT_NE(services::showingMessageAlertMessage().find("\u201c" + missing + "\u201d"), std::string::npos)
            << services::showingMessageAlertMessage();
        EXPECT_NE(services::showingMessageAlertMessage().find("is not installed"), std::string::npos);
        services::dismissMessageAlert();
        EXPECT_FALSE(services::isMessageAlertShowing());
    }
    EXPECT_TRUE(services::programIsInstalled("true"));
    EXPECT_TRUE(services::programIsInstalled("/bin/sh"));
    EXPECT_FALSE(services::programIsInstalled("/etc/passwd"));  // not executable
    EXPECT_FALSE(services::programIsInstalled(""));

    // Save a copy: cancelling the export returns to the sheet; saving ends both.
    const fs::path out = tmp / "Saved";
    fs::create_directories(out);
    done.clear();
    sheet = make();
    sheet->presentFrom(presenter, presenter.view(), false);
    sheet->perform(services::ActivityType::SaveCopy);
    advance(1);
    auto* exporter = dynamic_cast<services::FilesBrowserController*>(sheet->presentedViewController());
    ASSERT_NE(exporter, nullptr);
    exporter->cancel();
    advance(1);
    EXPECT_EQ(sheet->presentedViewController(), nullptr);
    EXPECT_TRUE(done.empty());
    sheet->perform(services::ActivityType::SaveCopy);
    advance(1);
    exporter = dynamic_cast<services::FilesBrowserController*>(sheet->presentedViewController());
    ASSERT_NE(exporter, nullptr);
    exporter->setDirectory(out);
    exporter->setFileName("Green");
    exporter->confirm();
    advance(1);
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0].type, std::string(services::ActivityType::SaveCopy));
    EXPECT_TRUE(done[0].completed);
    EXPECT_EQ(namesIn(out), (Strings{"Green.jpg"}));
    EXPECT_EQ(presenter.presentedViewController(), nullptr);

    // Closing reports no activity.
    sheet = make();
    sheet->presentFrom(presenter, presenter.view(), false);
    sheet->close();
    advance(1);
    EXPECT_FALSE(done.back().type.has_value());
    EXPECT_FALSE(done.back().completed);
}

TEST(OpenWithDefaultApplication, RefusesWhatIsNotAPlainAbsoluteFile) {
    int status = -1;
    EXPECT_FALSE(services::openWithDefaultApplication("relative.jpg", "true", &status));
    EXPECT_FALSE(services::openWithDefaultApplication("/", "true", &status));
    EXPECT_FALSE(services::openWithDefaultApplication("/tmp/new\nline.jpg", "true", &status));
    // The path arrives as one argument, whatever it holds: the program sees it verbatim.
    char pattern[] = "/tmp/vl-open-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const fs::path file = fs::path(pattern) / "a b;$(touch x)'.jpg";
    std::ofstream(file) << "x";
    EXPECT_TRUE(services::openWithDefaultApplication(file, "test", &status));  // `test PATH`: non-empty, so 0
    EXPECT_EQ(status, 0);
    EXPECT_FALSE(fs::exists(fs::path(pattern) / "x"));
    fs::remove_all(pattern);
}

}  // namespace

TEST_F(Services, RegisteredTestScreensTakeTheArgumentAfterTheColonAndUnknownNamesGiveNoWindow) {
    std::vector<std::string> asked;
    services::testing::registerTestScreen("probe-screen", [&](const std::string& argument, const fs::path&) {
        asked.push_back(argument);
        return argument == "refused" ? nullptr : std::make_shared<ui::ViewController>();
    });
    const auto names = services::testing::testScreenNames();
    EXPECT_EQ(names.front(), "photo-picker");
    EXPECT_NE(std::find(names.begin(), names.end(), "probe-screen"), names.end());

    auto plain = services::testing::installTestScreen("probe-screen");
    auto withArgument = services::testing::installTestScreen("probe-screen:3");
    EXPECT_TRUE(plain && withArgument);
    EXPECT_FALSE(services::testing::installTestScreen("probe-screen:refused"));
    EXPECT_FALSE(services::testing::installTestScreen("no-such-screen:3"));
    EXPECT_EQ(asked, (std::vector<std::string>{"", "3", "refused"}));
    for (auto& w : {plain, withArgument}) if (w) w->setHidden(true);
    services::testing::registerTestScreen("probe-screen", nullptr);
    EXPECT_FALSE(services::testing::installTestScreen("probe-screen"));
}
