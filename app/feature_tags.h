#pragma once
// FeatureTagTable: the search tags of the home screens (phone and tablet), in the order they are
// shown, each with the catalogue numbers it finds, passed on as given (duplicates included). A
// tag's key is also the localisation key of its title.

#include <string>
#include <utility>
#include <vector>

namespace vl {

using FeatureTag = std::pair<std::string, std::vector<long>>;

const std::vector<FeatureTag>& featureTagTable();
// The numbers of a tag; empty for a key the table does not hold.
std::vector<long> featureTagNumbers(const std::string& key);
// The localised titles, in table order.
std::vector<std::string> featureTagTitles();

}  // namespace vl
