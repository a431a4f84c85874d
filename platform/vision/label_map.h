#pragma once
// The results of an image-segmentation model as the vision requests report them: observations, of
// which a feature-value observation may hold a multi-array of labels (shape and strides in
// elements). Label 0 is the background.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace vision {

struct MultiArray {
    std::vector<std::int64_t> shape;     // shape[0] the width, shape[1] the height
    std::vector<std::int64_t> strides;   // strides[0] the elements from one row to the next
    std::vector<std::int32_t> values;

    // The element at `index`; 0 outside the array.
    std::int32_t at(std::int64_t index) const {
        return index >= 0 && std::size_t(index) < values.size() ? values[std::size_t(index)] : 0;
    }
};

struct FeatureValueObservation {
    std::optional<MultiArray> multiArrayValue;
};

// An observation of another kind (rectangles, classifications, ...).
struct OtherObservation {
    std::string kind;
};

using Observation = std::variant<FeatureValueObservation, OtherObservation>;

// A finished request of a segmentation model.
struct ModelRequest {
    std::vector<Observation> results;
};

}  // namespace vision
