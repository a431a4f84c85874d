// vistaloom-style-options-{small,medium,large}: the widget-style plug-in of one widget size, run by
// the intents host. VL_WIDGET_STYLE_FAMILY fixes the size at build time.
#include "extensions/widget-style-options/intent_handler.h"
#include "platform/services/intents.h"

#ifndef VL_WIDGET_STYLE_FAMILY
#error "VL_WIDGET_STYLE_FAMILY must be 0 (small), 1 (medium) or 2 (large)"
#endif

int main(int argc, char** argv) {
    vl::styleoptions::IntentHandler<VL_WIDGET_STYLE_FAMILY> handler;
    return services::intents::runIntentsExtension(argc, argv, handler);
}
