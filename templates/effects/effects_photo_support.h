#pragma once
// Helpers the device templates of this group share for their exports.

#include <optional>

#include "platform/base/value.h"
#include "toolkit/lab_node.h"

namespace vl::effects {

// The library photo's own image properties, read from its original data (synchronously); none for
// a picture that is no library photo, or when the data cannot be read.
std::optional<base::Value> ownMetadata(const LabNode& node);

}  // namespace vl::effects
