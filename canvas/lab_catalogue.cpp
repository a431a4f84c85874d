/*
 * Holds the catalogue table and works out the order in which its entries are listed. Lookups,
 * titles and the full-row and New lists read the constant table, while the order of use lives in
 * the settings store, oldest first. A choice goes through recordChoice into that store;
 * storedRecents reads it back, and its result is what listOrder expects as its first argument.
 * listOrder then builds the list in ascending order, moves entries about in a fixed sequence of
 * passes and finishes with arrangeFullRows, which pairs the regular entries around the full-row
 * ones.
 */
#include "canvas/lab_catalogue.h"

#include <algorithm>
#include <cmath>

#include "platform/base/localization.h"
#include "toolkit/user_default_store.h"

namespace vl::LabCatalogue {

namespace {

// The position of a row must equal its type, because entry() uses the type as an index without
// searching. A new row therefore goes at the end with the next number, together with a change to
// kLastType, and a row can't be left out or swapped with another. The order also decides the order
// of fullRowTypes() and newTypes().
const std::vector<LabCatalogueEntry> kEntries = {
    // type, tool title, full row, New, config badge, not in the list, demo photos
    {0, "Widget", false, false, false, false, ""},
    {1, "Grid", false, false, false, false, ""},
    {2, "Pic Cut", false, false, false, false, ""},
    {3, "Wallpaper", false, false, false, false, "demo-wallpaper-1"},
    {4, "Add watermark", false, false, false, false, ""},
    {5, "Video screenshot", false, false, false, false, ""},
    {6, "Stitch", false, false, false, false, ""},
    {7, "Exif", false, false, false, false, "1"},
    {8, "Add border", false, false, false, false, "11"},
    {9, "Blur", false, false, false, false, "8"},
    {10, "Take", false, false, false, false, ""},
    {11, nullptr, false, false, false, false, ""},
    {12, nullptr, false, false, true, false, ""},
    {13, nullptr, false, false, false, false, "8"},
    {14, nullptr, true, false, false, false, "1 to 4"},
    {15, nullptr, false, false, false, false, "7"},
    {16, nullptr, false, false, false, false, ""},
    {17, nullptr, false, false, false, false, "9"},
    {18, nullptr, false, false, false, false, "1"},
    {19, nullptr, false, false, false, false, ""},
    {20, nullptr, false, false, true, false, ""},
    {21, nullptr, false, false, false, false, "1 to 3"},
    {22, nullptr, false, false, false, false, ""},
    {23, nullptr, false, false, false, false, "one per slot"},
    {24, nullptr, false, false, false, false, "one per slot"},
    {25, nullptr, false, false, false, false, "one per slot"},
    {26, nullptr, false, false, false, false, "one per slot"},
    {27, nullptr, false, false, false, false, "one per slot"},
    {28, nullptr, false, false, false, false, "one per slot"},
    {29, nullptr, false, false, false, false, "one per slot"},
    {30, nullptr, false, false, false, false, "one per slot"},
    {31, nullptr, false, false, false, false, ""},
    {32, nullptr, false, false, false, false, ""},
    {33, nullptr, false, false, false, false, ""},
    {34, nullptr, false, false, false, false, "1 to 5"},
    {35, nullptr, false, false, false, false, ""},
    {36, nullptr, false, false, false, false, ""},
    {37, nullptr, true, false, false, false, "1 to 5"},
    {38, nullptr, false, false, false, false, ""},
    {39, nullptr, false, false, false, false, "one per slot"},
    {40, nullptr, false, false, false, false, ""},
    {41, nullptr, false, false, false, false, "1 to 6"},
    {42, nullptr, false, false, false, false, "1 to 9"},
    {43, nullptr, false, false, false, false, "1 to 9"},
    {44, nullptr, true, false, false, false, "1 to 9"},
    {45, nullptr, false, false, false, false, ""},
    {46, nullptr, true, false, false, false, "1 to 5"},
    {47, nullptr, false, false, false, false, "1"},
    {48, nullptr, false, false, false, false, "1 to 6"},
    {49, nullptr, true, false, false, false, ""},
    {50, nullptr, false, false, false, false, ""},
    {51, nullptr, false, false, false, false, "1 to 11"},
    {52, nullptr, true, false, false, false, "1 to 5"},
    {53, nullptr, false, false, false, false, ""},
    {54, nullptr, false, false, false, false, ""},
    {55, nullptr, false, false, false, false, ""},
    {56, nullptr, false, false, false, false, ""},
    {57, nullptr, false, false, false, false, ""},
    {58, nullptr, false, false, false, false, "1 to 4"},
    {59, nullptr, true, false, false, false, "1 to 5"},
    {60, nullptr, false, false, false, false, ""},
    {61, nullptr, true, false, false, false, ""},
    {62, nullptr, false, false, false, false, "one per slot"},
    {63, nullptr, true, false, false, false, "one per slot"},
    {64, nullptr, true, false, false, false, ""},
    {65, nullptr, false, false, false, false, "1 to 5"},
    {66, nullptr, false, false, false, false, "1 to 7"},
    {67, nullptr, true, false, false, false, ""},
    {68, nullptr, false, false, false, false, ""},
    {69, nullptr, false, false, false, false, ""},
    {70, nullptr, false, false, false, false, "2"},
    {71, nullptr, false, false, false, false, ""},
    {72, nullptr, false, false, false, false, ""},
    {73, nullptr, false, false, false, false, ""},
    {74, nullptr, false, false, false, false, ""},
    {75, nullptr, false, false, false, false, ""},
    {76, nullptr, false, false, false, false, "4"},
    {77, nullptr, false, false, false, false, "1 to 5"},
    {78, nullptr, false, false, false, false, "1 to 4"},
    {79, nullptr, false, false, false, false, ""},
    {80, nullptr, false, false, false, false, "1 to 6"},
    {81, nullptr, true, false, false, false, "one per slot"},
    {82, nullptr, true, false, false, false, "one per slot"},
    {83, nullptr, false, false, false, false, ""},
    {84, nullptr, false, false, false, false, ""},
    {85, nullptr, true, false, false, false, ""},
    {86, nullptr, false, false, false, false, ""},
    {87, nullptr, false, false, false, false, "1 to 2"},
    {88, nullptr, false, false, false, false, "1 to 3"},
    {89, nullptr, false, false, false, false, "1 to 3"},
    {90, nullptr, false, false, false, false, "one per slot"},
    {91, nullptr, false, false, false, false, ""},
    {92, nullptr, false, false, false, false, "1 to 2"},
    {93, nullptr, false, false, false, false, "1"},
    {94, nullptr, false, false, false, false, "7"},
    {95, nullptr, false, false, false, false, ""},
    {96, nullptr, false, false, false, false, ""},
    {97, nullptr, false, false, false, false, ""},
    {98, nullptr, false, false, false, false, ""},
    {99, nullptr, false, false, false, false, ""},
    {100, nullptr, false, false, false, false, ""},
    {101, nullptr, false, false, false, false, ""},
    {102, nullptr, false, false, false, false, "1"},
    {103, nullptr, false, false, false, false, ""},
    {104, nullptr, false, false, false, false, ""},
    {105, nullptr, false, false, false, false, "1"},
    {106, nullptr, false, false, false, false, ""},
    {107, nullptr, false, false, false, false, ""},
    {108, nullptr, false, false, false, false, "6"},
    {109, nullptr, false, true, false, false, ""},
    {110, nullptr, false, false, false, true, "12"},
};

bool listed(const std::vector<LabType>& list, LabType type) {
    return std::find(list.begin(), list.end(), type) != list.end();
}

// Moves the first occurrence of the type and leaves a list without it unchanged. The index counts
// positions after the removal: in {1, 2, 3}, moving 1 to index 1 gives {2, 1, 3}. The index is cut
// to the shortened size, so a large one puts the type at the end instead of past it.
void moveTo(std::vector<LabType>& list, LabType type, std::size_t index) {
    auto it = std::find(list.begin(), list.end(), type);
    if (it == list.end()) return;
    list.erase(it);
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(std::min(index, list.size())), type);
}

// Where the templates start: right after the tools that are listed.
std::size_t afterTools(const std::vector<LabType>& list) {
    // This counts tools wherever they stand, so the count is a position only while they are all at
    // the front. If canMake turns down two of the eleven tools, the result is 9 and the templates
    // start at index 9.
    return static_cast<std::size_t>(
        std::count_if(list.begin(), list.end(), [](LabType t) { return t >= kFirstType && t <= kLastToolType; }));
}

bool isTemplate(LabType type) { return type > kLastToolType; }

}  // namespace

const LabCatalogueEntry* entry(LabType labType) {
    // This range check is what keeps the unchecked index below inside the table. The pointer
    // returned leads into the constant table, so callers don't own it.
    if (labType < kFirstType || labType > kLastType) return nullptr;
    return &kEntries[static_cast<std::size_t>(labType)];
}

const std::vector<LabCatalogueEntry>& entries() { return kEntries; }

const std::vector<LabType>& fullRowTypes() {
    // Built from the flags on the first call and kept, so later calls return a reference to the
    // same vector. The first call must come after kEntries has been constructed; a call from
    // another file's static initialiser could keep an empty list for the whole run.
    static const std::vector<LabType> types = [] {
        std::vector<LabType> t;
        for (const auto& e : kEntries)
            if (e.fullRow) t.push_back(e.labType);
        return t;
    }();
    return types;
}

const std::vector<LabType>& newTypes() {
    static const std::vector<LabType> types = [] {
        std::vector<LabType> t;
        for (const auto& e : kEntries)
            if (e.isNew) t.push_back(e.labType);
        return t;
    }();
    return types;
}

bool isFullRow(LabType labType) {
    const LabCatalogueEntry* e = entry(labType);
    return e && e->fullRow;
}

std::string title(LabType labType) {
    const LabCatalogueEntry* e = entry(labType);
    // Both a template and a number outside the table get past this test, the first for want of a
    // title and the second for want of an entry. Type 14 then becomes "P4" and type 200 becomes
    // "P190".
    if (e && e->toolTitle) return base::localized(e->toolTitle);
    return "P" + std::to_string(labType - 10);
}

std::string matchTitle(LabType labType) { return "p" + std::to_string(labType - 10); }

void arrangeFullRows(std::vector<LabType>& list) {
    // Counts the regular entries since the last full-row one. Only whether it is odd matters,
    // since an odd count means that the row before the next full-row entry is half empty.
    long regular = 0;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (!isFullRow(list[i])) {
            ++regular;
            continue;
        }
        // In {12, 14, 13}, where 14 is full-row, one regular entry precedes it, so 13 is pulled
        // forward to give {12, 13, 14}. Full-row entries met during the search are passed over and
        // keep their order. If no regular entry follows, nothing moves and the half-empty row
        // stays.
        if (regular % 2 == 1) {
            // The first regular entry after the full-row one goes in front of it.
            for (std::size_t j = i + 1; j < list.size(); ++j) {
                if (isFullRow(list[j])) continue;
                const LabType moved = list[j];
                // The type was copied out first because the erase destroys its slot. As j lies
                // behind i, the erase doesn't shift the full-row entry, and inserting at i puts
                // the moved one directly in front of it.
                list.erase(list.begin() + static_cast<std::ptrdiff_t>(j));
                list.insert(list.begin() + static_cast<std::ptrdiff_t>(i), moved);
                ++i;   // the full-row entry is now one further on
                break;
            }
        }
        regular = 0;
    }
}

std::vector<LabType> listOrder(const std::vector<LabType>& storedRecents, const std::function<bool(LabType)>& canMake) {
    // With recents {20, 30, 40} and every entry available, the passes give the tools, then 109 as
    // New, then 40, 30, 20; the last moves lift 30 and 40, so the list opens with 40, 30 and the
    // tools. The two passes that use afterTools must run before anything is put ahead of the
    // tools, or its count would no longer be the right position.
    std::vector<LabType> list;
    for (LabType t = kFirstType; t <= kLastListedType; ++t)
        if (!canMake || canMake(t)) list.push_back(t);

    // Recents after the tools, the newest first.
    for (LabType t : storedRecents)
        if (isTemplate(t) && listed(list, t)) moveTo(list, t, afterTools(list));
    // New entries after the tools, in their own order, ahead of the recents.
    const auto& fresh = newTypes();
    // Each insertion lands at the same index and pushes the earlier ones back, so walking
    // backwards leaves the New entries ascending.
    for (auto it = fresh.rbegin(); it != fresh.rend(); ++it)
        if (listed(list, *it)) moveTo(list, *it, afterTools(list));
    // The two most recent at the very top.
    const std::size_t n = storedRecents.size();
    // The older of the two goes first, so that the newest, moved next, ends at index 0. Tools and
    // entries that aren't in the list are skipped, and no older recent takes their place: with
    // {20, 30, 110} only 30 goes to the top.
    if (n >= 2 && isTemplate(storedRecents[n - 2]) && listed(list, storedRecents[n - 2]))
        moveTo(list, storedRecents[n - 2], 0);
    if (n >= 1 && isTemplate(storedRecents[n - 1]) && listed(list, storedRecents[n - 1]))
        moveTo(list, storedRecents[n - 1], 0);

    // This has to be last, since any later move could change the number of regular entries before
    // a full-row one. It can alter the top as well: 40 followed by the full-row 14 draws the next
    // regular entry in between.
    arrangeFullRows(list);
    return list;
}

std::vector<LabType> storedRecents() {
    std::vector<LabType> recents;
    const base::Value stored = UserDefaultStore::objectForKey(kRecentsKey);
    if (const base::Value::Array* array = stored.array()) {
        for (const base::Value& v : *array) {
            if (!v.isInteger() && !v.isReal()) continue;
            const double d = v.doubleValue();
            // The bounds come before the cast because converting a NaN or a number too large for
            // the integer type is undefined. Fractions are cut off, so 12.7 reads as 12. Numbers
            // outside the catalogue are kept here, and listOrder passes over them.
            if (std::isfinite(d) && std::fabs(d) < 1e9) recents.push_back(static_cast<LabType>(d));
        }
    }
    return recents;
}

std::vector<LabType> recordChoice(LabType labType) {
    std::vector<LabType> recents = storedRecents();
    // Tools return before the write, so choosing one leaves the stored value untouched.
    if (!isTemplate(labType)) return recents;
    // Removes every copy, so {12, 30, 12} with a choice of 12 becomes {30, 12}. The end of the
    // array is the newest place, which listOrder relies on.
    recents.erase(std::remove(recents.begin(), recents.end(), labType), recents.end());
    recents.push_back(labType);
    base::Value::Array array;
    for (LabType t : recents) array.emplace_back(static_cast<std::int64_t>(t));
    UserDefaultStore::setObject(base::Value(std::move(array)), kRecentsKey);
    return recents;
}

}  // namespace vl::LabCatalogue
