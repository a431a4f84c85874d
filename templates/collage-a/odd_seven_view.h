#pragma once
// OddSevenView (lab type 66): the odd stagger with four photos over three.

#include "templates/collage-a/odd_stagger_view.h"

namespace vl {

class OddSevenView : public OddStaggerView {
public:
    static constexpr LabType kLabType = 66;
    explicit OddSevenView(bool thumb = false) : OddStaggerView(4, 3, thumb) {}
    static void registerLabs();
};

}  // namespace vl
