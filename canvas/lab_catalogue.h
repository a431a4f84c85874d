#pragma once
// The catalogue's entries: every LabType from 0 to 110 with its title, its flags and, for
// reference, the demo photos its thumbnail shows (the template puts them in itself). Entries 0 to
// 10 are the tools, titled by their localised names; 11 to 110 are the templates "P1" to "P100".
//
// Which entries are shown is the registry's business: an entry appears once a factory for it is
// registered (LabRegistry, or a tile such as the camera's), and the list order below runs on the
// entries that can be made, so full-row tiles still start on the left of a row.

#include <functional>
#include <string>
#include <vector>

#include "canvas/lab_base_view.h"

namespace vl {

struct LabCatalogueEntry {
    LabType labType = 0;
    const char* toolTitle = nullptr;   // the localisation key of a tool; nullptr for a template
    bool fullRow = false;              // spans the two-column grid
    bool isNew = false;                // the title carries the New mark
    bool configBadge = false;          // the config icon shows while the thumbnail has a saved setting
    bool notInList = false;            // has a thumbnail, never in the list
    const char* demoPhotos = "";       // "1 to 4", "8", "demo-wallpaper-1", "one per slot" or ""
};

namespace LabCatalogue {

constexpr LabType kFirstType = 0;
constexpr LabType kLastToolType = 10;
constexpr LabType kLastListedType = 109;
constexpr LabType kLastType = 110;

// The entry of a type; nullptr for a number the table does not name.
const LabCatalogueEntry* entry(LabType labType);
// Every entry, ascending.
const std::vector<LabCatalogueEntry>& entries();

// The full-row entries, ascending, and those marked New.
const std::vector<LabType>& fullRowTypes();
const std::vector<LabType>& newTypes();
bool isFullRow(LabType labType);

// The title a cell shows: the localised tool name, else "P<n - 10>" (not localised); also for a
// number the table does not name.
std::string title(LabType labType);
// The title the text search matches: "p<n - 10>" for every entry, tools included ("p-10" .. "p0").
std::string matchTitle(LabType labType);

// The list order: the entries 0 to 109 for which `canMake` answers true (all of them without it),
// with the stored recents (oldest first) after the tools, the New entries ahead of them, the two
// most recent at the very top, and every full-row entry moved to the start of a row of two.
std::vector<LabType> listOrder(const std::vector<LabType>& storedRecents,
                               const std::function<bool(LabType)>& canMake = {});
// The full-row arrangement alone (the last step of listOrder), in place.
void arrangeFullRows(std::vector<LabType>& list);

// The recents key of the settings store, and its array read back (non-numbers skipped).
inline constexpr const char* kRecentsKey = "StoreKey_LabTypeArray";
std::vector<LabType> storedRecents();
// A choice of `labType`: a template (above 10) is moved to the end of the stored array, read and
// written through the settings store at once, so catalogues choosing in turn keep each other's
// entries. Tools change nothing. Returns the stored array after the choice.
std::vector<LabType> recordChoice(LabType labType);

}  // namespace LabCatalogue

}  // namespace vl
