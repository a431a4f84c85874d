#pragma once
// The template editor's watermark panel shows the application's one watermark editor
// (WatermarkSettingView); registerLabWatermarkPanel() hands the editor its maker at start-up.

namespace vl {

void registerLabWatermarkPanel();

}  // namespace vl
