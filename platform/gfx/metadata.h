#pragma once
// Picture property dictionaries, keyed as the platform keys them.
//
// Top level: "PixelWidth", "PixelHeight" (as stored), "Orientation" (EXIF numbering, when the file
// has one), "DPIWidth", "DPIHeight" (when the file says), "ColorModel" ("RGB", "Gray", "CMYK"),
// "Depth" (8 or 16), "HasAlpha" (when true), "ProfileName" (the embedded ICC profile's description).
// Groups, present when the file has any of their entries:
//   "{TIFF}": Make, Model, Orientation, DateTime, Software, XResolution, YResolution,
//             ResolutionUnit, Artist, Copyright, ImageDescription, HostComputer
//   "{Exif}": FNumber, ExposureTime, FocalLenIn35mmFilm, ISOSpeedRatings (an array),
//             DateTimeOriginal ("YYYY:MM:DD HH:MM:SS"), LensModel, PixelXDimension, ... (see the table
//             in metadata.cpp)
//   "{GPS}":  Latitude, Longitude (unsigned degrees), LatitudeRef ("N"/"S"), LongitudeRef
//             ("E"/"W"), Altitude, AltitudeRef, DateStamp, TimeStamp, ...
// Rationals become numbers (1.8, not "18/10"); texts stay texts; multi-valued tags are arrays.
//
// Metadata that cannot be parsed is dropped with a warning; the rest of the dictionary (and the
// picture) still comes through. Safe to call from any thread.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/result.h"
#include "platform/base/value.h"

namespace gfx {

// The property dictionary of the file's first picture; an empty dictionary when the bytes are no
// picture we know. `warning` (optional) receives what was dropped.
base::Value readProperties(const std::uint8_t* bytes, std::size_t size, std::string* warning = nullptr);
base::Value readProperties(const std::vector<std::uint8_t>& bytes, std::string* warning = nullptr);
base::Value readPropertiesFromFile(const std::string& path, std::string* warning = nullptr);

// The dictionary an export writes for the passed one (which may be null): all its entries, with
// "Orientation" = 1 at the top level when a dictionary was passed, and a "{TIFF}" group (a copy of
// the passed one, or a new one) that always has "Orientation" = 1.
base::Value propertiesForExport(const base::Value* properties);

struct PropertyWriteOptions {
    bool stripGPS = false;
    // The written picture's size, stored as PixelXDimension/PixelYDimension; 0 reads it from the
    // encoded bytes.
    int pixelWidth = 0, pixelHeight = 0;
};

// Writes the dictionary into encoded JPEG (Exif APP1) or PNG (eXIf chunk) bytes, replacing any Exif
// already there; the export rule of propertiesForExport() is applied first. The keys known for
// {TIFF}, {Exif} and {GPS} (and the top-level "Orientation", "DPIWidth", "DPIHeight") map to their
// tags; other keys are ignored. An error (bytes unchanged) when the bytes are no JPEG or PNG or the
// metadata cannot be encoded.
base::Status writeProperties(std::vector<std::uint8_t>& encoded, const base::Value* properties,
                             const PropertyWriteOptions& options = {});

// The EXIF orientation (1..8) of an EXIF block in TIFF layout ("II*\0" or "MM\0*" first); 0 when
// the block has none or cannot be read.
int exifOrientationFromTIFF(const std::uint8_t* tiff, std::size_t size);

}  // namespace gfx
