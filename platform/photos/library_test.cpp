// The photo library over generated folders: what the index reads from real files, smart and user
// albums, fetches and paging, incremental rescans, a damaged index, permission, and new files
// indexed by this program.

#include <sqlite3.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

#include "platform/base/dates.h"
#include "platform/base/dispatch.h"
#include "platform/base/log.h"
#include "platform/base/paths.h"
#include "platform/base/settings.h"
#include "platform/gfx/codec.h"
#include "platform/photos/image_manager.h"
#include "platform/photos/library.h"
#include "platform/photos/video_probe.h"

namespace fs = std::filesystem;
using base::Value;
using namespace photos;

namespace {

// ---- Fixture files -------------------------------------------------------------------------------

gfx::ImagePtr picture(int w, int h) {
    // The colour is one flat fill, because the tests here compare sizes, dates and metadata but no
    // pixel values. Two pictures of the same size therefore carry the same image.
    gfx::BitmapPtr b = gfx::Bitmap::create(w, h, gfx::AlphaInfo::NoneSkipFirst, gfx::ColorSpace::displayP3());
    b->fill({90, 140, 200, 255});
    return gfx::Image::make(b);
}

// A file that cannot be opened gives an empty vector rather than an error, so a caller notices the
// problem later, as setOrientation does when its search finds nothing.
std::vector<std::uint8_t> readAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Replaces the whole content and creates missing parent folders, so tests can name nested paths
// directly. It also serves to patch a picture in place and to overwrite the index database with
// damaged bytes.
void writeAll(const fs::path& p, const std::vector<std::uint8_t>& bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Writing always stores orientation 1; a fixture that needs another one patches the IFD0 entry
// (big-endian SHORT 0x0112) in place.
void setOrientation(const fs::path& p, int orientation) {
    std::vector<std::uint8_t> b = readAll(p);
    // Tag 0x0112, type 3 (SHORT), count 1, value 1. The value is part of the pattern, so a file
    // whose orientation was already changed to something else no longer matches and the assertion
    // below fails.
    const std::uint8_t entry[] = {0x01, 0x12, 0x00, 0x03, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01};
    auto it = std::search(b.begin(), b.end(), std::begin(entry), std::end(entry));
    ASSERT_NE(it, b.end()) << "no orientation entry in " << p;
    *(it + 9) = std::uint8_t(orientation);
    // Byte 9 of the match is the low byte of the big-endian value, so orientations 1 to 8 fit in
    // it and the file keeps its length. No offset elsewhere in the file has to move.
    writeAll(p, b);
}

// The metadata pointer handed to the writer is never null here: anything that is not a dictionary
// becomes an empty one. The orientation is not passed to the writer but patched into the finished
// file.
void writeJPEG(const fs::path& p, int w, int h, const Value& props = Value(), int orientation = 1) {
    fs::create_directories(p.parent_path());
    Value d = props.isDictionary() ? props : Value(Value::Dictionary{});
    const base::Status written = gfx::writeImageFile(p.string(), *picture(w, h), gfx::ImageFileType::JPEG, 0.8, &d);
    // A fatal assertion in a helper returns from the helper, not from the test. Here it skips the
    // orientation patch, and the calling test runs on with the failure recorded.
    ASSERT_TRUE(written) << written.error();
    if (orientation != 1) setOrientation(p, orientation);
}

// Unlike writeJPEG, this passes a null pointer on when there are no properties. The screenshot
// fixture relies on that to be a PNG without camera metadata.
void writePNG(const fs::path& p, int w, int h, const Value* props = nullptr) {
    fs::create_directories(p.parent_path());
    const base::Status written = gfx::writeImageFile(p.string(), *picture(w, h), gfx::ImageFileType::PNG, 1, props);
    ASSERT_TRUE(written) << written.error();
}

// A real video (MPEG-4 Part 2 frames in a QuickTime or MP4 container, by the file's extension),
// so that the index's video probe has something true to read.
void writeVideo(const fs::path& p, int w = 32, int h = 16, int fps = 30, int frames = 10) {
    fs::create_directories(p.parent_path());
    // This sets the level for the whole process, so FFmpeg's messages below error level stay out
    // of the output of later tests too.
    av_log_set_level(AV_LOG_ERROR);
    std::string ext = p.extension().string();
    // Lowering the extension makes "CLIP.MP4" choose the MP4 container like "clip.mp4". Any other
    // extension, such as the ".MOV" of the live pair, gets QuickTime.
    for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
    AVFormatContext* fmt = nullptr;
    // This assertion may return at once because nothing else has been allocated yet. From here on
    // failures go into `ok` instead, so that the clean-up at the end is reached on each path.
    ASSERT_GE(avformat_alloc_output_context2(&fmt, nullptr, ext == ".mp4" ? "mp4" : "mov", p.c_str()), 0);
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
    AVCodecContext* c = codec ? avcodec_alloc_context3(codec) : nullptr;
    AVStream* st = avformat_new_stream(fmt, nullptr);
    AVFrame* f = av_frame_alloc();
    AVPacket* pkt = av_packet_alloc();
    bool ok = c && st && f && pkt;
    if (ok) {
        c->width = w;
        c->height = h;
        c->pix_fmt = AV_PIX_FMT_YUV420P;
        // One tick is one frame, so the frame number can serve directly as its timestamp. With the
        // defaults, 10 frames at 30 per second last a third of a second.
        c->time_base = AVRational{1, fps};
        c->framerate = AVRational{fps, 1};
        // Containers with this flag keep the codec's headers once in the file header instead of in
        // the stream. The encoder has to know before it is opened, so this must stay above
        // avcodec_open2.
        if (fmt->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        // The parameters are copied after opening, because only then does the encoder have its
        // extra data, which the container header needs.
        ok = avcodec_open2(c, codec, nullptr) >= 0 && avcodec_parameters_from_context(st->codecpar, c) >= 0;
    }
    if (ok) {
        // This is a request, not a fixed value: avformat_write_header may choose another time base
        // for the stream. That is why drain rescales each packet afterwards.
        st->time_base = c->time_base;
        f->format = c->pix_fmt;
        f->width = w;
        f->height = h;
        // The order matters: the header can be written only once the output is open. The first
        // step that fails stops the chain and leaves the rest undone.
        ok = av_frame_get_buffer(f, 0) >= 0 && avio_open(&fmt->pb, p.c_str(), AVIO_FLAG_WRITE) >= 0 &&
             avformat_write_header(fmt, nullptr) >= 0;
    }
    // Takes out the packets the encoder has ready. The loop ends normally when the encoder wants
    // more input or has been flushed, and `ok` stays true then; only a failed write clears it,
    // which also stops the frame loop.
    auto drain = [&] {
        while (ok && avcodec_receive_packet(c, pkt) == 0) {
            // Timestamps come out in encoder ticks and must be in the stream's own units before
            // writing. With an encoder base of 1/30 and a stream base of 1/15360, for example,
            // frame 2 becomes 1024.
            av_packet_rescale_ts(pkt, c->time_base, st->time_base);
            pkt->stream_index = st->index;
            // The muxer takes over the packet's reference and leaves the packet blank, so the same
            // `pkt` can be used for the next receive without an unref.
            ok = av_interleaved_write_frame(fmt, pkt) >= 0;
        }
    };
    for (int i = 0; ok && i < frames; ++i) {
        // The encoder may still hold a reference to the buffer of the previous frame. This call
        // makes a private copy in that case, so the fill below does not alter a frame already
        // sent.
        ok = av_frame_make_writable(f) >= 0;
        // Plane 0 is brightness at full size; planes 1 and 2 are colour at half size in both
        // directions, so 32 x 16 gives 16 x 8. Rows are found through linesize, which may be
        // larger than the width. The shade changes with each frame: frame 3, plane 1 is filled
        // with 3 * 20 + 60 = 120.
        for (int plane = 0; ok && plane < 3; ++plane)
            for (int y = 0; y < (plane ? h / 2 : h); ++y)
                std::memset(f->data[plane] + y * f->linesize[plane], (i * 20 + plane * 60) & 0xFF,
                            std::size_t(plane ? w / 2 : w));
        f->pts = i;
        ok = ok && avcodec_send_frame(c, f) >= 0;
        drain();
    }
    if (ok) {
        // A null frame tells the encoder that no more input comes. The drain after it collects the
        // packets held back until then, and the trailer must wait for them because it closes the
        // container's index.
        avcodec_send_frame(c, nullptr);
        drain();
        ok = av_write_trailer(fmt) >= 0;
    }
    // The output is null if an earlier step failed before opening it. The free functions below
    // accept null, so a half-finished setup takes the same way out as a complete one.
    if (fmt->pb) avio_closep(&fmt->pb);
    av_packet_free(&pkt);
    av_frame_free(&f);
    avcodec_free_context(&c);
    avformat_free_context(fmt);
    // The check comes last, after everything has been released, because a failing assertion
    // returns immediately.
    ASSERT_TRUE(ok) << "cannot write the video " << p;
}

// Sets access and modification time alike, in whole seconds, so the value can be compared exactly
// with what the index reports. It must be called after the last write to the file, since writing
// sets the time anew. A symbolic link would be changed itself, not its target.
void setMtime(const fs::path& p, double unixSeconds) {
    struct timespec times[2];
    times[0].tv_sec = times[1].tv_sec = time_t(unixSeconds);
    times[0].tv_nsec = times[1].tv_nsec = 0;
    ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
}

// Builds the nested dictionary the image writer takes, with the date in Exif's "YYYY:MM:DD
// hh:mm:ss" form. Without an offset the entry is left out altogether, and the time is then read in
// the default time zone that SetUp chooses.
Value exifDate(const std::string& when, const std::string& offset = {}) {
    Value exif = Value(Value::Dictionary{});
    exif["DateTimeOriginal"] = when;
    if (!offset.empty()) exif["OffsetTimeOriginal"] = offset;
    Value d = Value(Value::Dictionary{});
    d["{Exif}"] = exif;
    return d;
}

// Asset dates count from another reference date than Unix time. The conversion lets the tests
// state their expectations as Unix seconds.
double unixOf(const Asset& a) { return base::unixTime(a.creationDate); }

// Keeps the order of the result, so comparing the list checks the sorting as well as the content.
std::vector<std::string> names(const FetchResult<Asset>& r) {
    std::vector<std::string> out;
    for (const Asset& a : r) out.push_back(a.filename);
    return out;
}

// Like names, but with identifiers, which stay distinct where two folders hold files of the same
// name.
std::vector<std::string> ids(const FetchResult<Asset>& r) {
    std::vector<std::string> out;
    for (const Asset& a : r) out.push_back(a.localIdentifier);
    return out;
}

// ---- The test fixture: a private home with a library folder --------------------------------------

class LibraryTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "vl-photos-XXXXXX").string();
        // mkdtemp replaces the six X characters inside the string itself, so `pattern` holds the
        // real folder name only after this call.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        home = pattern;
        // Must come before the library is opened: the settings and other places asked from
        // base::paths then lie inside the private home and vanish with it.
        base::paths::setOverrideRoot(home);
        pictures = home / "Pictures";
        fs::create_directories(pictures);
        // Pictures whose Exif date has no offset are read as local time, so the zone has to be
        // fixed for the expected numbers to hold on any machine.
        base::TimeZone::setDefault("Asia/Shanghai");
        base::log::setSink([this](base::log::Level level, std::string_view text) {
            // Messages may arrive from the library's background work as well as from the test's
            // thread. Info messages are dropped, so a test can count exactly the warnings a scan
            // gave.
            std::lock_guard lock(logMutex);
            if (level != base::log::Level::Info) warnings.emplace_back(text);
        });
    }
    // The library is one shared object that outlives each test, so whatever a test changed on it
    // is put back here. Closing comes first, while the files still exist. The log sink captures
    // this fixture and has to be gone before the fixture is.
    void TearDown() override {
        library().close();
        library().setAuthorizationPrompt({});
        library().setDefaultPromptAnswer(true);
        base::log::setSink({});
        base::paths::setOverrideRoot({});
        fs::remove_all(home);
    }

    static PhotoLibrary& library() { return PhotoLibrary::shared(); }

    // The last argument is false, so opening starts no background scan and the index holds what it
    // held before. Tests call rescanNow themselves when they want the files read.
    void openLibrary() { ASSERT_TRUE(library().open(pictures, {}, false)); }

    // Searches a fetch of the whole library and returns the first match, or an invalid asset if
    // there is none. Hidden assets are included by default, so an invalid answer means the file is
    // not listed at all. File names should be unique in a test that uses it.
    Asset byName(const std::string& filename, bool includeHidden = true) {
        FetchOptions o;
        o.includeHidden = includeHidden;
        for (const Asset& a : library().fetchAssets(o))
            if (a.filename == filename) return a;
        return {};
    }

    AssetCollection smart(AssetCollectionSubtype s) {
        auto r = library().fetchAssetCollections(AssetCollectionType::SmartAlbum, s);
        // A non-fatal check, because GoogleTest's fatal ones cannot be used in a function that
        // returns a value.
        EXPECT_EQ(r.count(), 1u);
        return r.objectAtIndex(0);
    }

    std::vector<std::string> warningsMentioning(const std::string& text) {
        // Takes the lock itself, and the mutex is not recursive, so a caller must not already hold
        // logMutex. The result is a copy that can be examined without the lock.
        std::lock_guard lock(logMutex);
        std::vector<std::string> out;
        for (const auto& w : warnings)
            if (w.find(text) != std::string::npos) out.push_back(w);
        return out;
    }

    // The folder of the main tests: pictures with dates, places and orientations, a live pair, a
    // video, screenshots and look-alikes, a panorama, a selfie, broken files, albums, and what the
    // scan must leave out.
    void makeMixedFolder() {
        Value gps = exifDate("2021:06:15 10:30:00", "+02:00");
        Value g = Value(Value::Dictionary{});
        g["Latitude"] = 48.8584;
        g["LatitudeRef"] = "N";
        g["Longitude"] = 2.2945;
        // The reference letter carries the sign: 2.2945 with "W" must come out of the index as
        // -2.2945. A reader that ignored the letter would give the positive number.
        g["LongitudeRef"] = "W";
        g["Altitude"] = 35.0;
        gps["{GPS}"] = g;
        writeJPEG(pictures / "paris.jpg", 40, 30, gps);
        // Stored as 40 x 30 with orientation 6, a quarter turn, so the index should report 30 x
        // 40. The missing offset also makes this the picture that tests local time.
        writeJPEG(pictures / "rotated.jpg", 40, 30, exifDate("2020:01:02 03:04:05"), 6);
        writeJPEG(pictures / "nodate.jpg", 20, 10);
        // With no Exif date in the picture, the file's own time is the one the index falls back
        // on.
        setMtime(pictures / "nodate.jpg", 1500000000);

        // The picture and the MOV share the stem IMG_0001 in one folder, which makes them a live
        // pair. clip.mp4 below has no picture beside it and remains a video of its own.
        writeJPEG(pictures / "IMG_0001.JPG", 32, 24, exifDate("2022:03:01 12:00:00", "+00:00"));
        writeVideo(pictures / "IMG_0001.MOV");
        writeVideo(pictures / "clip.mp4");
        setMtime(pictures / "clip.mp4", 1600000000);

        // Three PNGs around the screenshot rule: this one has a screen's size and no camera data
        // and counts. The next has the same size but names a camera maker, and the third is one
        // pixel wider; neither counts.
        writePNG(pictures / "screen.png", 1170, 2532);
        setMtime(pictures / "screen.png", 1650000000);
        Value camera = Value(Value::Dictionary{});
        camera["{TIFF}"] = Value(Value::Dictionary{{"Make", Value("Apple")}});
        writePNG(pictures / "camera-sized.png", 1170, 2532, &camera);
        setMtime(pictures / "camera-sized.png", 1400000000);
        writePNG(pictures / "odd-size.png", 1171, 2532);
        setMtime(pictures / "odd-size.png", 1400000100);

        // 4200 x 2000 is expected among the panoramas, while 3000 x 1000 is not, although it is
        // the wider shape (3 to 1 against 2.1 to 1). Shape alone therefore does not decide.
        writeJPEG(pictures / "pano.jpg", 4200, 2000, exifDate("2019:08:01 09:00:00", "+00:00"));
        writeJPEG(pictures / "wide-small.jpg", 3000, 1000, exifDate("2019:08:02 09:00:00", "+00:00"));

        Value selfie = exifDate("2023:05:05 05:05:05", "+00:00");
        // Added to the dictionary that already holds the date, so both survive. Replacing the
        // whole "{Exif}" entry here would lose the date the sort tests rely on.
        selfie["{Exif}"]["LensModel"] = "iPhone 13 front camera 2.71mm f/2.2";
        selfie["{TIFF}"] = Value(Value::Dictionary{{"Make", Value("Apple")}});
        writeJPEG(pictures / "selfie.jpg", 30, 40, selfie);

        writeAll(pictures / "broken.jpg", std::vector<std::uint8_t>(300, 0x5A));
        writeAll(pictures / "fake.mp4", std::vector<std::uint8_t>(300, 0x5A));
        // The first 40 bytes of a good JPEG: the file starts correctly but ends before the picture
        // does. It complements broken.jpg, whose bytes are wrong from the start.
        std::vector<std::uint8_t> whole = readAll(pictures / "paris.jpg");
        writeAll(pictures / "truncated.jpg", std::vector<std::uint8_t>(whole.begin(), whole.begin() + 40));

        // Two folders called Holiday under different years, to be shown as one album. The folders
        // 2023 and 2024 hold no pictures directly and should give no albums of their own.
        writeJPEG(pictures / "2023" / "Holiday" / "beach.jpg", 16, 16, exifDate("2023:07:01 10:00:00", "+00:00"));
        writeJPEG(pictures / "2024" / "Holiday" / "hills.jpg", 16, 16, exifDate("2024:07:01 10:00:00", "+00:00"));
        writeJPEG(pictures / "Family" / "dinner.jpg", 16, 16, exifDate("2018:12:24 19:00:00", "+00:00"));

        // Left out: hidden folders and files, links (also into the folder), other files.
        writeJPEG(pictures / ".thumbnails" / "thumb.jpg", 8, 8);
        writeJPEG(pictures / ".secret.jpg", 8, 8);
        writeJPEG(home / "outside" / "elsewhere.jpg", 8, 8);
        fs::create_symlink(home / "outside" / "elsewhere.jpg", pictures / "link.jpg");
        fs::create_directory_symlink(home / "outside", pictures / "linked-folder");
        // A link to a picture that is itself in the library; following it would list the same
        // photo twice.
        fs::create_symlink(pictures / "paris.jpg", pictures / "paris-again.jpg");
        writeAll(pictures / "notes.txt", {'h', 'i'});
    }

    fs::path home, pictures;
    // Guards `warnings`, which the log sink may fill from another thread while the test reads it.
    std::mutex logMutex;
    std::vector<std::string> warnings;
};

// ---- What the index reads --------------------------------------------------------------------------

TEST_F(LibraryTest, IndexesEachFileWithItsMetadata) {
    makeMixedFolder();
    openLibrary();
    ScanReport report = library().rescanNow();
    // Twelve good files at the top level (the live pair counts as two), three broken ones and
    // three in album folders make 18. The broken ones are added as rows too and are counted again
    // as unavailable.
    EXPECT_EQ(report.added, 18u);  // every media file that is not hidden or a link
    EXPECT_EQ(report.unavailable, 3u);
    EXPECT_EQ(report.removed, 0u);

    struct Case {
        const char* name;
        MediaType type;
        int width, height, orientation;
        double unixCreation;  // 0: not checked
    };
    const Case cases[] = {
        {"paris.jpg", MediaType::Image, 40, 30, 1, 1623745800},    // 10:30 at +02:00
        {"rotated.jpg", MediaType::Image, 30, 40, 6, 1577905445},  // local time in Asia/Shanghai
        {"nodate.jpg", MediaType::Image, 20, 10, 1, 1500000000},   // the file's time
        {"IMG_0001.JPG", MediaType::Image, 32, 24, 1, 1646136000},
        {"clip.mp4", MediaType::Video, 32, 16, 1, 1600000000},
        {"screen.png", MediaType::Image, 1170, 2532, 1, 1650000000},
        {"pano.jpg", MediaType::Image, 4200, 2000, 1, 0},
        {"selfie.jpg", MediaType::Image, 30, 40, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Asset a = byName(c.name);
        // Fatal, since the checks below would only repeat the failure for an asset that was not
        // found. It ends the whole test, not just this round of the loop.
        ASSERT_TRUE(a.isValid());
        EXPECT_EQ(a.mediaType, c.type);
        // Without a video probe built in, videos have no size.
        const auto probed = c.type == MediaType::Video ? probeVideo(a.filePath) : base::Result<VideoProbe>(VideoProbe{});
        // Pictures must have their size in any build. For a video the expected size depends on
        // whether the same probe the test calls here can read the file; if it cannot, zero is
        // expected.
        bool sized = c.type != MediaType::Video || (probed && probed->pixelWidth > 0);
        EXPECT_EQ(a.pixelWidth, sized ? c.width : 0);
        EXPECT_EQ(a.pixelHeight, sized ? c.height : 0);
        EXPECT_EQ(a.orientation, c.orientation);
        if (c.unixCreation > 0) {
            EXPECT_NEAR(unixOf(a), c.unixCreation, 1e-3);
        }
        EXPECT_EQ(a.originalFilename, c.name);
        // The library reports resolved paths, so the expectation is resolved too. The temporary
        // folder may itself be reached through a link.
        EXPECT_EQ(a.filePath, fs::canonical(pictures) / c.name);
        EXPECT_TRUE(a.isAvailable);
    }

    Asset paris = byName("paris.jpg");
    ASSERT_TRUE(paris.location.has_value());
    EXPECT_NEAR(paris.location->latitude, 48.8584, 1e-4);
    EXPECT_NEAR(paris.location->longitude, -2.2945, 1e-4);
    EXPECT_NEAR(paris.location->altitude, 35.0, 1e-6);
    EXPECT_FALSE(byName("nodate.jpg").location.has_value());

    // The live pair is one asset: the picture, with the video beside it and exactly the live bit.
    Asset live = byName("IMG_0001.JPG");
    // Compared for equality rather than tested for one bit, so an additional subtype set by
    // mistake would fail here.
    EXPECT_EQ(live.mediaSubtypes, std::uint32_t(MediaSubtypePhotoLive));
    EXPECT_EQ(live.pairedVideoPath, fs::canonical(pictures) / "IMG_0001.MOV");
    EXPECT_EQ(library().pairedVideoPath(live), live.pairedVideoPath);
    EXPECT_EQ(library().assetFilePath(live), live.filePath);
    EXPECT_FALSE(byName("IMG_0001.MOV").isValid());
    EXPECT_TRUE(byName("clip.mp4").pairedVideoPath.empty());

    // Broken files are indexed but never listed, each with one warning; nothing else is left in.
    EXPECT_FALSE(byName("broken.jpg").isValid());
    EXPECT_FALSE(byName("truncated.jpg").isValid());
    EXPECT_FALSE(byName("fake.mp4").isValid());
    for (const char* broken : {"broken.jpg", "truncated.jpg", "fake.mp4"})
        EXPECT_EQ(warningsMentioning(broken).size(), 1u) << broken;
    {
        std::lock_guard lock(logMutex);
        // One warning for each of the three broken files and no more in total, so neither the good
        // files nor those left out may cause any.
        EXPECT_EQ(warnings.size(), 3u);
    }
    for (const char* absent : {"thumb.jpg", ".secret.jpg", "link.jpg", "elsewhere.jpg", "paris-again.jpg"})
        EXPECT_FALSE(byName(absent).isValid()) << absent;
    // 18 indexed files less 3 broken ones, less the MOV that belongs to the live pair, leaves 14:
    // 13 pictures and clip.mp4.
    EXPECT_EQ(library().fetchAssets().count(), 14u);
    EXPECT_EQ(library().fetchAssetsWithMediaType(MediaType::Video).count(), 1u);
    EXPECT_EQ(library().fetchAssetsWithMediaType(MediaType::Image).count(), 13u);
}

TEST_F(LibraryTest, IndexesTiffBmpAndAvifFiles) {
    // A 2 x 1 BMP (24-bit, bottom-up rows padded to four bytes).
    std::vector<std::uint8_t> bmp = {'B', 'M', 62, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 2, 0, 0, 0, 1, 0,
                                     0, 0, 1, 0, 24, 0, 0, 0, 0, 0, 8, 0, 0, 0, 0x13, 0x0B, 0, 0, 0x13, 0x0B, 0, 0,
                                     0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 255, 255, 255, 255, 0, 0, 0, 0};
    // The 54 header bytes and one row make 62: two pixels take 6 bytes and are padded to 8. The
    // size field at the start of the file states the same 62.
    writeAll(pictures / "scan.bmp", bmp);
    // A 1 x 1 uncompressed RGB TIFF, little-endian.
    std::vector<std::uint8_t> tif = {'I', 'I', 42, 0, 8, 0, 0, 0, 8, 0};
    // Appends one 12-byte directory entry as three little-endian words, with the tag in the low
    // half of the first and the type in the high half. Tag 256 with type 3 becomes the bytes 00 01
    // 03 00. A SHORT value lands in the first bytes of its field, where little-endian TIFF expects
    // it.
    auto entry = [&](std::uint16_t tag, std::uint16_t type, std::uint32_t count, std::uint32_t value) {
        for (std::uint32_t v : {std::uint32_t(tag) | (std::uint32_t(type) << 16), count, value})
            for (int i = 0; i < 4; ++i) tif.push_back(std::uint8_t(v >> (8 * i)));
    };
    // The pixel data starts after the 8-byte header, the 2-byte entry count, eight entries of 12
    // bytes and the 4-byte link to the next directory: 110. Adding an entry changes this sum and
    // the count of 8 in the header bytes above.
    const std::uint32_t pixels = 8 + 2 + 8 * 12 + 4;
    // TIFF wants the entries in ascending order of their tags, so a new one has to be placed by
    // its number rather than at the end.
    entry(256, 3, 1, 1);        // width
    entry(257, 3, 1, 1);        // height
    entry(258, 3, 1, 8);        // bits per sample (one value for the three, as readers accept)
    entry(259, 3, 1, 1);        // no compression
    entry(262, 3, 1, 2);        // RGB
    entry(273, 4, 1, pixels);   // strip offset
    entry(277, 3, 1, 3);        // samples per pixel
    entry(279, 4, 1, 3);        // strip byte count
    // A zero link says that no further directory follows. It is part of the 110 bytes counted
    // above, so the pixels come directly after it.
    for (int i = 0; i < 4; ++i) tif.push_back(0);
    tif.insert(tif.end(), {200, 100, 50});
    writeAll(pictures / "film.tif", tif);
    writeAll(pictures / "Scans" / "page.TIFF", tif);
    // An AVIF header (its pixels are for the installed decoder to judge).
    writeAll(pictures / "phone.avif", {0, 0, 0, 24, 'f', 't', 'y', 'p', 'a', 'v', 'i', 'f', 0, 0, 0, 0,
                                       'm', 'i', 'f', '1', 'a', 'v', 'i', 'f'});
    // Only the last extension counts, so this is a text file and must not be among the four added
    // below.
    writeAll(pictures / "notes.tiff.txt", {'x'});
    openLibrary();
    ScanReport report = library().rescanNow();
    EXPECT_EQ(report.added, 4u);
    EXPECT_EQ(report.filesRead, 4u);

    const std::map<std::string, std::string> types = {
        {"a.tif", "public.tiff"}, {"a.TIFF", "public.tiff"}, {"a.bmp", "com.microsoft.bmp"}, {"a.avif", "public.avif"}};
    for (const auto& [name, uti] : types) {
        // The content is a single letter, so the type can come only from the name; the upper-case
        // ".TIFF" must give the same answer. These files lie outside the library folder and take
        // no part in the scan.
        writeAll(home / "types" / name, {'x'});
        EXPECT_EQ(uniformTypeIdentifierForFile((home / "types" / name).string()), uti) << name;
    }
}

TEST_F(LibraryTest, SmartAlbumsHoldWhatTheirMetadataSays) {
    makeMixedFolder();
    openLibrary();
    library().rescanNow();
    FetchOptions newest = FetchOptions::newestFirst();
    // Looks the album up anew on each call, so the same lambda can be used again after flags have
    // changed.
    auto in = [&](AssetCollectionSubtype s) { return names(library().fetchAssetsInCollection(smart(s), newest)); };
    using S = AssetCollectionSubtype;
    using V = std::vector<std::string>;
    EXPECT_EQ(in(S::SmartAlbumScreenshots), V{"screen.png"});
    EXPECT_EQ(in(S::SmartAlbumSelfPortraits), V{"selfie.jpg"});
    EXPECT_EQ(in(S::SmartAlbumLivePhotos), V{"IMG_0001.JPG"});
    EXPECT_EQ(in(S::SmartAlbumPanoramas), V{"pano.jpg"});
    EXPECT_EQ(in(S::SmartAlbumVideos), V{"clip.mp4"});
    EXPECT_EQ(in(S::SmartAlbumFavorites), V{});
    EXPECT_EQ(in(S::SmartAlbumAllHidden), V{});
    // Everything, newest first: the Exif dates and the file times interleave.
    V recents = in(S::SmartAlbumUserLibrary);
    // Some of these dates come from Exif and some from the file: screen.png has a file time in
    // April 2022 and falls between selfie.jpg (May 2023) and IMG_0001.JPG (March 2022). Both kinds
    // have to end up on one time scale for this order to hold.
    EXPECT_EQ(recents, (V{"hills.jpg", "beach.jpg", "selfie.jpg", "screen.png", "IMG_0001.JPG", "paris.jpg",
                          "clip.mp4", "rotated.jpg", "wide-small.jpg", "pano.jpg", "dinner.jpg", "nodate.jpg",
                          "odd-size.png", "camera-sized.png"}));
    // All 14 are expected, even camera-sized.png with its date in 2014, so this album does not go
    // by the creation date.
    EXPECT_EQ(library().fetchAssetsInCollection(smart(S::SmartAlbumRecentlyAdded)).count(), 14u);

    // Titles are the localised English names; the numbers are the platform's.
    EXPECT_EQ(smart(S::SmartAlbumFavorites).localizedTitle, "Favorites");
    EXPECT_EQ(smart(S::SmartAlbumScreenshots).localizedTitle, "Screenshots");
    EXPECT_EQ(int(smart(S::SmartAlbumSelfPortraits).assetCollectionSubtype), 210);
    auto all = library().fetchAssetCollections(AssetCollectionType::SmartAlbum, S::Any);
    // Smart albums are listed even when they are empty, as the favourites and hidden ones are at
    // this point.
    EXPECT_EQ(all.count(), 13u);
    for (const AssetCollection& c : all) EXPECT_FALSE(c.localizedTitle.empty());

    // Favourite and hidden are kept by the index and move assets between albums.
    Asset paris = byName("paris.jpg");
    ASSERT_TRUE(library().index()->setFavorite(paris.localIdentifier, true));
    ASSERT_TRUE(library().index()->setHidden(byName("nodate.jpg").localIdentifier, true));
    EXPECT_EQ(in(S::SmartAlbumFavorites), V{"paris.jpg"});
    // The fetch options do not ask for hidden assets, yet the hidden album shows its content;
    // elsewhere the asset disappears, which leaves 13 of 14 in the main album below.
    EXPECT_EQ(in(S::SmartAlbumAllHidden), V{"nodate.jpg"});
    EXPECT_EQ(in(S::SmartAlbumUserLibrary).size(), 13u);
    FetchOptions favourites;
    favourites.predicate.favorite = true;
    EXPECT_EQ(names(library().fetchAssets(favourites)), V{"paris.jpg"});
    // An unknown identifier is reported as a failure instead of passing as a change to no rows.
    EXPECT_FALSE(library().index()->setFavorite("no-such-asset", true));
}

TEST_F(LibraryTest, UserAlbumsAreFoldersOneForEachName) {
    makeMixedFolder();
    openLibrary();
    library().rescanNow();
    auto albums = library().fetchAssetCollections(AssetCollectionType::Album, AssetCollectionSubtype::AlbumRegular);
    // Family and the merged Holiday. The year folders contain only other folders, and pictures at
    // the top level belong to no album.
    ASSERT_EQ(albums.count(), 2u);
    EXPECT_EQ(albums[0].localizedTitle, "Family");
    EXPECT_EQ(albums[1].localizedTitle, "Holiday");
    EXPECT_EQ(albums[0].assetCollectionType, AssetCollectionType::Album);
    EXPECT_EQ(int(albums[0].assetCollectionSubtype), 2);
    // Two folders of one name are one album, so neither folder's photos go missing.
    EXPECT_EQ(names(library().fetchAssetsInCollection(albums[1], FetchOptions::newestFirst())),
              (std::vector<std::string>{"hills.jpg", "beach.jpg"}));
    // A link to a folder outside the library is no album.
    EXPECT_EQ(library().fetchAssetCollections(AssetCollectionType::Album).count(), 2u);
    // Album identifiers are kept across launches.
    std::string holiday = albums[1].localIdentifier;
    // The library is opened again without a rescan, so the identifiers below have to be answered
    // from what the index stored.
    library().close();
    openLibrary();
    // Smart albums are found by an identifier built from the subtype's number, here 203 for the
    // favourites. The unknown name is left out without disturbing the order of the other two.
    auto again = library().fetchAssetCollectionsWithLocalIdentifiers({holiday, "smart-album-203", "nonsense"});
    ASSERT_EQ(again.count(), 2u);
    EXPECT_EQ(again[0].localizedTitle, "Holiday");
    EXPECT_EQ(again[1].assetCollectionSubtype, AssetCollectionSubtype::SmartAlbumFavorites);
}

// ---- Fetches -----------------------------------------------------------------------------------

TEST_F(LibraryTest, PagesOfOneDateNeverRepeatOrStall) {
    // 600 photos taken in the same second and ten others, one a day before.
    writeJPEG(pictures / "seed.jpg", 8, 8, exifDate("2024:02:02 12:00:00", "+00:00"));
    // Copies carry the same Exif date, which is what makes 600 ties. The seed is removed
    // afterwards so that the count is exactly 600.
    for (int i = 0; i < 600; ++i) fs::copy_file(pictures / "seed.jpg", pictures / ("same_" + std::to_string(i) + ".jpg"));
    fs::remove(pictures / "seed.jpg");
    for (int i = 0; i < 10; ++i)
        writeJPEG(pictures / ("day_" + std::to_string(i) + ".jpg"), 8, 8,
                  exifDate("2024:02:01 0" + std::to_string(i) + ":00:00", "+00:00"));
    // Present so that the media type filter has something to leave out; the page counts below are
    // for pictures only.
    writeVideo(pictures / "movie.mov");
    openLibrary();
    library().rescanNow();

    for (SortOrder sort : {SortOrder::CreationDateDescending, SortOrder::CreationDateAscending}) {
        SCOPED_TRACE(int(sort));
        FetchOptions o;
        o.sort = sort;
        // A page of 512 ends inside the 600 equal dates in both directions: newest first after 512
        // of them, oldest first after the ten others and 502 of them. That is the spot where a
        // cursor made of the date alone would repeat or skip photos.
        o.fetchLimit = 512;
        o.predicate.mediaType = MediaType::Image;
        std::vector<std::string> seen;
        std::vector<std::size_t> pageSizes;
        std::vector<double> dates;
        // 610 photos need two rounds. The limit of five ends the loop even if the cursor stops
        // moving forward, and the checks below then fail instead of the test hanging.
        for (int guard = 0; guard < 5; ++guard) {
            auto page = library().fetchAssets(o);
            pageSizes.push_back(page.count());
            for (const Asset& a : page) {
                seen.push_back(a.localIdentifier);
                dates.push_back(a.creationDate.sinceReferenceDate);
            }
            // A page shorter than the limit is the last one. After this line the page is full, so
            // lastObject has a value to take.
            if (page.count() < 512) break;
            Asset last = *page.lastObject();
            // The cursor names both the date and the asset of the last row, so the next page can
            // start in the middle of a run of equal dates.
            o.predicate.after = AssetPredicate::Cursor{last.creationDate, last.localIdentifier};
        }
        EXPECT_EQ(pageSizes, (std::vector<std::size_t>{512, 98}));
        // 600 and 10 different identifiers. Together with the page sizes, which also add up to
        // 610, this shows that none came twice.
        EXPECT_EQ(std::set<std::string>(seen.begin(), seen.end()).size(), 610u);
        if (sort == SortOrder::CreationDateDescending) {
            EXPECT_TRUE(std::is_sorted(dates.rbegin(), dates.rend()));
        } else {
            EXPECT_TRUE(std::is_sorted(dates.begin(), dates.end()));
        }
        // Among equal dates the path decides, so the whole order is one fixed sequence.
        FetchOptions whole = o;
        // `o` still holds the cursor of the last page, so the copy must drop it. A limit of 0
        // means no limit, and the one large fetch has to match the pages joined together.
        whole.predicate.after.reset();
        whole.fetchLimit = 0;
        EXPECT_EQ(ids(library().fetchAssets(whole)), seen);
    }

    // Date ranges, both ends inclusive, and the media type.
    base::Date day = base::dateFromUnixTime(1706745600);  // 2024-02-01 00:00 UTC
    FetchOptions range;
    // From 00:00 to 03:00 with both ends included: day_0 to day_3 were taken on the hour at 0, 1,
    // 2 and 3, so four names are expected. An open end would lose day_0 or day_3.
    range.predicate = AssetPredicate::creationDateBetween(day, base::dateByAddingSeconds(day, 3 * 3600));
    EXPECT_EQ(names(library().fetchAssets(range)),
              (std::vector<std::string>{"day_0.jpg", "day_1.jpg", "day_2.jpg", "day_3.jpg"}));
    range.predicate.mediaType = MediaType::Video;
    EXPECT_EQ(library().fetchAssets(range).count(), 0u);
    FetchOptions atMost;
    // 86399 seconds after midnight is the last second of 1 February, which takes in the ten single
    // photos and none of the 600 from noon the next day.
    atMost.predicate.creationDateAtMost = base::dateByAddingSeconds(day, 86399);
    EXPECT_EQ(library().fetchAssetsWithMediaType(MediaType::Image, atMost).count(), 10u);

    // By identifier: in the order asked, unknown ones left out, or sorted when asked.
    auto r = library().fetchAssetsWithMediaType(MediaType::Image, FetchOptions::newestFirst());
    // Newest first, places 0 to 599 are the equal dates and 600 to 609 the older ten. Asking for
    // 605 before 3 puts the older photo first, so the unsorted and the sorted answers must differ.
    std::vector<std::string> some = {r[605].localIdentifier, "missing", r[3].localIdentifier};
    EXPECT_EQ(ids(library().fetchAssetsWithLocalIdentifiers(some)), (std::vector<std::string>{some[0], some[2]}));
    EXPECT_EQ(ids(library().fetchAssetsWithLocalIdentifiers(some, FetchOptions::newestFirst())),
              (std::vector<std::string>{some[2], some[0]}));
    // A result is equal-by-identifier and iterable; out of range gives an invalid asset.
    EXPECT_EQ(r.indexOfObject(r[42]), 42);
    EXPECT_FALSE(r[100000].isValid());
    EXPECT_EQ(*r.firstObject(), r[0]);
}

TEST_F(LibraryTest, EqualDatesKeepOneOrderInEveryFreshIndex) {
    // Six photos taken in the same second, written in no particular name order, and one later.
    const std::vector<std::string> files = {"f.jpg", "Trip/b.jpg", "c.jpg", "a.jpg", "e.jpg", "Trip/a.jpg"};
    for (const std::string& f : files) writeJPEG(pictures / f, 8, 8, exifDate("2024:05:05 10:00:00", "+00:00"));
    writeJPEG(pictures / "later.jpg", 8, 8, exifDate("2024:05:06 10:00:00", "+00:00"));
    // Paths compare by character code, which puts the capital T of "Trip" before the small
    // letters. later.jpg is last because of its date.
    const std::vector<std::string> byPath = {"Trip/a.jpg", "Trip/b.jpg", "a.jpg", "c.jpg", "e.jpg", "f.jpg", "later.jpg"};
    auto relPaths = [&](const FetchResult<Asset>& r) {
        std::vector<std::string> out;
        for (const Asset& a : r) out.push_back(a.filePath.lexically_relative(fs::canonical(pictures)).generic_string());
        return out;
    };
    // Each round starts from a deleted index, so the order cannot rest on anything an earlier
    // round stored.
    for (int build = 0; build < 4; ++build) {
        SCOPED_TRACE(build);
        openLibrary();
        library().rescanNow();
        EXPECT_EQ(relPaths(library().fetchAssets()), byPath);
        auto newest = relPaths(library().fetchAssets(FetchOptions::newestFirst()));
        EXPECT_EQ(newest, std::vector<std::string>(byPath.rbegin(), byPath.rend()));
        // Paging through the ties, and sorting by identifier, follow the same order.
        FetchOptions page;
        page.fetchLimit = 3;
        auto first = library().fetchAssets(page);
        // The first page is Trip/a.jpg, Trip/b.jpg and a.jpg. The cursor stands on a.jpg, in the
        // middle of six equal dates, and the next page has to begin with c.jpg.
        page.predicate.after = AssetPredicate::Cursor{first[2].creationDate, first[2].localIdentifier};
        EXPECT_EQ(relPaths(library().fetchAssets(page)), (std::vector<std::string>{"c.jpg", "e.jpg", "f.jpg"}));
        // The identifiers are handed over as third, first, second. Sorted, they should come back
        // as first, second, third, which are places 1, 2 and 0 of this list.
        std::vector<std::string> someIds = {first[2].localIdentifier, first[0].localIdentifier, first[1].localIdentifier};
        FetchOptions sorted;
        sorted.sort = SortOrder::CreationDateAscending;
        EXPECT_EQ(ids(library().fetchAssetsWithLocalIdentifiers(someIds, sorted)),
                  (std::vector<std::string>{someIds[1], someIds[2], someIds[0]}));
        // Asked before closing, while the index still has its file open.
        fs::path db = library().index()->databaseFile();
        library().close();
        // SQLite may keep recent pages in the "-wal" file beside the database, so all three names
        // have to go for a fresh start. Removing a file that is not there is no error.
        for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(db.string() + suffix);
    }
}

TEST_F(LibraryTest, PathsReadFromTheIndexStayInsideTheLibrary) {
    writeJPEG(pictures / "a.jpg", 10, 10, exifDate("2020:01:01 00:00:00", "+00:00"));
    writeJPEG(pictures / "b.jpg", 10, 10, exifDate("2020:01:02 00:00:00", "+00:00"));
    writeJPEG(pictures / "c.jpg", 10, 10, exifDate("2020:01:03 00:00:00", "+00:00"));
    writeJPEG(pictures / "d.jpg", 10, 10, exifDate("2020:01:04 00:00:00", "+00:00"));
    writeJPEG(pictures / "Inner" / "e.jpg", 10, 10, exifDate("2020:01:05 00:00:00", "+00:00"));
    writeJPEG(home / "outside" / "secret.jpg", 10, 10);
    openLibrary();
    library().rescanNow();
    ASSERT_EQ(library().fetchAssets().count(), 5u);
    // These copies are taken while the rows are still right and keep their good paths. The checks
    // below therefore show that assetFilePath goes by the row in the index and not by the path
    // inside the asset it is given.
    const Asset a = byName("a.jpg"), b = byName("b.jpg"), c = byName("c.jpg"), d = byName("d.jpg");

    // A second writer points rows outside: up the tree, at an absolute path, through a link that
    // leaves the folder; one row goes through a link that stays inside.
    fs::create_symlink(home / "outside" / "secret.jpg", pictures / "escape.jpg");
    fs::create_directory_symlink(pictures / "Inner", pictures / "inner-link");
    sqlite3* h = nullptr;
    ASSERT_EQ(sqlite3_open(library().index()->databaseFile().c_str(), &h), SQLITE_OK);
    // The library has the same database open, so this connection waits up to five seconds for a
    // lock instead of failing at once.
    sqlite3_busy_timeout(h, 5000);
    ASSERT_EQ(sqlite3_exec(h,
                           "UPDATE assets SET path = '../outside/secret.jpg' WHERE filename = 'a.jpg';"
                           "UPDATE assets SET path = '/etc/passwd' WHERE filename = 'b.jpg';"
                           "UPDATE assets SET path = 'escape.jpg' WHERE filename = 'c.jpg';"
                           "UPDATE assets SET path = 'inner-link/e.jpg' WHERE filename = 'd.jpg';",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(h);

    for (const Asset& refused : {a, b, c}) {
        SCOPED_TRACE(refused.filename);
        // For a refused row the path is empty and the asset unavailable, but the row itself is
        // still found by its identifier.
        EXPECT_TRUE(library().assetFilePath(refused).empty());
        auto fetched = library().fetchAssetsWithLocalIdentifiers({refused.localIdentifier});
        ASSERT_EQ(fetched.count(), 1u);
        EXPECT_TRUE(fetched[0].filePath.empty());
        EXPECT_FALSE(fetched[0].isAvailable);
    }
    // The link is resolved first and the result judged afterwards: inner-link/e.jpg leads to
    // Inner/e.jpg, which lies inside the folder, so it is accepted and returned in its resolved
    // form.
    EXPECT_EQ(library().assetFilePath(d), fs::canonical(pictures / "Inner" / "e.jpg"));
    EXPECT_FALSE(warningsMentioning("not inside the library folder").empty());
}

// ---- Rescans ---------------------------------------------------------------------------------

TEST_F(LibraryTest, RescanFindsNewChangedAndRemovedFilesAndTellsObservers) {
    writeJPEG(pictures / "a.jpg", 10, 10, exifDate("2020:01:01 00:00:00", "+00:00"));
    writeJPEG(pictures / "b.jpg", 10, 10, exifDate("2020:01:02 00:00:00", "+00:00"));
    writeJPEG(pictures / "c.jpg", 10, 10, exifDate("2020:01:03 00:00:00", "+00:00"));
    openLibrary();
    library().rescanNow();
    std::string idA = byName("a.jpg").localIdentifier, idB = byName("b.jpg").localIdentifier,
                idC = byName("c.jpg").localIdentifier;

    std::mutex m;
    std::vector<LibraryChange> heard;
    // The observer runs on the library's queue, so it records the outcome in an atomic and the
    // changes under a mutex for the test thread to read later.
    std::atomic<bool> onLibraryQueue{true};
    ChangeObserverToken token = library().registerChangeObserver([&](const LibraryChange& c) {
        if (!library().queue().isCurrent() || base::DispatchQueue::isMainThread()) onLibraryQueue = false;
        std::lock_guard lock(m);
        heard.push_back(c);
    });

    writeJPEG(pictures / "b.jpg", 20, 12, exifDate("2021:01:02 00:00:00", "+00:00"));  // changed in place
    fs::remove(pictures / "c.jpg");
    writeJPEG(pictures / "d.jpg", 10, 10);
    ScanReport report = library().rescanNow();
    // d.jpg is new, b.jpg changed, c.jpg is gone and a.jpg is as before. Only b.jpg and d.jpg had
    // to be opened, hence two files read.
    EXPECT_EQ(report.added, 1u);
    EXPECT_EQ(report.changed, 1u);
    EXPECT_EQ(report.removed, 1u);
    EXPECT_EQ(report.unchanged, 1u);
    EXPECT_EQ(report.filesRead, 2u);

    Asset b = byName("b.jpg");
    EXPECT_EQ(b.localIdentifier, idB);  // same path: same asset, new facts
    EXPECT_EQ(b.pixelWidth, 20);
    EXPECT_NEAR(unixOf(b), 1609545600, 1e-3);
    EXPECT_EQ(byName("a.jpg").localIdentifier, idA);
    EXPECT_FALSE(library().fetchAssetsWithLocalIdentifiers({idC}).firstObject().has_value());

    // A moved file is a new asset.
    fs::rename(pictures / "a.jpg", pictures / "moved.jpg");
    library().rescanNow();
    // The index goes by path, so a rename counts as one photo removed and another added. Anything
    // kept under the old identifier does not follow the file.
    EXPECT_NE(byName("moved.jpg").localIdentifier, idA);

    // A folder that is away (an unplugged disk) is no reason to forget its photos.
    fs::rename(pictures, home / "away");
    ScanReport away = library().rescanNow();
    // A missing root folder must be told apart from an empty one: the scan warns and leaves the
    // rows alone, where an empty folder would remove them.
    EXPECT_EQ(away.removed, 0u);
    EXPECT_EQ(warningsMentioning("is not there").size(), 1u);
    fs::rename(home / "away", pictures);
    EXPECT_EQ(library().fetchAssets().count(), 3u);
    EXPECT_FALSE(library().rescanNow().anythingChanged());

    // An empty block run synchronously works as a barrier: notifications already queued have been
    // delivered when it returns.
    library().queue().sync([] {});
    std::lock_guard lock(m);
    // Two changes were heard, from the first rescan after registering and from the rename. The
    // scan without the folder and the one after its return changed nothing and so told nobody.
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard[0].changedIdentifiers, std::vector<std::string>{idB});
    EXPECT_EQ(heard[0].removedIdentifiers, std::vector<std::string>{idC});
    EXPECT_EQ(heard[0].insertedIdentifiers.size(), 1u);
    EXPECT_EQ(heard[1].removedIdentifiers, std::vector<std::string>{idA});
    EXPECT_TRUE(onLibraryQueue);
}

TEST_F(LibraryTest, UnchangedFolderIsRescannedWithoutOpeningAFile) {
    makeMixedFolder();
    openLibrary();
    library().rescanNow();
    auto before = ids(library().fetchAssets());
    std::string favourite = byName("pano.jpg").localIdentifier;
    ASSERT_TRUE(library().index()->setFavorite(favourite, true));

    // The counter runs for the whole process, so the tests compare differences and never absolute
    // values.
    std::size_t reads = photos::testing::fileReadCount();
    ScanReport same = library().rescanNow();
    EXPECT_EQ(photos::testing::fileReadCount(), reads);
    EXPECT_FALSE(same.anythingChanged());
    // The three broken files are among the 18: a file that could not be read before is not tried
    // again as long as it stays the same.
    EXPECT_EQ(same.unchanged, 18u);

    // The next launch: same identifiers, same flags, still nothing opened.
    const fs::path panoPath = library().assetFilePath(byName("pano.jpg"));
    ASSERT_FALSE(panoPath.empty());
    library().close();
    openLibrary();
    library().rescanNow();
    EXPECT_EQ(photos::testing::fileReadCount(), reads);
    EXPECT_EQ(ids(library().fetchAssets()), before);
    EXPECT_TRUE(byName("pano.jpg").favorite);
    EXPECT_EQ(library().assetFilePath(byName("pano.jpg")), panoPath);
    // The index reopened in place, on another file and back: every lookup asks the file open now.
    const Asset pano = byName("pano.jpg");
    const std::shared_ptr<photos::Index> index = library().index();
    const fs::path db = index->databaseFile();
    // The test keeps the same Index object and swaps the file below it. The other database knows
    // nothing of this photo, so a path returned at that point could only be left over from the
    // file open before.
    index->close();
    ASSERT_TRUE(index->open(db.parent_path() / "other.sqlite", pictures));
    EXPECT_TRUE(library().assetFilePath(pano).empty());
    index->close();
    ASSERT_TRUE(index->open(db, pictures));
    EXPECT_EQ(library().assetFilePath(pano), panoPath);

    // A live pair forms and breaks as its video comes and goes, without reading the picture again.
    writeJPEG(pictures / "IMG_0002.JPG", 8, 8);
    library().rescanNow();
    EXPECT_EQ(byName("IMG_0002.JPG").mediaSubtypes, 0u);
    // The picture just added was read, so the baseline is taken again. One more read is expected
    // next, for the new MOV alone.
    reads = photos::testing::fileReadCount();
    writeVideo(pictures / "IMG_0002.MOV");
    library().rescanNow();
    EXPECT_EQ(photos::testing::fileReadCount(), reads + 1);
    EXPECT_EQ(byName("IMG_0002.JPG").mediaSubtypes, std::uint32_t(MediaSubtypePhotoLive));
    fs::remove(pictures / "IMG_0001.MOV");
    library().rescanNow();
    // With its video gone the picture loses the live bit and the path of the pair but remains an
    // asset.
    EXPECT_EQ(byName("IMG_0001.JPG").mediaSubtypes, 0u);
    EXPECT_TRUE(byName("IMG_0001.JPG").pairedVideoPath.empty());
}

TEST_F(LibraryTest, BackgroundRescanRunsOffTheCallingThreadAndReports) {
    writeJPEG(pictures / "one.jpg", 10, 10);
    // Here the last argument is true, so opening starts a scan of its own. The fetch below has to
    // wait for it.
    ASSERT_TRUE(library().open(pictures, {}, true));
    library().waitForRescans();
    EXPECT_EQ(library().fetchAssets().count(), 1u);
    writeJPEG(pictures / "two.jpg", 10, 10);
    std::atomic<int> calls{0};
    std::atomic<bool> rightQueue{false};
    // A plain variable, filled on the library's queue. It may be read here because waitForRescans
    // returns after the completion has run, which the count of calls confirms.
    ScanReport got;
    library().rescan([&](const ScanReport& r) {
        rightQueue = library().queue().isCurrent();
        got = r;
        ++calls;
    });
    library().waitForRescans();
    EXPECT_EQ(calls.load(), 1);
    EXPECT_TRUE(rightQueue);
    EXPECT_EQ(got.added, 1u);
    EXPECT_EQ(library().fetchAssets().count(), 2u);
}

// ---- A damaged index -----------------------------------------------------------------------

TEST_F(LibraryTest, DamagedOrForeignIndexIsSetAsideAndRebuilt) {
    writeJPEG(pictures / "kept.jpg", 10, 10);
    writeJPEG(pictures / "Album" / "inside.jpg", 10, 10);
    struct Case {
        const char* name;
        // Called with the library closed and the side files removed, so each function can change
        // or replace the database file freely.
        std::function<void(const fs::path& db)> damage;
    };
    const Case cases[] = {
        {"garbage", [](const fs::path& db) { writeAll(db, std::vector<std::uint8_t>(5000, 0x42)); }},
        {"truncated",
         [](const fs::path& db) {
             auto b = readAll(db);
             // 1500 bytes keep the SQLite header at the start but lose what lies behind it, so the
             // file still looks like a database at first glance.
             b.resize(std::min<std::size_t>(b.size(), 1500));
             writeAll(db, b);
         }},
        {"another program's database",
         [](const fs::path& db) {
             // A sound SQLite file that even has a table called assets, but with other columns.
             // Neither opening the file nor finding the table name is enough to recognise an
             // index.
             fs::remove(db);
             sqlite3* h = nullptr;
             // Inside the lambda a fatal assertion leaves only the lambda; the test goes on with
             // the failure recorded.
             ASSERT_EQ(sqlite3_open(db.c_str(), &h), SQLITE_OK);
             sqlite3_exec(h, "CREATE TABLE assets (x); INSERT INTO assets VALUES (1);", nullptr, nullptr, nullptr);
             sqlite3_close(h);
         }},
        {"a newer schema",
         [](const fs::path& db) {
             sqlite3* h = nullptr;
             ASSERT_EQ(sqlite3_open(db.c_str(), &h), SQLITE_OK);
             sqlite3_exec(h, "PRAGMA user_version = 99;", nullptr, nullptr, nullptr);
             sqlite3_close(h);
         }},
        // Our identity and version, but not our shape.
        {"a dropped column",
         [](const fs::path& db) {
             sqlite3* h = nullptr;
             ASSERT_EQ(sqlite3_open(db.c_str(), &h), SQLITE_OK);
             ASSERT_EQ(sqlite3_exec(h, "ALTER TABLE assets DROP COLUMN selfie;", nullptr, nullptr, nullptr), SQLITE_OK);
             sqlite3_close(h);
         }},
        {"a replaced table",
         [](const fs::path& db) {
             sqlite3* h = nullptr;
             ASSERT_EQ(sqlite3_open(db.c_str(), &h), SQLITE_OK);
             ASSERT_EQ(sqlite3_exec(h, "DROP TABLE albums; CREATE TABLE albums (title TEXT, local_id TEXT);", nullptr,
                                    nullptr, nullptr),
                       SQLITE_OK);
             sqlite3_close(h);
         }},
        {"a table replaced by a view",
         [](const fs::path& db) {
             sqlite3* h = nullptr;
             ASSERT_EQ(sqlite3_open(db.c_str(), &h), SQLITE_OK);
             // The view answers queries under the table's name, so a check that merely reads from
             // `library` would be satisfied. Telling them apart takes a look at the kind of
             // object.
             ASSERT_EQ(sqlite3_exec(h, "DROP TABLE library; CREATE VIEW library AS SELECT 'root' AS key, '' AS value;",
                                    nullptr, nullptr, nullptr),
                       SQLITE_OK);
             sqlite3_close(h);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case begins with a good, filled index, so what is seen afterwards comes from that
        // one kind of damage.
        openLibrary();
        library().rescanNow();
        ASSERT_EQ(library().fetchAssets().count(), 2u);
        fs::path db = library().index()->databaseFile();
        library().close();
        // Changes still held in the "-wal" file could be applied over the damaged database when it
        // is opened, and hide the damage.
        fs::remove(db.string() + "-wal");
        fs::remove(db.string() + "-shm");
        c.damage(db);
        {
            std::lock_guard lock(logMutex);
            // Leaves only what the next opening says, so exactly one message can be expected from
            // each case.
            warnings.clear();
        }

        openLibrary();
        EXPECT_EQ(warningsMentioning("set aside").size(), 1u);
        std::size_t brokenFiles = 0;
        // The damaged database must still exist under a new name containing ".broken-". Side files
        // ending in "-wal" are not counted, so one of them alone does not pass for the database.
        for (const auto& e : fs::directory_iterator(db.parent_path()))
            if (e.path().filename().string().find(".broken-") != std::string::npos &&
                e.path().extension() != ".sqlite-wal")
                ++brokenFiles;
        EXPECT_GE(brokenFiles, 1u);
        ScanReport rebuilt = library().rescanNow();
        // Both pictures count as added, which shows that the new index started empty and was
        // filled from the files.
        EXPECT_EQ(rebuilt.added, 2u);
        EXPECT_EQ(library().fetchAssets().count(), 2u);
        EXPECT_EQ(library().fetchAssetCollections(AssetCollectionType::Album).count(), 1u);
        library().close();
        // The files set aside are removed so that the next case counts its own and not those of
        // this one.
        for (const auto& e : fs::directory_iterator(db.parent_path()))
            if (e.path().filename().string().find(".broken-") != std::string::npos) fs::remove(e.path());
    }
}

// ---- Permission ----------------------------------------------------------------------------

TEST_F(LibraryTest, PermissionIsAskedOnceAndRemembered) {
    PhotoLibrary& lib = library();
    EXPECT_EQ(lib.authorizationStatus(), AuthorizationStatus::NotDetermined);
    // The library object is shared by all tests and its count goes on rising, so only the
    // difference is checked.
    int before = lib.promptCount();

    // Our prompt answers later, as a dialog would; two requests meanwhile share the one prompt.
    std::mutex m;
    std::function<void(bool)> pendingAnswer;
    // Keeps the answer function without calling it, which leaves the request open while the second
    // one arrives.
    lib.setAuthorizationPrompt([&](std::function<void(bool)> answer) {
        std::lock_guard lock(m);
        pendingAnswer = std::move(answer);
    });
    std::atomic<int> answers{0};
    std::atomic<bool> offMain{true};
    // Filled with a status that none of the expectations use, so a completion that never ran
    // cannot pass for a right answer.
    std::vector<AuthorizationStatus> got(2, AuthorizationStatus::Limited);
    for (int i = 0; i < 2; ++i)
        lib.requestAuthorization([&, i](AuthorizationStatus s) {
            if (base::DispatchQueue::isMainThread() || !lib.queue().isCurrent()) offMain = false;
            got[std::size_t(i)] = s;
            ++answers;
        });
    // Waits until both requests have been taken up. One prompt has been shown by then and nobody
    // has been answered.
    lib.queue().sync([] {});
    EXPECT_EQ(lib.promptCount(), before + 1);
    EXPECT_EQ(answers.load(), 0);
    {
        std::lock_guard lock(m);
        ASSERT_TRUE(pendingAnswer);
        pendingAnswer(false);
        pendingAnswer(true);  // a second answer is ignored
    }
    // One sync waits for the work queued so far; the second waits for whatever that work queued in
    // its turn. The answers can be read after both.
    lib.queue().sync([] {});
    lib.queue().sync([] {});
    EXPECT_EQ(answers.load(), 2);
    EXPECT_EQ(got, (std::vector<AuthorizationStatus>{AuthorizationStatus::Denied, AuthorizationStatus::Denied}));
    EXPECT_TRUE(offMain);
    EXPECT_EQ(lib.authorizationStatus(), AuthorizationStatus::Denied);
    // The decision is stored as a number, 2 for denied. A later version that numbered the states
    // differently would misread settings already saved.
    EXPECT_EQ(base::UserDefaults::standard().integerForKey(PhotoLibrary::kAuthorizationKey), 2);

    // Asking again does not prompt again.
    lib.setAuthorizationPrompt({});
    AuthorizationStatus again = AuthorizationStatus::NotDetermined;
    lib.requestAuthorization([&](AuthorizationStatus s) { again = s; });
    lib.queue().sync([] {});
    EXPECT_EQ(again, AuthorizationStatus::Denied);
    EXPECT_EQ(lib.promptCount(), before + 1);

    // A fresh store: the built-in prompt gives its settable answer; values we never store read as
    // not determined.
    struct Case {
        Value stored;
        bool allow;
        AuthorizationStatus expected;
    };
    const Case cases[] = {
        {Value(), true, AuthorizationStatus::Authorized},
        {Value(), false, AuthorizationStatus::Denied},
        {Value(4), true, AuthorizationStatus::Authorized},
        {Value("junk"), false, AuthorizationStatus::Denied},
    };
    for (const Case& c : cases) {
        // Writing the key directly replaces the decision made in the previous case. The library
        // has to read the store again each time, since the same object serves all cases.
        ASSERT_TRUE(base::UserDefaults::standard().set(PhotoLibrary::kAuthorizationKey, c.stored));
        EXPECT_EQ(lib.authorizationStatus(), AuthorizationStatus::NotDetermined);
        lib.setDefaultPromptAnswer(c.allow);
        AuthorizationStatus s = AuthorizationStatus::NotDetermined;
        lib.requestAuthorization([&](AuthorizationStatus r) { s = r; });
        lib.queue().sync([] {});
        lib.queue().sync([] {});
        EXPECT_EQ(s, c.expected);
        EXPECT_EQ(lib.authorizationStatus(), c.expected);
    }
}

// ---- Files written by this program -----------------------------------------------------------

TEST_F(LibraryTest, NewFilesAreIndexedWithTheGivenDateAndPlace) {
    writeJPEG(pictures / "old.jpg", 10, 10);
    openLibrary();
    library().rescanNow();
    fs::path folder = library().vistaloomFolder();
    EXPECT_EQ(folder, fs::canonical(pictures) / "Vistaloom");

    std::vector<LibraryChange> heard;
    ChangeObserverToken token = library().registerChangeObserver([&](const LibraryChange& c) { heard.push_back(c); });

    // The Exif date of 2001 differs on purpose from the date given below, so the checks show which
    // of the two the index keeps.
    writeJPEG(folder / "new1.jpg", 12, 8, exifDate("2001:01:01 00:00:00", "+00:00"));
    NewAssetInfo info;
    info.file = folder / "new1.jpg";
    info.creationDate = base::dateFromUnixTime(1700000000);
    info.location = Location{10.5, -20.25, 3};
    info.originalFilename = "export.jpg";
    auto inserted = library().insertAsset(info);
    ASSERT_TRUE(inserted) << inserted.error();
    Asset a = byName("new1.jpg");
    // Assets compare by their identifier, so this says that the fetch finds the inserted row, not
    // that each field agrees. The fields are checked one by one after it.
    EXPECT_EQ(a, *inserted);
    EXPECT_NEAR(unixOf(a), 1700000000, 1e-3);
    ASSERT_TRUE(a.location.has_value());
    EXPECT_EQ(*a.location, (Location{10.5, -20.25, 3}));
    EXPECT_EQ(a.originalFilename, "export.jpg");
    // The size was not given in NewAssetInfo; it has to come from reading the file.
    EXPECT_EQ(a.pixelWidth, 12);

    // A rescan keeps the row as it is: no second asset, the given date stays, nothing to tell.
    ScanReport r = library().rescanNow();
    EXPECT_EQ(r.added, 0u);
    library().queue().sync([] {});
    // The list has no lock of its own; the sync above makes sure the queued notifications are
    // done. One change is expected, from the insertion, because the rescan had nothing to report.
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].insertedIdentifiers, std::vector<std::string>{inserted->localIdentifier});
    EXPECT_EQ(library().fetchAssets().count(), 2u);
    EXPECT_NEAR(unixOf(byName("new1.jpg")), 1700000000, 1e-3);
    auto albums = library().fetchAssetCollections(AssetCollectionType::Album);
    ASSERT_EQ(albums.count(), 1u);
    EXPECT_EQ(albums[0].localizedTitle, "Vistaloom");

    // A file the scan indexed first is taken over by the change.
    writeJPEG(folder / "new2.jpg", 8, 8);
    library().rescanNow();
    std::string scanned = byName("new2.jpg").localIdentifier;
    // Steps within a transaction are staged and take effect together with commit. Leaving the
    // scope without it discards them, as the last part of this test shows.
    Index::Transaction tx = library().index()->beginTransaction();
    NewAssetInfo second;
    second.file = folder / "new2.jpg";
    second.creationDate = base::dateFromUnixTime(1700000100);
    auto staged = tx.insertFile(second);
    ASSERT_TRUE(staged);
    ASSERT_TRUE(tx.addToAlbum(staged->localIdentifier, albums[0]));
    auto change = tx.commit();
    ASSERT_TRUE(change) << change.error();
    // The row made by the scan is replaced, not changed: its identifier is reported as removed and
    // a new one as inserted, both in the same change.
    EXPECT_EQ(change->removedIdentifiers, std::vector<std::string>{scanned});
    EXPECT_EQ(change->insertedIdentifiers, std::vector<std::string>{staged->localIdentifier});
    EXPECT_EQ(byName("new2.jpg").localIdentifier, staged->localIdentifier);
    EXPECT_EQ(library().fetchAssets().count(), 3u);

    // What cannot be indexed is refused, and a transaction never committed writes nothing.
    writeAll(folder / "bad.jpg", std::vector<std::uint8_t>(100, 1));
    writeJPEG(home / "outside" / "x.jpg", 8, 8);
    writeJPEG(folder / "dropped.jpg", 8, 8);
    {
        Index::Transaction t = library().index()->beginTransaction();
        NewAssetInfo bad;
        bad.file = folder / "bad.jpg";
        EXPECT_FALSE(t.insertFile(bad));
        bad.file = home / "outside" / "x.jpg";
        EXPECT_FALSE(t.insertFile(bad));
        // Two steps up from Vistaloom lead to the private home, so this names the file outside
        // that was refused just before. The path begins with the library folder but has to be
        // judged by where it ends.
        bad.file = folder / ".." / ".." / "outside" / "x.jpg";
        EXPECT_FALSE(t.insertFile(bad));
        bad.file = folder / "dropped.jpg";
        // Accepted, so the file's later absence is due to the missing commit and not to a refusal.
        EXPECT_TRUE(t.insertFile(bad));
    }
    EXPECT_FALSE(byName("dropped.jpg").isValid());
    // Lets queued observer calls finish while the list they write to still exists.
    library().queue().sync([] {});
}

TEST_F(LibraryTest, FetchesAndNewFilesDuringABackgroundScanStayConsistent) {
    writeJPEG(pictures / "seed.jpg", 8, 8);
    for (int i = 0; i < 300; ++i) fs::copy_file(pictures / "seed.jpg", pictures / ("p" + std::to_string(i) + ".jpg"));
    // Made before the library is opened, so the path is put together here instead of being asked
    // from the library.
    fs::path folder = fs::canonical(pictures) / "Vistaloom";
    fs::create_directories(folder);
    for (int i = 0; i < 20; ++i) fs::copy_file(pictures / "seed.jpg", folder / ("n" + std::to_string(i) + ".jpg"));
    openLibrary();

    // Starts the scan and returns at once. The scan, the saving thread and the fetches below then
    // work on the same index at the same time.
    library().rescan();
    std::thread saver([&] {
        for (int i = 0; i < 20; ++i) {
            NewAssetInfo info;
            info.file = folder / ("n" + std::to_string(i) + ".jpg");
            info.creationDate = base::dateFromUnixTime(1700000000 + i);
            EXPECT_TRUE(library().insertAsset(info));
        }
    });
    std::size_t lastCount = 0;
    for (int round = 0; round < 50; ++round) {
        auto all = library().fetchAssets(FetchOptions::newestFirst());
        // When a saved file takes over a row the scan made, one row goes and another comes. A
        // reader that could see the moment in between would count one less and fail here.
        EXPECT_GE(all.count(), lastCount);  // rows only come, none go
        lastCount = all.count();
        for (const Asset& a : all) EXPECT_TRUE(a.isValid());
    }
    // The thread uses locals of this test by reference, so it has to end before they do. Waiting
    // for the scan afterwards means that both writers are finished.
    saver.join();
    library().waitForRescans();
    library().rescanNow();
    auto all = library().fetchAssets();
    // The seed, its 300 copies and the 20 files in Vistaloom make 321. The same number of
    // different paths below shows that no file was indexed twice.
    EXPECT_EQ(all.count(), 321u);
    std::set<std::string> paths;
    for (const Asset& a : all) paths.insert(a.filePath.string());
    EXPECT_EQ(paths.size(), 321u);
    // The files this program saved keep the dates it gave, whoever indexed them first.
    for (int i = 0; i < 20; ++i) EXPECT_NEAR(unixOf(byName("n" + std::to_string(i) + ".jpg")), 1700000000 + i, 1e-3);
}

TEST_F(LibraryTest, DefaultRootFollowsTheSettingThenTheUserDirs) {
    PhotoLibrary::setDefaultRoot({});
    // user-dirs.dirs lies directly in the configuration root, one level above the program's own
    // folder, so the variable is pointed at the parent.
    fs::path config = base::paths::configDirectory().parent_path();
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    fs::create_directories(config);
    // The stream is a temporary, closed at the end of the statement, so the text is on disk before
    // defaultRoot reads it. The comment line in the file must be skipped.
    std::ofstream(config / "user-dirs.dirs") << "# written by xdg-user-dirs-update\nXDG_PICTURES_DIR=\"/srv/photos\"\n";
    EXPECT_EQ(PhotoLibrary::defaultRoot(), fs::path("/srv/photos"));
    std::ofstream(config / "user-dirs.dirs") << "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n";
    // "$HOME" is replaced by the home folder that base::paths reports, which is the test's private
    // one here.
    EXPECT_EQ(PhotoLibrary::defaultRoot(), base::paths::homeDirectory() / "Bilder");
    std::ofstream(config / "user-dirs.dirs") << "XDG_PICTURES_DIR=\"$HOME/\"\n";  // turned off
    EXPECT_EQ(PhotoLibrary::defaultRoot(), base::paths::homeDirectory() / "Pictures");
    PhotoLibrary::setDefaultRoot(pictures);
    // The file still exists but says the folder is turned off; the explicit setting is asked first
    // and wins. Clearing it afterwards keeps it from reaching other tests.
    EXPECT_EQ(PhotoLibrary::defaultRoot(), pictures);
    PhotoLibrary::setDefaultRoot({});
    ::unsetenv("XDG_CONFIG_HOME");
    // Libraries over different folders keep separate indexes.
    EXPECT_NE(PhotoLibrary::indexFileFor("/a", "/idx"), PhotoLibrary::indexFileFor("/b", "/idx"));
}

}  // namespace
