/*
 * Calls one registration function after another to fill the shared registries that the catalogue
 * and the editor draw on. The blur, arranged, avatar and bento classes each add a factory to
 * LabRegistry and an editor set-up under the same type number, so leaving out such a line takes
 * the type away from both. The test fixture calls this before each test, so within one process the
 * registrations are repeated and have to bear it.
 */
#include "templates/collage-a/collage_a.h"

#include "templates/collage-a/add_border_lab_view.h"
#include "templates/collage-a/blur_lab_view.h"
#include "templates/collage-a/croissant_lab_view.h"
#include "templates/collage-a/four_cards_view.h"
#include "templates/collage-a/four_collage_view.h"
#include "templates/collage-a/gallery_lab_view.h"
#include "templates/collage-a/fresco_collage_view.h"
#include "templates/collage-a/love_collage_view.h"
#include "templates/collage-a/nine_grid_view.h"
#include "templates/collage-a/number_collage_view.h"
#include "templates/collage-a/odd_five_view.h"
#include "templates/collage-a/odd_seven_view.h"
#include "templates/collage-a/lean_collage_view.h"
#include "templates/collage-a/tangram_grid_view.h"
#include "templates/collage-a/five_cards_view.h"
#include "templates/collage-a/shot_templates.h"
#include "templates/collage-a/free_collage_view.h"
#include "templates/collage-a/three_cards_view.h"
#include "templates/collage-a/three_collage_view.h"
#include "templates/collage-a/three_horizontal_view.h"
#include "templates/collage-a/single_fresco_view.h"
#include "templates/collage-a/two_cards_view.h"
#include "templates/collage-a/wedding_album_view.h"
#include "templates/collage-a/widget_five_view.h"
#include "templates/collage-a/group_center_view.h"
#include "templates/collage-a/three_wide_lab_view.h"
#include "templates/collage-a/five_side_lab_view.h"
#include "templates/collage-a/vein_lab_view.h"
#include "templates/collage-a/avatar_collage_view.h"
#include "templates/collage-a/hamburgur_lab_view.h"
#include "templates/collage-a/staggered_lab_view.h"
#include "templates/collage-a/bento_lab_view.h"
#include "templates/collage-a/love_layout_view.h"
#include "templates/collage-a/love_nine_lab_view.h"
#include "templates/collage-a/nine_cut_lab_view.h"
#include "templates/collage-a/five_family_lab_view.h"
#include "templates/collage-a/six_shift_collage_view.h"
#include "templates/collage-a/life_four_lab_view.h"
#include "templates/collage-a/four_gun_lab_view.h"
#include "templates/collage-a/arranged_collage_view.h"
#include "templates/collage-a/pyramid_grid_view.h"
#include "templates/collage-a/fish_diamond_view.h"

namespace vl {

// One line per template class.
void registerCollageA() {
    // The trailing numbers are lab types kept by hand for searching. They steer nothing, so a
    // changed kLabType has to be copied here.
    AddBorderLabView::registerLabs();   // 8
    BlurLabView::registerLabs();        // 9
    ThreeCollageView::registerLabs();   // 22
    SingleFrescoView::registerLabs();   // 16
    ThreeHorizontalView::registerLabs();   // 21
    // A single call can cover a run of types, here six; the wedding album and tangram lines below
    // do the same for three and two.
    NineGridView::registerLabs();       // 23 to 28
    FourCollageView::registerLabs();    // 58
    WidgetFiveView::registerLabs();     // 59
    FreeCollageView::registerLabs();    // 57
    TwoCardsView::registerLabs();       // 54
    ThreeCardsView::registerLabs();     // 55
    FiveCardsView::registerLabs();      // 64
    // The tests expect these three types to have 4, 5 and 7 slots.
    WeddingAlbumView::registerLabs();   // 71 to 73
    GalleryLabView::registerLabs();     // 14
    LeanCollageView::registerLabs();    // 36
    FrescoCollageView::registerLabs();  // 37
    TangramGridView::registerLabs();    // 39, 40
    LoveCollageView::registerLabs();    // 45
    FourCardsView::registerLabs();      // 56
    NumberCollageView::registerLabs();  // 61
    OddFiveView::registerLabs();        // 65
    OddSevenView::registerLabs();       // 66
    CroissantLabView::registerLabs();   // 81
    // A free function, not a class's registerLabs, so a search for that name passes it by.
    registerShotSetup();                // 10, the camera modes' shots
    GroupCenterView::registerLabs();    // 69
    ThreeWideLabView::registerLabs();   // 88
    FiveSideLabView::registerLabs();    // 97
    VeinLabView::registerLabs();        // 86
    // Fills in its LabSetup field by field, as bento does, so that the editor sizes the canvas
    // with the class's own canvasSize.
    AvatarCollageView::registerLabs();  // 84
    HamburgurLabView::registerLabs();   // 78
    StaggeredLabView::registerLabs();   // 80
    BentoLabView::registerLabs();       // 85
    LoveLayoutView::registerLabs();     // 68
    LoveNineLabView::registerLabs();    // 96
    NineCutLabView::registerLabs();     // 2
    FiveFamilyLabView::registerLabs();  // 101
    SixShiftCollageView::registerLabs();   // 48
    LifeFourLabView::registerLabs();    // 103
    FourGunLabView::registerLabs();     // 99
    // Also installs a layout hook under its type, which flips the offset rows.
    ArrangedCollageView::registerLabs();   // 51
    PyramidGridView::registerLabs();    // 44
    FishDiamondView::registerLabs();    // 67
}

}  // namespace vl
