// The program's command line from outside: what it refuses before starting, the formats of its
// snapshots, and what --help and --version print.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/base/files.h"
#include "platform/base/paths.h"
#include "platform/gfx/codec.h"
#include "app/shell/sd_iphone_version.h"
#include "platform/ui/device.h"

// Starts the built program as a child process and judges it by its exit status, its captured
// output and the files it leaves. SetUp makes a private folder and an environment whose XDG
// variables point into it, run() hands that environment to the child and returns an Outcome, and
// TearDown removes the folder. The install test starts CMake through the same run(), then edits
// env_ before starting the installed copy. The device-title test at the end needs no child and
// asks the device table directly.
extern char** environ;

namespace {

// exitCode stays -1 when the child could not be spawned or did not exit normally, for instance
// when a signal ended it. Real exit statuses run from 0 to 255, so -1 cannot be mistaken for one.
struct Outcome {
    int exitCode = -1;
    std::string out, errors;
};

class ProgramOptions : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes that run side by side out of each other's folders.
        // Tests within one process run one after another and can reuse the name, because TearDown
        // clears it.
        dir_ = base::paths::temporaryDirectory() / ("command-line-test-" + std::to_string(getpid()));
        ASSERT_TRUE(base::files::createDirectories(dir_, 0700));
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
            const std::string value = (dir_ / name).string();
            env_.push_back(std::string(name) + "=" + value);
        }
        for (char** e = environ; *e; ++e) {
            const std::string entry = *e;
            // rfind with position 0 can match only at the start, and then returns 0, which counts
            // as false. An inherited entry is therefore kept only when it is none of the three set
            // above, so those names do not get a second value.
            if (entry.rfind("XDG_CONFIG_HOME=", 0) && entry.rfind("XDG_DATA_HOME=", 0) && entry.rfind("XDG_CACHE_HOME=", 0))
                env_.push_back(entry);
        }
    }
    void TearDown() override { base::files::remove(dir_); }

    // Output goes to files rather than pipes, so a long message cannot fill a pipe and stall the
    // child while this process waits for it. Runs within one test reuse both files, and O_TRUNC
    // empties them first.
    Outcome run(const std::vector<std::string>& args, const std::string& program = VL_VISTALOOM_EXE) {
        const std::string outPath = file("stdout.txt"), errPath = file("stderr.txt");
        std::vector<std::string> all = {program};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv, envp;
        // argv and envp hold pointers into the strings of `all` and env_, so neither vector may
        // change between here and the spawn. Both lists must end with a null pointer.
        for (std::string& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        for (std::string& e : env_) envp.push_back(e.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        pid_t pid = 0;
        Outcome r;
        // posix_spawn does not search PATH, so `program` has to be a path. It returns an error
        // number on failure, and exitCode then keeps its -1.
        if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0) {
            int status = 0;
            // The wait has to come before the files are read below, since the child may still be
            // writing until it ends.
            waitpid(pid, &status, 0);
            r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        if (auto text = base::files::readTextFile(outPath)) r.out = *text;
        if (auto text = base::files::readTextFile(errPath)) r.errors = *text;
        return r;
    }

    std::string file(const std::string& name) const { return (dir_ / name).string(); }
    // The search resumes one character after each hit, so overlapping matches count too: "aa" is
    // found twice in "aaa".
    static std::size_t count(const std::string& text, const std::string& word) {
        std::size_t n = 0;
        for (auto at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++n;
        return n;
    }

    base::files::Path dir_;
    std::vector<std::string> env_;
};

TEST_F(ProgramOptions, RefusesWhatCannotWorkBeforeStartingAndSaysItOnce) {
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before a child can look at it.
    std::ofstream(file("plain.txt")) << "not a folder";
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    const Case cases[] = {
        {{"--library", file("missing"), "--snapshot", file("a.png")}, "does not exist"},
        {{"--library", file("plain.txt"), "--snapshot", file("a.png")}, "is not a folder"},
        {{"--library=" + file("missing")}, "does not exist"},  // a windowed run is refused the same way
        {{"--snapshot", file("a.gif")}, "its name must end in .png (a PNG) or .jpg or .jpeg (a JPEG)"},
        {{"--device", "no-such-phone", "--snapshot", file("a.png")}, "no-such-phone"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.front() + " " + c.message);
        Outcome r = run(c.args);
        // Status 2 tells a refusal apart from success (0) and from a child that crashed or did not
        // start (-1).
        EXPECT_EQ(r.exitCode, 2) << r.errors;
        EXPECT_NE(r.errors.find(c.message), std::string::npos) << r.errors;
        EXPECT_EQ(count(r.errors, "\n"), 1u) << r.errors;  // one line, not a warning and an error
        EXPECT_FALSE(base::files::exists(file("a.png")));
        EXPECT_FALSE(base::files::exists(file("a.gif")));
    }
}

TEST_F(ProgramOptions, SnapshotsAreWrittenInTheFormatTheirNameAsks) {
    struct Case {
        const char* name;
        gfx::ImageFormat format;
    };
    // The upper-case .JPEG entry requires the suffix to be matched without regard to case.
    const Case cases[] = {{"shot.jpg", gfx::ImageFormat::JPEG},
                          {"shot.JPEG", gfx::ImageFormat::JPEG},
                          {"shot.png", gfx::ImageFormat::PNG}};
    const auto library = dir_ / "library";
    // The library folder has to exist, as a missing one is refused with status 2, but it may be
    // empty.
    ASSERT_TRUE(base::files::createDirectories(library, 0700));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Outcome r = run({"--library", library.string(), "--snapshot", file(c.name)});
        ASSERT_EQ(r.exitCode, 0) << r.errors;
        gfx::DecodeResult decoded = gfx::decodeFile(file(c.name));
        ASSERT_TRUE(decoded) << decoded.error();
        EXPECT_EQ(decoded->format, c.format);
        // 1170 × 2532 pixels is a 390 × 844 point screen at scale 3. No --device is passed, so
        // this also pins the size of the default device.
        EXPECT_EQ(decoded->image->pixelSize(), gfx::Size(1170, 2532));
    }
}

TEST_F(ProgramOptions, HelpAndVersion) {
    for (const char* option : {"--help", "-h"}) {
        SCOPED_TRACE(option);
        Outcome r = run({option});
        EXPECT_EQ(r.exitCode, 0) << r.errors;
        for (const char* word : {"--device NAME", "phone-390", "phone-375", "phone-320", "tablet-1024", "--test-screen",
                                 "share-sheet", "--library DIR", "--snapshot FILE", "--version"}) {
            EXPECT_NE(r.out.find(word), std::string::npos) << word << "\n" << r.out;
        }
    }
    Outcome r = run({"--version"});
    EXPECT_EQ(r.exitCode, 0) << r.errors;
    // The whole output is compared, so an extra line or a missing newline fails. The number comes
    // from the bundle's Info.json, as the install test below relies on.
    EXPECT_EQ(r.out, "vistaloom 3.1.0\n");
}

// `cmake --install` puts the program, its bundle, the desktop entry and the icon under the prefix,
// and the installed program reads the installed bundle.
TEST_F(ProgramOptions, InstallingPutsEverythingUnderThePrefixAndTheProgramFindsItsBundle) {
    const auto prefix = dir_ / "prefix";
    // The second argument replaces the default program, so this runs CMake's install step on the
    // build tree. The prefix lies inside dir_, so TearDown removes the installed files as well.
    Outcome installed = run({"--install", VL_BINARY_DIR, "--prefix", prefix.string()}, VL_CMAKE_COMMAND);
    ASSERT_EQ(installed.exitCode, 0) << installed.out << installed.errors;
    for (const char* path : {"bin/vistaloom", "share/vistaloom/resources/Info.json",
                             "share/vistaloom/resources/fonts/font-map.json",
                             "share/vistaloom/resources/devices/profiles.json",
                             "share/vistaloom/resources/images/launch-icon@3x.png", "share/applications/app.vistaloom.desktop",
                             "share/icons/hicolor/256x256/apps/app.vistaloom.png", "share/pixmaps/app.vistaloom.png"}) {
        EXPECT_TRUE(base::files::exists(prefix / path)) << path;
    }
    auto entry = base::files::readTextFile(prefix / "share/applications/app.vistaloom.desktop");
    ASSERT_TRUE(entry);
    // The newlines on both sides tie the match to a whole line; without them the Exec text would
    // also be found inside a TryExec line. The Icon value is the installed icon's file name
    // without .png, which is how icon themes look it up.
    EXPECT_NE(entry->find("\nIcon=app.vistaloom\n"), std::string::npos);
    EXPECT_NE(entry->find("\nExec=vistaloom %u\n"), std::string::npos);
    gfx::DecodeResult icon = gfx::decodeFile((prefix / "share/icons/hicolor/256x256/apps/app.vistaloom.png").string());
    ASSERT_TRUE(icon) << icon.error();
    EXPECT_EQ(icon->image->pixelSize(), gfx::Size(256, 256));

    // The installed program reads the installed bundle, not the source tree's.
    const auto info = prefix / "share/vistaloom/resources/Info.json";
    auto text = base::files::readTextFile(info);
    ASSERT_TRUE(text);
    const std::string from = "\"CFBundleShortVersionString\": \"3.1.0\"";
    // This must stop the test, because replace() throws when given npos as its position.
    ASSERT_NE(text->find(from), std::string::npos);
    text->replace(text->find(from), from.size(), "\"CFBundleShortVersionString\": \"3.1.0-installed\"");
    ASSERT_TRUE(base::files::writeFileAtomically(info, *text));
    std::vector<std::string> kept;
    // Drops VISTALOOM_RESOURCES from the child's environment, so that an inherited setting cannot
    // influence which bundle the installed program reads.
    for (const std::string& e : env_)
        if (e.rfind("VISTALOOM_RESOURCES=", 0) != 0) kept.push_back(e);
    env_.swap(kept);
    Outcome version = run({"--version"}, (prefix / "bin/vistaloom").string());
    EXPECT_EQ(version.exitCode, 0) << version.errors;
    EXPECT_EQ(version.out, "vistaloom 3.1.0-installed\n");
}

// The window's title names the device by its marketing name, from the device table: every profile
// the program offers has one.
TEST(DeviceTitle, EveryProfileHasAMarketingName) {
    for (const ui::DeviceProfile& p : ui::DeviceProfile::all()) {
        SCOPED_TRACE(p.name);
        auto name = vl::SDiPhoneVersion::deviceName(p.modelIdentifier);
        ASSERT_TRUE(name.has_value()) << p.modelIdentifier;
        // Only a profile marked as a simulator may carry the name "Simulator"; on another profile
        // it would mean the title does not tell the real device.
        if (!p.simulator) {
            EXPECT_NE(*name, "Simulator");
        }
    }
    EXPECT_EQ(vl::SDiPhoneVersion::deviceName("iPhone14,5"), std::optional<std::string>("iPhone 13"));
}

}  // namespace
