#include "platform/services/testing/fixture.h"
#include "platform/ui/view.h"
// #include "app/shell/window_manager.h" is not an include
