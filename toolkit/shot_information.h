#pragma once
// Reading a photo's shot information from its property dictionary (gfx metadata form: "{Exif}",
// "{TIFF}", "{GPS}") into display texts. The one reader of the template editor and the EXIF
// caption mode; every reading starts from an empty ExifNode, so nothing of an earlier photo stays.
//
//   device    TIFF "Model", cut before the first "(" (trailing blank kept); a TIFF dictionary
//             without "Model" gives none; no TIFF dictionary gives `deviceWithoutTiff`
//   aperture  "f%@" of Exif "FNumber"
//   exposure  "1/%@s" with the nearest whole number to 1 / "ExposureTime" (single precision,
//             halves away from zero); one second or longer in seconds ("2s", "1.5s"); a time that
//             is zero, negative or not finite counts as absent
//   focal     "%@mm" of Exif "FocalLenIn35mmFilm"
//   iso       the first value of Exif "ISOSpeedRatings"
// Aperture, exposure, focal length and ISO are read only when "FNumber" is there. The place is the
// GPS position with its hemispheres: south and west count negative. Any thread.

#include <optional>
#include <string>

#include "platform/base/value.h"
#include "toolkit/exif_node.h"

namespace vl {

struct GeoPosition {
    double latitude = 0;    // degrees, north positive
    double longitude = 0;   // degrees, east positive
};

struct ShotInformation {
    ExifNode node;                         // device, aperture, exposure, focal, iso; never a place or time
    bool hasFNumber = false;               // without it the photo has no shot information to show
    std::optional<GeoPosition> position;   // from the GPS dictionary, when it has both values
};

ShotInformation readShotInformation(const base::Value& properties,
                                    const std::optional<std::string>& deviceWithoutTiff = std::nullopt);

// The exposure text for a time in seconds; none for a time that is not a positive finite number.
std::optional<std::string> exposureText(double seconds);

}  // namespace vl
