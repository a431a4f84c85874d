#pragma once
// BlurLabView (lab type 9): one framed photo shown through a Gaussian blur of adjustable radius.
//
// The blurred copy is made on a global queue from the sharp picture the slot view loaded (never
// from an earlier blurred copy) and cached until clearItemBlur; a result that arrives after the
// copy was cleared or asked for again is dropped. Thumbnails use the cheap box blur. The export
// blurs the photo it fetched, with the radius scaled by its pixels over the on-screen photo's, so
// it looks as blurred as the screen.

#include <cstdint>

#include "canvas/lab_settings.h"
#include "templates/collage-a/lab_single_photo_template.h"

namespace vl {

struct BlurLabSettings : LabSettingsModel<BlurLabSettings, LabSettings> {
    std::int64_t itemBlurRadius = 30;   // pixels of the on-screen photo
    template <class Visit>
    static void fields(Visit&& visit) {
        LabSettings::fields(visit);
        visit("itemBlurRadius", &BlurLabSettings::itemBlurRadius);
    }
};

class BlurLabView : public LabSinglePhotoTemplate {
public:
    static constexpr LabType kLabType = 9;
    explicit BlurLabView(bool thumb = false) : LabSinglePhotoTemplate(thumb) {}

    std::int64_t itemBlurRadius() const;
    // Stores the radius (the editor's slider truncates it); the shown blur changes at loadItemBlur.
    void setItemBlurRadius(std::int64_t radius);

    gfx::ImagePtr bluredImage;   // the cached blurred copy; none until made

    // Drops the cached copy (and any copy still being made).
    void clearItemBlur();
    // Shows the cached copy, or starts making one from srcImage. Nothing without a photo.
    void loadItemBlur();
    // Whether a blurred copy is being made.
    bool blurPending() const { return blurPending_; }

    static void registerLabs();

protected:
    void initView() override;
    LabSettingsPtr makeSettings() const override { return std::make_shared<BlurLabSettings>(); }
    long demoNumber() const override { return 8; }
    void pictureShown(const gfx::ImagePtr& picture) override;
    gfx::ImagePtr exportPhoto(const gfx::ImagePtr& photo, const LabSinglePhotoExportState& state) const override;

private:
    std::uint64_t blurGeneration_ = 0;   // tags each request; bumped by clear and by every request
    bool blurPending_ = false;
};

}  // namespace vl
