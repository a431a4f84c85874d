// Property dictionaries through Exiv2 (0.27): EXIF blocks are found by our own probes (JPEG APP1,
// PNG eXIf, HEIF Exif item, WebP EXIF chunk), decoded and encoded by Exiv2's EXIF parser, and
// mapped to the platform's keys by one table. PNG files with the older "Raw profile" text chunks
// are read through Exiv2's PNG reader.
#include "platform/gfx/metadata.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include <exiv2/exiv2.hpp>

#include "platform/base/files.h"
#include "platform/gfx/codec.h"
#include "platform/gfx/internal/codec_internal.h"

namespace gfx {

namespace {

// ---- EXIF warnings ------------------------------------------------------------------------

thread_local std::string* exivLog = nullptr;

// Exiv2's one process-wide message handler. It appends to the capture active on this thread, so
// each thread collects just its own messages; with no capture active the message is dropped.
void onExivMessage(int level, const char* text) {
    if (!exivLog || level < Exiv2::LogMsg::warn || !text) return;
    // Exiv2 ends its messages with a line break, which would spoil the "; " joined text, so
    // trailing breaks and spaces are cut first.
    std::string line(text);
    while (!line.empty() && (line.back() == '\n' || line.back() == ' ')) line.pop_back();
    // The limit is tested before appending, so the text can pass 2000 characters by the length of
    // one message, but a badly damaged block with thousands of warnings cannot grow it without
    // end.
    if (exivLog->size() < 2000) {
        if (!exivLog->empty()) exivLog->append("; ");
        exivLog->append(line);
    }
}

// The handler and level are global to Exiv2, so they are set once even when several threads start
// their first capture together.
void initExiv2() {
    static std::once_flag once;
    std::call_once(once, [] {
        Exiv2::LogMsg::setHandler(onExivMessage);
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::warn);
    });
}

// Collects Exiv2's warnings on this thread while alive.
struct LogCapture {
    // exivLog points at this member while the object lives, so a capture has to stay where it was
    // built and be read before it goes away.
    std::string text;
    // The capture that was active before this one. Restoring it lets captures nest, provided they
    // end in the reverse order of their start, as local variables do.
    std::string* previous;
    LogCapture() : previous(exivLog) {
        initExiv2();
        exivLog = &text;
    }
    // Without this the thread's pointer would dangle, and the next Exiv2 message would be written
    // into a dead string.
    ~LogCapture() { exivLog = previous; }
};

// Joins several warnings into one text with "; ". A null target means the caller does not want
// warnings, and an empty text adds no stray separator.
void addWarning(std::string* warning, const std::string& text) {
    if (!warning || text.empty()) return;
    if (!warning->empty()) warning->append("; ");
    warning->append(text);
}

// ---- The tag table ------------------------------------------------------------------------

enum class Kind {
    // Text; an empty one counts as no value both when reading and when writing.
    Ascii,
    Short,          // one unsigned short
    Long,           // one unsigned long (read from short or long)
    Rational,       // one unsigned rational
    SRational,      // one signed rational
    ShortArray,     // always an array of unsigned shorts
    RationalArray,  // always an array of unsigned rationals
    ByteArray,      // always an array of bytes
    Byte,           // one byte
    Version,        // four undefined digits "0232" <-> [2, 3, 2]
    GPSCoordinate,  // degrees, minutes, seconds <-> unsigned degrees
    GPSTime,        // hours, minutes, seconds <-> "HH:MM:SS.SS"
};

// One row ties a dictionary entry to an EXIF tag. setTag reads only exivGroup, tag and kind, which
// is why buildExif can pass it a row with an empty group and key.
struct TagDef {
    const char* group;      // "{TIFF}", "{Exif}", "{GPS}"
    const char* key;        // the platform's key
    const char* exivGroup;  // "Image", "Photo", "GPSInfo"
    std::uint16_t tag;
    Kind kind;
};

// Used in both directions: findTag looks up rows when reading, and buildExif walks them all when
// writing. A pair of exivGroup and tag may appear only once, because findTag stops at the first
// match and setTag would add the tag a second time.
const TagDef kTags[] = {
    {"{TIFF}", "ImageDescription", "Image", 0x010e, Kind::Ascii},
    {"{TIFF}", "Make", "Image", 0x010f, Kind::Ascii},
    {"{TIFF}", "Model", "Image", 0x0110, Kind::Ascii},
    {"{TIFF}", "Orientation", "Image", 0x0112, Kind::Short},
    {"{TIFF}", "XResolution", "Image", 0x011a, Kind::Rational},
    {"{TIFF}", "YResolution", "Image", 0x011b, Kind::Rational},
    {"{TIFF}", "ResolutionUnit", "Image", 0x0128, Kind::Short},
    {"{TIFF}", "Software", "Image", 0x0131, Kind::Ascii},
    {"{TIFF}", "DateTime", "Image", 0x0132, Kind::Ascii},
    {"{TIFF}", "Artist", "Image", 0x013b, Kind::Ascii},
    {"{TIFF}", "HostComputer", "Image", 0x013c, Kind::Ascii},
    {"{TIFF}", "Copyright", "Image", 0x8298, Kind::Ascii},

    {"{Exif}", "ExposureTime", "Photo", 0x829a, Kind::Rational},
    {"{Exif}", "FNumber", "Photo", 0x829d, Kind::Rational},
    {"{Exif}", "ExposureProgram", "Photo", 0x8822, Kind::Short},
    {"{Exif}", "ISOSpeedRatings", "Photo", 0x8827, Kind::ShortArray},
    {"{Exif}", "ExifVersion", "Photo", 0x9000, Kind::Version},
    {"{Exif}", "DateTimeOriginal", "Photo", 0x9003, Kind::Ascii},
    {"{Exif}", "DateTimeDigitized", "Photo", 0x9004, Kind::Ascii},
    {"{Exif}", "OffsetTime", "Photo", 0x9010, Kind::Ascii},
    {"{Exif}", "OffsetTimeOriginal", "Photo", 0x9011, Kind::Ascii},
    {"{Exif}", "OffsetTimeDigitized", "Photo", 0x9012, Kind::Ascii},
    {"{Exif}", "ShutterSpeedValue", "Photo", 0x9201, Kind::SRational},
    {"{Exif}", "ApertureValue", "Photo", 0x9202, Kind::Rational},
    {"{Exif}", "BrightnessValue", "Photo", 0x9203, Kind::SRational},
    {"{Exif}", "ExposureBiasValue", "Photo", 0x9204, Kind::SRational},
    {"{Exif}", "MeteringMode", "Photo", 0x9207, Kind::Short},
    {"{Exif}", "Flash", "Photo", 0x9209, Kind::Short},
    {"{Exif}", "FocalLength", "Photo", 0x920a, Kind::Rational},
    {"{Exif}", "SubjectArea", "Photo", 0x9214, Kind::ShortArray},
    {"{Exif}", "SubsecTimeOriginal", "Photo", 0x9291, Kind::Ascii},
    {"{Exif}", "SubsecTimeDigitized", "Photo", 0x9292, Kind::Ascii},
    {"{Exif}", "ColorSpace", "Photo", 0xa001, Kind::Short},
    {"{Exif}", "PixelXDimension", "Photo", 0xa002, Kind::Long},
    {"{Exif}", "PixelYDimension", "Photo", 0xa003, Kind::Long},
    {"{Exif}", "SensingMethod", "Photo", 0xa217, Kind::Short},
    {"{Exif}", "ExposureMode", "Photo", 0xa402, Kind::Short},
    {"{Exif}", "WhiteBalance", "Photo", 0xa403, Kind::Short},
    {"{Exif}", "DigitalZoomRatio", "Photo", 0xa404, Kind::Rational},
    {"{Exif}", "FocalLenIn35mmFilm", "Photo", 0xa405, Kind::Short},
    {"{Exif}", "SceneCaptureType", "Photo", 0xa406, Kind::Short},
    {"{Exif}", "LensSpecification", "Photo", 0xa432, Kind::RationalArray},
    {"{Exif}", "LensMake", "Photo", 0xa433, Kind::Ascii},
    {"{Exif}", "LensModel", "Photo", 0xa434, Kind::Ascii},

    {"{GPS}", "GPSVersion", "GPSInfo", 0x0000, Kind::ByteArray},
    {"{GPS}", "LatitudeRef", "GPSInfo", 0x0001, Kind::Ascii},
    {"{GPS}", "Latitude", "GPSInfo", 0x0002, Kind::GPSCoordinate},
    {"{GPS}", "LongitudeRef", "GPSInfo", 0x0003, Kind::Ascii},
    {"{GPS}", "Longitude", "GPSInfo", 0x0004, Kind::GPSCoordinate},
    {"{GPS}", "AltitudeRef", "GPSInfo", 0x0005, Kind::Byte},
    {"{GPS}", "Altitude", "GPSInfo", 0x0006, Kind::Rational},
    {"{GPS}", "TimeStamp", "GPSInfo", 0x0007, Kind::GPSTime},
    {"{GPS}", "SpeedRef", "GPSInfo", 0x000c, Kind::Ascii},
    {"{GPS}", "Speed", "GPSInfo", 0x000d, Kind::Rational},
    {"{GPS}", "ImgDirectionRef", "GPSInfo", 0x0010, Kind::Ascii},
    {"{GPS}", "ImgDirection", "GPSInfo", 0x0011, Kind::Rational},
    {"{GPS}", "DestBearingRef", "GPSInfo", 0x0017, Kind::Ascii},
    {"{GPS}", "DestBearing", "GPSInfo", 0x0018, Kind::Rational},
    {"{GPS}", "DateStamp", "GPSInfo", 0x001d, Kind::Ascii},
    {"{GPS}", "HPositioningError", "GPSInfo", 0x001f, Kind::Rational},
};

// The group has to match as well as the number, since the GPS numbers are small and reused
// elsewhere: 0x0001 is the latitude reference in GPSInfo but a different tag in the
// interoperability group. Null means the tag is not mapped.
const TagDef* findTag(const std::string& exivGroup, std::uint16_t tag) {
    for (const TagDef& t : kTags) {
        if (t.tag == tag && exivGroup == t.exivGroup) return &t;
    }
    return nullptr;
}

// ---- Reading ------------------------------------------------------------------------------

double rationalAt(const Exiv2::Exifdatum& d, long i, bool* ok) {
    *ok = false;
    // Unsigned fractions are read from the value itself, because toRational() returns signed
    // 32-bit parts and a numerator above 2147483647 would not fit.
    if (d.typeId() == Exiv2::unsignedRational) {
        const auto* v = dynamic_cast<const Exiv2::URationalValue*>(&d.value());
        if (!v || i >= static_cast<long>(v->value_.size())) return 0;
        const Exiv2::URational& r = v->value_[static_cast<std::size_t>(i)];
        // A zero denominator, as in the 0/0 some cameras write for "unknown", leaves ok false, so
        // callers can tell it from a real zero.
        if (r.second == 0) return 0;
        *ok = true;
        return double(r.first) / double(r.second);
    }
    if (d.typeId() == Exiv2::signedRational) {
        Exiv2::Rational r = d.toRational(i);
        if (r.second == 0) return 0;
        *ok = true;
        return double(r.first) / double(r.second);
    }
    // Other types are taken as whole numbers, so a field that should be a fraction but was stored
    // as the integer 8 reads as 8.0.
    if (i < d.count()) {
        *ok = true;
        return static_cast<double>(d.toLong(i));
    }
    return 0;
}

// The text of a tag up to its first NUL, without trailing spaces. Byte-like types are copied raw
// because toString() would print undefined bytes as numbers: the version "0232" would come out as
// "48 50 51 50".
std::string trimmedText(const Exiv2::Exifdatum& d) {
    std::string s;
    if (d.typeId() == Exiv2::asciiString || d.typeId() == Exiv2::undefined || d.typeId() == Exiv2::unsignedByte) {
        Exiv2::DataBuf buf(d.size());
        // The byte order has no effect here, as these types consist of single bytes.
        d.copy(buf.pData_, Exiv2::bigEndian);
        s.assign(reinterpret_cast<const char*>(buf.pData_), static_cast<std::size_t>(buf.size_));
        // EXIF texts are NUL-terminated and sometimes padded with more NULs or leftovers; what
        // follows the first one is not part of the text.
        std::size_t nul = s.find('\0');
        if (nul != std::string::npos) s.resize(nul);
    } else {
        s = d.toString();
    }
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// The stored types that valueFor reads through toLong(). Signed ones are included because writers
// do not keep strictly to the type the standard names.
bool isIntegerType(Exiv2::TypeId t) {
    return t == Exiv2::unsignedByte || t == Exiv2::unsignedShort || t == Exiv2::unsignedLong || t == Exiv2::signedByte ||
           t == Exiv2::signedShort || t == Exiv2::signedLong;
}
bool isRationalType(Exiv2::TypeId t) { return t == Exiv2::unsignedRational || t == Exiv2::signedRational; }

// The dictionary value of one tag; null when the tag's value is unusable.
base::Value valueFor(const TagDef& def, const Exiv2::Exifdatum& d) {
    long count = d.count();
    // An empty value becomes null, which addExifGroups leaves out of the dictionary.
    if (count <= 0) return {};
    switch (def.kind) {
    case Kind::Ascii: {
        std::string s = trimmedText(d);
        if (s.empty()) return {};
        return base::Value(s);
    }
    case Kind::Short:
    case Kind::Long:
    case Kind::Byte:
        // The type stored in the file decides, not the one the table expects: an integer gives a
        // whole number, a fraction a double, and anything else gives null.
        if (isIntegerType(d.typeId())) return base::Value(static_cast<long long>(d.toLong(0)));
        if (isRationalType(d.typeId())) {
            bool ok = false;
            double v = rationalAt(d, 0, &ok);
            return ok ? base::Value(v) : base::Value();
        }
        return {};
    case Kind::Rational:
    case Kind::SRational: {
        bool ok = false;
        double v = rationalAt(d, 0, &ok);
        return ok ? base::Value(v) : base::Value();
    }
    case Kind::ShortArray:
    case Kind::ByteArray: {
        if (!isIntegerType(d.typeId())) return {};
        base::Value::Array a;
        // The count comes from the file, so the array stops at 64 entries rather than growing to
        // whatever a damaged or odd block claims.
        for (long i = 0; i < count && i < 64; ++i) a.emplace_back(static_cast<long long>(d.toLong(i)));
        return base::Value(std::move(a));
    }
    case Kind::RationalArray: {
        base::Value::Array a;
        for (long i = 0; i < count && i < 64; ++i) {
            bool ok = false;
            double v = rationalAt(d, i, &ok);
            // An unusable entry becomes 0.0 instead of being skipped, because position carries the
            // meaning: in a lens specification the third and fourth entries are apertures, and
            // dropping one would shift the rest.
            a.emplace_back(ok ? base::Value(v) : base::Value(0.0));
        }
        return base::Value(std::move(a));
    }
    case Kind::Version: {
        std::string s = trimmedText(d);
        // Only four digits can be split into a version; any other content gives null.
        if (s.size() != 4 || !std::all_of(s.begin(), s.end(), ::isdigit)) return {};
        // The first two digits form the major number and the last two stand alone: "0232" gives
        // atoi("02") = 2, then 3, then 2.
        return base::Value(base::Value::Array{base::Value(std::atoi(s.substr(0, 2).c_str())), base::Value(s[2] - '0'),
                                              base::Value(s[3] - '0')});
    }
    case Kind::GPSCoordinate: {
        // Parts the file leaves out stay 0, so a position stored as degrees and decimal minutes
        // alone still reads correctly.
        double parts[3] = {0, 0, 0};
        for (long i = 0; i < 3 && i < count; ++i) {
            bool ok = false;
            parts[i] = rationalAt(d, i, &ok);
            if (!ok) return {};
        }
        // For example 48, 51, 30 gives 48 + 0.85 + 0.008333 = 48.858333. The result is unsigned;
        // the hemisphere stays in the separate reference entry.
        return base::Value(std::fabs(parts[0] + parts[1] / 60.0 + parts[2] / 3600.0));
    }
    case Kind::GPSTime: {
        double parts[3] = {0, 0, 0};
        for (long i = 0; i < 3 && i < count; ++i) {
            bool ok = false;
            parts[i] = rationalAt(d, i, &ok);
            if (!ok) return {};
        }
        char buf[48];
        // The seconds are padded to five characters including the point, so 9, 5, 7.5 becomes
        // "09:05:07.50". setTag parses this same form back.
        std::snprintf(buf, sizeof buf, "%02d:%02d:%05.2f", int(parts[0]), int(parts[1]), parts[2]);
        return base::Value(std::string(buf));
    }
    }
    return {};
}

// Copies the mapped tags into their groups in out, which has to be a dictionary. Tags without a
// table row are ignored, among them those of the embedded thumbnail, whose own orientation and
// resolution would otherwise be mixed with the picture's.
void addExifGroups(const Exiv2::ExifData& exif, base::Value& out) {
    for (const Exiv2::Exifdatum& d : exif) {
        const TagDef* def = findTag(d.groupName(), d.tag());
        if (!def) continue;
        base::Value v = valueFor(*def, d);
        // Tested before out is indexed, so a group with no usable value does not appear as an
        // empty dictionary.
        if (v.isNull()) continue;
        // If a block holds the same tag twice, the later one replaces the earlier.
        out[def->group][def->key] = std::move(v);
    }
}

// Decodes a block that starts at its TIFF header. Returns false for an empty block or one Exiv2
// throws on; mere warnings are passed on and the tags are kept.
bool decodeExif(const std::vector<std::uint8_t>& tiff, Exiv2::ExifData* exif, std::string* warning) {
    if (tiff.empty()) return false;
    // Has to exist before decode() runs, since Exiv2 reports recoverable damage through its log
    // and not through exceptions.
    LogCapture log;
    try {
        Exiv2::ExifParser::decode(*exif, tiff.data(), static_cast<std::uint32_t>(tiff.size()));
    } catch (const std::exception& e) {
        addWarning(warning, std::string("EXIF metadata dropped: ") + e.what());
        // Tags decoded before the exception are discarded, so false goes together with an empty
        // set.
        exif->clear();
        return false;
    } catch (...) {
        addWarning(warning, "EXIF metadata dropped: unreadable");
        exif->clear();
        return false;
    }
    if (!log.text.empty()) addWarning(warning, "EXIF metadata: " + log.text);
    return true;
}

// Hands Exiv2 the whole PNG file rather than an extracted block, because its PNG reader is what
// unpacks the text chunks. On failure exif is left as it was.
bool readLegacyPNGExif(const std::uint8_t* data, std::size_t size, Exiv2::ExifData* exif, std::string* warning) {
    LogCapture log;
    try {
        // The image reads from the caller's memory, so data has to stay valid until this function
        // returns.
        auto image = Exiv2::ImageFactory::open(data, static_cast<long>(size));
        if (!image.get()) return false;
        // open() only recognises the format; without this call exifData() would be empty.
        image->readMetadata();
        *exif = image->exifData();
    } catch (const std::exception& e) {
        addWarning(warning, std::string("PNG metadata dropped: ") + e.what());
        return false;
    } catch (...) {
        addWarning(warning, "PNG metadata dropped: unreadable");
        return false;
    }
    if (!log.text.empty()) addWarning(warning, "PNG metadata: " + log.text);
    return true;
}

// ---- Writing ------------------------------------------------------------------------------

// The closest fraction with bounded terms (continued fractions): 1.8 -> 9/5, 0.008 -> 1/125.
std::pair<std::uint64_t, std::uint64_t> fraction(double v, std::uint64_t maxDen, std::uint64_t maxNum) {
    // Written as !(v > 0) so that NaN is caught along with zero and negative values; all of these
    // give 0/1.
    if (!(v > 0) || !std::isfinite(v)) return {0, 1};
    // Values too large for the numerator settle at the largest one that fits.
    if (v >= double(maxNum)) return {maxNum, 1};
    // h1/k1 is the newest approximation and h0/k0 the one before it; these start values make the
    // first step give floor(v)/1. For 1.8 the steps are 1/1, 2/1 and then (4*2+1)/(4*1+1) = 9/5.
    std::uint64_t h0 = 0, h1 = 1, k0 = 1, k1 = 0;
    double x = v;
    for (int i = 0; i < 40; ++i) {
        double a = std::floor(x);
        // Tested before the conversion and the products below, which keeps them inside 64 bits:
        // with both factors under 2^32, ai * h1 + h0 cannot overflow.
        if (a > double(maxNum)) break;
        std::uint64_t ai = static_cast<std::uint64_t>(a);
        std::uint64_t h2 = ai * h1 + h0, k2 = ai * k1 + k0;
        // Leaves the last pair that was within the limits. For 0.000000001 the second step would
        // need the denominator 1000000000, so with a limit of 1000000 the result stays 0/1.
        if (k2 > maxDen || h2 > maxNum) break;
        h0 = h1;
        h1 = h2;
        k0 = k1;
        k1 = k2;
        double frac = x - a;
        // An exact hit would divide by zero on the next line, and a nearly exact one would only
        // turn rounding noise into huge, meaningless terms.
        if (frac < 1e-12 || std::fabs(double(h1) / double(k1) - v) <= 1e-12 * v) break;
        x = 1.0 / frac;
    }
    // k1 is still 0 only if no step was accepted; the rounded whole number then stands in, so the
    // denominator handed out is not zero.
    if (k1 == 0) return {static_cast<std::uint64_t>(std::lround(v)), 1};
    return {h1, k1};
}

// Uses the magnitude only. A numerator up to 0xFFFFFFFF and a denominator up to 1000000 both fit
// the unsigned 32-bit parts, so the casts lose nothing.
Exiv2::URational toURational(double v) {
    auto f = fraction(std::fabs(v), 1000000, 0xFFFFFFFFull);
    return {static_cast<std::uint32_t>(f.first), static_cast<std::uint32_t>(f.second)};
}

// The numerator is held to 0x7FFFFFFF so that it fits a signed part and can be negated. The sign
// goes on the numerator and the denominator stays positive: -1.8 becomes -9/5.
Exiv2::Rational toRational(double v) {
    auto f = fraction(std::fabs(v), 1000000, 0x7FFFFFFFull);
    std::int32_t n = static_cast<std::int32_t>(f.first);
    return {v < 0 ? -n : n, static_cast<std::int32_t>(f.second)};
}

// Lenient number reading: numbers, and texts that hold a number.
bool numberOf(const base::Value& v, double* out) {
    if (v.isNumber()) {
        *out = v.doubleValue();
        // Infinities and NaN are refused, because the rounding and clamping done by callers needs
        // finite input.
        return std::isfinite(*out);
    }
    if (const std::string* s = v.string()) {
        char* end = nullptr;
        double d = std::strtod(s->c_str(), &end);
        // A leading number is enough, so "50 mm" reads as 50. When strtod consumed nothing, end
        // still equals the start and the text is refused.
        if (end != s->c_str() && std::isfinite(d)) {
            *out = d;
            return true;
        }
    }
    return false;
}

// Lets an array tag be given as a plain number too: 100 and [100] both yield one entry. Entries
// that hold no number are left out, and an empty result tells setTag to refuse the value.
std::vector<double> numbersOf(const base::Value& v) {
    std::vector<double> out;
    if (const base::Value::Array* a = v.array()) {
        for (const base::Value& e : *a) {
            double d = 0;
            if (numberOf(e, &d)) out.push_back(d);
        }
    } else {
        double d = 0;
        if (numberOf(v, &d)) out.push_back(d);
    }
    return out;
}

std::uint32_t clampU32(double v) { return v <= 0 ? 0u : v >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<std::uint32_t>(std::lround(v)); }
// Same scheme for 16 bits: 70000 gives 65535.
std::uint16_t clampU16(double v) { return v <= 0 ? 0 : v >= 65535 ? 65535 : static_cast<std::uint16_t>(std::lround(v)); }

// Sets one tag from a dictionary value; false when the value does not fit the tag.
bool setTag(Exiv2::ExifData& exif, const TagDef& def, const base::Value& v) {
    // Throws for a group name Exiv2 does not know; writePropertiesUnguarded catches that.
    Exiv2::ExifKey key(def.tag, def.exivGroup);
    switch (def.kind) {
    case Kind::Ascii: {
        std::string s = v.stringValue();
        // An empty text writes no tag at all, which matches valueFor treating one as absent.
        if (s.empty()) return false;
        Exiv2::AsciiValue value(s);
        // add() copies the value, so passing a local is fine. It also appends without looking for
        // an existing entry, which is why callers must not set the same tag twice.
        exif.add(key, &value);
        return true;
    }
    case Kind::Short: {
        double d = 0;
        if (!numberOf(v, &d)) return false;
        // The class of the value decides the type written to the file, so each case builds the
        // value explicitly instead of letting Exiv2 parse a text.
        Exiv2::UShortValue value;
        value.value_.push_back(clampU16(d));
        exif.add(key, &value);
        return true;
    }
    case Kind::Long: {
        double d = 0;
        if (!numberOf(v, &d)) return false;
        Exiv2::ULongValue value;
        value.value_.push_back(clampU32(d));
        exif.add(key, &value);
        return true;
    }
    case Kind::Byte: {
        double d = 0;
        if (!numberOf(v, &d)) return false;
        // Rounded first, then limited to one byte: 300 becomes 255 and -1 becomes 0.
        Exiv2::byte b = static_cast<Exiv2::byte>(std::clamp(std::lround(d), 0L, 255L));
        // The type has to be named, since DataValue otherwise writes its bytes as undefined.
        Exiv2::DataValue value(&b, 1, Exiv2::invalidByteOrder, Exiv2::unsignedByte);
        exif.add(key, &value);
        return true;
    }
    case Kind::Rational: {
        double d = 0;
        // The stored fraction is unsigned, so a negative number is refused rather than written
        // without its sign. A negative altitude passes because signedGPSToReferences has already
        // made it positive.
        if (!numberOf(v, &d) || d < 0) return false;
        Exiv2::URationalValue value;
        value.value_.push_back(toURational(d));
        exif.add(key, &value);
        return true;
    }
    case Kind::SRational: {
        double d = 0;
        if (!numberOf(v, &d)) return false;
        Exiv2::RationalValue value;
        value.value_.push_back(toRational(d));
        exif.add(key, &value);
        return true;
    }
    case Kind::ShortArray: {
        std::vector<double> n = numbersOf(v);
        if (n.empty()) return false;
        Exiv2::UShortValue value;
        // Each entry is clamped by itself, so one oversized number does not cost the whole tag.
        for (double d : n) value.value_.push_back(clampU16(d));
        exif.add(key, &value);
        return true;
    }
    case Kind::RationalArray: {
        std::vector<double> n = numbersOf(v);
        if (n.empty()) return false;
        Exiv2::URationalValue value;
        for (double d : n) value.value_.push_back(toURational(d));
        exif.add(key, &value);
        return true;
    }
    case Kind::ByteArray: {
        std::vector<double> n = numbersOf(v);
        if (n.empty()) return false;
        std::vector<Exiv2::byte> bytes;
        for (double d : n) bytes.push_back(static_cast<Exiv2::byte>(std::clamp(std::lround(d), 0L, 255L)));
        Exiv2::DataValue value(bytes.data(), static_cast<long>(bytes.size()), Exiv2::invalidByteOrder, Exiv2::unsignedByte);
        exif.add(key, &value);
        return true;
    }
    case Kind::Version: {
        std::vector<double> n = numbersOf(v);
        if (n.empty()) return false;
        char text[8];
        // [2, 3, 2] becomes "0232", and missing parts count as 0, so [2] becomes "0200". The
        // remainders keep ordinary version numbers to four digits.
        std::snprintf(text, sizeof text, "%02d%d%d", int(n[0]) % 100, n.size() > 1 ? int(n[1]) % 10 : 0,
                      n.size() > 2 ? int(n[2]) % 10 : 0);
        // Exactly four bytes are stored, without the terminating NUL, as undefined data; this is
        // the form EXIF defines for the version.
        Exiv2::DataValue value(reinterpret_cast<const Exiv2::byte*>(text), 4, Exiv2::invalidByteOrder, Exiv2::undefined);
        exif.add(key, &value);
        return true;
    }
    case Kind::GPSCoordinate: {
        double d = 0;
        if (!numberOf(v, &d)) return false;
        // Degrees are stored unsigned. The sign has to be turned into a reference beforehand,
        // which signedGPSToReferences does.
        d = std::fabs(d);
        // Splits decimal degrees: 2.5125 gives 2 degrees, 0.5125 * 60 = 30.75 and so 30 minutes,
        // and 0.75 * 60 = 45 seconds.
        double deg = std::floor(d);
        double minutes = std::floor((d - deg) * 60.0);
        double seconds = ((d - deg) * 60.0 - minutes) * 60.0;
        Exiv2::URationalValue value;
        value.value_.push_back({static_cast<std::uint32_t>(deg), 1});
        value.value_.push_back({static_cast<std::uint32_t>(minutes), 1});
        // Seconds keep six decimals as a fraction over 1000000, so 45 is stored as
        // 45000000/1000000 and the position survives a round trip closely.
        value.value_.push_back({static_cast<std::uint32_t>(std::llround(seconds * 1000000.0)), 1000000});
        exif.add(key, &value);
        return true;
    }
    case Kind::GPSTime: {
        const std::string* s = v.string();
        int hh = 0, mm = 0;
        double ss = 0;
        // All three parts have to be present and not negative; "12:30" is refused because sscanf
        // fills only two.
        if (!s || std::sscanf(s->c_str(), "%d:%d:%lf", &hh, &mm, &ss) != 3 || hh < 0 || mm < 0 || ss < 0) return false;
        Exiv2::URationalValue value;
        value.value_.push_back({static_cast<std::uint32_t>(hh), 1});
        value.value_.push_back({static_cast<std::uint32_t>(mm), 1});
        // Hundredths match the two decimals valueFor prints: 7.5 is stored as 750/100 and reads
        // back as "07.50".
        value.value_.push_back({static_cast<std::uint32_t>(std::llround(ss * 100)), 100});
        exif.add(key, &value);
        return true;
    }
    }
    return false;
}

// Finds a named group and treats an entry that is not a dictionary as absent, so callers can
// search the result directly. The pointer refers into dict.
const base::Value* group(const base::Value& dict, const char* name) {
    const base::Value* g = dict.find(name);
    return g && g->isDictionary() ? g : nullptr;
}

// Fills exif, which should start empty because setTag appends. The order sets the precedence:
// grouped entries first, then top-level ones where the tag is still missing, then the pixel size,
// and last the version tags that depend on what was written.
void buildExif(const base::Value& dict, Exiv2::ExifData& exif, int pixelWidth, int pixelHeight) {
    bool anyExif = false, anyGPS = false;
    for (const TagDef& def : kTags) {
        const base::Value* g = group(dict, def.group);
        if (!g) continue;
        const base::Value* v = g->find(def.key);
        if (!v || v->isNull()) continue;
        // The two pixel dimensions are skipped here and written below from the real size. Taking
        // them here as well would leave each tag in the block twice.
        if (std::strcmp(def.group, "{Exif}") == 0 && (def.tag == 0xa002 || def.tag == 0xa003)) continue;
        // Only tags that were really set count, so a GPS group full of unusable values does not
        // bring in a version tag of its own.
        if (setTag(exif, def, *v)) {
            anyExif |= std::strcmp(def.group, "{Exif}") == 0;
            anyGPS |= std::strcmp(def.group, "{GPS}") == 0;
        }
    }
    // The top-level entries that have a tag: the orientation (already 1 in {TIFF} on export) and
    // the resolution.
    auto setIfAbsent = [&](std::uint16_t tag, const char* exivGroup, Kind kind, const base::Value& v) {
        Exiv2::ExifKey key(tag, exivGroup);
        // A value from the {TIFF} group wins over the top-level entry.
        if (exif.findKey(key) != exif.end()) return;
        TagDef def{"", "", exivGroup, tag, kind};
        setTag(exif, def, v);
    };
    if (const base::Value* o = dict.find("Orientation")) setIfAbsent(0x0112, "Image", Kind::Short, *o);
    const base::Value* dpiW = dict.find("DPIWidth");
    const base::Value* dpiH = dict.find("DPIHeight");
    // The resolution is taken only as a pair; with one axis alone neither is written.
    if (dpiW && dpiH) {
        setIfAbsent(0x011a, "Image", Kind::Rational, *dpiW);
        setIfAbsent(0x011b, "Image", Kind::Rational, *dpiH);
        // 2 is the TIFF code for inches, the unit of the two DPI entries.
        setIfAbsent(0x0128, "Image", Kind::Short, base::Value(2));
    }
    // The written size, never a stale one from the source photo.
    if (pixelWidth > 0 && pixelHeight > 0) {
        setTag(exif, {"{Exif}", "PixelXDimension", "Photo", 0xa002, Kind::Long}, base::Value(pixelWidth));
        setTag(exif, {"{Exif}", "PixelYDimension", "Photo", 0xa003, Kind::Long}, base::Value(pixelHeight));
        // Makes sure the version tag below is added even when the dictionary had no {Exif} group.
        anyExif = true;
    }
    // An EXIF section is expected to state its version, so 2.32 (stored as "0232") is filled in
    // unless the dictionary brought its own.
    if (anyExif && exif.findKey(Exiv2::ExifKey(0x9000, "Photo")) == exif.end()) {
        setTag(exif, {"{Exif}", "ExifVersion", "Photo", 0x9000, Kind::Version}, base::Value(base::Value::Array{2, 3, 2}));
    }
    if (anyGPS && exif.findKey(Exiv2::ExifKey(0x0000, "GPSInfo")) == exif.end()) {
        setTag(exif, {"{GPS}", "GPSVersion", "GPSInfo", 0x0000, Kind::ByteArray},
               base::Value(base::Value::Array{2, 2, 0, 0}));
    }
}

// EXIF stores unsigned positions with hemisphere references. A signed position without its
// reference (south, west, below sea level) gets the reference its sign means.
void signedGPSToReferences(base::Value& dict) {
    // Has to run before buildExif, as setTag drops the sign of a coordinate and refuses a negative
    // altitude.
    base::Value* gps = dict.find("{GPS}");
    if (!gps || !gps->isDictionary()) return;
    // negative is the reference to store when the sign is minus: a letter for the two coordinates,
    // the number 1 for an altitude below sea level.
    struct Axis {
        const char* key;
        const char* ref;
        base::Value negative;
    };
    const Axis axes[] = {{"Latitude", "LatitudeRef", "S"}, {"Longitude", "LongitudeRef", "W"}, {"Altitude", "AltitudeRef", 1}};
    for (const Axis& a : axes) {
        base::Value* v = gps->find(a.key);
        double d = 0;
        // Positive values and zero are left untouched and get no reference added. Numbers given as
        // text are handled too and become real numbers on the next line.
        if (!v || !numberOf(*v, &d) || d >= 0) continue;
        *v = base::Value(-d);
        // A latitude of -33.5 becomes 33.5 with "S". A reference that is already present is kept.
        if (!gps->find(a.ref)) (*gps)[a.ref] = a.negative;
    }
}

}  // namespace

// Finds the orientation in the first directory of a TIFF block without going through Exiv2.
// Returns 1 to 8, or 0 when the tag is absent, its value is out of range or the block is
// malformed.
int exifOrientationFromTIFF(const std::uint8_t* t, std::size_t n) {
    // The header takes 8 bytes; this check also keeps n - 2 below from wrapping around.
    if (!t || n < 8) return 0;
    bool little = t[0] == 'I' && t[1] == 'I';
    bool big = t[0] == 'M' && t[1] == 'M';
    if (!little && !big) return 0;
    // Neither reader checks bounds, so each offset has to be tested before it is passed in.
    auto u16 = [&](std::size_t o) -> unsigned {
        return little ? unsigned(t[o]) | (unsigned(t[o + 1]) << 8) : (unsigned(t[o]) << 8) | unsigned(t[o + 1]);
    };
    auto u32 = [&](std::size_t o) -> std::uint32_t {
        return little ? std::uint32_t(t[o]) | (std::uint32_t(t[o + 1]) << 8) | (std::uint32_t(t[o + 2]) << 16) | (std::uint32_t(t[o + 3]) << 24)
                      : codec::be32(t + o);
    };
    // 42 is the fixed number that follows the byte order mark in every classic TIFF header.
    if (u16(2) != 42) return 0;
    std::uint32_t ifd = u32(4);
    // The directory cannot overlap the header, and its two-byte entry count has to lie inside the
    // block.
    if (ifd < 8 || ifd > n - 2) return 0;
    unsigned count = u16(ifd);
    for (unsigned i = 0; i < count; ++i) {
        // Entries are 12 bytes each and follow the count: with the directory at 8, entry 0 starts
        // at 10 and entry 1 at 22.
        std::size_t e = std::size_t(ifd) + 2 + std::size_t(i) * 12;
        // The count may claim more entries than the block holds, so every entry is checked before
        // it is read.
        if (e + 12 > n) return 0;
        if (u16(e) == 0x0112) {
            unsigned type = u16(e + 2);
            // Type 3 is a 16-bit and type 4 a 32-bit number. A short value sits at the start of
            // the four-byte value field in either byte order, hence u16 at the same offset.
            unsigned value = type == 3 ? u16(e + 8) : (type == 4 ? unsigned(u32(e + 8)) : 0);
            return value >= 1 && value <= 8 ? int(value) : 0;
        }
    }
    return 0;
}

namespace {

// Builds the dictionary in layers: facts from the probe first, then the EXIF groups, then one
// orientation settled from both. Problems with the metadata become warnings and keep what was
// already gathered.
base::Value readPropertiesUnguarded(const std::uint8_t* data, std::size_t size, std::string* warning) {
    codec::failpoint("metadata");
    base::Value out = base::Value(base::Value::Dictionary{});
    codec::ProbeInfo info;
    std::string error;
    // Without a recognisable picture the result is an empty dictionary plus a warning, not a null
    // value.
    if (!data || size == 0 || !codec::probe(data, size, &info, &error)) {
        addWarning(warning, error.empty() ? "no picture" : error);
        return out;
    }
    out["PixelWidth"] = info.width;
    out["PixelHeight"] = info.height;
    out["Depth"] = info.depth;
    std::string model = codec::iccColorModel(info.icc);
    // The colour model named by the embedded profile takes precedence; the probe's own answer is
    // used when the profile gives none.
    out["ColorModel"] = model.empty() ? info.colorModel : model;
    // Present only when true, so readers have to take a missing entry as no alpha.
    if (info.hasAlpha) out["HasAlpha"] = true;
    if (info.dpiX > 0 && info.dpiY > 0) {
        out["DPIWidth"] = info.dpiX;
        out["DPIHeight"] = info.dpiY;
    }
    if (!info.icc.empty()) {
        std::string name = codec::iccDescription(info.icc);
        if (!name.empty()) out["ProfileName"] = name;
    }

    Exiv2::ExifData exif;
    bool haveExif = false;
    // A block found by the probe is preferred. The old PNG text chunks are parsed only when there
    // is no such block, so the two sources are not mixed.
    if (!info.exif.empty()) {
        haveExif = decodeExif(info.exif, &exif, warning);
    } else if (info.format == ImageFormat::PNG && info.pngLegacyExifText) {
        haveExif = readLegacyPNGExif(data, size, &exif, warning);
    }
    if (haveExif) {
        try {
            addExifGroups(exif, out);
        } catch (const std::exception& e) {
            // Groups added before the exception stay in out, hence "partly".
            addWarning(warning, std::string("EXIF metadata partly dropped: ") + e.what());
        }
    }
    int orientation = info.exifOrientation;
    // The probe's orientation comes first; the decoded {TIFF} entry is the fallback, which also
    // covers the PNG text chunks.
    if (orientation == 0) {
        if (const base::Value* tiff = group(out, "{TIFF}")) {
            if (const base::Value* o = tiff->find("Orientation")) orientation = int(o->integerValue());
        }
    }
    if (info.orientationApplied) {
        // The decoder turns these pictures upright itself, so their EXIF orientation no longer
        // describes the pixels it hands out.
        if (orientation != 0) {
            // Both places are set to 1 so they agree; otherwise a caller that reads {TIFF} would
            // turn the picture a second time.
            out["Orientation"] = 1;
            if (base::Value* tiff = out.find("{TIFF}"); tiff && tiff->isDictionary()) (*tiff)["Orientation"] = 1;
        }
    } else if (orientation >= 1 && orientation <= 8) {
        // Values outside 1 to 8 have no meaning as an orientation and are not offered at the top
        // level.
        out["Orientation"] = orientation;
    }
    return out;
}

}  // namespace

base::Value readProperties(const std::uint8_t* data, std::size_t size, std::string* warning) {
    return codec::guardedCall([&] { return readPropertiesUnguarded(data, size, warning); },
                              [&](const std::string& reason) {
                                  // The fallback also returns a dictionary, so callers get the
                                  // same kind of value whether or not reading worked, and learn of
                                  // the failure through the warning.
                                  addWarning(warning, "metadata cannot be read: " + reason);
                                  return base::Value(base::Value::Dictionary{});
                              });
}

base::Value readProperties(const std::vector<std::uint8_t>& bytes, std::string* warning) {
    return readProperties(bytes.data(), bytes.size(), warning);
}

base::Value readPropertiesFromFile(const std::string& path, std::string* warning) {
    // The size limit is handed to the read itself, so an oversized file is reported as a read
    // error instead of being parsed.
    base::Result<base::Value::Data> bytes = base::files::readFile(path, kMaxPictureFileBytes);
    if (!bytes) {
        addWarning(warning, bytes.error());
        return base::Value(base::Value::Dictionary{});
    }
    return readProperties(*bytes, warning);
}

// Prepares a dictionary for writing. The {TIFF} orientation is set to 1 in every case, even when
// no properties were passed; the top-level one is set only when a dictionary was passed.
base::Value propertiesForExport(const base::Value* properties) {
    bool passed = properties && properties->isDictionary();
    base::Value out = passed ? *properties : base::Value(base::Value::Dictionary{});
    if (passed) out["Orientation"] = 1;
    base::Value tiff = base::Value(base::Value::Dictionary{});
    // An existing {TIFF} group keeps its other entries. One that is not a dictionary is replaced
    // by a new group holding just the orientation.
    if (const base::Value* g = group(out, "{TIFF}")) tiff = *g;
    tiff["Orientation"] = 1;
    out["{TIFF}"] = std::move(tiff);
    return out;
}

// The JFIF header the encoder writes says "1 x 1, no unit", which some viewers and print dialogs
// read as 1 pixel per inch. Written files say the resolution of their properties, 72 pixels per
// inch when they give none, as the EXIF block does.
static void setJFIFDensity(std::vector<std::uint8_t>& jpeg, const base::Value& dict) {
    double x = 72, y = 72;
    const base::Value* w = dict.find("DPIWidth");
    const base::Value* h = dict.find("DPIHeight");
    if (w && h && w->isNumber() && h->isNumber()) {
        // JFIF stores whole numbers, so 299.7 is written as 300.
        const double gx = std::round(w->doubleValue()), gy = std::round(h->doubleValue());
        // The fields are 16 bits wide and zero is not a valid density. If either axis is out of
        // range both stay at 72, so the pair remains consistent.
        if (gx >= 1 && gx <= 65535 && gy >= 1 && gy <= 65535) {
            x = gx;
            y = gy;
        }
    }
    // The header is patched only if it is the first segment after the two-byte start marker: FF
    // E0, two length bytes, then "JFIF" with its NUL at offset 6. 18 bytes are needed because the
    // last one written is at index 17.
    if (jpeg.size() < 18 || jpeg[2] != 0xFF || jpeg[3] != 0xE0 || std::memcmp(jpeg.data() + 6, "JFIF\0", 5) != 0) return;
    const auto dx = static_cast<std::uint16_t>(x), dy = static_cast<std::uint16_t>(y);
    jpeg[13] = 1;   // dots per inch
    // The density is stored high byte first: 300 is 0x012C and becomes 1 and 44.
    jpeg[14] = std::uint8_t(dx >> 8);
    jpeg[15] = std::uint8_t(dx & 0xFF);
    jpeg[16] = std::uint8_t(dy >> 8);
    jpeg[17] = std::uint8_t(dy & 0xFF);
}

namespace {

bool writePropertiesUnguarded(std::vector<std::uint8_t>& encoded, const base::Value* properties,
                              const PropertyWriteOptions& options, std::string* error) {
    codec::failpoint("metadata");
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    // The format is taken from the bytes themselves and checked before any other work, so other
    // formats are refused with the data untouched.
    ImageFormat format = sniffFormat(encoded);
    if (format != ImageFormat::JPEG && format != ImageFormat::PNG) return fail("metadata can only be written into JPEG or PNG data");
    base::Value dict = propertiesForExport(properties);
    // Removed before the block is built, so neither the positions nor the GPS version tag that
    // buildExif would add reach the file.
    if (options.stripGPS) dict.erase("{GPS}");
    signedGPSToReferences(dict);

    int w = options.pixelWidth, h = options.pixelHeight;
    // A size given by the caller is used when both sides are positive. Otherwise the encoded bytes
    // are probed, and if that fails as well buildExif leaves the pixel size tags out.
    if (w <= 0 || h <= 0) {
        codec::ProbeInfo info;
        std::string probeError;
        if (codec::probe(encoded.data(), encoded.size(), &info, &probeError)) {
            w = info.width;
            h = info.height;
        }
    }

    Exiv2::Blob blob;
    {
        // Makes sure the handler is installed and collects the encoder's warnings in a text that
        // is then discarded; only exceptions count as failures here.
        LogCapture log;
        try {
            Exiv2::ExifData exif;
            buildExif(dict, exif, w, h);
            Exiv2::ExifParser::encode(blob, Exiv2::bigEndian, exif);
        } catch (const std::exception& e) {
            return fail(std::string("cannot encode the EXIF metadata: ") + e.what());
        } catch (...) {
            return fail("cannot encode the EXIF metadata");
        }
    }
    std::vector<std::uint8_t> tiff(blob.begin(), blob.end());
    if (format == ImageFormat::JPEG) {
        if (!codec::replaceJPEGMetadata(encoded, &tiff, nullptr, error)) return false;
        // Comes after the splice because it edits the finished bytes in place. It does nothing
        // when the JFIF header is not where it expects it, so it cannot turn a successful write
        // into a failure.
        setJFIFDensity(encoded, dict);
        return true;
    }
    return codec::replacePNGExif(encoded, tiff, error);
}

}  // namespace

base::Status writeProperties(std::vector<std::uint8_t>& encoded, const base::Value* properties,
                             const PropertyWriteOptions& options) {
    // The splicing builds new bytes and replaces the old ones last, so a failure leaves them whole.
    return codec::guardedCall(
        [&]() -> base::Status {
            std::string error;
            if (!writePropertiesUnguarded(encoded, properties, options, &error)) {
                // Some failures may come back without a text, so a general message makes sure the
                // caller does not receive an empty error.
                return base::Error(error.empty() ? "cannot write the metadata" : error);
            }
            return {};
        },
        [&](const std::string& reason) -> base::Status { return base::Error("cannot write the metadata: " + reason); });
}

}  // namespace gfx
