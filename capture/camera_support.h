#pragma once
// What the three capture screens share besides the mode tile and the shutter: the centred crop of a
// photo to the shot's shape, the bounce of a tapped button, starting and stopping a session off the
// main thread (asking for camera access on the first start), the status view shown over a preview
// that has no working camera, and the hand-off of the shots to the template editor.

#include <functional>
#include <memory>
#include <string>

#include "picker/picked_media.h"
#include "platform/gfx/geometry.h"
#include "platform/gfx/image.h"
#include "platform/media/capture.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/layer.h"
#include "platform/ui/view.h"
#include "platform/ui/view_controller.h"

namespace vl {

class CustomBlurButton;
class GradientBgButton;
class PtTakeButton;

// The buttons the capture screens build alike: back (38 x 38, "back" at 18 x 18, flat; pops the
// host, animated), Next (100 x 40 on the accent, "next", round, alpha 0), Retake (100 x 40 pale grey,
// "Retake" in 18 pt medium dark text, round, alpha 0) and the shutter (72 x 72; `round` clips it to
// a circle).
std::shared_ptr<CustomBlurButton> makeCameraBackButton(ui::ViewController& host);
std::shared_ptr<GradientBgButton> makeCameraNextButton();
std::shared_ptr<ui::Button> makeRetakeButton();
std::shared_ptr<PtTakeButton> makeShutter(bool round);

// The centred part of a w x h picture (whole pixels: w and h truncated) with width over height r,
// q = w / h in single precision: q > r keeps a centred width h x r, else a centred height w / r.
gfx::Rect centredCropRect(double width, double height, float r);
// The photo turned upright and cut to that rectangle; nullptr when there is no picture.
gfx::ImagePtr cropPhotoToRatio(const gfx::ImagePtr& photo, float r);

// The shutter's bounce: "transform.scale" through 1, 1.2, 0.8, 1 over 0.3 s, under the key "bounce".
void popAnimation(ui::Layer& layer);

// Why a preview shows no camera.
enum class CameraStatus { Running, NoCamera, NoAccess };

// A dark panel over a preview with the reason it is empty ("No camera", "No access to the camera").
class CameraStatusView : public ui::View {
public:
    CameraStatus status() const { return status_; }
    // Hidden while the camera runs.
    void setStatus(CameraStatus status);
    const std::shared_ptr<ui::Label>& messageLabel() const { return messageLabel_; }

protected:
    void initView() override;
    void layoutSubviews() override;

private:
    CameraStatus status_ = CameraStatus::Running;
    std::shared_ptr<ui::Label> messageLabel_;
};

// Starts the session in the background, after the starts and stops asked before it: the first start
// asks for camera access through the application's prompt, a refusal or an input that will not open
// leaves it stopped. `done` runs on the main queue with the outcome (NoCamera when it could not
// start); a start overtaken by a later start or stop of the session before it could begin does not
// start, and does not report.
void startCameraSession(const std::shared_ptr<media::CaptureSession>& session, std::function<void(CameraStatus)> done);
// Stops it in the background, after the starts and stops asked before it; `done` (optional) runs on
// the main queue afterwards.
void stopCameraSession(const std::shared_ptr<media::CaptureSession>& session, std::function<void()> done = {});

// How the capture screens and the video frames screen reach the template editor: the editor side
// registers a maker for the camera templates (lab type 10, by shot type) and for the stitch (type 6).
// Each maker gets the screen's own list, the very object, and returns the editor to push. Without a
// maker, or when it gives nothing, the hand-off only logs a warning.
class CaptureHandOff {
public:
    using ShotEditor =
        std::function<std::shared_ptr<ui::ViewController>(long shotType, const PickedMediaListPtr& images, double itemRatio)>;
    using StitchEditor = std::function<std::shared_ptr<ui::ViewController>(const PickedMediaListPtr& images)>;

    static void registerShotEditor(ShotEditor maker);
    static void registerStitchEditor(StitchEditor maker);

    // Pushes the editor on `from`'s navigation stack, animated; false (and a warning) when there is none.
    static bool pushShotEditor(ui::ViewController& from, long shotType, const PickedMediaListPtr& images, double itemRatio);
    static bool pushStitchEditor(ui::ViewController& from, const PickedMediaListPtr& images);
};

}  // namespace vl
