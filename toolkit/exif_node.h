#pragma once
// ExifNode: the shot information of one photo as display strings, filled by the shot-information
// readers and shown by the shot-information template. Every value is unset after creation.

#include <memory>
#include <optional>
#include <string>

namespace vl {

class ExifNode {
public:
    std::optional<std::string> device;        // camera model
    std::optional<std::string> aperture;      // "f1.8"
    std::optional<std::string> exposure;      // "1/120s"
    std::optional<std::string> focal;         // 35 mm equivalent, "26mm"
    std::optional<std::string> iso;           // "100"
    std::optional<std::string> time;          // capture time text
    std::optional<std::string> country;
    std::optional<std::string> locality;      // city
    std::optional<std::string> thoroughfare;  // street
};

using ExifNodePtr = std::shared_ptr<ExifNode>;

}  // namespace vl
