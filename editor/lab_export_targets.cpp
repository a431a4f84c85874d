/*
 * Keeps one process-wide widget saver in a function-local static, created empty on first use.
 */
#include "editor/lab_export_targets.h"

namespace vl {

namespace {
LabWidgetSaver& slot() {
    static LabWidgetSaver saver;
    return saver;
}
}  // namespace

void setLabWidgetSaver(LabWidgetSaver saver) { slot() = std::move(saver); }
const LabWidgetSaver& labWidgetSaver() { return slot(); }

}  // namespace vl
