/*
 * Exercises path locations, whole-file reads and atomic writes against a real file system, with
 * forked children standing in for killed, ended and concurrently starting processes. The fixture
 * gives each of its tests a scratch root. Several tests plant files or folders, make one call,
 * then compare the complete sorted listing of a folder, so a stray temporary file fails them as
 * surely as wrong contents. The override root, the write failpoint and the environment belong to
 * the whole process, so a test that changes one must put it back before another test relies on it.
 * Children leave through _exit and report by exit status or pipe.
 */
#include "platform/base/files.h"
#include "platform/base/atomic_file.h"
#include "platform/base/paths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using base::paths::Path;

namespace {

// A scratch folder with every application location moved under it.
class FilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the six X's in place, so the pattern must be a writable string, and
        // root can be taken from it only after the call.
        std::string pattern = (fs::temp_directory_path() / "vl-files-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root = pattern;
        base::paths::setOverrideRoot(root);
    }
    // Runs even when a failed ASSERT leaves the test body early. A hook left set would fail atomic
    // writes in later tests, and an override left set would point them at a deleted folder, so
    // both are reset before the scratch tree goes.
    void TearDown() override {
        base::testing::setAtomicWriteFailpoint({});
        base::paths::setOverrideRoot({});
        fs::remove_all(root);
    }
    // Sorted because directory_iterator gives no fixed order. Hidden names are listed too, which
    // is how the tests notice a temporary file left behind.
    std::vector<std::string> namesIn(const Path& dir) {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    Path root;
};

// Sets an environment variable for the scope of a test and puts the old value back.
class ScopedEnv {
public:
    // The old value is copied into a string at once, since the pointer getenv returns may not
    // survive the setenv that follows. A null value unsets the variable, which is a different case
    // from setting it to an empty string.
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        value ? ::setenv(name, value, 1) : ::unsetenv(name);
    }
    ~ScopedEnv() { old_ ? ::setenv(name_, old_->c_str(), 1) : ::unsetenv(name_); }

private:
    // Kept as a bare pointer, so the name must outlive this object; the tests pass string
    // literals.
    const char* name_;
    // Empty when the variable was not set before, so the destructor unsets it instead of leaving
    // an empty value.
    std::optional<std::string> old_;
};

}  // namespace

TEST(Paths, PlainPathComponent) {
    struct Case { std::string name; bool plain; };
    // "..." is an ordinary name, as is one with a backslash on a POSIX system. The two names with
    // a NUL byte are built with an explicit length: from a plain literal "\0x" would become "" and
    // "x\0" would become "x", which is a valid name, and the embedded NUL would never be tested.
    const Case cases[] = {
        {"ok.jpg", true},         {"中文.png", true},  {"123456.png", true}, {"...", true},
        {"a\\b", true},           {" leading", true},  {"", false},          {".", false},
        {"..", false},            {"a/b", false},      {"/abs", false},      {"dir/", false},
        {std::string("\0x", 2), false}, {std::string("x\0", 2), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(base::paths::isPlainPathComponent(c.name), c.plain);
        // childPath must agree with isPlainPathComponent in each case: a plain name gives a path
        // exactly one level below the box, with the name unchanged, and any other name gives an
        // error with a message.
        auto child = base::paths::childPath("/box", c.name);
        EXPECT_EQ(child.ok(), c.plain);
        if (c.plain) {
            EXPECT_EQ(child->parent_path(), Path("/box"));
            EXPECT_EQ(child->filename().string(), c.name);
        } else {
            EXPECT_FALSE(child.error().empty());
        }
    }
}

TEST(Paths, LocationsFollowXdgVariablesAndDefaults) {
    // This test does not use the fixture, so it clears the override itself; with one set, the
    // locations would not come from the environment.
    base::paths::setOverrideRoot({});
    ScopedEnv home("HOME", "/home/tester");
    {
        // The inner block restores these three variables at its end, before the outer objects of
        // the same kind set them again for the fallback cases.
        ScopedEnv config("XDG_CONFIG_HOME", "/x/conf");
        ScopedEnv data("XDG_DATA_HOME", "/x/data");
        ScopedEnv cache("XDG_CACHE_HOME", "/x/cache");
        EXPECT_EQ(base::paths::configDirectory(), Path("/x/conf/vistaloom"));
        EXPECT_EQ(base::paths::dataDirectory(), Path("/x/data/vistaloom"));
        EXPECT_EQ(base::paths::groupContainerDirectory(), Path("/x/data/vistaloom/group"));
        EXPECT_EQ(base::paths::cachesDirectory(), Path("/x/cache/vistaloom"));
    }
    // Unset, empty and relative values all fall back to the defaults under $HOME.
    ScopedEnv config("XDG_CONFIG_HOME", nullptr);
    ScopedEnv data("XDG_DATA_HOME", "");
    ScopedEnv cache("XDG_CACHE_HOME", "relative/cache");
    EXPECT_EQ(base::paths::configDirectory(), Path("/home/tester/.config/vistaloom"));
    EXPECT_EQ(base::paths::dataDirectory(), Path("/home/tester/.local/share/vistaloom"));
    EXPECT_EQ(base::paths::cachesDirectory(), Path("/home/tester/.cache/vistaloom"));
}

TEST_F(FilesTest, TemporaryDirectoryIsPrivateToThisProcessAndClearingTouchesNothingElse) {
    const Path runtime = root / "xdg-runtime";
    fs::create_directories(runtime);
    // Points the runtime location into the scratch root before the override is cleared, so the
    // temporary folder is still made inside the tree that TearDown deletes.
    ScopedEnv env("XDG_RUNTIME_DIR", runtime.c_str());
    base::paths::setOverrideRoot({});

    const Path temp = base::paths::temporaryDirectory();
    EXPECT_EQ(temp.parent_path(), runtime / "vistaloom");
    EXPECT_EQ(base::paths::temporaryDirectory(), temp);
    struct stat st {};
    ASSERT_EQ(::stat(temp.c_str(), &st), 0);
    // The mask drops the file type bits of st_mode and leaves the permissions alone.
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // Another process's folder beside ours, and files of ours to clear.
    const Path other = runtime / "vistaloom" / "other-process";
    fs::create_directories(other);
    ASSERT_TRUE(base::files::writeFileAtomically(other / "keep.jpg", std::string_view("x")).ok());
    fs::create_directories(temp / "sub");
    ASSERT_TRUE(base::files::writeFileAtomically(temp / "sub" / "a.jpg", std::string_view("a")).ok());
    ASSERT_TRUE(base::files::writeFileAtomically(temp / "123", std::string_view("b")).ok());

    base::paths::clearTemporaryDirectory();
    EXPECT_TRUE(fs::is_directory(temp));
    // Clearing empties the folder, including the nested "sub", but keeps the folder itself, so a
    // path obtained earlier stays usable.
    EXPECT_TRUE(fs::is_empty(temp));
    EXPECT_TRUE(fs::exists(other / "keep.jpg"));

    // A forked child gets a folder of its own.
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    pid_t child = ::fork();
    // The parent has already asked for its folder, so the child inherits that state through fork
    // and must still notice that it is a different process. It ends with _exit so that exit
    // handlers inherited from the parent do not run in the child.
    if (child == 0) {
        std::string mine = base::paths::temporaryDirectory().string();
        (void)!::write(fds[1], mine.data(), mine.size());
        ::_exit(0);
    }
    ::close(fds[1]);
    char buf[4096];
    // The parent closed its write end first, so if the child dies without writing, this returns 0
    // and the assertion below fails; with that end open it would block forever.
    ssize_t n = ::read(fds[0], buf, sizeof buf);
    ::close(fds[0]);
    ::waitpid(child, nullptr, 0);
    ASSERT_GT(n, 0);
    const Path childTemp(std::string(buf, size_t(n)));
    EXPECT_NE(childTemp, temp);
    EXPECT_EQ(childTemp.parent_path(), runtime / "vistaloom");

    base::paths::setOverrideRoot(root);  // leaving the XDG location removes our folder
    EXPECT_FALSE(fs::exists(temp));

    // Removed at once, with what is in it, for a process that leaves without its exit handlers;
    // the next use makes a new folder.
    const Path first = base::paths::temporaryDirectory();
    // A file inside makes the removal below prove that it takes the contents too.
    ASSERT_TRUE(base::files::writeFileAtomically(first / "edit.jpg", std::string_view("e")).ok());
    base::paths::removeTemporaryDirectory();
    EXPECT_FALSE(fs::exists(first));
    const Path second = base::paths::temporaryDirectory();
    // The name must be new as well, so a path kept from before the removal cannot quietly refer to
    // the new folder.
    EXPECT_NE(second, first);
    EXPECT_TRUE(fs::is_directory(second));
}

// The id of a process that has ended (and been reaped), for names of folders left behind.
long endedProcess() {
    // The wait matters: an ended child that has not been reaped still counts as an existing
    // process, and names carrying its id would not look abandoned.
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return long(child);
}

TEST_F(FilesTest, ARuntimeFolderThatIsALinkOrNotPrivateIsRefusedForTheCacheFallback) {
    // plant puts an unacceptable folder or link where the runtime folder of the application would
    // be; elsewhere is the target for the link case.
    struct Case { const char* what; std::function<void(const Path& app, const Path& elsewhere)> plant; };
    const Case cases[] = {
        {"a symbolic link", [](const Path& app, const Path& elsewhere) { fs::create_directory_symlink(elsewhere, app); }},
        {"open to others", [](const Path& app, const Path&) {
             fs::create_directories(app);
             ::chmod(app.c_str(), 0755);
         }},
        {"another user's", [](const Path& app, const Path&) {
             fs::create_directories(app);
             ::chmod(app.c_str(), 0700);
             // Only root can give a folder away, so the call is skipped for other users, as is the
             // whole case below. The negation before the void cast quiets the warning about an
             // ignored result.
             if (::geteuid() == 0) (void)!::chown(app.c_str(), 65534, 65534);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (std::string(c.what) == "another user's" && ::geteuid() != 0) continue;  // needs root to give a folder away
        const Path box = root / c.what;
        const Path runtime = box / "xdg-runtime";
        const Path elsewhere = box / "elsewhere";
        fs::create_directories(runtime);
        // Made private with 0700 just below, so in the link case the target would pass on its own
        // and the link itself is the one reason for refusal.
        fs::create_directories(elsewhere);
        ::chmod(elsewhere.c_str(), 0700);
        c.plant(runtime / "vistaloom", elsewhere);
        ScopedEnv env("XDG_RUNTIME_DIR", runtime.c_str());
        ScopedEnv cache("XDG_CACHE_HOME", (box / "cache").c_str());
        base::paths::setOverrideRoot({});

        const Path temp = base::paths::temporaryDirectory();
        // The refused runtime folder leads to "tmp" under the cache location, which XDG_CACHE_HOME
        // places in this case's own box.
        EXPECT_EQ(temp.parent_path(), box / "cache" / "vistaloom" / "tmp");
        EXPECT_TRUE(fs::is_directory(temp));
        // Nothing may have been created through the planted link.
        EXPECT_TRUE(fs::is_empty(elsewhere));
        // is_directory follows links, so the second test is needed to look only at a real folder,
        // which must have been left empty.
        if (fs::is_directory(runtime / "vistaloom") && !fs::is_symlink(runtime / "vistaloom")) {
            EXPECT_TRUE(fs::is_empty(runtime / "vistaloom"));
        }
        // Switching the location while the variables are still set also removes the fallback
        // folder, as the next line checks.
        base::paths::setOverrideRoot(root);
        EXPECT_FALSE(fs::exists(temp));
    }

    // With no usable place at all, the path names a place where nothing can be made.
    const Path box = root / "nowhere";
    fs::create_directories(box / "xdg-runtime");
    // The link leads back to the box itself, so anything created through it would show up in the
    // box's own listing, checked below. The cache route is closed by a regular file of that name.
    fs::create_directory_symlink(box, box / "xdg-runtime" / "vistaloom");
    std::ofstream(box / "cache") << "a file where the cache folder would be";
    ScopedEnv env("XDG_RUNTIME_DIR", (box / "xdg-runtime").c_str());
    ScopedEnv cache("XDG_CACHE_HOME", (box / "cache").c_str());
    base::paths::setOverrideRoot({});
    const Path none = base::paths::temporaryDirectory();
    EXPECT_FALSE(base::files::createDirectories(none / "sub", 0700).ok());
    EXPECT_FALSE(base::files::writeFileAtomically(none / "x.png", std::string_view("x")).ok());
    EXPECT_EQ(namesIn(box), (std::vector<std::string>{"cache", "xdg-runtime"}));
    base::paths::setOverrideRoot(root);
}

TEST_F(FilesTest, TemporaryFoldersOfEndedProcessesAreRemovedWhenTheNextOneStarts) {
    const Path parent = root / "runtime" / "vistaloom";
    ASSERT_TRUE(base::files::createDirectories(parent, 0700).ok());
    // The file sits one level down, so removing a planted folder has to be recursive.
    auto plant = [&](const std::string& name) {
        fs::create_directories(parent / name / "sub");
        std::ofstream(parent / name / "sub" / "big.jpg") << "left behind";
        return parent / name;
    };
    const long ended = endedProcess();
    // The names under test are a process id, a dash and eight lowercase hex digits. The uppercase
    // variant further down has the same ended id and is kept, so the match is strict about case.
    const Path gone = plant(std::to_string(ended) + "-0123abcd");
    // The parent of the test process is certain to be a running process other than this one.
    const Path alive = plant(std::to_string(::getppid()) + "-89abcdef");  // a process that exists
    const Path other = plant("other-process");                            // not a name we give
    const Path upper = plant(std::to_string(ended) + "-0123ABCD");
    // A folder of an ended id whose lock is held: a process of another pid namespace still uses it.
    const Path locked = plant(std::to_string(endedProcess()) + "-00000000");
    const int lockFd = ::open(locked.c_str(), O_RDONLY | O_DIRECTORY);
    // A shared lock is enough to mark the folder as in use. It lasts as long as the descriptor is
    // open, so it must be closed before the fork further down: a child would inherit the
    // descriptor and keep the lock alive.
    ASSERT_EQ(::flock(lockFd, LOCK_SH), 0);
    // A link named like a folder of ours is never followed.
    const Path outside = root / "outside";
    fs::create_directories(outside);
    std::ofstream(outside / "keep.jpg") << "x";
    fs::create_directory_symlink(outside, parent / (std::to_string(ended) + "-fedcba98"));

    // The first request for a temporary folder is what triggers the sweep, so everything must be
    // planted before this line.
    const Path mine = base::paths::temporaryDirectory();
    EXPECT_EQ(mine.parent_path(), parent);
    EXPECT_FALSE(fs::exists(gone));
    for (const Path& kept : {alive, other, upper, locked}) EXPECT_TRUE(fs::exists(kept / "sub" / "big.jpg")) << kept;
    EXPECT_TRUE(fs::exists(outside / "keep.jpg"));
    ::close(lockFd);

    // A process starting while we live leaves our folder alone, and now that nobody holds the
    // other folder's lock, removes it.
    const pid_t child = ::fork();
    // An expectation that failed in the child would not reach the parent's results, so the child
    // reports through its exit status: 0 when the parent's folder survived its start, 1 when it
    // did not.
    if (child == 0) {
        base::paths::setOverrideRoot(root);
        (void)base::paths::temporaryDirectory();
        ::_exit(fs::exists(mine) ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE(fs::exists(mine));
    EXPECT_FALSE(fs::exists(locked));  // its lock is gone now, and a new process started
}

TEST_F(FilesTest, AtomicWriteReplacesWholeOrLeavesTheOldFile) {
    const Path file = root / "picture.png";
    ASSERT_TRUE(base::files::writeFileAtomically(file, std::string_view("old contents")).ok());
    // The two writes use the two overloads, text and byte vector, on one path, so the second also
    // covers replacing an existing file.
    ASSERT_TRUE(base::files::writeFileAtomically(file, base::Value::Data{'n', 'e', 'w'}).ok());
    // valueOr turns a failed read into "?", which matches none of the expected texts, so a read
    // error fails the comparison.
    EXPECT_EQ(base::files::readTextFile(file).valueOr("?"), "new");

    base::testing::setAtomicWriteFailpoint([](const fs::path&) { return false; });
    auto failed = base::files::writeFileAtomically(file, std::string_view("never"));
    EXPECT_FALSE(failed.ok());
    // The message has to name the destination the caller asked for, not just the temporary file.
    EXPECT_NE(failed.error().find(file.string()), std::string::npos);
    base::testing::setAtomicWriteFailpoint({});
    EXPECT_EQ(base::files::readTextFile(file).valueOr("?"), "new");
    EXPECT_EQ(namesIn(root), (std::vector<std::string>{"picture.png"}));  // no temporary file left

    auto noFolder = base::files::writeFileAtomically(root / "missing" / "x.jpg", std::string_view("x"));
    EXPECT_FALSE(noFolder.ok());
    EXPECT_FALSE(fs::exists(root / "missing"));
}

TEST_F(FilesTest, PiecewiseAtomicWritesAppearWholeOrNotAtAll) {
    const Path file = root / "export.jpg";
    ASSERT_TRUE(base::files::writeFileAtomically(file, std::string_view("old")).ok());
    {
        // The writer is used in the order open, write as often as needed, commit. The destination
        // keeps its old contents until the commit, which is why the read between the two writes
        // still sees "old".
        base::files::AtomicFileWriter writer;
        ASSERT_TRUE(writer.open(file).ok());
        ASSERT_TRUE(writer.write("first ", 6).ok());
        EXPECT_EQ(base::files::readTextFile(file).valueOr("?"), "old") << "a part is visible";
        ASSERT_TRUE(writer.write("second", 6).ok());
        ASSERT_TRUE(writer.commit().ok());
    }
    EXPECT_EQ(base::files::readTextFile(file).valueOr("?"), "first second");
    {
        // Dropped before its commit, and stopped at the rename: the old file stays, nothing else.
        base::files::AtomicFileWriter writer;
        // No commit follows, so leaving the block destroys the writer with data pending, and the
        // destructor has to discard the temporary file.
        ASSERT_TRUE(writer.open(file).ok());
        ASSERT_TRUE(writer.write("never", 5).ok());
    }
    base::files::AtomicFileWriter stopped;
    ASSERT_TRUE(stopped.open(file).ok());
    ASSERT_TRUE(stopped.write("never", 5).ok());
    // The hook is set just for the commit, the step that renames, and cleared before any check so
    // that a failure below cannot leave it active.
    base::testing::setAtomicWriteFailpoint([](const fs::path&) { return false; });
    const base::Status failed = stopped.commit();
    base::testing::setAtomicWriteFailpoint({});
    EXPECT_FALSE(failed.ok());
    EXPECT_NE(failed.error().find(file.string()), std::string::npos) << failed.error();
    // A failed commit ends the writer: later writes and commits must report errors instead of
    // starting over or touching the destination.
    EXPECT_FALSE(stopped.write("more", 4).ok()) << "a failed writer writes on";
    EXPECT_FALSE(stopped.commit().ok());
    EXPECT_EQ(base::files::readTextFile(file).valueOr("?"), "first second");
    EXPECT_EQ(namesIn(root), (std::vector<std::string>{"export.jpg"}));

    base::files::AtomicFileWriter nowhere;
    EXPECT_FALSE(nowhere.open(root / "missing" / "x.jpg").ok());
    EXPECT_FALSE(nowhere.write("x", 1).ok());
    EXPECT_FALSE(fs::exists(root / "missing"));
}

TEST_F(FilesTest, ABatchLeavesTheFolderFlushToItsCaller) {
    // Written without the folder's flush (or, for a scratch file, without any), a file is as whole
    // and as atomic as any other; the caller then flushes the folder once, and a folder that is
    // not there says so.
    for (const auto flush : {base::files::FolderFlush::ByCaller, base::files::FolderFlush::Never}) {
        // The trace shows the enum's number: 1 for ByCaller, 2 for Never.
        SCOPED_TRACE(int(flush));
        const Path file = root / "piece.jpg";
        ASSERT_TRUE(base::files::writeFileAtomically(file, std::string_view("old"), 0666, flush).ok());
        base::testing::setAtomicWriteFailpoint([](const fs::path&) { return false; });
        EXPECT_FALSE(base::files::writeFileAtomically(file, std::string_view("never"), 0666, flush).ok());
        base::testing::setAtomicWriteFailpoint({});
        EXPECT_EQ(base::files::readTextFile(file).valueOr("?"), "old");
        ASSERT_TRUE(base::files::writeFileAtomically(file, std::string_view("new"), 0666, flush).ok());
        EXPECT_EQ(base::files::readTextFile(file).valueOr("?"), "new");
        EXPECT_EQ(namesIn(root), (std::vector<std::string>{"piece.jpg"}));
        // The next mode then starts by creating the file anew, so creation, a failed replacement
        // and a successful one are covered for both.
        fs::remove(file);
    }
    ASSERT_TRUE(base::files::writeFileAtomically(root / "piece.jpg", std::string_view("new"), 0666, base::files::FolderFlush::ByCaller).ok());
    EXPECT_TRUE(base::files::flushFolder(root).ok());
    const base::Status missing = base::files::flushFolder(root / "missing");
    EXPECT_FALSE(missing.ok());
    EXPECT_NE(missing.error().find("missing"), std::string::npos);
}

TEST_F(FilesTest, LeftoversOfKilledWritesGoWithTheNextWriteIntoTheirFolder) {
    const Path dir = root / "Pictures";
    fs::create_directories(dir);
    // A save killed just before its rename, as a crash would leave it.
    const pid_t child = ::fork();
    // The hook ends the child inside the write, when the temporary file is complete but not yet
    // renamed. Reaching _exit(1) would mean the hook never ran, and the status check in the parent
    // catches that.
    if (child == 0) {
        base::testing::setAtomicWriteFailpoint([](const fs::path&) -> bool { ::_exit(0); });
        (void)base::files::writeFileAtomically(dir / "IMG_0001.jpg", std::string_view("the whole picture"));
        ::_exit(1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const std::vector<std::string> killed = namesIn(dir);
    // Exactly one entry: the temporary file is there and the destination was never created.
    ASSERT_EQ(killed.size(), 1u);
    // Hidden, of no picture type, and short.
    EXPECT_EQ(killed[0].front(), '.');
    EXPECT_TRUE(killed[0].ends_with(".tmp")) << killed[0];
    // With a seven-digit process id and a one-digit counter the name takes 4 + 7 + 1 + 1 + 4 = 17
    // characters, well within the bound.
    EXPECT_LE(killed[0].size(), 32u);

    const long ended = endedProcess();
    const std::string e = std::to_string(ended);
    const std::string live = std::to_string(::getppid());
    auto plant = [&](const std::string& name, int daysOld = 0) {
        std::ofstream(dir / name) << "left";
        if (daysOld > 0) {
            // Sets access and modification time back by whole days of 86,400 seconds; 2 days gives
            // 172,800 seconds. With the default of 0 the file keeps its fresh times.
            const timespec times[2] = {{::time(nullptr) - daysOld * 86400, 0}, {::time(nullptr) - daysOld * 86400, 0}};
            ::utimensat(AT_FDCWD, (dir / name).c_str(), times, 0);
        }
    };
    const std::vector<std::string> stale = {
        ".vl-" + e + "-7.tmp",
        ".IMG_0002.jpg.tmp-" + e + "-0",                // the earlier name, with its writer's id
        ".vl-0123456789abcdef.tmp-" + e + "-3",         // the earlier name of a long one
    };
    for (const auto& name : stale) plant(name);
    // This name carries no process id, so age has to decide: two days old is removed, while the
    // same form in the kept list, made just now, stays.
    plant(".IMG_0003.JPG.tmp-aB3xY9", 2);               // the picture writer's earlier name, days old
    // The last ones come close to the pattern without matching it: no leading dot, no numbers, an
    // empty process id, or an empty counter. None may be deleted, since they could be the user's
    // own files.
    const std::vector<std::string> kept = {
        ".vl-" + live + "-7.tmp",                       // a write of a process that runs
        ".IMG_0004.jpg.tmp-aB3xY9",                     // maybe a write in progress
        ".hidden", ".vl-notes.tmp", "photo.tmp", ".vl--1.tmp", ".vl-12-.tmp",
    };
    for (const auto& name : kept) plant(name);
    plant(".notes.txt.tmp-aB3xY9", 2);                  // not a picture: not ours
    // A write in progress in another pid namespace: its id means nothing here, but it holds its lock.
    const std::string locked = ".vl-" + std::to_string(endedProcess()) + "-8.tmp";
    plant(locked);
    const int lockFd = ::open((dir / locked).c_str(), O_RDONLY);
    // The process id in the name has ended, so the lock alone protects this file. It is released
    // only after the write that sweeps the folder.
    ASSERT_EQ(::flock(lockFd, LOCK_EX), 0);
    // A link or a folder named like ours is not a file of ours.
    std::ofstream(root / "outside.jpg") << "x";
    // Neither the link nor its target may be removed: the link is in the expected listing and the
    // target is checked on its own at the end.
    fs::create_symlink(root / "outside.jpg", dir / (".vl-" + e + "-9.tmp"));
    fs::create_directory(dir / (".vl-" + e + "-10.tmp"));

    ASSERT_TRUE(base::files::writeFileAtomically(dir / "IMG_0005.jpg", std::string_view("next")).ok());
    ::close(lockFd);
    // The listing must match exactly, so the planted stale files, and the one the killed child
    // left, have to be gone while each kept entry is still there.
    std::vector<std::string> expected = kept;
    expected.insert(expected.end(), {".notes.txt.tmp-aB3xY9", locked, ".vl-" + e + "-9.tmp", ".vl-" + e + "-10.tmp",
                                     "IMG_0005.jpg"});
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(namesIn(dir), expected);
    EXPECT_TRUE(fs::exists(root / "outside.jpg"));
}

TEST_F(FilesTest, TheLongestLegalNamesCanBeWritten) {
    // 255 bytes is the usual limit for one name, so a temporary name made by adding a suffix to
    // the destination's would not fit for the longest ones.
    for (std::size_t length : {100u, 199u, 200u, 201u, 250u, 254u, 255u}) {
        SCOPED_TRACE(length);
        const Path dir = root / ("n" + std::to_string(length));
        fs::create_directories(dir);
        // Four characters go to the extension: length 255 gives 251 letters and ".jpg".
        const std::string name = std::string(length - 4, 'a') + ".jpg";
        ASSERT_TRUE(base::files::writeFileAtomically(dir / name, std::string_view("first")).ok());
        // The second write takes the replacing path, so long names are covered both for a new file
        // and for an existing one.
        auto again = base::files::writeFileAtomically(dir / name, std::string_view("second"));
        ASSERT_TRUE(again.ok()) << again.error();
        EXPECT_EQ(base::files::readTextFile(dir / name).valueOr("?"), "second");
        EXPECT_EQ(namesIn(dir), std::vector<std::string>{name});
    }
}

TEST_F(FilesTest, ReadFileRefusesWhatItShouldNotRead) {
    const Path small = root / "small.bin";
    ASSERT_TRUE(base::files::writeFileAtomically(small, std::string_view("0123456789")).ok());
    ASSERT_EQ(::mkfifo((root / "pipe").c_str(), 0600), 0);
    fs::create_directories(root / "folder");

    // The limit is inclusive: ten bytes pass with a limit of 10 and are refused with 9 in the
    // first case below.
    EXPECT_EQ(base::files::readFile(small, 10).valueOr({}).size(), 10u);
    struct Case { Path path; std::size_t limit; const char* expectedText; };
    const Case cases[] = {
        {small, 9, "larger than the limit of 9 bytes"},
        {root / "absent", 100, "No such file"},
        {root / "folder", 100, "is a folder"},
        {root / "pipe", 100, "not a regular file"},  // must not block waiting for a writer
    };
    // Each refusal must give its own reason, so the message is checked as well as the failure. An
    // ordinary blocking open of the pipe would hang here, as no writer ever opens it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.string());
        auto r = base::files::readFile(c.path, c.limit);
        ASSERT_FALSE(r.ok());
        EXPECT_NE(r.error().find(c.expectedText), std::string::npos) << r.error();
    }
    // A file larger than its stated size (procfs states none) is read whole, within the limit.
    const auto status = base::files::readTextFile("/proc/self/status");
    ASSERT_TRUE(status.ok()) << status.error();
    EXPECT_NE(status->find("Name:"), std::string::npos);
    EXPECT_GT(status->size(), 100u);
    // The contents can change length between two reads, so the limit leaves 4096 bytes of room
    // above the first size.
    EXPECT_EQ(base::files::readTextFile("/proc/self/status", status->size() + 4096).valueOr("").substr(0, 5), "Name:");
    // The stated size gives no warning here, so the limit has to be enforced on the bytes actually
    // read.
    const auto limited = base::files::readTextFile("/proc/self/status", 10);
    ASSERT_FALSE(limited.ok());
    EXPECT_NE(limited.error().find("larger than the limit of 10 bytes"), std::string::npos) << limited.error();
}

TEST_F(FilesTest, CreateRemoveAndExists) {
    const Path deep = root / "a" / "b" / "c";
    ASSERT_TRUE(base::files::createDirectories(deep, 0700).ok());
    EXPECT_TRUE(base::files::isDirectory(deep));
    EXPECT_TRUE(base::files::createDirectories(deep).ok());  // already there
    ASSERT_TRUE(base::files::writeFileAtomically(deep / "f", std::string_view("x")).ok());
    // "f" is a regular file, so no folder can be made below it and the call must fail instead of
    // replacing it.
    EXPECT_FALSE(base::files::createDirectories(deep / "f" / "g").ok());  // a file in the way

    EXPECT_TRUE(base::files::exists(deep / "f"));
    // The tree still holds nested folders and a file, so this covers recursive removal; the repeat
    // below shows that the result means "nothing is left", not "something was deleted".
    EXPECT_TRUE(base::files::remove(root / "a"));
    EXPECT_FALSE(base::files::exists(root / "a"));
    EXPECT_TRUE(base::files::remove(root / "a"));  // nothing there is fine
}

TEST(Files, MakeUniqueNamesDifferWithinOneTickAcrossThreads) {
    const std::string stamp = "7345678912345";
    // Sized before the threads start, so the references they hold stay valid, and each thread
    // appends to its own list without a lock.
    std::vector<std::vector<std::string>> made(4);
    std::vector<std::thread> threads;
    for (auto& list : made)
        threads.emplace_back([&list, &stamp] {
            for (int i = 0; i < 1000; ++i) list.push_back(base::files::makeUnique(stamp));
        });
    for (auto& t : threads) t.join();
    std::set<std::string> all;
    for (const auto& list : made)
        for (const auto& name : list) {
            // Searching backwards from position 0 can match only at the start, so this checks that
            // the stamp is the prefix.
            EXPECT_EQ(name.rfind(stamp, 0), 0u);
            EXPECT_EQ(name.find_first_not_of("0123456789"), std::string::npos);
            all.insert(name);
        }
    // The set drops duplicates, so 4 threads times 1000 calls must leave 4000 names. That is below
    // the 10,000 calls after which the four-digit number repeats, so any loss means two threads
    // were given the same number.
    EXPECT_EQ(all.size(), 4000u);
}
