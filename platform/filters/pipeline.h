#pragma once
// The image-filter pipeline: picture sources, filters with one to three inputs, filter groups, the
// frame cycle that decides when a filter draws, rotation bookkeeping, and "filter an image".
//
// Everything runs on the processor. A filter's arithmetic is a kernel: an object that computes a
// whole output row per call from samplers over the filter's inputs (input j is the kernel's j-th
// sampler). Frames are gfx bitmaps (8-bit, premultiplied, in the source's colour space); samplers
// hand kernels un-premultiplied values from 0 to 1, and a kernel's float output is rounded back to
// 8 bits. Rows run in bands on the pixel threads (gfx::setPixelThreadCount).
//
// Sampling: coordinates from 0 to 1 across the whole picture whatever its size, bilinear, clamped
// to the edge, texel centres at (i + 0.5) / n. So a 256-wide picture read at 0 and at 1 gives its
// first and last texel, and a coordinate beyond 1 gives the edge texel.
//
// Objects are not shared between threads: a filter chain is built, run and dropped by one caller.
// Nothing here holds process-wide mutable state.

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/gfx/geometry.h"
#include "platform/gfx/image.h"

namespace filters {

// How an input's picture is turned before the filter reads it.
enum class Rotation {
    None,
    RotateLeft,
    RotateRight,
    FlipVertical,
    FlipHorizontal,
    RotateRightFlipVertical,
    RotateRightFlipHorizontal,
    Rotate180,
};

// The rotations that turn by a quarter, exchanging width and height.
bool rotationSwapsWidthAndHeight(Rotation rotation);

// The time a frame carries: invalid (no frame yet), indefinite (a still picture) or a media time.
struct FrameTime {
    enum class Kind { Invalid, Indefinite, Numeric };
    Kind kind = Kind::Invalid;
    std::int64_t value = 0;

    static FrameTime invalid() { return {}; }
    static FrameTime indefinite() { return {Kind::Indefinite, 0}; }
    static FrameTime at(std::int64_t v) { return {Kind::Numeric, v}; }
    bool isIndefinite() const { return kind == Kind::Indefinite; }
    bool isValid() const { return kind != Kind::Invalid; }
    bool operator==(const FrameTime&) const = default;
};

// A frame: a bitmap, shared and never changed once delivered.
using Framebuffer = gfx::Bitmap;
using FramebufferPtr = gfx::ConstBitmapPtr;

// Reads one input's frame as a texture, through its rotation.
class Sampler {
public:
    Sampler(FramebufferPtr frame, Rotation rotation);

    int width() const { return width_; }     // the frame's size after the rotation
    int height() const { return height_; }
    const FramebufferPtr& frame() const { return frame_; }
    bool isUpright() const { return rotation_ == Rotation::None; }

    // Un-premultiplied R, G, B, A from 0 to 1 at (u, v).
    void sample(float u, float v, float rgba[4]) const;
    // One channel (0 red, 1 green, 2 blue, 3 alpha) at (u, v).
    float channel(int c, float u, float v) const;
    // channel(c, u[i], v[i]) into out[i] for i below count, the same values, several at a time where
    // the processor allows.
    void channels(int c, const float* u, const float* v, float* out, int count) const;
    // The values at the texel centres of a row of `count` pixels at height v: u = (i + 0.5) / count.
    // `out` gets count * 4 floats.
    void sampleRow(float v, int count, float* out) const;

private:
    // Texture coordinates through the rotation, into the stored frame's own coordinates.
    void stored(float u, float v, float& su, float& sv) const;
    void texel(int x, int y, float rgba[4]) const;

    FramebufferPtr frame_;
    Rotation rotation_;
    int width_ = 0, height_ = 0;
};

// One row of a kernel's work. `out` holds width * 4 floats (R, G, B, A from 0 to 1, not
// premultiplied), which the pipeline clamps and rounds. at(j) gives input j sampled at every
// pixel's own position in this row (the same layout), made on first use.
class KernelRow {
public:
    KernelRow(int width, int height, const std::vector<Sampler>& inputs);
    void setRow(int y);

    int y = 0, width = 0, height = 0;
    float v = 0;                     // (y + 0.5) / height
    const std::vector<Sampler>& inputs;
    std::vector<float> out;

    const float* at(std::size_t j) const;
    // The stored pixels of input j in this row (premultiplied, 0xAARRGGBB) when its frame is upright
    // and exactly the output's size, so that pixel x is read at its own texel; nullptr otherwise.
    const std::uint32_t* bytes(std::size_t j) const;
    // A kernel may write the row's finished pixels itself into `dst` (premultiplied, alpha 255 when
    // the output has none) and set `packed`; `out` is then not read.
    std::uint32_t* dst = nullptr;
    bool packed = false;
    bool outputHasAlpha = false;
    // State a kernel may keep from row to row of one band (made on first use, never shared
    // between threads).
    std::any state;
    // The horizontal texture coordinate of pixel x.
    float u(int x) const { return (static_cast<float>(x) + 0.5f) / static_cast<float>(width); }

private:
    mutable std::vector<std::vector<float>> rows_;
    mutable std::vector<bool> made_;
};

class Kernel {
public:
    virtual ~Kernel() = default;
    virtual void row(KernelRow& row) const = 0;
};
using KernelPtr = std::shared_ptr<const Kernel>;

// A kernel of a function.
KernelPtr kernel(std::function<void(KernelRow&)> fn);

// Runs `kernel` over a width x height frame with the given inputs, rows in bands on the pixel
// threads. The result has alpha when `hasAlpha` (premultiplied first), else it is opaque; its
// colour space is `space`. nullptr when the size is empty or cannot be allocated.
FramebufferPtr runKernel(const Kernel& kernel, int width, int height, const std::vector<Sampler>& inputs,
                         bool hasAlpha, const gfx::ColorSpacePtr& space);

class Input;
using InputPtr = std::shared_ptr<Input>;

// What receives frames: a filter or a group.
class Input {
public:
    virtual ~Input() = default;
    virtual void newFrameReadyAtTime(FrameTime time, int index) = 0;
    virtual void setInputFramebuffer(FramebufferPtr framebuffer, int index) = 0;
    // The location a source attached without one gets.
    virtual int nextAvailableTextureIndex() const = 0;
    virtual void setInputSize(gfx::Size size, int index) = 0;
    virtual void setInputRotation(Rotation rotation, int index) = 0;
};

// What sends frames: a picture, a filter or a group.
class Output {
public:
    virtual ~Output() = default;

    // Attaches `target` at its next available location, or at `location`, and hands it the current
    // frame (when there is one) with its size.
    virtual void addTarget(const InputPtr& target);
    virtual void addTarget(const InputPtr& target, int location);
    virtual void removeTarget(const InputPtr& target);
    virtual void removeAllTargets();
    struct Target {
        InputPtr input;
        int location = 0;
    };
    const std::vector<Target>& targets() const { return targets_; }

    // The frame last drawn (nullptr before the first).
    virtual FramebufferPtr framebufferForOutput() const { return outputFramebuffer_; }
    // Kept for the pipeline's shape: every drawn frame can be read back here.
    virtual void useNextFrameForImageCapture() { captureNext_ = true; }
    // The last frame as an image of that scale and orientation; nullptr when nothing was drawn.
    virtual gfx::ImagePtr imageFromCurrentFramebuffer(double scale = 1,
                                                      gfx::Orientation orientation = gfx::Orientation::Up) const;
    // Releases the output frame.
    virtual void releaseFramebuffer() { outputFramebuffer_ = nullptr; }

protected:
    void informTargetsAboutNewFrame(FrameTime time);

    FramebufferPtr outputFramebuffer_;
    std::vector<Target> targets_;
    bool captureNext_ = false;
};
using OutputPtr = std::shared_ptr<Output>;

// A still picture as a source. Its frames carry an indefinite time.
class Picture : public Output {
public:
    // nullptr for a null image. The image's stored bitmap is the frame (no copy); its scale and
    // orientation are kept for the caller.
    static std::shared_ptr<Picture> create(const gfx::ImagePtr& image);

    // Sends the picture to every target: frame, size, then a new frame at an indefinite time.
    void processImage();

    const gfx::ImagePtr& image() const { return image_; }

private:
    gfx::ImagePtr image_;
};

// A filter: one to N inputs, drawn when every input has delivered its frame in this cycle.
class Filter : public Output, public Input {
public:
    // A one-input filter running `kernel`.
    static std::shared_ptr<Filter> create(KernelPtr kernel);

    // Sets the kernel (the filter's arithmetic). A filter without one copies input 0.
    virtual void initWithFragmentShaderFromString(KernelPtr kernel);

    int inputCount() const { return static_cast<int>(inputs_.size()); }

    void newFrameReadyAtTime(FrameTime time, int index) override;
    void setInputFramebuffer(FramebufferPtr framebuffer, int index) override;
    int nextAvailableTextureIndex() const override;
    void setInputSize(gfx::Size size, int index) override;
    void setInputRotation(Rotation rotation, int index) override;
    gfx::Size rotatedSize(gfx::Size size, int index) const;

    // Makes input `index` count as received without a frame.
    void disableFrameCheck(int index);
    // Draws at this pixel size instead of input 0's (zero: follow input 0).
    void forceProcessingAtSize(gfx::Size size) { forcedSize_ = size; }
    // The size the filter draws at.
    gfx::Size outputFrameSize() const;

    // Observation for tests and tools: how many times the filter drew.
    int drawCount() const { return drawCount_; }

    // The state of one input.
    struct InputState {
        FramebufferPtr framebuffer;
        Rotation rotation = Rotation::None;
        FrameTime frameTime;
        bool received = false;
        bool checkDisabled = false;
        bool textureSet = false;
        gfx::Size size;
    };
    const InputState& input(int index) const { return inputs_[static_cast<std::size_t>(slot(index))]; }

protected:
    explicit Filter(int inputs);
    // The last input counts for any index from N - 1 up.
    int slot(int index) const;
    // Draws the output frame from the inputs; the default runs the kernel at outputFrameSize().
    virtual FramebufferPtr render();
    // The samplers of all inputs, through their rotations (inputs without a frame are left out,
    // which only a filter that never draws would see).
    std::vector<Sampler> samplers() const;
    bool inputHasAlpha() const;

    KernelPtr kernel_;
    std::vector<InputState> inputs_;
    gfx::Size forcedSize_;
    int drawCount_ = 0;
};
using FilterPtr = std::shared_ptr<Filter>;

class TwoInputFilter : public Filter {
public:
    static std::shared_ptr<TwoInputFilter> create(KernelPtr kernel);
    void disableFirstFrameCheck() { disableFrameCheck(0); }
    void disableSecondFrameCheck() { disableFrameCheck(1); }

protected:
    explicit TwoInputFilter(int inputs = 2) : Filter(inputs) {}
};

class ThreeInputFilter : public TwoInputFilter {
public:
    static std::shared_ptr<ThreeInputFilter> create(KernelPtr kernel);
    void disableThirdFrameCheck() { disableFrameCheck(2); }

protected:
    explicit ThreeInputFilter(int inputs = 3) : TwoInputFilter(inputs) {}
};

// Filters run as one: incoming frames go to the initial filters at the location they were given;
// the terminal filter's output is the group's.
class FilterGroup : public Output, public Input {
public:
    static std::shared_ptr<FilterGroup> create();

    void addFilter(const std::shared_ptr<Output>& filter) { filters_.push_back(filter); }
    std::size_t filterCount() const { return filters_.size(); }
    void setInitialFilters(std::vector<InputPtr> filters) { initialFilters_ = std::move(filters); }
    void setTerminalFilter(std::shared_ptr<Output> filter) { terminalFilter_ = std::move(filter); }
    const std::vector<InputPtr>& initialFilters() const { return initialFilters_; }
    const std::shared_ptr<Output>& terminalFilter() const { return terminalFilter_; }

    void newFrameReadyAtTime(FrameTime time, int index) override;
    void setInputFramebuffer(FramebufferPtr framebuffer, int index) override;
    int nextAvailableTextureIndex() const override { return 0; }
    void setInputSize(gfx::Size size, int index) override;
    void setInputRotation(Rotation rotation, int index) override;

    void addTarget(const InputPtr& target) override;
    void addTarget(const InputPtr& target, int location) override;
    void removeTarget(const InputPtr& target) override;
    void removeAllTargets() override;
    FramebufferPtr framebufferForOutput() const override;
    void useNextFrameForImageCapture() override;
    gfx::ImagePtr imageFromCurrentFramebuffer(double scale = 1,
                                              gfx::Orientation orientation = gfx::Orientation::Up) const override;
    void releaseFramebuffer() override;

protected:
    FilterGroup() = default;

    std::vector<std::shared_ptr<Output>> filters_;
    std::vector<InputPtr> initialFilters_;
    std::shared_ptr<Output> terminalFilter_;
};
using FilterGroupPtr = std::shared_ptr<FilterGroup>;

// Filter an image: the image becomes a picture source, is processed once through `filter` (a
// filter or a group, attached at its next available location) and the output is read back as an
// image with the input's scale and orientation. nullptr when the filter draws nothing.
template <class F>
gfx::ImagePtr imageByFilteringImage(const std::shared_ptr<F>& filter, const gfx::ImagePtr& image) {
    if (!filter || !image) return nullptr;
    auto picture = Picture::create(image);
    if (!picture) return nullptr;
    filter->useNextFrameForImageCapture();
    picture->addTarget(filter);
    picture->processImage();
    picture->removeAllTargets();
    return filter->imageFromCurrentFramebuffer(image->scale(), image->orientation());
}

// Runs body(y0, y1) over [0, rows) in bands on the pixel threads when the work is large enough.
void forBands(int rows, std::int64_t rowPixels, const std::function<void(int, int)>& body);

}  // namespace filters
