// vistaloom-photo-edit run from outside, as a file manager's "Open with" runs it.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "extensions/photo-edit/edit_output.h"
#include "platform/base/files.h"
#include "platform/gfx/codec.h"
#include "platform/photos/library.h"

// POSIX leaves this declaration to the program. Handing it to posix_spawn is how variables set
// with setenv in a test reach the child.
extern char** environ;

namespace fs = std::filesystem;

namespace {

// Taps on the phone-390 screen: the ratio tool, then the entry to the right of the selected one.
constexpr char kRatioScript[] = "tap 125 635\nwait 1\ntap 257 730\nwait 1\n";

// The exit code stays -1 when the program could not be started or was ended by a signal, so it
// cannot be mistaken for one of the program's own codes.
struct ProgramResult {
    int exitCode = -1;
    std::string out, errors;
};

// Returns only what the command wrote to standard output. The exit status is dropped, so a caller
// that needs it has the command print it, and a shell that cannot be started gives an empty
// string.
std::string shell(const std::string& command) {
    std::string text;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return text;
    // A longer line arrives in several pieces, which are joined again in `text`.
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe)) text += buffer;
    ::pclose(pipe);
    return text;
}

// Starts the built executable as a separate process on a small JPEG, so exit codes, output and
// files are seen as a user would see them. Each test has its own folder, and with it a predictable
// set of result names.
class PhotoEditProgram : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::path(VL_TEST_OUTPUT_DIR) / ("program-" + std::to_string(::getpid()) + "-" +
                                               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        // An 800 x 600 picture: red left half, blue right half.
        auto bitmap = gfx::Bitmap::create(800, 600, gfx::AlphaInfo::NoneSkipLast);
        // Two plain halves make the picture's position in a result measurable: a pixel just left
        // of the middle has to be red.
        for (int y = 0; y < 600; ++y)
            for (int x = 0; x < 800; ++x) bitmap->setPixel(x, y, x < 400 ? gfx::RGBA8{255, 0, 0, 255} : gfx::RGBA8{0, 0, 255, 255});
        auto jpeg = gfx::encodeJPEG(*gfx::Image::make(bitmap), 0.9);
        // The encoded bytes are kept in memory so that tests can prove the picture on disk was not
        // changed.
        fixtureBytes_.assign(jpeg.begin(), jpeg.end());
        ASSERT_TRUE(base::files::writeFileAtomically(fixture(), fixtureBytes_).ok());
    }
    void TearDown() override { fs::remove_all(dir_); }

    fs::path fixture() const { return dir_ / "fixture.jpg"; }

    // Runs the program to its end with the given arguments and collects exit code, output and
    // errors. Both streams go to files and not to pipes, so a long output cannot block the child
    // while this process waits for it.
    ProgramResult run(std::vector<std::string> args) const {
        std::vector<std::string> all{VL_PHOTO_EDIT_EXE};
        all.insert(all.end(), args.begin(), args.end());
        // posix_spawn wants a null-terminated array of mutable pointers. They point into the
        // strings of `all`, which must not change until the child has been started.
        std::vector<char*> argv;
        for (auto& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        const fs::path outPath = dir_ / "out.txt", errPath = dir_ / "err.txt";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Truncating matters when a test runs the program more than once: text from an earlier run
        // must not show up in a later result.
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ProgramResult r;
        pid_t pid = 0;
        // posix_spawn returns 0 on success and otherwise an error number. It takes the path as
        // given and does not search PATH.
        if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
            int status = 0;
            waitpid(pid, &status, 0);
            // WEXITSTATUS has a meaning only after a normal exit, so a child killed by a signal is
            // reported as -1.
            r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        r.out = base::files::readTextFile(outPath).valueOr("");
        r.errors = base::files::readTextFile(errPath).valueOr("");
        // The capture files share the folder with the results, so they are removed before a test
        // lists what the program left there.
        fs::remove(outPath);
        fs::remove(errPath);
        return r;
    }

    std::string fixtureBytes_;
    fs::path dir_;
};

// Follows one finished edit through its report, the JPEG, both sidecars and the pixels, then runs
// the program again on the same picture and once on its own result.
TEST_F(PhotoEditProgram, FinishWritesANewJPEGWithItsAdjustmentDataAndLeavesThePictureAlone) {
    const ProgramResult r = run({"--finish", fixture().string()});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.errors;
    const fs::path result = dir_ / "fixture-edited.jpg";
    EXPECT_NE(r.out.find("input " + fixture().string() + " " + std::to_string(fixtureBytes_.size()) + " bytes 800x600 JPEG\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("done " + result.string() + " 3024x2267 app.vistaloom 3.1.0 "), std::string::npos) << r.out;
    // A separate tool reads the format and size, so this check does not depend on the codec that
    // wrote the file. The format string has no line break, hence none in the expected text.
    EXPECT_EQ(shell("identify -format '%m %wx%h' '" + result.string() + "'"), "JPEG 3024x2267");
    // The payload is the result's own bytes; the description names it and the source.
    auto resultBytes = base::files::readFile(result);
    ASSERT_TRUE(resultBytes.ok());
    EXPECT_EQ(base::files::readFile(dir_ / "fixture-edited.adjustment.data").valueOr({}), *resultBytes);
    // The payload size is the last item of the done line, so it is looked for together with the
    // line end.
    EXPECT_NE(r.out.find(" " + std::to_string(resultBytes->size()) + "\n"), std::string::npos);
    auto description = base::Value::fromJSON(base::files::readTextFile(dir_ / "fixture-edited.adjustment.json").valueOr(""));
    ASSERT_TRUE(description.has_value());
    EXPECT_EQ(description->find("identifier")->stringValue(), "app.vistaloom");
    EXPECT_EQ(description->find("version")->stringValue(), "3.1.0");
    EXPECT_EQ(description->find("source")->stringValue(), "fixture.jpg");
    // Compared with the bytes kept in memory by SetUp, since the file itself is what might have
    // changed.
    EXPECT_EQ(base::files::readTextFile(fixture()).valueOr(""), fixtureBytes_);

    // The picture area shows the picture (red left of the screen's middle), over the blurred background.
    auto decoded = gfx::decodeFile(result.string());
    ASSERT_TRUE(decoded.ok());
    // 1512 is half of the width 3024 and 1133 is half of 2267 rounded down. Going 40 pixels left
    // of the centre stays clear of the edge between red and blue, where JPEG mixes the colours.
    const auto middle = decoded->image->pixelAt(1512 - 40, 1133);
    // The limits are loose because scaling, colour conversion and JPEG each shift the values a
    // little.
    EXPECT_GT(middle.r, 200);
    EXPECT_LT(middle.b, 60);

    // A second run takes the next name; the first result stays.
    const ProgramResult again = run({"--finish", fixture().string()});
    EXPECT_EQ(again.exitCode, 0) << again.errors;
    EXPECT_TRUE(base::files::exists(dir_ / "fixture-edited-2.jpg"));
    // Compared with the bytes read after the first run, so an overwrite by the second would show
    // even if the size were the same.
    EXPECT_EQ(base::files::readFile(result).valueOr({}), *resultBytes);
    // Its prior data is offered and declined when the result is edited in turn.
    const ProgramResult chained = run({"--finish", result.string()});
    EXPECT_NE(chained.out.find("adjustment offered app.vistaloom 3.1.0: declined"), std::string::npos) << chained.out;
}

TEST_F(PhotoEditProgram, AFinishedEditLeavesNoTemporaryFileBehind) {
    // The process leaves as soon as its files are written: its private folder goes all the same,
    // and its report is out.
    const fs::path runtime = dir_ / "runtime";
    // The program gets a runtime folder of its own, open to the owner alone as XDG_RUNTIME_DIR
    // requires, so whatever is left in it comes from this run.
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms::owner_all);
    const char* saved = std::getenv("XDG_RUNTIME_DIR");
    // Copied into a string because setenv may invalidate the pointer from getenv. Later `saved` is
    // only tested for null, to tell an unset variable from an empty one.
    const std::string previous = saved ? saved : "";
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    const ProgramResult r = run({"--finish", "--output", (dir_ / "out.jpg").string(), fixture().string()});
    // Restored before the first ASSERT, which would leave the test on failure and pass the changed
    // variable on to later tests.
    if (saved) ::setenv("XDG_RUNTIME_DIR", previous.c_str(), 1);
    else ::unsetenv("XDG_RUNTIME_DIR");
    ASSERT_EQ(r.exitCode, 0) << r.out << r.errors;
    EXPECT_NE(r.out.find("done " + (dir_ / "out.jpg").string() + " 3024x2267 "), std::string::npos) << r.out;
    // is_empty throws when the path does not exist, so this also requires that the program created
    // its folder there and emptied it.
    EXPECT_TRUE(fs::is_empty(runtime / "vistaloom"));
    // Only regular files are listed, which leaves out the runtime folder. They are sorted because
    // directory_iterator promises no order.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_))
        if (entry.is_regular_file()) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    // The whole list is compared, so a stray file of whatever name fails the test, not only one
    // with a known temporary name.
    EXPECT_EQ(names, (std::vector<std::string>{"fixture.jpg", "out.adjustment.data", "out.adjustment.json", "out.jpg"}));
    EXPECT_EQ(base::files::readFile(dir_ / "out.adjustment.data").valueOr({}), base::files::readFile(dir_ / "out.jpg").valueOr({}));
}

// Covers the ways a run ends other than with a result under an automatic name: a chosen output, a
// refusal, a cancel, and inputs that cannot be used.
TEST_F(PhotoEditProgram, OutputsCancelAndBadInputs) {
    const fs::path output = dir_ / "chosen.jpg";
    EXPECT_EQ(run({"--finish", "--output", output.string(), fixture().string()}).exitCode, 0);
    EXPECT_TRUE(base::files::exists(output));
    // The sidecar follows the chosen name, chosen.jpg, and not the name of the source picture.
    EXPECT_TRUE(base::files::exists(dir_ / "chosen.adjustment.json"));
    // An output that exists is refused before anything is written.
    const ProgramResult refused = run({"--finish", "--output", output.string(), fixture().string()});
    EXPECT_EQ(refused.exitCode, 2);
    // Even the input line is missing, which shows that the output was checked before the picture
    // was reported.
    EXPECT_EQ(refused.out, "");

    const ProgramResult cancelled = run({"--cancel", fixture().string()});
    EXPECT_EQ(cancelled.exitCode, 0);
    EXPECT_NE(cancelled.out.find("cancelled\n"), std::string::npos);
    // The earlier runs wrote to chosen.jpg, so a file with the automatic name could only have come
    // from the cancelled run.
    EXPECT_FALSE(base::files::exists(dir_ / "fixture-edited.jpg"));

    // A video (any file that is not a picture) and a missing file exit with 2 and write nothing.
    const std::string mp4 = std::string("\0\0\0\x18" "ftypmp42\0\0\0\0mp42isom", 24) + std::string(64, '\0');
    // The clip's first part is built with an explicit length of 24 because the literal contains
    // zero bytes, where a plain string would end.
    ASSERT_TRUE(base::files::writeFileAtomically(dir_ / "clip.mp4", mp4).ok());
    struct Case { const char* what; std::vector<std::string> args; };
    // The first two cases fail on the picture and the other three on the command line; both kinds
    // share exit code 2.
    const Case cases[] = {
        {"a video", {"--finish", (dir_ / "clip.mp4").string()}},
        {"a missing picture", {"--finish", (dir_ / "gone.jpg").string()}},
        {"no picture", {"--finish"}},
        {"both", {"--finish", "--cancel", fixture().string()}},
        {"an unknown option", {"--finish", "--frobnicate", fixture().string()}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ProgramResult r = run(c.args);
        EXPECT_EQ(r.exitCode, 2) << r.out << r.errors;
        // Only the done line is ruled out here, as the cases differ in how far they get.
        EXPECT_EQ(r.out.find("done"), std::string::npos);
    }
    EXPECT_FALSE(base::files::exists(dir_ / "clip-edited.jpg"));
    // The fixture was named in several of the runs above, refused ones included, and must still
    // hold its first bytes.
    EXPECT_EQ(base::files::readTextFile(fixture()).valueOr(""), fixtureBytes_);
}

TEST_F(PhotoEditProgram, AScriptPicksARatioAndTheSnapshotShowsTheEditor) {
    // The ratio tool, then the entry right of the selected "4:3": "1:1".
    const fs::path script = dir_ / "steps.txt";
    ASSERT_TRUE(base::files::writeFileAtomically(script, std::string(kRatioScript)).ok());
    // The snapshot goes to a shared folder outside the test's own, so TearDown does not delete it
    // and it can be looked at afterwards.
    const fs::path shot = fs::path(VL_TEST_OUTPUT_DIR) / "pictures" / "program_ratio_1x1.png";
    fs::create_directories(shot.parent_path());
    const ProgramResult r = run({"--script", script.string(), "--snapshot", shot.string(), "--finish", fixture().string()});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.errors;
    // The square size proves that the taps reached the ratio list: without the script the same
    // picture gives 3024x2267.
    EXPECT_NE(r.out.find("done " + (dir_ / "fixture-edited.jpg").string() + " 3024x3024 "), std::string::npos) << r.out;
    auto decoded = gfx::decodeFile(shot.string());
    ASSERT_TRUE(decoded.ok());
    // The snapshot covers the whole screen in pixels: a width of 390 points at scale 3 is 1170.
    EXPECT_EQ(decoded->image->pixelSize(), gfx::Size(1170, 2532));

    // Without --finish a scripted run ends like a cancel.
    const ProgramResult plain = run({"--script", script.string(), fixture().string()});
    EXPECT_EQ(plain.exitCode, 0) << plain.errors;
    EXPECT_NE(plain.out.find("cancelled\n"), std::string::npos) << plain.out;
}

// Checks the contents of the bundle next to the executable, then points the variable at a
// different bundle and expects the program to follow it.
TEST_F(PhotoEditProgram, ReadsItsOwnBundleBesideItOrWhereTheVariableSays) {
    // The bundle assembled beside the program: its identity, the class the host runs, the "Auto"
    // table and the pictures drawn from the picture table.
    const fs::path bundle = fs::path(VL_PHOTO_EDIT_EXE).parent_path() / "RetouchDeskPlugins.bundle";
    // A file that cannot be read becomes an empty string, which is not valid JSON, so the ASSERT
    // below reports a missing bundle as well as a damaged one.
    auto info = base::Value::fromJSON(base::files::readTextFile(bundle / "Info.json").valueOr(""));
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->find("CFBundleIdentifier")->stringValue(), "app.vistaloom.photo-edit");
    // The name has to be the one the host accepts; the last part of this test shows that another
    // name makes the program refuse to run.
    EXPECT_EQ(info->find("NSExtension")->find("NSExtensionPrincipalClass")->stringValue(), "PhotoEditingViewController");
    auto table = base::Value::fromJSON(base::files::readTextFile(bundle / "localization" / "zh-Hans.json").valueOr(""));
    ASSERT_TRUE(table.has_value());
    EXPECT_TRUE(table->find("Auto"));
    // The trace names the picture that failed, since all of them go through the same check.
    for (const char* name : {"phone", "scale", "device-portrait", "device-landscape", "check", "pan", "lab-mask1"}) {
        SCOPED_TRACE(name);
        auto picture = gfx::decodeFile((bundle / "images" / (std::string(name) + "@3x.png")).string());
        EXPECT_TRUE(picture.ok());
    }
    EXPECT_TRUE(base::files::exists(bundle / "DeviceData.json"));

    // A bundle named by the variable is the one read: one naming another principal class is refused.
    const fs::path other = dir_ / "Other.bundle";
    fs::create_directories(other);
    // The replacement Info.json holds nothing but a different principal class, and the error
    // expected below has to quote that class.
    ASSERT_TRUE(base::files::writeFileAtomically(other / "Info.json",
        std::string(R"({"NSExtension": {"NSExtensionPrincipalClass": "SomethingElse"}})")).ok());
    ::setenv("VISTALOOM_PHOTO_EDIT_RESOURCES", other.c_str(), 1);
    // The variable is set around this single run. The child inherits it, while later tests find it
    // unset again.
    const ProgramResult r = run({"--finish", fixture().string()});
    ::unsetenv("VISTALOOM_PHOTO_EDIT_RESOURCES");
    // The exit code is 1 and not 2 because the picture and the command line are fine; it is the
    // bundle that cannot be used.
    EXPECT_EQ(r.exitCode, 1) << r.out << r.errors;
    // The class name stands only in the replacement bundle, so finding it in the message proves
    // that this bundle was read.
    EXPECT_NE(r.errors.find("SomethingElse"), std::string::npos) << r.errors;
    EXPECT_FALSE(base::files::exists(dir_ / "fixture-edited.jpg"));
}

// Edits a picture by its library identifier and compares the library before and after: one more
// image, the old one still present, and its file unchanged.
TEST_F(PhotoEditProgram, AnAssetEditAddsOneAssetAndLeavesTheAssetAlone) {
    // A library folder with the fixture and a video; the program indexes it under its own data home.
    const fs::path library = dir_ / "library", data = dir_ / "data";
    fs::create_directories(library);
    fs::copy_file(fixture(), library / "photo.jpg");
    const std::string mp4 = std::string("\0\0\0\x18" "ftypmp42\0\0\0\0mp42isom", 24) + std::string(64, '\0');
    ASSERT_TRUE(base::files::writeFileAtomically(library / "clip.mp4", mp4).ok());
    auto& photoLibrary = photos::PhotoLibrary::shared();
    // Opens the library, rescans it and returns the identifiers of its images. It closes the
    // library again before returning, so this process does not hold it open while the program
    // works on the same folder.
    auto identifiers = [&] {
        std::vector<std::string> ids;
        EXPECT_TRUE(photoLibrary.open(library, data / "vistaloom", false).ok());
        // The rescan is needed for the second call, which has to notice what the program added in
        // the meantime.
        photoLibrary.rescanNow();
        auto all = photoLibrary.fetchAssetsWithMediaType(photos::MediaType::Image);
        for (std::size_t i = 0; i < all.count(); ++i) ids.push_back(all.objectAtIndex(i).localIdentifier);
        photoLibrary.close();
        return ids;
    };
    const auto before = identifiers();
    // One and not two, because the clip is not an image. The ASSERT also guards before.front()
    // below, which needs an element.
    ASSERT_EQ(before.size(), 1u);
    ::setenv("XDG_DATA_HOME", data.c_str(), 1);
    const ProgramResult r = run({"--library", library.string(), "--asset", before.front(), "--finish"});
    // Runs with the same data home and library as the edit above, so the unknown identifier is the
    // only difference that matters.
    const ProgramResult missing = run({"--library", library.string(), "--asset", "no-such-asset", "--finish"});
    ::unsetenv("XDG_DATA_HOME");
    ASSERT_EQ(r.exitCode, 0) << r.out << r.errors;
    EXPECT_NE(r.out.find("input asset:" + before.front() + " "), std::string::npos) << r.out;
    // For an asset the report names the new asset where a file edit prints the output path.
    EXPECT_NE(r.out.find("done asset:"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(" 3024x2267 app.vistaloom 3.1.0 "), std::string::npos) << r.out;
    EXPECT_EQ(missing.exitCode, 2);
    const auto after = identifiers();
    // Exactly one image was added, so the run with the unknown identifier added none. The next
    // check makes sure that the old asset was kept and not replaced.
    EXPECT_EQ(after.size(), 2u);
    EXPECT_NE(std::find(after.begin(), after.end(), before.front()), after.end());
    EXPECT_EQ(base::files::readTextFile(library / "photo.jpg").valueOr(""), fixtureBytes_);
}

TEST(DesktopEntries, BothEntriesValidate) {
    // `command -v` prints nothing when the tool is not found, so an empty answer skips the test
    // instead of failing it.
    if (shell("command -v desktop-file-validate").empty()) GTEST_SKIP() << "desktop-file-validate is not installed";
    for (const char* entry : {"app.vistaloom.desktop", "app.vistaloom.photo-edit.desktop"}) {
        SCOPED_TRACE(entry);
        const std::string path = std::string(VL_RESOURCES_DIR) + "/desktop/" + entry;
        // Messages and exit status are gathered into one text, as shell() returns output only. The
        // exact match therefore demands status 0 and no message at all, warnings included.
        EXPECT_EQ(shell("desktop-file-validate '" + path + "' 2>&1; echo rc=$?"), "rc=0\n");
    }
}

}  // namespace
