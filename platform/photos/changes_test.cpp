/*
 * Runs photo-library changes against a library folder on disk and checks what lands there. A
 * typical test makes requests inside a change block, keeps their placeholders, waits for the
 * outcome, then turns the placeholders into assets and compares these with the requests, the files
 * in the folder and the change's error. Placeholders have no identifier until the change has
 * committed, so the lookups come after the wait. Metadata is also read with exiftool, so that the
 * library's own reader is not the sole witness. The clock, time zone, write failpoint, log sink
 * and authorisation are settings shared by the process, so a test that changes one puts it back or
 * leaves that to the fixture.
 */
#include "platform/photos/changes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <thread>

#include "platform/base/clock.h"
#include "platform/base/dates.h"
#include "platform/base/dispatch.h"
#include "platform/base/log.h"
#include "platform/photos/request_test_support.h"
#include "platform/photos/resource.h"
#include "platform/photos/video.h"

namespace photos {
namespace {

namespace fs = std::filesystem;

// Seconds since the reference date of a local "YYYY:MM:DD HH:MM:SS" with its "+HH:MM" offset.
double exifInstant(const std::string& when, const std::string& offset) {
    // Zeroed first, because strptime fills in just the fields its format names.
    std::tm tm{};
    // A string that does not parse gives -1, which matches none of the instants the tests expect,
    // so the comparison in the caller fails.
    if (!strptime(when.c_str(), "%Y:%m:%d %H:%M:%S", &tm)) return -1;
    // timegm reads the fields as if they were UTC; the zone's offset is taken off at the end.
    const double local = double(timegm(&tm));
    int oh = 0, om = 0;
    char sign = '+';
    if (std::sscanf(offset.c_str(), "%c%d:%d", &sign, &oh, &om) != 3) return -1;
    // The sign applies to hours and minutes together: "+09:00" gives 32400 seconds, "-03:30" gives
    // -12600.
    const double off = (oh * 3600 + om * 60) * (sign == '-' ? -1 : 1);
    // East of UTC the local clock is ahead, so the offset is subtracted. The constant is the
    // number of seconds from the Unix epoch to the reference date at the start of 2001.
    return local - off - 978307200.0;
}

// Every test starts with an open library that holds one picture in a "Trips" folder. That picture
// is the 1 in the asset counts and the one album that the tests find. The fixture also gathers the
// identifiers of assets inserted after the opening scan.
class ChangesTest : public testing::LibraryFixture {
protected:
    void SetUp() override {
        LibraryFixture::SetUp();
        // Written before the library opens, so that the opening scan finds it and it is not
        // mistaken for an asset that a change has added.
        testing::writeBytes(root / "Trips" / "beach.jpg", testing::jpegWithOrientation(*testing::markedPicture(64, 48), 1));
        openLibrary();
        // The queue is serial, so an empty block run on it returns after the work queued earlier.
        // Registering the observer before this point could put the beach picture's identifier into
        // the inserted list.
        library().queue().sync([] {});   // the opening scan's notice has been delivered
        observer = library().registerChangeObserver([this](const LibraryChange& change) {
            heard.signal([&] { inserted.insert(inserted.end(), change.insertedIdentifiers.begin(),
                                               change.insertedIdentifiers.end()); });
        });
    }
    // The observer goes first, since its callback uses members of this object. The clock and the
    // failpoint are static settings that would otherwise carry over into the next test.
    void TearDown() override {
        observer.reset();
        base::Clock::setManual(false);
        base::testing::setAtomicWriteFailpoint({});
        LibraryFixture::TearDown();
    }

    // Every file in the Vistaloom folder, hidden ones too.
    std::vector<std::string> savedFiles() {
        // With an error_code, a folder that does not exist yet gives an empty list instead of an
        // exception; a test whose saves have all failed may see that.
        std::vector<std::string> names;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(library().vistaloomFolder(), ec)) names.push_back(e.path().filename());
        // Directory order is unspecified; sorting makes the list repeatable.
        std::sort(names.begin(), names.end());
        return names;
    }

    // Call it after the change has committed, with placeholders whose requests succeeded, since
    // the others have an empty identifier. The tests index the result by position, so they rely on
    // the fetch returning assets in the order of the identifiers given.
    std::vector<Asset> assetsFor(const std::vector<ObjectPlaceholderPtr>& placeholders) {
        std::vector<std::string> ids;
        for (const auto& p : placeholders) ids.push_back(p->localIdentifier());
        return library().fetchAssetsWithLocalIdentifiers(ids).objects();
    }

    // Declared before the two members its callback writes to, so it would be destroyed after them;
    // TearDown therefore resets it explicitly.
    ChangeObserverToken observer;
    testing::Waiter heard;
    std::vector<std::string> inserted;   // guarded by heard's mutex
};

// Covers three ways to supply a picture in one change: an in-memory image with a location, encoded
// bytes with an orientation, and a file with its own date. The results are checked in the index,
// in the files, and again from a newly built index.
TEST_F(ChangesTest, ThreeAssetsLandInOrderWithTheirDatesAndMetadataInTheFiles) {
    const double start = 740000000.25;   // 2024-06-12, a quarter second past
    // With the clock frozen, "now" is the same for the whole block, so the step that keeps default
    // dates increasing can be checked exactly.
    base::Clock::setManual(true, start);
    // Local times in the files are the process time zone's, with its offset.
    const std::string zone = base::TimeZone::defaultId();
    ASSERT_TRUE(base::TimeZone::setDefault("Asia/Tokyo"));
    // Restores the zone from its destructor, because a failed ASSERT returns from the test at once
    // and would skip a plain call at the end.
    struct RestoreZone {
        std::string id;
        ~RestoreZone() { base::TimeZone::setDefault(id); }
    } restoreZone{zone};
    const fs::path outside = tmp / "export.png";
    testing::writeBytes(outside, gfx::encodePNG(*testing::markedPicture(30, 20)));
    // Taken before the change and compared with the file afterwards, to show that the source was
    // copied and not altered.
    const auto outsideBytes = *base::files::readFile(outside);
    const Location paris{48.858370, 2.294481, 35.5};
    const base::Date older{600000000.0};

    std::vector<ObjectPlaceholderPtr> placeholders;
    testing::Waiter done;
    bool success = false;
    // Both functions run on the library's queue while this thread goes on, so the locals they
    // capture by reference have to stay alive until the wait below has returned.
    performChanges(
        [&] {
            auto a = AssetCreationRequest::creationRequestForAssetFromImage(testing::markedPicture(300, 200));
            a->location = paris;
            auto b = AssetCreationRequest::creationRequestForAsset();
            // Orientation 6 means the stored pixels are turned by a quarter: 40 x 30 as stored is
            // 30 x 40 as shown, which are the sizes expected below.
            b->addResource(AssetResourceType::Photo, testing::jpegWithOrientation(*testing::markedPicture(40, 30), 6));
            auto c = AssetCreationRequest::creationRequestForAssetFromImageAtFileURL(outside);
            // Earlier than the dates of the two requests before it, to show that an explicit date
            // is kept even when it breaks the increasing order.
            c->creationDate = older;
            placeholders = {a->placeholderForCreatedAsset(), b->placeholderForCreatedAsset(),
                            c->placeholderForCreatedAsset()};
        },
        [&](bool ok, const ChangeError& error) {
            EXPECT_FALSE(error.failed()) << error.message;
            done.signal([&] { success = ok; });
        });
    ASSERT_TRUE(done.waitFor(1));
    ASSERT_TRUE(success);
    // The observer's notice is separate from the completion, so it has a wait of its own.
    ASSERT_TRUE(heard.waitFor(1));

    const std::vector<Asset> assets = assetsFor(placeholders);
    ASSERT_EQ(assets.size(), 3u);
    {
        std::lock_guard lock(heard.mutex());
        EXPECT_EQ(inserted, (std::vector<std::string>{assets[0].localIdentifier, assets[1].localIdentifier,
                                                      assets[2].localIdentifier}));
    }
    // Dates: "now" for those without one, strictly increasing; the given one kept.
    EXPECT_DOUBLE_EQ(assets[0].creationDate.sinceReferenceDate, start);
    // The second default date is one millisecond after the first: 740000000.25 becomes
    // 740000000.251.
    EXPECT_DOUBLE_EQ(assets[1].creationDate.sinceReferenceDate, start + 0.001);
    EXPECT_EQ(assets[2].creationDate, older);
    ASSERT_TRUE(assets[0].location.has_value());
    // Compared with a tolerance, since the coordinate need not come back from storage as the
    // identical double; a millionth of a degree is about a tenth of a metre.
    EXPECT_NEAR(assets[0].location->latitude, paris.latitude, 1e-6);
    EXPECT_FALSE(assets[1].location.has_value());
    // The sideways picture's data is kept as it was given, orientation and all.
    EXPECT_EQ(assets[1].orientation, 6);
    EXPECT_EQ(assets[1].pixelWidth, 30);
    EXPECT_EQ(assets[1].pixelHeight, 40);

    // New plain names in the Vistaloom folder; the source file is untouched.
    // "VL_20240612_093320_0001.jpg"
    auto plainNewName = [](const std::string& n) {
        // Each 'd' stands for a digit and other characters for themselves. The pattern has 24
        // characters including the dot, so a name with its three-letter extension has 27. The
        // length is checked first, which keeps the indexing below within the name.
        const std::string pattern = "VL_dddddddd_dddddd_dddd.";
        if (n.size() != pattern.size() + 3 || (n.substr(n.size() - 3) != "jpg" && n.substr(n.size() - 3) != "png"))
            return false;
        for (std::size_t i = 0; i < pattern.size(); ++i)
            if (pattern[i] == 'd' ? !std::isdigit(static_cast<unsigned char>(n[i])) : n[i] != pattern[i]) return false;
        return true;
    };
    // Paths are quoted for the shell and listed in request order, so entry i of exiftool's output
    // belongs to assets[i].
    std::string files;
    for (const Asset& a : assets) {
        EXPECT_EQ(a.filePath.parent_path(), library().vistaloomFolder());
        EXPECT_TRUE(plainNewName(a.filename)) << a.filename;
        files += " '" + a.filePath.string() + "'";
    }
    EXPECT_EQ(assets[2].originalFilename, "export.png");
    EXPECT_EQ(*base::files::readFile(outside), outsideBytes);

    // What another program reads in the files.
    const std::string json = testing::runCommand(
        "exiftool -j -n -DateTimeOriginal -OffsetTimeOriginal -SubSecTimeOriginal -GPSLatitude -GPSLongitude "
        "-GPSAltitude" + files + " 2>/dev/null");
    auto parsed = base::Value::fromJSON(json);
    // Stops here when exiftool gave no usable output, since the loop below indexes three entries.
    ASSERT_TRUE(parsed && parsed->array() && parsed->size() == 3) << json;
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const base::Value& tags = (*parsed->array())[i];
        const double when = exifInstant(tags.find("DateTimeOriginal")->stringValue(),
                                        tags.find("OffsetTimeOriginal")->stringValue());
        EXPECT_EQ(tags.find("OffsetTimeOriginal")->stringValue(), "+09:00");
        // Rounded to whole milliseconds because a value such as 740000000.251 has no exact binary
        // form and truncation could lose one. DateTimeOriginal holds whole seconds, so it is
        // compared with ms / 1000 and the remainder is left to the sub-second tag.
        const long long ms = std::llround(assets[i].creationDate.sinceReferenceDate * 1000);
        EXPECT_DOUBLE_EQ(when, double(ms / 1000));
        // Adding 1000 and dropping the first character keeps leading zeros: 250 becomes "1250" and
        // then "250", while the whole-second date of the third asset gives "1000" and then "000".
        EXPECT_EQ(tags.find("SubSecTimeOriginal")->stringValue(), std::to_string(ms % 1000 + 1000).substr(1));
        // One request had a location; the files of the other two must carry no latitude at all,
        // not a zero one.
        if (i == 0) {
            EXPECT_NEAR(tags.find("GPSLatitude")->doubleValue(), paris.latitude, 1e-6);
            EXPECT_NEAR(tags.find("GPSLongitude")->doubleValue(), paris.longitude, 1e-6);
            EXPECT_NEAR(tags.find("GPSAltitude")->doubleValue(), paris.altitude, 0.01);
        } else {
            EXPECT_FALSE(tags.contains("GPSLatitude"));
        }
    }

    // A rebuilt index reads the same dates (to the second) and places back from the files.
    library().close();
    // The index folder is a new one, so the dates and places checked below cannot come from the
    // earlier index.
    ASSERT_TRUE(library().open(root, tmp / "rebuilt", false).ok());
    library().rescanNow();
    for (const Asset& before : assets) {
        SCOPED_TRACE(before.filename);
        Asset after = assetNamed(before.filename);
        EXPECT_NEAR(after.creationDate.sinceReferenceDate, before.creationDate.sinceReferenceDate, 1.0);
        EXPECT_EQ(after.location.has_value(), before.location.has_value());
        if (after.location) {
            EXPECT_NEAR(after.location->longitude, paris.longitude, 1e-6);
        }
    }
}

// Of the five requests, those at positions 1, 2 and 3 cannot be carried out: bytes that are no
// picture, a file that does not exist, and a request without resources. They sit between two good
// ones, so a change that stopped at its first failure would lose the last picture.
TEST_F(ChangesTest, AnUnreadableAssetFailsAloneAndTheOthersLand) {
    std::vector<ObjectPlaceholderPtr> placeholders;
    ChangeError error;
    const bool ok = performChangesAndWait(
        [&] {
            auto good = AssetCreationRequest::creationRequestForAssetFromImage(testing::markedPicture(20, 20));
            auto garbage = AssetCreationRequest::creationRequestForAsset();
            garbage->addResource(AssetResourceType::Photo, base::Value::Data(3000, 0x42));
            auto missing = AssetCreationRequest::creationRequestForAssetFromImageAtFileURL(tmp / "gone.jpg");
            auto empty = AssetCreationRequest::creationRequestForAsset();
            auto alsoGood = AssetCreationRequest::creationRequestForAsset();
            alsoGood->addResource(AssetResourceType::Photo, gfx::encodePNG(*testing::markedPicture(10, 10)));
            for (const auto& r : {good, garbage, missing, empty, alsoGood})
                placeholders.push_back(r->placeholderForCreatedAsset());
        },
        &error);
    // One failed request is enough to make the whole result false, even though other assets of the
    // block have landed.
    EXPECT_FALSE(ok);
    // An ASSERT, because the lines below index the three entries, which are expected in request
    // order.
    ASSERT_EQ(error.failedRequests.size(), 3u) << error.message;
    EXPECT_EQ(error.failedRequests[0].requestIndex, 1u);
    EXPECT_EQ(error.failedRequests[1].requestIndex, 2u);
    EXPECT_EQ(error.failedRequests[2].requestIndex, 3u);
    for (const auto& f : error.failedRequests) EXPECT_FALSE(f.message.empty());
    EXPECT_FALSE(error.message.empty());

    EXPECT_FALSE(placeholders[0]->localIdentifier().empty());
    EXPECT_TRUE(placeholders[1]->localIdentifier().empty());
    EXPECT_TRUE(placeholders[2]->localIdentifier().empty());
    EXPECT_FALSE(placeholders[4]->localIdentifier().empty());
    EXPECT_EQ(assetsFor({placeholders[0], placeholders[4]}).size(), 2u);
    // Only the two pictures: no partial or temporary file of the failed ones.
    EXPECT_EQ(savedFiles().size(), 2u);
}

// Checks that names, dates and index order follow the requests even when files become ready in
// another order, and that a failure in the middle does not shift the requests after it.
TEST_F(ChangesTest, ManyAssetsOfOneChangeLandInRequestOrderWhateverOrderTheirFilesAreReadyIn) {
    // One clock second for the whole change: names and dates follow the requests only.
    const double start = 740000000.0;
    base::Clock::setManual(true, start);
    constexpr int kCount = 12, kBroken = 5;
    std::vector<ObjectPlaceholderPtr> placeholders;
    ChangeError error;
    const bool ok = performChangesAndWait(
        [&] {
            for (int i = 0; i < kCount; ++i) {
                auto r = AssetCreationRequest::creationRequestForAsset();
                // Larger pictures first, so that the later ones are ready sooner.
                const int side = 40 + 12 * (kCount - i);
                // Request 0 gets 184 x 92 pixels and request 11 gets 52 x 26. Each width occurs
                // once, so the width tells which request an asset came from.
                r->addResource(AssetResourceType::Photo,
                               i == kBroken ? base::Value::Data(500, 0x17)
                               : i % 2      ? gfx::encodePNG(*testing::markedPicture(side, side / 2))
                                            : gfx::encodeJPEG(*testing::markedPicture(side, side / 2)));
                placeholders.push_back(r->placeholderForCreatedAsset());
            }
        },
        &error);
    EXPECT_FALSE(ok);
    ASSERT_EQ(error.failedRequests.size(), 1u) << error.message;
    EXPECT_EQ(error.failedRequests[0].requestIndex, std::size_t(kBroken));

    std::vector<ObjectPlaceholderPtr> landed;
    for (int i = 0; i < kCount; ++i)
        if (i != kBroken) landed.push_back(placeholders[std::size_t(i)]);
    const std::vector<Asset> assets = assetsFor(landed);
    ASSERT_EQ(assets.size(), std::size_t(kCount - 1));
    std::vector<std::string> names;
    for (std::size_t k = 0; k < assets.size(); ++k) {
        // Turns a position among the landed assets back into a request index by stepping over the
        // broken one: k = 4 stays 4, k = 5 becomes 6.
        const int i = int(k) < kBroken ? int(k) : int(k) + 1;
        SCOPED_TRACE(i);
        EXPECT_EQ(assets[k].pixelWidth, 40 + 12 * (kCount - i));
        // The failed request still uses up its millisecond. The asset at k = 5 comes from request
        // 6, so it is 112 pixels wide and dated start + 0.006, not start + 0.005.
        EXPECT_DOUBLE_EQ(assets[k].creationDate.sinceReferenceDate, start + 0.001 * i);
        names.push_back(assets[k].filename);
    }
    // The time part is the same throughout and the counter is padded with zeros, so alphabetical
    // order is the order of the counter.
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    // The pictures only: no temporary file is left.
    EXPECT_EQ(savedFiles().size(), std::size_t(kCount - 1));
}

// Mixes two changes queued on the library with three run directly on other threads, all competing
// for names in the same clock second.
TEST_F(ChangesTest, SavesAtTheSameTimeAllLandUnderDistinctNames) {
    // One clock second for all of them, so only the counter tells the names apart.
    base::Clock::setManual(true, 740000000.0);
    testing::Waiter done;
    // Makes a new change block for each save. The block captures nothing, so it can run on the
    // queue or on any of the threads. Its request is recorded by the change, so the local pointer
    // may go when the block ends.
    auto save = [&] {
        return [] {
            auto r = AssetCreationRequest::creationRequestForAsset();
            r->addResource(AssetResourceType::Photo, gfx::encodeJPEG(*testing::markedPicture(32, 32)));
        };
    };
    performChanges(save(), [&](bool ok, const ChangeError&) { done.signal([&] { EXPECT_TRUE(ok); }); });
    performChanges(save(), [&](bool ok, const ChangeError&) { done.signal([&] { EXPECT_TRUE(ok); }); });
    std::vector<std::thread> threads;
    for (int i = 0; i < 3; ++i) threads.emplace_back([&] { EXPECT_TRUE(performChangesAndWait(save())); });
    for (auto& t : threads) t.join();
    // Joining the threads covers their own saves; the two queued changes may still be running and
    // are waited for separately.
    ASSERT_TRUE(done.waitFor(2));

    const auto files = savedFiles();
    // Five saves must leave five files: two saves that ended up with the same name would leave
    // fewer.
    EXPECT_EQ(files.size(), 5u);
    EXPECT_EQ(std::set<std::string>(files.begin(), files.end()).size(), 5u);
    EXPECT_EQ(library().fetchAssets().count(), 6u);   // with the beach picture
}

// Makes the same save fail for three reasons in turn: the file write is refused, permission is
// missing, the library is closed. Each cause is removed before the next is tried, so that a
// failure has one explanation.
TEST_F(ChangesTest, AFailedSaveLeavesNoFileAndNoIndexRow) {
    // Not zero: the fixture's own picture is already indexed.
    const std::size_t before = library().fetchAssets().count();
    auto saveOne = [] {
        auto r = AssetCreationRequest::creationRequestForAssetFromImage(testing::markedPicture(16, 16));
    };
    // The disk fills up (or the folder refuses) just before the file would appear.
    base::testing::setAtomicWriteFailpoint([](const fs::path&) { return false; });
    ChangeError error;
    EXPECT_FALSE(performChangesAndWait(saveOne, &error));
    EXPECT_FALSE(error.message.empty());
    base::testing::setAtomicWriteFailpoint({});
    EXPECT_TRUE(savedFiles().empty());
    EXPECT_EQ(library().fetchAssets().count(), before);

    // Without permission, or without an open library, nothing is saved either.
    ASSERT_TRUE(base::UserDefaults::standard()
                    .set(PhotoLibrary::kAuthorizationKey, base::Value(int(AuthorizationStatus::Denied)))
                    .ok());
    // Permission was withdrawn while the library was open, so this also shows that a change looks
    // at the current status and does not rely on the one found when opening.
    EXPECT_FALSE(performChangesAndWait(saveOne, &error));
    // The error object still held the message of the failed write, so looking for this word also
    // shows that a new change replaces the old error.
    EXPECT_NE(error.message.find("authorised"), std::string::npos);
    ASSERT_TRUE(base::UserDefaults::standard()
                    .set(PhotoLibrary::kAuthorizationKey, base::Value(int(AuthorizationStatus::Authorized)))
                    .ok());
    library().close();
    EXPECT_FALSE(performChangesAndWait(saveOne, &error));
    EXPECT_TRUE(savedFiles().empty());

    // Requests made outside a change block belong to nothing; an empty block succeeds.
    ASSERT_TRUE(library().open(root, tmp / "index", false).ok());
    std::string logged;
    // The sink writes to a local string by reference, so it is removed again before that string
    // goes out of scope.
    base::log::setSink([&](base::log::Level, std::string_view m) { logged += std::string(m); });
    AssetCreationRequest::creationRequestForAssetFromImage(testing::markedPicture(16, 16));
    base::log::setSink({});
    EXPECT_NE(logged.find("outside a photo-library change block"), std::string::npos);
    // Shows that the reopened library accepts changes, so the request made outside a block was
    // ignored for its place and not because the library was unusable.
    EXPECT_TRUE(performChangesAndWait([] {}));
    EXPECT_TRUE(savedFiles().empty());
}

// Follows staged pictures from a hidden file to a named asset, and covers the ways they can end
// otherwise: refused when staging, dropped unused, requested twice, or left over from a library
// that has been closed.
TEST_F(ChangesTest, StagedPicturesLandInRequestOrderWithTheirOwnDatesOnce) {
    const fs::path jpeg = tmp / "one.jpg", png = tmp / "two.png", garbage = tmp / "three.jpg";
    testing::writeBytes(jpeg, gfx::encodeJPEG(*testing::markedPicture(40, 30)));
    testing::writeBytes(png, gfx::encodePNG(*testing::markedPicture(30, 20)));
    testing::writeBytes(garbage, base::Value::Data(800, 0x42));
    const auto jpegBytes = *base::files::readFile(jpeg);
    // Both fractions are exact in binary, so the dates can be compared for equality, and .125 must
    // appear as "125" in the sub-second tag.
    const base::Date first{740000000.125}, second{740000100.5};
    const Location paris{48.858370, 2.294481, 35.5};

    // Staged in the order a, b but requested later as b, a, so the result shows which of the two
    // orders counts.
    auto a = stagePicture(library(), jpeg, first, paris);
    auto b = stagePicture(library(), png, second);
    ASSERT_TRUE(a) << a.error();
    ASSERT_TRUE(b) << b.error();
    // Files that are no pictures, or no files, are refused at once and leave nothing.
    struct Refused { fs::path file; const char* reason; };
    for (const Refused& r : {Refused{garbage, "not a picture"}, Refused{tmp / "gone.jpg", ""}}) {
        SCOPED_TRACE(r.file);
        auto s = stagePicture(library(), r.file, first);
        ASSERT_FALSE(s);
        EXPECT_NE(s.error().find(r.reason), std::string::npos) << s.error();
    }
    // Staged files are hidden until a change names them; one no change takes goes with its last reference.
    {
        auto unused = stagePicture(library(), jpeg, first);
        ASSERT_TRUE(unused);
        // The hidden files of a, b and this one. The last goes at the end of the scope, which
        // leaves the two checked next.
        EXPECT_EQ(savedFiles().size(), 3u);
    }
    auto files = savedFiles();
    ASSERT_EQ(files.size(), 2u);
    for (const auto& f : files) EXPECT_EQ(f[0], '.') << f;
    // Staging writes no index row; the one asset is the fixture's picture.
    EXPECT_EQ(library().fetchAssets().count(), 1u);

    // The second request for the same staged picture fails alone.
    std::vector<ObjectPlaceholderPtr> placeholders;
    ChangeError error;
    const bool ok = performChangesAndWait(
        [&] {
            // Staged picture b appears twice: its request at position 0 takes it, so the one at
            // position 2 has to fail without harming the asset that has already been made from it.
            for (const auto& staged : {*b, *a, *b}) {
                auto r = AssetCreationRequest::creationRequestForStagedPicture(staged);
                r->creationDate = base::Date{1.0};   // not used: the file carries the staged date
                placeholders.push_back(r->placeholderForCreatedAsset());
            }
        },
        &error);
    EXPECT_FALSE(ok);
    ASSERT_EQ(error.failedRequests.size(), 1u) << error.message;
    EXPECT_EQ(error.failedRequests[0].requestIndex, 2u);
    EXPECT_TRUE(placeholders[2]->localIdentifier().empty());
    const std::vector<Asset> assets = assetsFor({placeholders[0], placeholders[1]});
    ASSERT_EQ(assets.size(), 2u);
    // The PNG has the earlier name although it was staged second and has the later date: names are
    // given when the change runs, in request order.
    EXPECT_LT(assets[0].filename, assets[1].filename);
    EXPECT_EQ(assets[0].filePath.extension(), ".png");
    EXPECT_EQ(assets[1].filePath.extension(), ".jpg");
    EXPECT_EQ(assets[0].creationDate, second);
    EXPECT_EQ(assets[1].creationDate, first);
    EXPECT_EQ(assets[0].originalFilename, "two.png");
    EXPECT_FALSE(assets[0].location.has_value());
    ASSERT_TRUE(assets[1].location.has_value());
    EXPECT_NEAR(assets[1].location->latitude, paris.latitude, 1e-6);
    const std::string json = testing::runCommand("exiftool -j -n -DateTimeOriginal -OffsetTimeOriginal -SubSecTimeOriginal -GPSLatitude '" +
                                                 assets[1].filePath.string() + "' 2>/dev/null");
    auto parsed = base::Value::fromJSON(json);
    ASSERT_TRUE(parsed && parsed->array() && parsed->size() == 1) << json;
    const base::Value& tags = (*parsed->array())[0];
    EXPECT_DOUBLE_EQ(exifInstant(tags.find("DateTimeOriginal")->stringValue(), tags.find("OffsetTimeOriginal")->stringValue()),
                     740000000.0);
    EXPECT_EQ(tags.find("SubSecTimeOriginal")->stringValue(), "125");
    EXPECT_NEAR(tags.find("GPSLatitude")->doubleValue(), paris.latitude, 1e-6);
    // The sources are copied, never changed; no hidden file is left behind.
    EXPECT_EQ(*base::files::readFile(jpeg), jpegBytes);
    // Drops the references to pictures that a change has taken. Destroying a staged picture
    // removes an unused file, but must leave one that has become an asset, hence the two visible
    // files checked below.
    a->reset();
    b->reset();
    placeholders.clear();
    files = savedFiles();
    EXPECT_EQ(files.size(), 2u);
    for (const auto& f : files) EXPECT_NE(f[0], '.') << f;

    // A picture staged for one library does not land in another, and is removed; without
    // permission nothing is staged.
    auto stale = stagePicture(library(), jpeg, first);
    ASSERT_TRUE(stale);
    // Remembered now, because after the switch the library's folder is that of the other root.
    const fs::path oldFolder = library().vistaloomFolder();
    library().close();
    EXPECT_FALSE(stagePicture(library(), jpeg, first));
    fs::create_directories(tmp / "other");
    ASSERT_TRUE(library().open(tmp / "other", tmp / "other-index", false).ok());
    // The result of the request is not kept: making it inside the block is enough to record it in
    // the change.
    EXPECT_FALSE(performChangesAndWait([&] { AssetCreationRequest::creationRequestForStagedPicture(*stale); }, &error));
    EXPECT_NE(error.message.find("another photo library"), std::string::npos) << error.message;
    // With its last reference gone, the hidden file must vanish from the folder it was staged in,
    // even though another library is now open.
    stale->reset();
    std::size_t hidden = 0;
    // Counts names that start with a dot; the comparison adds 0 or 1. The two landed pictures are
    // still in this folder, so the listing is not empty.
    for (const auto& e : fs::directory_iterator(oldFolder)) hidden += e.path().filename().string()[0] == '.';
    EXPECT_EQ(hidden, 0u);
    ASSERT_TRUE(base::UserDefaults::standard()
                    .set(PhotoLibrary::kAuthorizationKey, base::Value(int(AuthorizationStatus::Denied)))
                    .ok());
    auto denied = stagePicture(library(), jpeg, first);
    ASSERT_FALSE(denied);
    EXPECT_NE(denied.error().find("authorised"), std::string::npos);
}

// One change both creates assets and lists one of them in an album. The live photo it makes is
// then used to check resources and copying them out.
TEST_F(ChangesTest, AlbumsAndLivePhotos) {
    auto albums = library().fetchAssetCollections(AssetCollectionType::Album);
    ASSERT_EQ(albums.count(), 1u);
    const AssetCollection trips = albums[0];
    const auto smart = library().fetchAssetCollections(AssetCollectionType::SmartAlbum,
                                                       AssetCollectionSubtype::SmartAlbumFavorites)[0];
    const fs::path clip = tmp / "clip.mov";
    ASSERT_TRUE(testing::writeTestVideo(clip.string()).ok());

    ObjectPlaceholderPtr still, live;
    // Starts as true, so the later check also fails if the block never reached the assignment.
    bool smartRequest = true;
    ChangeError error;
    ASSERT_TRUE(performChangesAndWait(
        [&] {
            auto a = AssetCreationRequest::creationRequestForAssetFromImage(testing::markedPicture(20, 20));
            auto b = AssetCreationRequest::creationRequestForAsset();
            b->addResource(AssetResourceType::Photo, gfx::encodeJPEG(*testing::markedPicture(24, 18)));
            b->addResource(AssetResourceType::PairedVideo, clip);
            still = a->placeholderForCreatedAsset();
            live = b->placeholderForCreatedAsset();
            auto album = AssetCollectionChangeRequest::changeRequestForAssetCollection(trips);
            ASSERT_TRUE(album);
            // The placeholder has no identifier at this point, so the album entry is resolved from
            // it once the asset has been made in the same change.
            album->addAssets({still});
            smartRequest = AssetCollectionChangeRequest::changeRequestForAssetCollection(smart) != nullptr;
        },
        &error))
        << error.message;
    EXPECT_FALSE(smartRequest);

    // Album membership is kept in the index; the file stays in the Vistaloom folder.
    const auto inTrips = library().fetchAssetsInCollection(trips).objects();
    // The beach picture and the new one.
    ASSERT_EQ(inTrips.size(), 2u);
    // Found by identifier, so nothing is assumed about the order within an album.
    const auto added = std::find_if(inTrips.begin(), inTrips.end(),
                                    [&](const Asset& a) { return a.localIdentifier == still->localIdentifier(); });
    ASSERT_NE(added, inTrips.end());
    EXPECT_EQ(added->filePath.parent_path(), library().vistaloomFolder());

    // The still and its video share a stem and form one live photo.
    const auto liveAssets = assetsFor({live});
    // Two resources but one asset: the video belongs to the still and is not listed by itself.
    ASSERT_EQ(liveAssets.size(), 1u);
    const Asset& pair = liveAssets[0];
    EXPECT_TRUE(pair.isLivePhoto());
    const fs::path video = library().pairedVideoPath(pair);
    EXPECT_EQ(video.stem(), pair.filePath.stem());
    EXPECT_EQ(video.extension(), ".mov");

    // Its resources, and copying the video out under a caller's name.
    const auto resources = AssetResource::assetResourcesForAsset(pair);
    ASSERT_EQ(resources.size(), 2u);
    EXPECT_EQ(resources[0].type, AssetResourceType::Photo);
    EXPECT_EQ(resources[0].uniformTypeIdentifier, "public.jpeg");
    EXPECT_EQ(resources[1].type, AssetResourceType::PairedVideo);
    EXPECT_EQ(fs::path(resources[1].originalFilename).extension(), ".mov");

    // Turns the asynchronous copy into a call that returns its status. The result is set under the
    // waiter's mutex and read under it too, as the completion may run on another thread.
    auto write = [&](const fs::path& to) {
        testing::Waiter w;
        base::Status result;
        AssetResourceManager::defaultManager().writeDataForAssetResource(resources[1], to, {}, [&](const base::Status& s) {
            w.signal([&] { result = s; });
        });
        EXPECT_TRUE(w.waitFor(1));
        std::lock_guard lock(w.mutex());
        return result;
    };
    const fs::path out = tmp / "out";
    fs::create_directories(out);
    EXPECT_TRUE(write(out / "IMG_0001.MOV").ok());
    // Equal to the original clip byte for byte, so neither adding the video nor copying it out has
    // rewritten it.
    EXPECT_EQ(*base::files::readFile(out / "IMG_0001.MOV"), *base::files::readFile(clip));
    // Never over an existing file, never outside the folder by name tricks.
    testing::writeBytes(out / "taken.MOV", {1, 2, 3});
    EXPECT_FALSE(write(out / "taken.MOV").ok());
    EXPECT_EQ(*base::files::readFile(out / "taken.MOV"), (base::Value::Data{1, 2, 3}));
    // This path and the next name a folder, not a file in it; the last one shows that a missing
    // folder is an error and is not created.
    EXPECT_FALSE(write(out / "..").ok());
    EXPECT_FALSE(write(out / "").ok());
    EXPECT_FALSE(write(tmp / "no-such-folder" / "x.MOV").ok());
}

// Bytes that our own encoder has just made are checked by their header only; everything else is
// decoded before it is kept.
TEST_F(ChangesTest, OwnEncodedDataIsCheckedByItsHeaderAndEverythingElseIsDecoded) {
    const base::Value::Data jpeg = gfx::encodeJPEG(*testing::markedPicture(64, 48));
    const base::Value::Data png = gfx::encodePNG(*testing::markedPicture(32, 24, true));
    // Keeps the first three fifths, for example 600 of 1000 bytes. The start looks like a normal
    // JPEG, but decoding finds that the end is missing.
    const base::Value::Data truncated(jpeg.begin(), jpeg.begin() + std::ptrdiff_t(jpeg.size() * 3 / 5));
    const fs::path truncatedFile = tmp / "cut.jpg";
    testing::writeBytes(truncatedFile, truncated);
    struct Case {
        const char* name;
        base::Value::Data data;   // empty: the truncated file
        bool ownEncoder;
        bool lands;
        // Whether the decode counter must rise. It rises for a failed attempt too, which is why
        // the truncated data is expected to be decoded and yet not to land.
        bool decoded;
    };
    // The flag is what separates the first case from the third: the same bytes land both times,
    // but are decoded just once. In the last case the flag is set on a file, where it has no
    // effect, so the file is decoded and refused.
    const Case cases[] = {
        {"our JPEG", jpeg, true, true, false},
        {"our PNG", png, true, true, false},
        {"the same JPEG from elsewhere", jpeg, false, true, true},
        {"a truncated JPEG from elsewhere", truncated, false, false, true},
        {"garbage marked as ours", base::Value::Data(3000, 0x42), true, false, false},
        {"a JPEG start without a frame header marked as ours", base::Value::Data(jpeg.begin(), jpeg.begin() + 40), true,
         false, false},
        {"a truncated file marked as ours", {}, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Taken again for each case, as the pictures that land add up over the loop.
        const std::size_t before = library().fetchAssets().count();
        // The counter keeps running, so the value before the change is compared with the one after
        // it; the check is whether it rose, not by how much.
        const std::uint64_t decodes = gfx::decodeCount();
        ChangeError error;
        const bool ok = performChangesAndWait(
            [&] {
                auto r = AssetCreationRequest::creationRequestForAsset();
                AssetResourceCreationOptions options;
                options.encodedByThisProcess = c.ownEncoder;
                if (c.data.empty())
                    r->addResource(AssetResourceType::Photo, truncatedFile, options);
                else
                    r->addResource(AssetResourceType::Photo, c.data, options);
            },
            &error);
        EXPECT_EQ(ok, c.lands) << error.message;
        EXPECT_EQ(library().fetchAssets().count(), before + (c.lands ? 1 : 0));
        EXPECT_EQ(gfx::decodeCount() > decodes, c.decoded);
    }
    // Only the pictures that landed, no temporary file of the refused ones.
    EXPECT_EQ(savedFiles().size(), 3u);
}

}  // namespace
}  // namespace photos
