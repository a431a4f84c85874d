#include "app/application_setup.h"

namespace vl {

void installApplication() {
    // The screens arrive with the application shell; until then the host shows a plain window.
}

}  // namespace vl
