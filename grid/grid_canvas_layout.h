#pragma once
// The Grid editor's canvas arithmetic: from the screen's metrics, the canvas settings and the
// photos' sizes, where the photo grid goes, how wide its cells are and how large the whole canvas
// (photos, spacing, device bezels, paddings) is. A pure function, so the editor's layout pass, the
// export and the tests share one computation. Lengths are points.

#include <memory>
#include <vector>

#include "platform/gfx/geometry.h"
#include "toolkit/device_manager.h"
#include "toolkit/image_node.h"

namespace vl {

// Layouts: 0 a horizontal strip, 1 a vertical strip, 2 to 9 a waterfall with that many columns.
using GridType = long;

struct GridScreenMetrics {
    double viewWidth = 390;
    double viewHeight = 844;
    double safeTop = 47;
    double safeBottom = 34;
    double minWidth = 390;
    bool iPad = false;
    double menuHeight = 54;           // the tool menu: 54 tall with titles, else 44
    bool bottomPanelOpen = false;
    bool updateCtn = false;           // the open panel lifts the canvas
    double bottomPanelHeight = 0;
};

struct GridCanvasSettings {
    GridType gridType = 1;
    double itemSpacing = 0;
    double paddingLeft = 0, paddingRight = 0, paddingTop = 0, paddingBottom = 0;
    std::shared_ptr<DeviceModel> device;
};

struct GridCanvasLayout {
    GridType gridType = 1;            // the layout in force (one photo chooses its strip)
    bool gridTypeChanged = false;
    long scrollDirection = 0;         // 1 horizontal, 0 vertical
    double bandTop = 0, bandBottom = 0;
    double itemMaxWidth = 0;
    double itemMaxHeight = 0;
    gfx::EdgeInsets contentInsets;    // padding plus bezel, per side
    double bezelLeft = 0, bezelRight = 0, bezelTop = 0, bezelBottom = 0;
    double contentWidth = 0, contentHeight = 0;   // photos and spacing only
    double canvasWidth = 0, canvasHeight = 0;     // before truncation
    long collectionContentWidth = 0, collectionContentHeight = 0;
    double frameWidth = 0, frameHeight = 0;       // the device frame (0 without)
    gfx::Rect containerFrame;                     // in the editor's view
    gfx::Rect phoneFrame;                         // in the photo grid's content
    bool containerHidden = true;
    bool nextEnabled = false;
};

// The column of photo k in a waterfall of `columns`: photos are dealt to the columns in turn.
inline long gridColumnOfPhoto(long k, long columns) { return columns > 0 ? k % columns : 0; }

GridCanvasLayout computeGridCanvasLayout(const GridScreenMetrics& screen, const GridCanvasSettings& settings,
                                         const std::vector<ImageNodePtr>& photos);

// The cell size of one photo: its size at the column width, or at the strip height in the
// horizontal strip; zero for no photo.
gfx::Size gridCellSize(const ImageNode* node, GridType gridType, double itemMaxWidth, double itemMaxHeight);

}  // namespace vl
