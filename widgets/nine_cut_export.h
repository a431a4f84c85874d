#pragma once
// CutExporter: saving the pieces of one cut. The editor freezes a CutSnapshot on the main thread
// and hands it over with the source's properties; from then on nothing of the editor is read.
//
// The order of saving:
//   1. photo access: authorised goes ahead; not determined asks; denied or restricted refuses
//      (nothing is cut or written);
//   2. on a worker queue the pieces are cut (runCutJob), then encoded and written in parallel,
//      each to an export file of its own (reserveExportFile, saveImage: JPEG without alpha, PNG
//      with, the properties with orientation 1); each file is checked;
//   3. one library change adds the written files, in reading order, each dated now;
//   4. only after that change succeeded, and for the widget types only, the added pieces go to the
//      widget store's locked writes (not waited for);
//   5. the result is published on the main queue; the export's own files are removed first.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/value.h"
#include "platform/gfx/image.h"
#include "toolkit/text_node.h"
#include "widgets/nine_cut_grid.h"

namespace vl {

struct CutExportResult {
    enum class Outcome {
        Saved,          // every written piece was added to the library
        LibraryFailed,  // the library change reported a failure
        NothingToSave,  // no piece could be cut or written: no change ran
        AccessRefused,  // photo access denied or restricted: nothing was cut
    };
    Outcome outcome = Outcome::NothingToSave;
    std::vector<gfx::ImagePtr> pieces;           // the pieces written, in reading order (the share items)
    std::vector<std::string> assetIdentifiers;   // the new assets, in reading order
    std::size_t failedWrites = 0;                // pieces whose file could not be written
    std::vector<std::string> notes;              // pieces left out by the cut (empty ones)
    bool handedToWidgets = false;                // the widget store was given the added pieces
};

class CutExporter {
public:
    using Finished = std::function<void(const CutExportResult& result)>;
    // Hands the added pieces of a widget cut to the widget store; the default is the store's own
    // saveToWidgetWithImageArray (small list for type 2, medium for type 3). Tests replace it.
    using WidgetHandOff = std::function<void(std::vector<gfx::ImagePtr> pieces, long widgetType)>;

    // Starts an export and returns at once; `finished` runs on the main queue. `imageInfo` is the
    // source's properties (none for a picked image).
    static void save(CutSnapshot snapshot, std::optional<base::Value> imageInfo, Finished finished);

    // The widget list type of a cut type: 1 small, 2 medium, 0 none.
    static long widgetTypeOf(NineCutType type);

    static void setWidgetHandOff(WidgetHandOff handOff);
};

// The writing step of an export: every piece encoded and written in parallel, each to an export
// file of its own (reserveExportFile, then saveImage with `imageInfo`) and checked. The paths in
// piece order; an empty path for a piece whose file could not be written (nothing left of it).
std::vector<std::string> writeCutPieces(const std::vector<CutPiece>& pieces, const std::optional<base::Value>& imageInfo);

// The captions' painter of a cut (for CutSnapshot::captions): copies of the captions (copiedNode,
// then setupBounds; empty ones left out) drawn over the composition the way the template export
// draws its captions, every length scaled by the cut's factor, turned by their angle. Null when no
// caption has text. Made on the main thread; the painter runs on any.
CutCaptionPainter cutCaptionPainter(const std::vector<TextNodePtr>& captions);

// The source's properties as written into every piece: the data's properties at index 0 with the
// top-level and TIFF orientation 1 and the maker-specific dictionary removed.
base::Value cutImageInfo(const base::Value& properties);

}  // namespace vl
