#include "templates/collage-b/collage_b.h"

#include "templates/collage-b/collage_lab_view.h"
#include "templates/collage-b/color_palette_view.h"
#include "templates/collage-b/eight_collage_lab_view.h"
#include "templates/collage-b/eight_horn_lab_view.h"
#include "templates/collage-b/exif_lab_view.h"
#include "templates/collage-b/five_collage_view.h"
#include "templates/collage-b/five_column_lab_view.h"
#include "templates/collage-b/five_layout_view.h"
#include "templates/collage-b/five_mix_lab_view.h"
#include "templates/collage-b/five_travel_lab_view.h"
#include "templates/collage-b/four_family_lab_view.h"
#include "templates/collage-b/four_layout_view.h"
#include "templates/collage-b/group_oval_collage_view.h"
#include "templates/collage-b/medium_widget_collage_view.h"
#include "templates/collage-b/memory_year_lab_view.h"
#include "templates/collage-b/sandwich_lab_view.h"
#include "templates/collage-b/small_widget_collage_view.h"
#include "templates/collage-b/stack_lab_view.h"
#include "templates/collage-b/ten_tree_lab_view.h"
#include "templates/collage-b/video_lab_view.h"
#include "templates/collage-b/wallpaper_lab_view.h"
#include "templates/collage-b/watermark_lab_view.h"
#include "templates/collage-b/widgets_lab_view.h"

namespace vl {

// One line per template class.
void registerCollageB() {
    WidgetsLabView::registerLabs();    // 0
    CollageLabView::registerLabs();    // 1
    WallpaperLabView::registerLabs();  // 3
    WatermarkLabView::registerLabs();  // 4
    VideoLabView::registerLabs();      // 5
    FourLayoutView::registerLabs();    // 31
    FiveLayoutView::registerLabs();    // 32
    FiveCollageView::registerLabs();   // 33
    SandwichLabView::registerLabs();   // 77
    SmallWidgetCollageView::registerLabs();    // 62
    MediumWidgetCollageView::registerLabs();   // 63
    FiveMixLabView::registerLabs();            // 50
    EightCollageLabView::registerLabs();       // 95
    PieceFiveLabView::registerLabs();          // 109
    EightHornLabView::registerLabs();          // 98
    FiveTravelLabView::registerLabs();         // 106
    FourFamilyLabView::registerLabs();         // 100
    MemoryYearLabView::registerLabs();         // 104
    TenTreeLabView::registerLabs();            // 107
    GroupOvalCollageView::registerLabs();      // no number: by its class name
    ExifLabView::registerLabs();       // 7
    StackLabView::registerLabs();      // 6
    ColorPaletteView::registerLabs();  // 17
}

}  // namespace vl
