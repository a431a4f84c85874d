/*
 * Holds the search tags as one constant table, from which both lookups read, so a title's position
 * in featureTagTitles is also its tag's position in the table.
 */
#include "app/feature_tags.h"

#include "platform/base/localization.h"

namespace vl {

const std::vector<FeatureTag>& featureTagTable() {
    static const std::vector<FeatureTag> table = {
        {"mockup", {12, 20, 74, 90, 87}},
        {"app showcase", {12, 90, 20, 74, 34}},
        {"wedding(7:10)", {68, 71, 72, 73}},
        {"baby album(7:10)", {28, 42, 43, 71, 72, 73}},
        {"1 pic", {105, 12, 16, 18, 11, 15, 13, 47}},
        {"2 pics", {20, 19}},
        {"3 pics", {90, 88, 89, 22, 21, 55}},
        {"4 pics", {99, 100, 31, 58, 56, 23}},
        {"5 pics", {97, 50, 32, 33, 30, 65, 64, 24, 64, 77}},   // 64 twice, as it has always been
        {"6 pics", {106, 48, 35, 26, 25, 41}},
        {"7 pics", {66, 36}},
        {"8 pics", {98, 95, 63}},
        {"9 pics", {96, 38, 28, 42, 43}},
    };
    return table;
}

// Compares the untranslated key exactly, so a localised title may find nothing. "2 pics" gives
// {20, 19}; the result is a copy the caller may change.
std::vector<long> featureTagNumbers(const std::string& key) {
    for (const auto& [tag, numbers] : featureTagTable())
        if (tag == key) return numbers;
    return {};
}

std::vector<std::string> featureTagTitles() {
    std::vector<std::string> titles;
    // Localised anew on each call; only the keys are stored.
    for (const auto& [tag, numbers] : featureTagTable()) titles.push_back(base::localized(tag));
    return titles;
}

}  // namespace vl
