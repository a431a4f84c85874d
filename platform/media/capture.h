#pragma once
// Cameras: devices per position, inputs, sessions (one camera, or several with manual
// connections), the photo output and the live preview.
//
// Every frame is shown as the camera delivers it, never turned: the camera sits on the monitor,
// so a connection's videoOrientation is stored and nothing more. Photos are upright and
// unmirrored; the preview of a front camera is mirrored, as a mirror is.
//
// Virtual sources follow base::Clock: on the manual clock a source shows the frame of the clock
// time since its start, so shots repeat exactly. A requested photo is pending work for
// MainLoop::runUntilIdle; a running session is not.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/result.h"
#include "platform/base/timer.h"
#include "platform/gfx/image.h"
#include "platform/media/camera_discovery.h"
#include "platform/ui/layer.h"

namespace media {

// ---- Sources --------------------------------------------------------------------------------------

// Where a device's frames come from. Holds at most two frames (the newest and the one being made).
class FrameSource {
public:
    virtual ~FrameSource() = default;
    // Opens the source at (about) the requested size; blocking. A zero size asks for its largest.
    virtual base::Status start(gfx::Size requested) = 0;
    virtual void stop() = 0;
    // The size of the frames while started.
    virtual gfx::Size frameSize() const = 0;
    // The newest frame, upright as delivered; nullptr before the first.
    virtual gfx::ImagePtr currentFrame() = 0;
    // The sizes it offers, largest first, with their fastest rates.
    virtual std::vector<CameraFormat> formats() const = 0;
    // Whether frames keep their own size whatever the preset (files and pictures do).
    virtual bool keepsOwnSize() const { return false; }
    virtual bool hasFocusPoint() const { return false; }
    virtual void setFocusPoint(gfx::Point /*unit point*/) {}
    virtual void setAutoFocus(bool /*on*/) {}
};

// Our moving pattern at 30 frames a second (1280 x 720, or 1920 x 1080 when asked for more),
// showing the position, the frame number and the clock time, with a cross at the focus point.
std::unique_ptr<FrameSource> makeTestPatternSource(CaptureDevicePosition position);
// The frame number a test pattern frame shows in its binary strip (bottom rows), -1 when none.
int testPatternFrameNumber(const gfx::Image& frame);
std::unique_ptr<FrameSource> makeSourceFor(const CameraSource& source, CaptureDevicePosition position);

// ---- Devices --------------------------------------------------------------------------------------

enum class CameraAuthorizationStatus { NotDetermined = 0, Restricted = 1, Denied = 2, Authorized = 3 };

class CaptureDevice {
public:
    // The cameras for the positions (discovered once; see camera_discovery.h).
    static std::vector<std::shared_ptr<CaptureDevice>> devices();
    static std::shared_ptr<CaptureDevice> defaultDevice(CaptureDevicePosition position);
    // Two distinct sources, one per position.
    static bool isMultiCamSupported();
    // Which positions the device profile names; set by the application from its profile.
    static void setProfilePositions(bool back, bool front);
    // Forgets the discovered devices, so that changed options or positions take effect.
    static void resetDiscovery();

    // Camera access: the stored answer ("VistaloomCameraAuthorization"), and a request that asks
    // through the prompt the application installs when it is not determined yet. The handler is
    // called on a global queue.
    static CameraAuthorizationStatus authorizationStatus();
    static void requestAccess(std::function<void(bool granted)> handler);
    using AccessPrompt = std::function<void(std::function<void(bool allow)> answer)>;
    static void setAccessPrompt(AccessPrompt prompt);

    CaptureDevicePosition position() const { return position_; }
    const std::string& uniqueID() const { return uniqueID_; }
    const std::string& localizedName() const { return name_; }
    const CameraSource& source() const { return source_; }

    bool isFocusPointOfInterestSupported() const { return source_.kind == CameraSource::Kind::Test; }
    bool isAutoFocusSupported() const { return source_.kind == CameraSource::Kind::Device; }
    gfx::Point focusPointOfInterest() const;
    void setFocusPointOfInterest(gfx::Point unitPoint);

    // The live source, shared by the sessions that use this device.
    FrameSource& frameSource() const { return *frames_; }

    CaptureDevice(CaptureDevicePosition position, CameraSource source);

private:
    CaptureDevicePosition position_;
    CameraSource source_;
    std::string uniqueID_, name_;
    std::unique_ptr<FrameSource> frames_;
    mutable std::mutex mutex_;
    gfx::Point focus_{0.5, 0.5};
};

class CaptureDeviceInput {
public:
    // The input, or why the device cannot be used (no source, a file that is not there).
    static base::Result<std::shared_ptr<CaptureDeviceInput>> deviceInputWithDevice(std::shared_ptr<CaptureDevice> device);
    const std::shared_ptr<CaptureDevice>& device() const { return device_; }

private:
    std::shared_ptr<CaptureDevice> device_;
};

// ---- Session ----------------------------------------------------------------------------------------

enum class SessionPreset { High, Hd1280x720, Hd1920x1080, Hd4K3840x2160, Photo };
enum class VideoOrientation { Portrait = 1, PortraitUpsideDown = 2, LandscapeRight = 3, LandscapeLeft = 4 };

class CaptureSession;
class CapturePhotoOutput;

// An input feeding an output. Orientation is kept for callers; frames are never turned.
class CaptureConnection {
public:
    CaptureConnection(std::shared_ptr<CaptureDeviceInput> input, CapturePhotoOutput* output)
        : input_(std::move(input)), output_(output) {}
    const std::shared_ptr<CaptureDeviceInput>& input() const { return input_; }
    CapturePhotoOutput* output() const { return output_; }
    VideoOrientation videoOrientation = VideoOrientation::Portrait;
    bool isVideoOrientationSupported() const { return true; }

private:
    std::shared_ptr<CaptureDeviceInput> input_;
    CapturePhotoOutput* output_;
};

struct CapturePhoto {
    gfx::ImagePtr image;   // the frame at the session's size, upright, unmirrored
    std::vector<std::uint8_t> fileDataRepresentation() const;   // JPEG
};

class CapturePhotoCaptureDelegate {
public:
    virtual ~CapturePhotoCaptureDelegate() = default;
    // On the main queue; `error` is empty on success.
    virtual void didFinishProcessingPhoto(CapturePhotoOutput& /*output*/, const CapturePhoto& /*photo*/,
                                          const std::string& /*error*/) {}
};

class CapturePhotoOutput {
public:
    // Takes the next frame of the connected input (the delegate is held weakly).
    void capturePhoto(std::weak_ptr<CapturePhotoCaptureDelegate> delegate);
    CaptureConnection* connection() const { return connection_; }

private:
    friend class CaptureSession;
    friend class CaptureMultiCamSession;
    CaptureConnection* connection_ = nullptr;
    CaptureSession* session_ = nullptr;
};

class CaptureSession {
public:
    CaptureSession();
    virtual ~CaptureSession();

    SessionPreset sessionPreset = SessionPreset::High;
    bool canSetSessionPreset(SessionPreset preset) const;
    // The frame size a preset gives a device: High is its largest size at 25 frames a second or
    // more; the fixed presets need that size offered. Files and pictures keep their own size.
    static std::optional<gfx::Size> sizeForPreset(SessionPreset preset, const FrameSource& source);

    bool canAddInput(const CaptureDeviceInput& input) const;
    void addInput(std::shared_ptr<CaptureDeviceInput> input);
    // Drops the input and the connections from it (their outputs wait for the next input).
    void removeInput(const std::shared_ptr<CaptureDeviceInput>& input);
    void addOutput(std::shared_ptr<CapturePhotoOutput> output);
    std::vector<std::shared_ptr<CaptureDeviceInput>> inputs() const;

    // A configuration change made on one thread while a start or stop runs on another: between
    // begin and commit the session is held, so a start sees the inputs and preset before or after
    // the change, never half of it.
    void beginConfiguration();
    void commitConfiguration();

    // Blocking. Opens every input's source; the first failure is returned and reported.
    base::Status startRunning();
    void stopRunning();
    bool isRunning() const { return running_.load(); }

    gfx::Size frameSizeOf(const CaptureDevice& device) const;

protected:
    virtual bool multiCam() const { return false; }
    void connect(std::shared_ptr<CaptureDeviceInput> input, std::shared_ptr<CapturePhotoOutput> output);

    std::vector<std::shared_ptr<CaptureDeviceInput>> inputs_;
    std::vector<std::shared_ptr<CapturePhotoOutput>> outputs_;
    std::vector<std::unique_ptr<CaptureConnection>> connections_;
    std::atomic<bool> running_{false};
    mutable std::recursive_mutex mutex_;
};

// Several cameras at once; connections are made by hand.
class CaptureMultiCamSession : public CaptureSession {
public:
    static bool isMultiCamSupported() { return CaptureDevice::isMultiCamSupported(); }
    void addInputWithNoConnections(std::shared_ptr<CaptureDeviceInput> input);
    void addOutputWithNoConnections(std::shared_ptr<CapturePhotoOutput> output);
    bool addConnection(std::shared_ptr<CaptureDeviceInput> input, std::shared_ptr<CapturePhotoOutput> output);

protected:
    bool multiCam() const override { return true; }
};

// ---- Preview ------------------------------------------------------------------------------------------

// The live picture of one device: the newest frame filling the layer (aspect fill, centred,
// clipped), mirrored for a front camera, refreshed 30 times a second while the session runs.
class CaptureVideoPreviewLayer {
public:
    explicit CaptureVideoPreviewLayer(std::shared_ptr<CaptureDevice> device);
    ~CaptureVideoPreviewLayer();

    const ui::LayerPtr& layer() const { return layer_; }
    bool isMirrored() const;
    // Shows the newest frame now.
    void refresh();
    // The point of the camera's picture (0..1 across and down) under a point of the layer.
    gfx::Point captureDevicePointOfInterestForPoint(gfx::Point layerPoint) const;

private:
    std::shared_ptr<CaptureDevice> device_;
    ui::LayerPtr layer_;
    std::unique_ptr<base::TimerSource> timer_;
};

// The unit point under `layerPoint` for a frame of `frame` size filling `bounds` (aspect fill),
// mirrored across when `mirrored`; clamped to the picture.
gfx::Point pointOfInterestForPoint(gfx::Point layerPoint, gfx::Size bounds, gfx::Size frame, bool mirrored);

}  // namespace media
