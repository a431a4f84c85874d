#pragma once
// OddFiveView (lab type 65): the odd stagger with three photos over two.

#include "templates/collage-a/odd_stagger_view.h"

namespace vl {

class OddFiveView : public OddStaggerView {
public:
    static constexpr LabType kLabType = 65;
    explicit OddFiveView(bool thumb = false) : OddStaggerView(3, 2, thumb) {}
    static void registerLabs();
};

}  // namespace vl
