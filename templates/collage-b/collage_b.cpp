/*
 * Fills the start-up tables for this group by calling the static registerLabs() of one template
 * class after another. No view is created here: CollageLabView and ColorPaletteView, for instance,
 * hand LabRegistry a factory keyed by their lab type, and the view is made later, when that
 * factory is run. ColorPaletteView also passes an editor set-up to LabSetupRegistry in the same
 * call. The calls pass no data to each other, so the list is one flat sequence with the lab type
 * noted beside each line.
 */
#include "templates/collage-b/collage_b.h"

#include "templates/collage-b/camera_collage_view.h"
#include "templates/collage-b/collage_lab_view.h"
#include "templates/collage-b/color_palette_view.h"
#include "templates/collage-b/eight_collage_lab_view.h"
#include "templates/collage-b/eight_horn_lab_view.h"
#include "templates/collage-b/exif_lab_view.h"
#include "templates/collage-b/five_collage_view.h"
#include "templates/collage-b/five_column_lab_view.h"
#include "templates/collage-b/five_horizontal_view.h"
#include "templates/collage-b/five_layout_view.h"
#include "templates/collage-b/five_mix_lab_view.h"
#include "templates/collage-b/five_travel_lab_view.h"
#include "templates/collage-b/five_vertical_view.h"
#include "templates/collage-b/four_family_lab_view.h"
#include "templates/collage-b/four_layout_view.h"
#include "templates/collage-b/fuse_collage_view.h"
#include "templates/collage-b/group_oval_collage_view.h"
#include "templates/collage-b/hero_collage_view.h"
#include "templates/collage-b/lineup_lab_view.h"
#include "templates/collage-b/location_collage_view.h"
#include "templates/collage-b/medium_widget_collage_view.h"
#include "templates/collage-b/memory_year_lab_view.h"
#include "templates/collage-b/menu_collage_view.h"
#include "templates/collage-b/music_lab_view.h"
#include "templates/collage-b/nine_fresco_view.h"
#include "templates/collage-b/phone_collage_view.h"
#include "templates/collage-b/sandwich_lab_view.h"
#include "templates/collage-b/single_location_view.h"
#include "templates/collage-b/six_avatar_view.h"
#include "templates/collage-b/six_layout_lab_view.h"
#include "templates/collage-b/small_widget_collage_view.h"
#include "templates/collage-b/stack_lab_view.h"
#include "templates/collage-b/ten_tree_lab_view.h"
#include "templates/collage-b/three_dot_lab_view.h"
#include "templates/collage-b/triangle_collage_view.h"
#include "templates/collage-b/video_lab_view.h"
#include "templates/collage-b/wallpaper_lab_view.h"
#include "templates/collage-b/watermark_lab_view.h"
#include "templates/collage-b/widgets_lab_view.h"
#include "templates/collage-b/wolfskin_collage_view.h"

namespace vl {

// One line per template class.
void registerCollageB() {
    // Each call is explicit, so a template's own source needs no static initialiser to get into
    // the registry, and a class left out of this list is not registered by this function. The
    // number at the end of a line is a note for the reader; the key that counts is the one the
    // class itself passes, such as kLabType.
    WidgetsLabView::registerLabs();    // 0
    CollageLabView::registerLabs();    // 1
    WallpaperLabView::registerLabs();  // 3
    WatermarkLabView::registerLabs();  // 4
    VideoLabView::registerLabs();      // 5
    FourLayoutView::registerLabs();    // 31
    FiveLayoutView::registerLabs();    // 32
    FiveCollageView::registerLabs();   // 33
    // The order is not numeric: 77 stands before 62 here, so search for the class name or the
    // number instead of expecting a sorted place.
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
    // One call can cover more than one lab type, so the number of lines is not the number of types
    // registered.
    MenuCollageView::registerLabs();           // 42, 43
    GroupOvalCollageView::registerLabs();      // no number: by its class name
    // The shot-information template is registered together with the rest, so its factory is in
    // place once this function has returned.
    ExifLabView::registerLabs();       // 7
    StackLabView::registerLabs();      // 6
    ColorPaletteView::registerLabs();  // 17
    SingleLocationView::registerLabs();   // 18
    LocationCollageView::registerLabs();  // 46
    HeroCollageView::registerLabs();      // 52
    LineupLabView::registerLabs();        // 82
    ThreeDotLabView::registerLabs();      // 89
    FiveHorizontalView::registerLabs();   // 29
    FiveVerticalView::registerLabs();     // 30
    SixAvatarView::registerLabs();        // 35
    SixLayoutLabView::registerLabs();     // 79
    NineFrescoView::registerLabs();       // 38
    TriangleCollageView::registerLabs();  // 41
    FuseCollageView::registerLabs();      // 53
    WolfskinCollageView::registerLabs();  // 91
    CameraCollageView::registerLabs();    // 60
    PhoneCollageView::registerLabs();     // no number: by its class name
    MusicLabView::registerLabs();         // 108
}

}  // namespace vl
