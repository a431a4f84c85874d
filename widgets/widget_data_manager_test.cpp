// Storing pictures in the widget lists: names, order, layouts, the size limit, exclusive file
// names within one second, concurrent saves, the completion's answer and the timeline reload.
#include "widgets/widget_data_manager.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <set>

#include "platform/base/dispatch.h"
#include "platform/base/paths.h"
#include "platform/base/settings.h"
#include "platform/gfx/codec.h"
#include "platform/gfx/context.h"
#include "platform/host/harness.h"
#include "platform/services/widget_helper.h"
#include "toolkit/app_group.h"

namespace fs = std::filesystem;

namespace {

// The fill is one plain colour, so a picture is told apart from another by its size alone; the
// tests give pictures different widths for that reason.
gfx::ImagePtr picture(int w, int h) {
    auto b = gfx::Bitmap::create(w, h, gfx::AlphaInfo::NoneSkipLast);
    b->fill(gfx::RGBA8{30, 140, 90, 255});
    return gfx::Image::make(b);
}

// Gives each test a fresh temporary folder as the root of the paths, so that lists and picture
// files start out empty and real ones are left alone. The shared manager is not reset: it lives as
// long as the process and keeps the names it gained from earlier tests, which matters when a new
// test asks it about a name.
class WidgetStore : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp overwrites the six X characters in place, so the string must be writable, and
        // afterwards it holds the real folder name.
        std::string pattern = (fs::temp_directory_path() / "vl-widgets-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        base::paths::setOverrideRoot(root_);
        // The reload count belongs to the process, not to a test; without this reset the exact
        // counts expected below would depend on which tests ran before.
        services::WidgetHelper::resetForTesting();
    }
    void TearDown() override {
        // The override goes first, so that no path still resolves into the folder while it is
        // being removed.
        base::paths::setOverrideRoot({});
        fs::remove_all(root_);
    }

    // Turns the asynchronous save into a plain call. The completion is delivered on the main
    // queue, which this thread has to run itself; a blocking wait here would never see it.
    bool save(std::vector<gfx::ImagePtr> images, vl::WidgetType type) {
        // Empty means that no answer has come yet, which a plain bool could not tell from a
        // reported failure.
        std::optional<bool> result;
        vl::WidgetDataManager::defaultManager().saveToWidgetWithImageArray(std::move(images), type,
                                                                           [&](bool all) { result = all; });
        // The limit of 400 turns makes a completion that never comes a failed expectation instead
        // of a hang.
        for (int i = 0; i < 400 && !result; ++i) base::MainLoop::runUntilIdle(0.05);
        EXPECT_TRUE(result.has_value());
        return result.value_or(false);
    }

    // Synchronizes before reading, so that the check sees what is stored and not an earlier view
    // of it. A missing list reads as an empty one.
    base::Value::Array list(const std::string& key) {
        auto* suite = base::UserDefaults::suite(vl::kAppGroupIdentifier);
        suite->synchronize();
        return suite->arrayForKey(key).value_or(base::Value::Array{});
    }

    // A missing key and a value that is not a string both give "", so a comparison fails cleanly.
    // The entry itself must be a dictionary, because the pointer is used without a check.
    static std::string field(const base::Value& entry, const char* key) {
        const auto* d = entry.dictionary();
        auto it = d->find(key);
        return it == d->end() || !it->second.string() ? "" : *it->second.string();
    }

    fs::path root_;
};

TEST_F(WidgetStore, PicturesEnterNewestFirstWithTheirNamesLayoutsAndOwnFiles) {
    host::testing::Harness h("phone-390");
    ASSERT_TRUE(save({picture(40, 20), picture(41, 20), picture(42, 20)}, 2));
    const auto medium = list("Medium");
    ASSERT_EQ(medium.size(), 3u);
    std::set<std::string> files;
    for (std::size_t i = 0; i < 3; ++i) {
        const std::string name = field(medium[i], "name");
        EXPECT_EQ(name.rfind("Medium", 0), 0u);
        // The name ends in count and position, with the position starting at 1. As the list is
        // newest first, index 0 ends in "-3-3" and index 2 in "-3-1". Cutting four characters
        // works while both numbers have one digit.
        EXPECT_EQ(name.substr(name.size() - 4), "-3-" + std::to_string(3 - i));
        EXPECT_EQ(field(medium[i], "layout"), "8");
        const std::string file = field(medium[i], "filename");
        EXPECT_EQ(file.substr(file.size() - 4), ".jpg");
        EXPECT_TRUE(fs::is_regular_file(base::paths::groupContainerDirectory() / file));
        files.insert(file);
    }
    EXPECT_EQ(files.size(), 3u);   // made within one second, yet no name is shared
    // The third picture is first: 42 pixels wide.
    auto decoded = gfx::imageWithContentsOfFile((base::paths::groupContainerDirectory() / field(medium[0], "filename")).string());
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->pixelSize().width, 42);
    // Three pictures in one call still cause a single reload: it follows the whole batch, not each
    // entry.
    EXPECT_EQ(services::WidgetHelper::reloadCount(), 1u);
}

TEST_F(WidgetStore, TheSizeLimitAndConcurrentSavesAndFailures) {
    host::testing::Harness h("phone-390");
    // 390 points at scale 3: small pictures keep at most 585 pixels on their long side.
    EXPECT_EQ(vl::WidgetDataManager::pictureLimitForType(1), 585);
    // The large kind is not halved: 390 x 3 = 1170.
    EXPECT_EQ(vl::WidgetDataManager::pictureLimitForType(3), 1170);
    ASSERT_TRUE(save({picture(3000, 1500)}, 1));
    const auto small = list("Small");
    ASSERT_EQ(small.size(), 1u);
    EXPECT_EQ(field(small[0], "layout"), "1");
    auto stored = gfx::imageWithContentsOfFile((base::paths::groupContainerDirectory() / field(small[0], "filename")).string());
    ASSERT_TRUE(stored);
    EXPECT_LE(std::max(stored->pixelSize().width, stored->pixelSize().height), 585 * 3);
    // The source is 3000 by 1500, so scaling down has to keep the ratio of 2 to 1, with the long
    // side ending at 585.
    EXPECT_NEAR(stored->size().width / stored->size().height, 2.0, 0.01);
    EXPECT_NEAR(stored->size().width, 585, 0.5);

    // Two saves at once into one list: both lists' entries survive.
    int done = 0;
    auto& manager = vl::WidgetDataManager::defaultManager();
    // Both saves are started before the main loop turns, so their work on the global queue can
    // overlap. The completions run on this thread, which is why the counter needs no lock.
    for (int k = 0; k < 2; ++k)
        manager.saveToWidgetWithImageArray({picture(30, 30), picture(31, 31), picture(32, 32)}, 3, [&](bool ok) {
            EXPECT_TRUE(ok);
            ++done;
        });
    for (int i = 0; i < 400 && done < 2; ++i) base::MainLoop::runUntilIdle(0.05);
    EXPECT_EQ(done, 2);
    // Two saves of three pictures make 6. If one save wrote back a list it had read before the
    // other's change, entries would be missing here.
    EXPECT_EQ(list("Large").size(), 6u);

    // Nothing to store, or no list for the type: false.
    EXPECT_FALSE(save({}, 2));
    EXPECT_FALSE(save({picture(10, 10)}, 9));
    // A null image counts as a picture that was not stored, so the answer is false even though the
    // list of images is not empty.
    EXPECT_FALSE(save({nullptr}, 2));
}

}  // namespace

// ---- Loading, migrating, rewriting and deleting the lists ----

namespace {

using base::Value;
using Dict = base::Value::Dictionary;

// Looked up at each call and not held, as each test runs under its own root folder.
base::UserDefaults& groupSuite() { return *base::UserDefaults::suite(vl::kAppGroupIdentifier); }

// Builds an entry as it is stored. An omitted group or layout leaves the key out altogether, and
// {} passed for the group means omitted, not an empty string. Comparing whole values therefore
// also checks that no extra key was written.
Value entry(const std::string& name, const std::string& filename, std::optional<std::string> group = std::nullopt,
            std::optional<std::string> layout = std::nullopt) {
    Dict d{{"name", name}, {"filename", filename}};
    if (group) d["group"] = *group;
    if (layout) d["layout"] = *layout;
    return Value(d);
}

// Replaces the whole list directly, without the locked edit and without a timeline reload, so the
// reload counts in the tests cover the managers' work alone. A failed assertion leaves this
// helper, not the calling test.
void store(const std::string& key, Value::Array list) { ASSERT_TRUE(groupSuite().set(key, Value(std::move(list)))); }

std::vector<std::string> names(const std::vector<vl::WidgetModelPtr>& models) {
    std::vector<std::string> out;
    for (const auto& m : models) out.push_back(m->name);
    return out;
}

// Reads the names from the suite, not from a manager's memory. Malformed elements keep their place
// in the result: a dictionary without a text name shows as "?", a string as its text in angle
// brackets, anything else as "<other>".
std::vector<std::string> storedNames(const std::string& key) {
    std::vector<std::string> out;
    groupSuite().synchronize();
    for (const Value& v : groupSuite().arrayForKey(key).value_or(Value::Array{}))
        if (const auto* d = v.dictionary()) {
            auto it = d->find("name");
            out.push_back(it != d->end() && it->second.string() ? *it->second.string() : "?");
        } else {
            out.push_back("<" + std::string(v.isString() ? *v.string() : "other") + ">");
        }
    return out;
}

using Names = std::vector<std::string>;

}  // namespace

TEST_F(WidgetStore, LoadsInReverseStoredOrderFirstOfANameAndRewritesAfterADelete) {
    // Newest first, with C twice: the element with filename "3" counts, and the one with "old" is
    // hidden behind it but stays stored.
    store("Medium", {entry("C", "3", "30.jpg,31.jpg"), entry("B", "2", "20.jpg", "9"), entry("A", "1.jpg", {}, "8"),
                     entry("C", "old", "99.jpg")});
    auto medium = vl::WidgetDataManager::initWithType(2);
    medium->loadData();
    EXPECT_EQ(names(medium->dataSource()), (Names{"A", "B", "C"}));
    // The names keep the stored order while the entries are reversed, so the same index in the two
    // lists does not mean the same entry.
    EXPECT_EQ(medium->nameArray(), (Names{"C", "B", "A"}));
    EXPECT_EQ(medium->dataSource()[2]->filename, "3");   // the newer C
    EXPECT_EQ(medium->dataSource()[0]->layout, 8);
    EXPECT_EQ(medium->dataSource()[2]->layout, 0);
    EXPECT_FALSE(medium->dataSource()[0]->group.has_value());
    EXPECT_EQ(medium->dataSource()[1]->type, 2);
    EXPECT_EQ(services::WidgetHelper::reloadCount(), 0u);   // loading alone changes nothing

    medium->deleteWidget(medium->dataSource()[1]);   // B
    // Both C elements remain, since deleting B removes just B and an older element hidden by a
    // deleted entry, and B hid none.
    EXPECT_EQ(storedNames("Medium"), (Names{"C", "A", "C"}));
    EXPECT_EQ(services::WidgetHelper::reloadCount(), 1u);
    // The others keep their fields exactly.
    const auto stored = groupSuite().arrayForKey("Medium").value();
    // Compares the complete dictionaries: the rewrite must not add a "layout" to C, although the
    // loaded model holds 0 for it.
    EXPECT_EQ(stored[0], entry("C", "3", "30.jpg,31.jpg"));
    EXPECT_EQ(stored[1], entry("A", "1.jpg", {}, "8"));
    medium->loadData();
    EXPECT_EQ(names(medium->dataSource()), (Names{"A", "C"}));

    // Deleting C removes the older C it hid as well, so that it does not come back.
    medium->deleteWidget(medium->dataSource()[1]);
    EXPECT_EQ(storedNames("Medium"), (Names{"A"}));
    EXPECT_EQ(services::WidgetHelper::reloadCount(), 2u);
    // The shared manager gained these entries when the per-size manager loaded them, so the delete
    // has to be forwarded for C to vanish there too.
    EXPECT_FALSE(vl::WidgetDataManager::defaultManager().existName("C"));
    EXPECT_TRUE(vl::WidgetDataManager::defaultManager().existName("A"));
}

TEST_F(WidgetStore, MigratesTheLegacyKeysOfEachListOnce) {
    struct Case { vl::WidgetType type; const char* key; std::vector<std::pair<const char*, long>> legacy; };
    const Case cases[] = {
        {1, "Small", {{"PhotoOneSmall", 1}, {"PhotoTwoSmall", 2}, {"PhotoFourSmall", 4}}},
        {2, "Medium", {{"PhotoOneMedium", 8}, {"PhotoTwoMedium", 9}, {"PhotoFourMedium", 11}, {"PhotoNineMedium", 12}}},
        {3, "Large", {{"PhotoOneLarge", 13}, {"PhotoTwoLarge", 14}, {"PhotoFourLarge", 16}, {"PhotoNineLarge", 19}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        services::WidgetHelper::resetForTesting();
        store(c.key, {entry("Kept", "5.jpg", {}, "3")});
        // Numbers the legacy files from 100 in migration order, so the checks below can derive
        // each expected filename from its index.
        long n = 100;
        for (const auto& [key, layout] : c.legacy) ASSERT_TRUE(groupSuite().set(key, Value(std::to_string(n++) + ".jpg")));
        auto m = vl::WidgetDataManager::initWithType(c.type);
        m->loadData();
        Names expected{"Kept"};
        for (const auto& [key, layout] : c.legacy) expected.push_back(key);
        EXPECT_EQ(names(m->dataSource()), expected);
        // Index 0 is the entry that was already stored, so migrated entry i sits at i + 1.
        for (std::size_t i = 0; i < c.legacy.size(); ++i) {
            EXPECT_EQ(m->dataSource()[i + 1]->layout, c.legacy[i].second);
            EXPECT_EQ(m->dataSource()[i + 1]->filename, std::to_string(100 + i) + ".jpg");
        }
        // Stored: the migrated ones first, the last migrated first, then the list as it was.
        Names stored(expected.rbegin(), expected.rend() - 1);
        // The reversed copy stops short of "Kept", which is added back at the end. For "Small"
        // this gives PhotoFourSmall, PhotoTwoSmall, PhotoOneSmall, Kept.
        stored.push_back("Kept");
        EXPECT_EQ(storedNames(c.key), stored);
        EXPECT_EQ(services::WidgetHelper::reloadCount(), 1u);
        // The legacy keys stay; the next load finds the entries and migrates nothing.
        EXPECT_TRUE(groupSuite().stringForKey(c.legacy[0].first).has_value());
        m->loadData();
        EXPECT_EQ(m->dataSource().size(), expected.size());
        EXPECT_EQ(storedNames(c.key), stored);
        // Still 1: a load that migrates nothing does not save, and so does not reload the
        // timelines.
        EXPECT_EQ(services::WidgetHelper::reloadCount(), 1u);
    }
    // The Part's own case: "PhotoFourLarge" alone and no list.
    ASSERT_TRUE(groupSuite().removePersistentDomain());
    ASSERT_TRUE(groupSuite().set("PhotoFourLarge", Value("7.jpg")));
    ASSERT_TRUE(groupSuite().set("PhotoOneLarge", Value("")));   // empty: not migrated
    auto large = vl::WidgetDataManager::initWithType(3);
    large->loadData();
    // One entry, with layout 16 and no group: the list is created from nothing, and the empty
    // legacy value has left no trace.
    EXPECT_EQ(groupSuite().arrayForKey("Large").value(), (Value::Array{entry("PhotoFourLarge", "7.jpg", {}, "16")}));
    // Deleted, it comes back from the legacy key at the next load.
    large->deleteWidget(large->dataSource()[0]);
    // The key still holds an array, now an empty one. Migration goes by the entry's name being
    // absent, so an empty list does not stop the legacy key from being taken again.
    EXPECT_TRUE(groupSuite().arrayForKey("Large").value().empty());
    large->loadData();
    EXPECT_EQ(names(large->dataSource()), (Names{"PhotoFourLarge"}));
}

TEST_F(WidgetStore, CountsNamesAcrossListsAndTheStoredLength) {
    store("Small", {entry("S1", "1.jpg"), entry("S2", "2.jpg"), entry("S3", "3.jpg"), entry("S4", "4.jpg")});
    store("Medium", {entry("M1", "5.jpg")});
    auto& shared = vl::WidgetDataManager::defaultManager();
    struct Case { vl::WidgetType type; long count; };
    // Types 4 and 5 are calendars and share the lists of the small and medium photos, hence 4 and
    // 1 again. Type 3 has a list key with nothing stored under it; 0, 6 and -1 have no key. The
    // argument decides, not the type of the manager asked.
    for (const Case& c : {Case{0, 0}, Case{1, 4}, Case{2, 1}, Case{3, 0}, Case{4, 4}, Case{5, 1}, Case{6, 0}, Case{-1, 0}}) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(shared.maxIndexWithType(c.type), c.count);
    }
    auto small = vl::WidgetDataManager::initWithType(1);
    auto medium = vl::WidgetDataManager::initWithType(2);
    small->loadData();
    medium->loadData();
    for (const char* n : {"S1", "S4", "M1"}) EXPECT_TRUE(shared.existName(n)) << n;
    EXPECT_FALSE(shared.existName("s1"));
    // Names travel from a per-size manager to the shared one, but not across to another per-size
    // manager.
    EXPECT_FALSE(medium->existName("S1"));
    // The shared manager holds the same objects; it never loads by itself.
    EXPECT_EQ(shared.type(), 0);
    // Comparing shared pointers compares addresses, so an equal copy of the model would not pass.
    EXPECT_TRUE(std::find(shared.dataSource().begin(), shared.dataSource().end(), medium->dataSource()[0]) !=
                shared.dataSource().end());
    // Read from the suite, not from memory: another writer's entry counts at once.
    ASSERT_TRUE(vl::editWidgetList("Medium", [](Value::Array& l) { l.insert(l.begin(), entry("M2", "6.jpg")); }));
    EXPECT_EQ(shared.maxIndexWithType(2), 2);
}

TEST_F(WidgetStore, MalformedElementsAndHostileNamesAreSkippedAndKept) {
    // Three of the five elements are malformed: a bare string, a dictionary without a filename,
    // and one whose filename is a number. They stand before and between the valid ones, so a
    // rewrite that dropped or moved them would show.
    store("Small", {Value("not an entry"), entry("Good", "1.jpg"), Value(Dict{{"name", Value("NoFile")}}),
                    Value(Dict{{"name", Value("Num")}, {"filename", Value(std::int64_t(3))}}), entry("Other", "2.jpg")});
    auto small = vl::WidgetDataManager::initWithType(1);
    small->loadData();
    EXPECT_EQ(names(small->dataSource()), (Names{"Other", "Good"}));
    // Index 0 is "Other", the last stored element, because loading reverses the order. Removing it
    // leaves four elements with their indexes unchanged.
    small->deleteWidget(small->dataSource()[0]);
    // The malformed elements are still stored, untouched and in place.
    const auto stored = groupSuite().arrayForKey("Small").value();
    ASSERT_EQ(stored.size(), 4u);
    EXPECT_EQ(stored[0], Value("not an entry"));
    EXPECT_EQ(stored[2], Value(Dict{{"name", Value("NoFile")}}));

    // A list that is not a list is set aside before anything is written over it.
    ASSERT_TRUE(groupSuite().set("Large", Value("garbage")));
    auto large = vl::WidgetDataManager::initWithType(3);
    large->loadData();
    EXPECT_TRUE(large->dataSource().empty());
    ASSERT_TRUE(vl::WidgetDataManager::prependGroupEntry(3, "G", "123", {"1.jpg", "2.jpg"}));
    EXPECT_EQ(storedNames("Large"), (Names{"G"}));
    bool keptAside = false;
    // The key ends in a time that the test cannot know, so it is found by its beginning; rfind
    // with position 0 matches at the start only.
    for (const auto& [key, value] : groupSuite().dictionaryRepresentation())
        if (key.rfind("Large.broken-", 0) == 0) keptAside = value == Value("garbage");
    EXPECT_TRUE(keptAside);

    // Picture names: only digits then ".jpg" or ".png" reach the container.
    struct NameCase { const char* name; bool accepted; };
    // The cases cover a path before or after a valid name, a missing digit, a letter among the
    // digits, and an extension in the wrong spelling or case. None of these files exists, so
    // acceptance depends on the form of the name alone.
    for (const NameCase& c : {NameCase{"123.jpg", true}, {"7.png", true}, {"../x", false}, {"a/b", false},
                              {"1.jpg/..", false}, {"../1.jpg", false}, {".jpg", false}, {"12a.jpg", false},
                              {"1.jpeg", false}, {"", false}, {"1.JPG", false}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(vl::isWidgetPictureName(c.name), c.accepted);
        EXPECT_EQ(vl::widgetPicturePath(c.name).has_value(), c.accepted);
    }
    vl::WidgetModel group;
    group.filename = "555";
    group.group = "1.jpg,,../2.jpg,3.png";
    // The empty member between the two commas is dropped, but "../2.jpg" comes back as stored. The
    // list is not filtered here, so a caller must pass each name through widgetPicturePath before
    // opening a file.
    EXPECT_EQ(group.pictureNames(), (Names{"1.jpg", "../2.jpg", "3.png"}));
    EXPECT_FALSE(group.isSinglePicture());
    vl::WidgetModel single;
    single.filename = "9.png";
    single.group = "1.jpg";
    // A filename containing "png" makes the entry a single picture, and its group is then ignored.
    EXPECT_EQ(single.pictureNames(), (Names{"9.png"}));
}

TEST_F(WidgetStore, AnotherWritersEntriesSurviveALoadThenDelete) {
    store("Medium", {entry("B", "2.jpg"), entry("A", "1.jpg")});
    auto medium = vl::WidgetDataManager::initWithType(2);
    medium->loadData();
    // Meanwhile another process prepends an entry (the suite's file changes under us) ...
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    // The child reports through its exit status and leaves with _exit, so it never runs the
    // fixture's teardown, which would delete the folder the parent still uses.
    if (pid == 0) {
        // A new process's view of the suite: a plain locked edit of the file.
        const bool ok = vl::editWidgetList("Medium", [](Value::Array& l) { l.insert(l.begin(), entry("X", "3.jpg")); });
        ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // Waiting for the child fixes the order: load, foreign edit, delete. The manager's memory is
    // out of date by the time it deletes.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // ... and this one deletes A from what it loaded before.
    medium->deleteWidget(medium->dataSource()[0]);
    // The manager knew only B and A. Writing its memory back would leave B alone and lose X;
    // applying the deletion to the stored list keeps both.
    EXPECT_EQ(storedNames("Medium"), (Names{"X", "B"}));
    EXPECT_EQ(services::WidgetHelper::reloadCount(), 1u);
}

TEST_F(WidgetStore, ReloadsReachObserversThroughTheCounterFile) {
    int seen = 0;
    // The observation lasts as long as the token is held.
    auto token = services::WidgetCenter::observeReloads([&] { ++seen; });
    // Gives a reload up to 200 pauses of 10 ms, about two seconds, to arrive, and drains the main
    // loop after each. It stops early once the count is reached and checks nothing itself.
    auto waitFor = [&](int n) {
        for (int i = 0; i < 200 && seen < n; ++i) {
            ::usleep(10000);
            base::MainLoop::drain();
        }
    };
    services::WidgetHelper::notify();
    waitFor(1);
    EXPECT_EQ(seen, 1);
    // A rewrite by another program: a new file moved into place.
    const fs::path file = services::WidgetCenter::reloadFile();
    // Moving a new file over the old one replaces the file instead of changing its contents, so an
    // observer tied to the old file alone would miss this reload.
    const std::string command = "printf 99 > '" + file.string() + ".new' && mv '" + file.string() + ".new' '" +
                                file.string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    waitFor(2);
    EXPECT_EQ(seen, 2);
    token.reset();
    services::WidgetHelper::notify();
    // That nothing arrives cannot be waited for, so this lets a fixed 200 ms pass after the token
    // is gone before checking that the count is still 2.
    for (int i = 0; i < 20; ++i) {
        ::usleep(10000);
        base::MainLoop::drain();
    }
    EXPECT_EQ(seen, 2);
}
