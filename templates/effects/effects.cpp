/*
 * Makes the effect templates available by calling the static registerLabs of each class in turn.
 * Nothing here registers itself at load time, so registerEffects has to run before a template is
 * looked up: the double mask tests call it in SetUp and then ask the registries for number 19.
 * Test fixtures call it before every test, so each registerLabs must tolerate being run repeatedly
 * in one process.
 */
#include "templates/effects/effects.h"

#include "templates/effects/blur_text_lab_view.h"
#include "templates/effects/color_tube_lab_view.h"
#include "templates/effects/cutout_text_lab_view.h"
#include "templates/effects/deep_text_lab_view.h"
#include "templates/effects/device_collage_view.h"
#include "templates/effects/double_mask_view.h"
#include "templates/effects/five_collection_view.h"
#include "templates/effects/half_black_view.h"
#include "templates/effects/half_text_lab_view.h"
#include "templates/effects/one_broken_view.h"
#include "templates/effects/one_wave_lab_view.h"
#include "templates/effects/part_blur_view.h"
#include "templates/effects/phone_blur_view.h"
#include "templates/effects/phone_pad_lab_view.h"
#include "templates/effects/phone_three_view.h"
#include "templates/effects/phone_two_view.h"
#include "templates/effects/product_five_lab_view.h"
#include "templates/effects/product_three_view.h"
#include "templates/effects/single_camera_view.h"
#include "templates/effects/single_mask_view.h"
#include "templates/effects/single_mirror_view.h"
#include "templates/effects/text_mask_lab_view.h"
#include "templates/effects/three_broken_lab_view.h"
#include "templates/effects/three_lean_view.h"

namespace vl {

// One line per template class.
void registerEffects() {
    // The numbers beside these calls are only notes; no number is passed, so changing one here
    // changes nothing. The calls are not in numerical order.
    PhoneBlurView::registerLabs();      // 12
    SingleMirrorView::registerLabs();   // 13
    HalfBlackView::registerLabs();   // 15
    PhoneTwoView::registerLabs();       // 20
    DoubleMaskView::registerLabs();  // 19
    FiveCollectionView::registerLabs(); // 34
    SingleCameraView::registerLabs();   // 47
    DeviceCollageView::registerLabs();  // 49
    OneBrokenView::registerLabs();      // 70
    ProductThreeView::registerLabs();   // 75
    PartBlurView::registerLabs();       // 76
    ProductFiveLabView::registerLabs(); // 83
    PhonePadLabView::registerLabs();    // 87
    ThreeLeanView::registerLabs();      // 90
    ColorTubeLabView::registerLabs();   // 92
    TextMaskLabView::registerLabs();    // 93
    OneWaveLabView::registerLabs();     // 102
    ThreeBrokenLabView::registerLabs(); // 105
    HalfTextLabView::registerLabs();    // 110, not listed
    PhoneThreeView::registerLabs();     // 74
    BlurTextLabView::registerLabs();    // 94
    SingleMaskView::registerLabs();     // 11
    // A new template class needs both its include above and a call in this list.
    CutoutTextLabView::registerLabs();  // no number: by its class name
    DeepTextLabView::registerLabs();    // no number: by its class name
}

}  // namespace vl
