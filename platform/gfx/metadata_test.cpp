// Property dictionaries: written by our exports and read back by exiftool; written by exiftool and
// read back by us; unreadable metadata dropped without losing the picture.
#include "platform/gfx/metadata.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "platform/base/files.h"
#include "platform/base/log.h"
#include "platform/gfx/codec.h"
#include "platform/gfx/internal/codec_internal.h"
#include "platform/gfx/pixel_ops.h"
#include "platform/gfx/test_support.h"

namespace gfx {
namespace {

namespace fs = std::filesystem;
using base::Value;
using Bytes = std::vector<std::uint8_t>;

using test::run;
using test::TempDir;

// exiftool's numeric reading (-n) of one file, as a dictionary keyed "Group:Tag".
Value exiftool(const std::string& path, const std::string& tags) {
    // With -j the tool prints a JSON array holding one object per file, so one path gives the
    // single element returned at the end. The tags go into the command line as they stand, so a
    // caller passes finished arguments such as "-EXIF:all".
    std::string json = run("exiftool -j -n -G " + tags + " " + path);
    std::string error;
    auto v = Value::fromJSON(json, &error);
    // The checks run from outside in: parsed at all, an array, not empty. front() relies on all
    // three. ADD_FAILURE is used because the fatal ASSERT macros need a function that returns
    // void, so the test fails but carries on with an empty value.
    if (!v || !v->array() || v->array()->empty()) {
        ADD_FAILURE() << "exiftool gave no reading of " << path << ": " << error << " " << json;
        return Value();
    }
    return v->array()->front();
}

// The Display P3 color space matters: the export tests look for that name in the written file's
// ICC profile.
ImagePtr picture(int w, int h) {
    BitmapPtr b = Bitmap::create(w, h, AlphaInfo::NoneSkipFirst, ColorSpace::displayP3());
    b->fill({90, 140, 200, 255});
    return Image::make(b);
}

// The values are chosen to differ from what a file may end up with: Orientation is 6 where exports
// must say 1, and the sizes are those of a 4032 x 3024 photo while the tests write other sizes.
// Keys without a tag are mixed in to show that they do no harm.
Value shotProperties() {
    Value p;
    p["Orientation"] = 6;
    p["PixelWidth"] = 4032;
    p["DPIWidth"] = 144;
    p["DPIHeight"] = 144;
    p["SomethingUnknown"] = "ignored";
    p["{TIFF}"]["Make"] = "Vistaloom Optics";
    p["{TIFF}"]["Model"] = "VL Phone 15 Pro";
    p["{TIFF}"]["Orientation"] = 6;
    p["{TIFF}"]["Software"] = "17.4";
    p["{TIFF}"]["DateTime"] = "2024:05:06 12:34:56";
    p["{Exif}"]["FNumber"] = 1.8;
    p["{Exif}"]["ExposureTime"] = 0.008;
    // An array even for one value, the form in which the reader also returns this tag.
    p["{Exif}"]["ISOSpeedRatings"] = Value(Value::Array{100});
    p["{Exif}"]["FocalLenIn35mmFilm"] = 26;
    p["{Exif}"]["DateTimeOriginal"] = "2024:05:06 12:34:56";
    p["{Exif}"]["LensModel"] = "VL Phone back camera 6.86mm f/1.78";
    p["{Exif}"]["PixelXDimension"] = 4032;
    p["{Exif}"]["PixelYDimension"] = 3024;
    // The one negative number here, so it shows that the sign survives the way through the file.
    p["{Exif}"]["ExposureBiasValue"] = -0.7;
    p["{Exif}"]["NotATag"] = 3;
    p["{GPS}"]["Latitude"] = 33.8688;
    p["{GPS}"]["LatitudeRef"] = "S";
    p["{GPS}"]["Longitude"] = 151.2093;
    p["{GPS}"]["LongitudeRef"] = "E";
    p["{GPS}"]["Altitude"] = 58.5;
    p["{GPS}"]["AltitudeRef"] = 0;
    p["{GPS}"]["DateStamp"] = "2024:05:06";
    p["{GPS}"]["TimeStamp"] = "02:34:56.00";
    p["{MakerVendor}"]["1"] = 14;   // a group no tag table knows: ignored
    return p;
}

// Null when the key is absent or holds no number. Otherwise the result points at one slot per
// thread, which the next call overwrites, so read the value before calling again and never keep
// two results side by side.
const double* number(const Value& dict, const char* key) {
    static thread_local double v;
    const Value* e = dict.find(key);
    if (!e || !e->isNumber()) return nullptr;
    v = e->doubleValue();
    return &v;
}

TEST(Metadata, ExportsCarryThePropertiesThatExiftoolReadsBack) {
    TempDir dir;
    const Value properties = shotProperties();
    // Both formats run through the same checks because the Exif block sits in a different
    // container in each: an APP1 segment in JPEG, an eXIf chunk in PNG.
    for (ImageFileType type : {ImageFileType::JPEG, ImageFileType::PNG}) {
        std::string path = dir.file(type == ImageFileType::JPEG ? "shot.jpg" : "shot.png");
        SCOPED_TRACE(path);
        const base::Status written = writeImageFile(path, *picture(40, 30), type, kDefaultJPEGQuality, &properties);
        ASSERT_TRUE(written) << written.error();

        Value t = exiftool(path, "-EXIF:all -ICC_Profile:ProfileDescription");
        // The dictionary passed in says 6 in both places; the export rule turns that into 1 on the
        // way to the file.
        EXPECT_EQ(t.find("EXIF:Orientation")->integerValue(), 1);
        EXPECT_DOUBLE_EQ(t.find("EXIF:FNumber")->doubleValue(), 1.8);
        EXPECT_DOUBLE_EQ(t.find("EXIF:ExposureTime")->doubleValue(), 0.008);
        // exiftool has its own names for some tags. ISO here is our ISOSpeedRatings,
        // FocalLengthIn35mmFormat is FocalLenIn35mmFilm, ExposureCompensation is
        // ExposureBiasValue, and ExifImageWidth is PixelXDimension.
        EXPECT_EQ(t.find("EXIF:ISO")->integerValue(), 100);
        EXPECT_EQ(t.find("EXIF:FocalLengthIn35mmFormat")->integerValue(), 26);
        EXPECT_EQ(t.find("EXIF:Make")->stringValue(), "Vistaloom Optics");
        EXPECT_EQ(t.find("EXIF:Model")->stringValue(), "VL Phone 15 Pro");
        EXPECT_EQ(t.find("EXIF:DateTimeOriginal")->stringValue(), "2024:05:06 12:34:56");
        EXPECT_EQ(t.find("EXIF:LensModel")->stringValue(), "VL Phone back camera 6.86mm f/1.78");
        EXPECT_NEAR(t.find("EXIF:ExposureCompensation")->doubleValue(), -0.7, 1e-9);
        // EXIF stores a position as degrees, minutes and seconds, each a rational: 33.8688 is 33
        // degrees, 52 minutes, 7.68 seconds. Putting the parts together again can round, hence the
        // tolerance of 1e-7 degrees, about a centimetre on the ground.
        EXPECT_NEAR(t.find("EXIF:GPSLatitude")->doubleValue(), 33.8688, 1e-7);
        EXPECT_EQ(t.find("EXIF:GPSLatitudeRef")->stringValue(), "S");
        EXPECT_NEAR(t.find("EXIF:GPSLongitude")->doubleValue(), 151.2093, 1e-7);
        EXPECT_EQ(t.find("EXIF:GPSLongitudeRef")->stringValue(), "E");
        EXPECT_DOUBLE_EQ(t.find("EXIF:GPSAltitude")->doubleValue(), 58.5);
        EXPECT_EQ(t.find("EXIF:GPSDateStamp")->stringValue(), "2024:05:06");
        // The shot has no XResolution of its own; the 144 comes from the top-level DPIWidth.
        EXPECT_DOUBLE_EQ(t.find("EXIF:XResolution")->doubleValue(), 144);
        // The dimension tags describe the written picture, not the source photo.
        EXPECT_EQ(t.find("EXIF:ExifImageWidth")->integerValue(), 40);
        EXPECT_EQ(t.find("EXIF:ExifImageHeight")->integerValue(), 30);
        EXPECT_EQ(t.find("ICC_Profile:ProfileDescription")->stringValue(), "Display P3");

        // Our own reading gives the platform's keys and number forms.
        std::string warning;
        Value back = readPropertiesFromFile(path, &warning);
        EXPECT_EQ(warning, "");
        EXPECT_EQ(back.find("Orientation")->integerValue(), 1);
        EXPECT_EQ(back.find("PixelWidth")->integerValue(), 40);
        EXPECT_EQ(back.find("ProfileName")->stringValue(), "Display P3");
        const Value& exif = *back.find("{Exif}");
        // Comparing the text as well as the value shows that the stored rational comes back as a
        // plain 1.8, neither "18/10" nor a number with a tail of rounding digits.
        EXPECT_EQ(exif.find("FNumber")->stringValue(), "1.8");
        EXPECT_EQ(exif.find("ExposureTime")->stringValue(), "0.008");
        EXPECT_EQ(*exif.find("ISOSpeedRatings"), Value(Value::Array{100}));
        EXPECT_EQ(exif.find("PixelXDimension")->integerValue(), 40);
        EXPECT_EQ(exif.find("NotATag"), nullptr);
        EXPECT_EQ(back.find("{TIFF}")->find("Orientation")->integerValue(), 1);
        EXPECT_EQ(back.find("{TIFF}")->find("Model")->stringValue(), "VL Phone 15 Pro");
        const Value& gps = *back.find("{GPS}");
        EXPECT_NEAR(*number(gps, "Latitude"), 33.8688, 1e-7);
        EXPECT_EQ(gps.find("LatitudeRef")->stringValue(), "S");
        // The time is stored as three rationals and put back into text with two decimals for the
        // seconds, so the input already has that form. A time written as 10:20:30 reads back as
        // "10:20:30.00".
        EXPECT_EQ(gps.find("TimeStamp")->stringValue(), "02:34:56.00");
    }
}

TEST(Metadata, LargeExportsStreamIntoTheirFileWithTheBytesOfTheWholeEncode) {
    // A picture large enough to be encoded in strips goes into its file strip by strip, the
    // metadata in its headers: byte for byte the encode and metadata made whole in memory. A write
    // stopped before its rename, or into a missing folder, leaves nothing.
    setPixelThreadCount(4);
    TempDir dir;
    // 4096 x 6144 is 25,165,824 pixels, or 24 x 1024 x 1024. A smaller picture would be encoded
    // whole, and the comparison below would no longer test the strips.
    const int w = 4096, h = 6144;   // 24 MP, where the strips begin
    // The memory starts with undefined content, so the loop below has to set every pixel;
    // otherwise the two encodes would work on arbitrary data.
    BitmapPtr b = Bitmap::createUninitialized(w, h, AlphaInfo::NoneSkipFirst, ColorSpace::displayP3());
    for (int y = 0; y < h; ++y) {
        // Red grows down the picture, blue grows to the right, and green switches between 40 and
        // 200 every 64 columns. Pixel x = 64, y = 3072 gets red 127, green 200 and blue 3, so
        // 0xFF7FC803. Since rows differ down the picture, strips that are lost or swapped show up
        // in the bytes.
        std::uint32_t* row = b->row(y);
        const std::uint32_t red = std::uint32_t(y * 255 / h) << 16;
        for (int x = 0; x < w; ++x)
            row[x] = 0xFF000000u | red | std::uint32_t((x / 64) % 2 ? 200 : 40) << 8 | std::uint32_t(x * 255 / w);
    }
    const ImagePtr image = Image::make(b);
    const Value properties = shotProperties();
    // The reference takes the other route: encode everything in memory, then insert the metadata.
    // Quality, properties and size must match those of the file written below, or the bytes would
    // differ for reasons unrelated to strips.
    Bytes expected = encodeJPEG(*image, kDefaultJPEGQuality);
    PropertyWriteOptions po;
    po.pixelWidth = w;
    po.pixelHeight = h;
    ASSERT_TRUE(writeProperties(expected, &properties, po));

    const std::string path = dir.file("large.jpg");
    const base::Status written = writeImageFile(path, *image, ImageFileType::JPEG, kDefaultJPEGQuality, &properties);
    ASSERT_TRUE(written) << written.error();
    const auto bytes = base::files::readFile(path);
    ASSERT_TRUE(bytes) << bytes.error();
    EXPECT_EQ(bytes->size(), expected.size());
    EXPECT_TRUE(*bytes == expected) << "the streamed file differs from the whole encode";
    Value t = exiftool(path, "-File:ImageWidth -File:ImageHeight -EXIF:Make -EXIF:ExifImageWidth -EXIF:XResolution "
                             "-ICC_Profile:ProfileDescription");
    EXPECT_EQ(t.find("File:ImageWidth")->integerValue(), w);
    EXPECT_EQ(t.find("File:ImageHeight")->integerValue(), h);
    EXPECT_EQ(t.find("EXIF:Make")->stringValue(), "Vistaloom Optics");
    EXPECT_EQ(t.find("EXIF:ExifImageWidth")->integerValue(), w);
    EXPECT_DOUBLE_EQ(t.find("EXIF:XResolution")->doubleValue(), 144);
    EXPECT_EQ(t.find("ICC_Profile:ProfileDescription")->stringValue(), "Display P3");

    // The hook's false stops the write just before the rename. It is removed right after that one
    // write, so that the next failure comes from the missing folder and not from the hook.
    base::testing::setAtomicWriteFailpoint([](const fs::path&) { return false; });
    const base::Status stopped = writeImageFile(dir.file("stopped.jpg"), *image, ImageFileType::JPEG);
    base::testing::setAtomicWriteFailpoint({});
    EXPECT_FALSE(stopped);
    const base::Status missing = writeImageFile(dir.file("missing/large.jpg"), *image, ImageFileType::JPEG);
    EXPECT_FALSE(missing);
    // The error has to contain "missing", which is part of the path passed in, so a caller can
    // tell which target failed.
    EXPECT_NE(missing.error().find("missing"), std::string::npos) << missing.error();
    std::vector<std::string> names;
    // The listing includes folders too, so a "missing" folder created along the way would fail the
    // check just as a leftover file would.
    for (const auto& e : fs::directory_iterator(dir.path)) names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"large.jpg"}) << "a partial or temporary file was left";
    // Ends the setting of four threads made at the start, which would otherwise carry over into
    // later tests of the same process.
    setPixelThreadCount(0);
}

TEST(Metadata, OrientationIsForcedToOneAndTIFFIsAlwaysWritten) {
    // The two orientations differ, 6 and 8, so the checks show that both are overwritten and that
    // neither is copied from the other.
    Value passed;
    passed["Orientation"] = 6;
    passed["{TIFF}"]["Orientation"] = 8;
    passed["{TIFF}"]["Model"] = "X";
    Value out = propertiesForExport(&passed);
    EXPECT_EQ(out.find("Orientation")->integerValue(), 1);
    EXPECT_EQ(out.find("{TIFF}")->find("Orientation")->integerValue(), 1);
    EXPECT_EQ(out.find("{TIFF}")->find("Model")->stringValue(), "X");

    Value none = propertiesForExport(nullptr);
    // With null there is no top level to correct, so no Orientation appears there; the {TIFF}
    // group alone carries it. The next check compares the whole group and so rejects any extra
    // entry.
    EXPECT_EQ(none.find("Orientation"), nullptr);
    EXPECT_EQ(*none.find("{TIFF}"), Value(Value::Dictionary{{"Orientation", 1}}));

    // Without a dictionary the file still says Orientation 1, and nothing else about the shot.
    TempDir dir;
    for (const char* name : {"plain.jpg", "plain.png"}) {
        std::string path = dir.file(name);
        ImageFileType type = std::string(name).ends_with(".jpg") ? ImageFileType::JPEG : ImageFileType::PNG;
        ASSERT_TRUE(writeImageFile(path, *picture(8, 8), type));
        Value t = exiftool(path, "-EXIF:Orientation -EXIF:Model");
        EXPECT_EQ(t.find("EXIF:Orientation")->integerValue(), 1) << name;
        EXPECT_EQ(t.find("EXIF:Model"), nullptr) << name;
    }
}

TEST(Metadata, SignedPositionsGetTheirHemispheres) {
    TempDir dir;
    Value p;
    // No hemisphere keys are given, so the writer must derive them from the signs: -33.8688
    // becomes 33.8688 with "S", and -70.6693 becomes 70.6693 with "W".
    p["{GPS}"]["Latitude"] = -33.8688;
    p["{GPS}"]["Longitude"] = -70.6693;
    p["{GPS}"]["Altitude"] = -12.0;
    std::string path = dir.file("south.jpg");
    ASSERT_TRUE(writeImageFile(path, *picture(8, 8), ImageFileType::JPEG, 0.8, &p));
    Value t = exiftool(path, "-EXIF:all");
    EXPECT_NEAR(t.find("EXIF:GPSLatitude")->doubleValue(), 33.8688, 1e-7);
    EXPECT_EQ(t.find("EXIF:GPSLatitudeRef")->stringValue(), "S");
    EXPECT_EQ(t.find("EXIF:GPSLongitudeRef")->stringValue(), "W");
    EXPECT_DOUBLE_EQ(t.find("EXIF:GPSAltitude")->doubleValue(), 12.0);
    // In EXIF an altitude reference of 1 means below sea level, so -12 is stored as 12 with
    // reference 1.
    EXPECT_EQ(t.find("EXIF:GPSAltitudeRef")->integerValue(), 1);
}

TEST(Metadata, GPSCanBeStripped) {
    TempDir dir;
    const Value properties = shotProperties();
    std::string path = dir.file("private.jpg");
    WriteOptions options;
    options.stripGPS = true;
    ASSERT_TRUE(writeImageFile(path, *picture(8, 8), ImageFileType::JPEG, 0.8, &properties, options));
    Value t = exiftool(path, "-EXIF:all");
    // The same properties do produce a GPSLatitude in the first test, so its absence comes from
    // the option. The Model check shows that the other groups stay.
    EXPECT_EQ(t.find("EXIF:GPSLatitude"), nullptr);
    EXPECT_EQ(t.find("EXIF:Model")->stringValue(), "VL Phone 15 Pro");
}

TEST(Metadata, ReadsWhatAnotherWriterWrote) {
    TempDir dir;
    for (const char* name : {"camera.jpg", "camera.png"}) {
        SCOPED_TRACE(name);
        std::string path = dir.file(name);
        // The bytes come straight from the encoders, without writeImageFile and its export rule,
        // so the tags read below are the ones exiftool puts in.
        Bytes bytes = std::string(name).ends_with(".jpg") ? encodeJPEG(*picture(60, 40)) : encodePNG(*picture(60, 40));
        ASSERT_TRUE(base::files::writeFileAtomically(path, bytes));
        // -n makes exiftool take raw numbers, such as 6 for the orientation, and
        // -overwrite_original keeps it from leaving a backup copy. Values with spaces are quoted
        // for the shell, and the last literal ends in a space to separate the path.
        run("exiftool -q -overwrite_original -n -Make=Canon '-Model=EOS R6' -FNumber=2.8 -ExposureTime=0.0166666666666667 "
            "-ISO=400 -FocalLengthIn35mmFormat=50 '-DateTimeOriginal=2023:07:01 10:20:30' '-LensModel=RF50mm F1.8 STM' "
            "-GPSLatitude=40.7128 -GPSLatitudeRef=N -GPSLongitude=74.006 -GPSLongitudeRef=W -GPSAltitude=12.5 "
            "-GPSAltitudeRef=0 -GPSDateStamp=2023:07:01 -GPSTimeStamp=10:20:30 -Orientation=6 -ExifImageWidth=60 " +
            path);
        std::string warning;
        Value p = readPropertiesFromFile(path, &warning);
        EXPECT_EQ(warning, "");
        // Reading reports the orientation as found; forcing it to 1 belongs to exporting. The size
        // stays 60 x 40 as stored, although orientation 6 means the picture is shown turned by a
        // quarter.
        EXPECT_EQ(p.find("Orientation")->integerValue(), 6);
        EXPECT_EQ(p.find("PixelWidth")->integerValue(), 60);
        EXPECT_EQ(p.find("PixelHeight")->integerValue(), 40);
        EXPECT_EQ(p.find("ColorModel")->stringValue(), "RGB");
        const Value& exif = *p.find("{Exif}");
        EXPECT_EQ(exif.find("FNumber")->stringValue(), "2.8");
        // 1/60 has no finite decimal form, and the writer picks its own rational for it, so only
        // closeness can be expected.
        EXPECT_NEAR(exif.find("ExposureTime")->doubleValue(), 1.0 / 60, 1e-9);
        EXPECT_EQ(*exif.find("ISOSpeedRatings"), Value(Value::Array{400}));
        EXPECT_EQ(exif.find("FocalLenIn35mmFilm")->integerValue(), 50);
        EXPECT_EQ(exif.find("DateTimeOriginal")->stringValue(), "2023:07:01 10:20:30");
        EXPECT_EQ(exif.find("LensModel")->stringValue(), "RF50mm F1.8 STM");
        EXPECT_EQ(p.find("{TIFF}")->find("Make")->stringValue(), "Canon");
        EXPECT_EQ(p.find("{TIFF}")->find("Orientation")->integerValue(), 6);
        const Value& gps = *p.find("{GPS}");
        EXPECT_NEAR(gps.find("Latitude")->doubleValue(), 40.7128, 1e-6);
        EXPECT_EQ(gps.find("LatitudeRef")->stringValue(), "N");
        EXPECT_NEAR(gps.find("Longitude")->doubleValue(), 74.006, 1e-6);   // unsigned; the hemisphere says west
        EXPECT_EQ(gps.find("LongitudeRef")->stringValue(), "W");
        EXPECT_DOUBLE_EQ(gps.find("Altitude")->doubleValue(), 12.5);
        EXPECT_EQ(gps.find("DateStamp")->stringValue(), "2023:07:01");
        EXPECT_EQ(gps.find("TimeStamp")->stringValue(), "10:20:30.00");

        DecodeResult r = decodeFile(path, DecodeOptions{1.0, true, 0});
        ASSERT_TRUE(r) << r.error();
        EXPECT_EQ(r->image->orientation(), Orientation::Right);
        // Decoding and reading the properties alone must agree on the whole dictionary, not just
        // on the keys checked above.
        EXPECT_EQ(r->properties, p);
    }
}

TEST(Metadata, UnreadableMetadataIsDroppedAndThePictureStillLoads) {
    Bytes jpeg = encodeJPEG(*picture(16, 12));
    // EXIF blocks that point outside themselves, claim impossible counts, or are cut short.
    std::vector<Bytes> blocks = {
        {'M', 'M', 0, 42, 0xFF, 0xFF, 0xFF, 0xF0, 1, 2, 3},
        {'I', 'I', 42, 0, 8, 0, 0, 0, 0xFF, 0xFF, 0x12, 0x01, 3, 0, 0xFF, 0xFF, 0xFF, 0x7F},
        {'M', 'M', 0, 42, 0, 0, 0, 8, 0, 2, 0x01, 0x10, 0, 2, 0x7F, 0xFF, 0xFF, 0xFF, 0, 0, 0x7F, 0},
    };
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        SCOPED_TRACE(i);
        // Each round starts from a fresh copy, since replaceJPEGMetadata changes the bytes it is
        // given.
        Bytes damaged = jpeg;
        ASSERT_TRUE(codec::replaceJPEGMetadata(damaged, &blocks[i], nullptr, nullptr));
        std::string warning;
        Value p = readProperties(damaged, &warning);
        EXPECT_FALSE(warning.empty());
        // The size is part of the picture and not of the EXIF block, so it is reported even when
        // the block is dropped.
        EXPECT_EQ(p.find("PixelWidth")->integerValue(), 16);
        EXPECT_EQ(p.find("{Exif}"), nullptr);
        // Decoding with the properties reports the same as a logged warning.
        std::vector<std::string> logged;
        // The sink writes into a local vector through a reference, so it must be taken down before
        // that vector goes out of scope. Other levels are left out so that the exact comparison
        // below sees warnings alone.
        base::log::setSink([&](base::log::Level level, std::string_view m) {
            if (level == base::log::Level::Warning) logged.emplace_back(m);
        });
        DecodeResult r = decodeImage(damaged, DecodeOptions{1.0, true, 0});
        base::log::setSink({});
        // Exactly one warning is expected, with the same text that readProperties returned; a
        // second one or different wording fails.
        EXPECT_EQ(logged, std::vector<std::string>{warning});
        ASSERT_TRUE(r) << r.error();
        // An orientation that cannot be read counts as upright, so the picture is shown as stored.
        EXPECT_EQ(r->image->orientation(), Orientation::Up);
        EXPECT_EQ(r->image->bitmapWidth(), 16);
    }
    // No picture at all: an empty dictionary and a reason.
    std::string warning;
    Value nothing = readProperties(Bytes{1, 2, 3, 4}, &warning);
    EXPECT_EQ(nothing.size(), 0u);
    EXPECT_FALSE(warning.empty());
}

}  // namespace
}  // namespace gfx
