// The three built plug-in programs, run as a widget configuration would run them.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/base/files.h"
#include "platform/base/value.h"

// Runs the built plug-in programs as real child processes and checks their exit codes, their
// output and what they leave on disk. The fixture gives each test its own home directory; a test
// stores a suite there with writeSuite, starts a program through run, and hands the captured
// standard output to identifiers or to the JSON parser. The suite has to be written before run,
// because the child reads it from disk by itself. The last test looks at the libraries that ldd
// lists for the same programs.
extern char** environ;

namespace fs = std::filesystem;

namespace {

// An exitCode of -1 means that the program did not start or was ended by a signal. A normal exit
// gives 0 to 255, so the two cannot be confused.
struct ProgramResult {
    int exitCode = -1;
    std::string out, errors;
};

class StyleOptionsProgram : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test name keep tests that run at the same time in separate
        // directories.
        home_ = fs::temp_directory_path() / ("vl-style-options-" + std::to_string(::getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Process ids are reused, so files of an earlier, interrupted run could still be here.
        fs::remove_all(home_);
        // This creates home_ as well, which run needs for its input and output files. The suite
        // file itself does not exist until writeSuite is called.
        fs::create_directories(group());
    }
    void TearDown() override { fs::remove_all(home_); }

    // This path lies under the XDG_DATA_HOME that run gives the child, so the two must change
    // together.
    fs::path group() const { return home_ / ".local/share/vistaloom/group"; }
    fs::path suiteFile() const { return group() / "group.app.vistaloom.json"; }

    void writeSuite(const std::string& text) const {
        ASSERT_TRUE(base::files::writeFileAtomically(suiteFile(), text).ok());
    }

    ProgramResult run(const char* program, std::vector<std::string> args, const std::string& input = {}) const {
        // The pointers in argv point into these strings, so the vector must be complete before
        // they are taken; growing it later would move the strings.
        std::vector<std::string> all{program};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<std::string> env{"HOME=" + home_.string(), "XDG_CONFIG_HOME=" + (home_ / ".config").string(),
                                     "XDG_DATA_HOME=" + (home_ / ".local/share").string(),
                                     "XDG_CACHE_HOME=" + (home_ / ".cache").string()};
        // Inherited HOME and XDG_ entries are left out, so each of these names occurs once and the
        // child works with the test's directories instead of the user's. The rest, such as PATH,
        // passes through.
        for (char** e = environ; *e; ++e) {
            const std::string entry = *e;
            const std::string key = entry.substr(0, entry.find('='));
            if (key != "HOME" && key.rfind("XDG_", 0) != 0) env.push_back(entry);
        }
        std::vector<char*> envp;
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        const fs::path outPath = home_ / "out.txt", errPath = home_ / "err.txt";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        const fs::path inPath = home_ / "in.txt";
        // With no input the file is empty, so a child that reads standard input meets the end at
        // once and does not wait for a terminal.
        EXPECT_TRUE(base::files::writeFileAtomically(inPath, input).ok());
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, inPath.c_str(), O_RDONLY, 0);
        // Output goes to files and not to pipes, so the parent can wait first and read later
        // without a full pipe blocking the child. O_TRUNC matters because one test calls run
        // several times with the same files.
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ProgramResult r;
        pid_t pid = 0;
        if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0) {
            int status = 0;
            waitpid(pid, &status, 0);
            r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        // The files are read after waitpid, when the child has written everything. A file that
        // cannot be read counts as empty text.
        r.out = base::files::readTextFile(outPath).valueOr("");
        r.errors = base::files::readTextFile(errPath).valueOr("");
        return r;
    }

    // The identifiers of an options line, checking its shape on the way.
    static std::vector<std::string> identifiers(const std::string& line, const std::string& intent) {
        std::vector<std::string> ids;
        // line.back() below needs at least one character, so empty output is reported here.
        if (line.empty()) {
            ADD_FAILURE() << "no options line";
            return ids;
        }
        EXPECT_EQ(line.back(), '\n');
        EXPECT_EQ(line.find('\n'), line.size() - 1) << "one line";
        auto parsed = base::Value::fromJSON(line);
        EXPECT_TRUE(parsed.has_value()) << line;
        // EXPECT_TRUE records a failure but goes on, so this return keeps the lines below from
        // using a missing value.
        if (!parsed) return ids;
        EXPECT_EQ(parsed->find("intent")->stringValue(), intent);
        EXPECT_EQ(parsed->find("parameter")->stringValue(), "widgetStyle");
        const auto* sections = parsed->find("sections")->array();
        EXPECT_EQ(sections->size(), 1u);
        EXPECT_TRUE(sections->at(0).find("title")->isNull());
        for (const auto& item : *sections->at(0).find("items")->array()) {
            EXPECT_EQ(item.find("identifier")->stringValue(), item.find("displayString")->stringValue());
            ids.push_back(item.find("identifier")->stringValue());
        }
        return ids;
    }

    fs::path home_;
};

// Both arrays are indexed by the family number, 0 small, 1 medium, 2 large, and must keep that
// order.
const char* const kPrograms[] = {VL_STYLE_OPTIONS_SMALL, VL_STYLE_OPTIONS_MEDIUM, VL_STYLE_OPTIONS_LARGE};
const char* const kIntents[] = {"SmallWidgetIntent", "MediumWidgetIntent", "LargeWidgetIntent"};

TEST_F(StyleOptionsProgram, EachSizeOffersItsOwnStoredListAfreshOnEveryCall) {
    // Large has no array here, so its two legacy keys are offered, while Medium keeps its stored
    // order, m2 before m1.
    writeSuite(R"({"Small":[{"name":"s1","filename":"1.jpg","layout":"1"}],
                   "Medium":[{"name":"m2","filename":"2.jpg"},{"name":"m1","filename":"1700","group":"a.jpg,b.jpg"}],
                   "PhotoOneLarge":"L.jpg","PhotoFourLarge":"F.jpg"})");
    const std::vector<std::string> expected[] = {{"s1"}, {"m2", "m1"}, {"PhotoOneLarge", "PhotoFourLarge"}};
    for (int family = 0; family < 3; ++family) {
        SCOPED_TRACE(kIntents[family]);
        const ProgramResult r = run(kPrograms[family], {"options"});
        EXPECT_EQ(r.exitCode, 0) << r.errors;
        EXPECT_EQ(identifiers(r.out, kIntents[family]), expected[family]);
    }
    // The application stores a new entry: the next call sees it.
    writeSuite(R"({"Medium":[{"name":"new","filename":"3.jpg"},{"name":"m2","filename":"2.jpg"}]})");
    EXPECT_EQ(identifiers(run(kPrograms[1], {"options", "--intent", "-"}, R"({"parameters":{"showDate":1}})").out, kIntents[1]),
              (std::vector<std::string>{"new", "m2"}));
    // The rewritten suite has no "Small" key and no legacy keys, so the small size falls back to
    // its one nameless option.
    EXPECT_EQ(identifiers(run(kPrograms[0], {"options"}).out, kIntents[0]), (std::vector<std::string>{""}));
}

TEST_F(StyleOptionsProgram, ABrokenSuiteIsReadAsEmptyAndLeftByteForByte) {
    const std::string broken = "{\"Medium\":[{\"name\":\"m\"}";  // cut short
    writeSuite(broken);
    // The time is compared too, since rewriting the file with the same bytes would pass the
    // content check.
    const auto before = fs::last_write_time(suiteFile());
    const ProgramResult r = run(kPrograms[1], {"options"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(identifiers(r.out, kIntents[1]), (std::vector<std::string>{""}));
    EXPECT_NE(r.errors.find("warning"), std::string::npos) << r.errors;
    EXPECT_EQ(base::files::readTextFile(suiteFile()).valueOr(""), broken);
    EXPECT_EQ(fs::last_write_time(suiteFile()), before);
    std::vector<std::string> names;
    // A lock file or a backup copy would show up as a second name in this listing.
    for (const auto& entry : fs::directory_iterator(group())) names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, (std::vector<std::string>{"group.app.vistaloom.json"})) << "no lock file, nothing set aside";
}

TEST_F(StyleOptionsProgram, DescribeNamesBothParametersAndBadCommandsExitTwo) {
    const ProgramResult d = run(kPrograms[2], {"describe"});
    EXPECT_EQ(d.exitCode, 0);
    auto parsed = base::Value::fromJSON(d.out);
    ASSERT_TRUE(parsed.has_value()) << d.out;
    const auto* parameters = parsed->find("parameters")->array();
    ASSERT_EQ(parameters->size(), 2u);
    EXPECT_EQ(parameters->at(0).find("type")->stringValue(), "LargeStyle");
    EXPECT_EQ(parameters->at(1).find("name")->stringValue(), "showDate");

    const fs::path intent = home_ / "intent.json";
    ASSERT_TRUE(base::files::writeFileAtomically(intent, std::string(R"({"intent":"LargeWidgetIntent"})")).ok());
    // The same intent file is refused by the small program and accepted by the large one, so the
    // exit code depends on the size and not on the file.
    EXPECT_EQ(run(kPrograms[0], {"options", "--intent", intent.string()}).exitCode, 2);
    EXPECT_EQ(run(kPrograms[2], {"options", "--intent", intent.string()}).exitCode, 0);
    EXPECT_EQ(run(kPrograms[1], {"frobnicate"}).exitCode, 2);
    EXPECT_EQ(run(kPrograms[1], {}).exitCode, 2);
}

TEST_F(StyleOptionsProgram, TheProgramsLoadNoGraphicsLibrary) {
    for (const char* program : kPrograms) {
        SCOPED_TRACE(program);
        std::string libraries;
        FILE* pipe = ::popen(("ldd '" + std::string(program) + "'").c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, pipe)) libraries += buffer;
        EXPECT_EQ(::pclose(pipe), 0);
        // This shows that ldd really listed something; on empty output the two checks below would
        // pass without proving anything.
        EXPECT_NE(libraries.find("libc.so"), std::string::npos) << libraries;
        EXPECT_EQ(libraries.find("Qt"), std::string::npos) << libraries;
        EXPECT_EQ(libraries.find("libGL"), std::string::npos) << libraries;
    }
}

}  // namespace
