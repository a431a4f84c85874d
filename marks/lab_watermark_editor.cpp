#include "marks/lab_watermark_editor.h"

#include "editor/lab_blur_watermark_panels.h"
#include "marks/watermark_setting_view.h"
#include "platform/ui/make.h"

namespace vl {

void registerLabWatermarkPanel() {
    registerLabWatermarkEditor([](const gfx::Rect& frame, LabWatermarkChanges changes) {
        // The plain editor: styles 1, 8, 12, 11, 10, 2, 3, 4, 5, 6 (and 9 last when the host allows
        // the full-canvas style). It writes each change into the bound node; the blocks only ask
        // the host to show it.
        auto view = ui::make<WatermarkSettingView>(frame, false, changes.allowFull);
        std::weak_ptr<WatermarkSettingView> weak = view;
        auto render = changes.render, place = changes.place;
        view->typeBlock = [weak, render](long type) {
            // Announced before the editor writes the type: the rendering needs the new one.
            auto self = weak.lock();
            if (self && self->watermarkNode()) self->watermarkNode()->type = type;
            if (render) render();
        };
        view->titleBlock = [render](const std::string&) { if (render) render(); };
        view->subtitleBlock = [render](const std::string&) { if (render) render(); };
        view->tintColorBlock = [render](const gfx::Color&) { if (render) render(); };
        // The opacity lives in the rendered picture, so it is rendered again, not only placed.
        view->alphaBlock = [render](double) { if (render) render(); };
        view->sizeRatioBlock = [place](double) { if (place) place(); };
        view->positionBlock = [place](double, double) { if (place) place(); };
        view->reloadData();
        LabWatermarkEditor editor;
        editor.view = view;
        editor.bind = [weak](const WatermarkNodePtr& node) {
            if (auto self = weak.lock()) self->setWatermarkNode(node);
        };
        editor.save = [weak]() -> base::Status {
            auto self = weak.lock();
            return self ? self->saveConfig() : base::Status{};
        };
        return editor;
    });
}

}  // namespace vl
