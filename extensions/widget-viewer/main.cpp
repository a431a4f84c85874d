// vistaloom-widget: one stored widget on the desktop (see widget_viewer.h).
#include "extensions/widget-viewer/widget_viewer.h"

int main(int argc, char** argv) { return vl::runWidgetViewer(argc, argv); }
