// Shot information and place names: the first photo's camera, aperture, exposure, focal length,
// ISO, date and place, for the templates that print them. The place is looked up offline.
#include "editor/laboratory_view_controller.h"

#include "app/shell/window_manager.h"
#include "controls/custom_alert_view.h"
#include "platform/base/clock.h"
#include "platform/base/localization.h"
#include "platform/gfx/metadata.h"
#include "platform/geo/geocoder.h"
#include "toolkit/date_function.h"
#include "toolkit/image_manager.h"
#include "toolkit/shot_information.h"

namespace vl {

namespace {

// Reads the first photo's metadata, passes it to the template through the hooks registered for its
// type, and looks up place names. loadImageInfo fetches the photo's data and hands it through
// imageInfo to setupExifInfo, which makes a new exifNode, asks the geocoder when there is a
// position, and rebuilds the view with setupLabView. requestLocationString is a separate path,
// started by setupLabView itself, that fills locationString once. Answers may arrive late, so
// callbacks hold the controller weakly and check that their reading or template is still the
// current one.
const LabPanelHooks* hooksOf(LabType type) {
    LabSetupPtr setup = LabSetupRegistry::shared().setupFor(type);
    // The result points into the setup and does not own it, so it is valid only while the setup is
    // held elsewhere.
    return setup ? &setup->hooks.panel : nullptr;
}

}  // namespace

// The same five types have a case in the geocoder answer of setupExifInfo; a type added here needs
// one there to receive its place name.
bool LaboratoryViewController::readsShotInformation() const {
    return labType == 7 || labType == 18 || labType == 93 || labType == 102 || labType == 105;
}

// The loading view shown here stays up across the asynchronous steps; setupExifInfo hides it when
// the reading ends, after the place look-up if there is one.
void LaboratoryViewController::loadImageInfo() {
    if (!baseView_) return;
    WindowManager::sharedInstance().showLoadingView();
    LabNodePtr first = baseView_->nodeArray.empty() ? nullptr : baseView_->nodeArray.front();
    if (!first || !first->asset()) {
        WindowManager::sharedInstance().hideLoadingView();
        exifFailAlert();
        // Other templates are still rebuilt without a photo; type 7 only gets the alert.
        if (labType != 7) setupLabView();
        ++shotReadings;
        return;
    }
    auto weak = weakSelf<LaboratoryViewController>();
    ImageManager::sharedInstance().getOriginalFromAsset(
        *first->asset(), false, [weak](const base::Value::Data& data, const std::string&, const base::Value&) {
            // The data may arrive on the library's thread: read it there, touch the views on the main one.
            base::Value info = data.empty() ? base::Value(base::Value::Dictionary{}) : gfx::readProperties(data);
            // The lambda is mutable because it moves info out into imageInfo, so it may run only
            // once.
            auto apply = [weak, info = std::move(info)]() mutable {
                auto self = weak.lock();
                if (!self) return;
                self->imageInfo = std::move(info);
                self->setupExifInfo();
            };
            if (base::DispatchQueue::isMainThread())
                apply();
            else
                base::DispatchQueue::main().async(std::move(apply));
        });
}

void LaboratoryViewController::setupExifInfo() {
    if (!baseView_) return;
    LabBaseView& lab = *baseView_;
    const ShotInformation info =
        readShotInformation(imageInfo ? *imageInfo : base::Value(base::Value::Dictionary{}), base::localized("Vistaloom Pro"));
    // Every reading starts from an empty node: nothing of an earlier photo stays.
    exifNode = std::make_shared<ExifNode>(info.node);
    LabNodePtr first = lab.nodeArray.empty() ? nullptr : lab.nodeArray.front();
    // The time is the photo's creation date, or the present moment when the first slot holds no
    // photo.
    const base::Date taken = first && first->asset() ? first->asset()->creationDate : base::Date{base::Clock::wallNow()};
    exifNode->time = PublicFunction::timeStringWithDate(taken);
    // Without an FNumber no hook is fed and no place is looked up, but the rebuild still receives
    // the new exifNode through the setup context. The alert comes after the loading view is gone.
    if (!info.hasFNumber) {
        setupLabView();
        WindowManager::sharedInstance().hideLoadingView();
        exifFailAlert();
        ++shotReadings;
        return;
    }
    const LabPanelHooks* hooks = hooksOf(labType);
    // The subtitle is left unset unless the template's hooks ask for it; when they do, it is the
    // time, or an empty text if there is none.
    auto feedCaptions = [this, hooks](const std::string& title) {
        if (!hooks || !hooks->shotCaptions || !baseView_) return;
        std::optional<std::string> subtitle;
        if (hooks->shotCaptionSubtitle) subtitle = exifNode->time.value_or("");
        hooks->shotCaptions(*baseView_, title, subtitle);
    };
    // Without a position the reading ends here. Caption templates take the device name as their
    // title, and type 93 gets no feed because its mask text is a place. Hooks run before
    // setupLabView so that the rebuild starts with the new texts in place.
    if (!info.position) {
        if (labType == 7 && hooks && hooks->updateExif) hooks->updateExif(lab, *exifNode);
        if (labType == 18 || labType == 102 || labType == 105) feedCaptions(exifNode->device.value_or(""));
        setupLabView();
        WindowManager::sharedInstance().hideLoadingView();
        ++shotReadings;
        return;
    }
    auto weak = weakSelf<LaboratoryViewController>();
    // Kept to recognise this reading later: each run of setupExifInfo makes another node, so a
    // late answer fails the pointer comparison and cannot overwrite a newer photo's texts.
    const ExifNodePtr node = exifNode;
    geo::Geocoder::shared()->reverseGeocodeLocation(
        {info.position->latitude, info.position->longitude},
        [weak, node](std::vector<geo::Placemark> marks, std::string) {
            auto self = weak.lock();
            // A newer reading owns the node now; this answer is dropped.
            if (!self || !self->baseView_ || self->exifNode != node) return;
            LabBaseView& lab = *self->baseView_;
            const LabPanelHooks* hooks = hooksOf(self->labType);
            // Only the first placemark counts. The error text is ignored here, so a failed look-up
            // gives an empty locality and the reading still finishes.
            const geo::Placemark* mark = marks.empty() ? nullptr : &marks.front();
            const std::string locality = mark ? mark->locality : std::string();
            switch (self->labType) {
            case 7:
                // Empty parts are skipped so that the node's fields stay unset instead of holding
                // empty texts. The hook below runs even without a placemark, as the camera values
                // are still to be shown.
                if (mark) {
                    if (!mark->country.empty()) node->country = mark->country;
                    if (!mark->locality.empty()) node->locality = mark->locality;
                    if (!mark->thoroughfare.empty()) node->thoroughfare = mark->thoroughfare;
                }
                if (hooks && hooks->updateExif) hooks->updateExif(lab, *node);
                break;
            case 93:
                if (hooks && hooks->placeMaskText) hooks->placeMaskText(lab, locality);
                break;
            case 18: case 102: case 105:
                if (hooks && hooks->shotCaptions) {
                    std::optional<std::string> subtitle;
                    if (hooks->shotCaptionSubtitle) subtitle = node->time.value_or("");
                    hooks->shotCaptions(lab, locality, subtitle);
                }
                break;
            default: break;
            }
            self->setupLabView();
            WindowManager::sharedInstance().hideLoadingView();
            ++self->shotReadings;
        });
}

// Types other than 7 fail silently, so callers may call this without checking the type.
void LaboratoryViewController::exifFailAlert() {
    if (labType != 7) return;
    // A newer alert replaces this one without running its handlers, so nothing waits on them.
    auto alert = CustomAlertView::alertViewWithImage(
        nullptr, "", base::localized("Unable to load the exif information of this photo, please choose another one"));
    auto weak = weakSelf<LaboratoryViewController>();
    alert->addButtonWithTitle(base::localized("Reselect"), true, [weak](CustomAlertView&) {
        if (auto self = weak.lock()) self->pickPhotoAction();
    });
    alert->addButtonWithTitle(base::localized("Cancel"), false, nullptr);
    alert->show();
}

}  // namespace vl

namespace vl {

std::string LaboratoryViewController::locationText(const std::string& country, const std::string& locality,
                                                   const std::string& thoroughfare, bool chinese) {
    std::string text;
    const std::string gap = chinese ? "" : " ";
    if (!country.empty()) text += country + gap;
    // A part is skipped when the text so far contains it: "Singapore" twice gives "Singapore ".
    // The test works one way only, so "Mexico" followed by "Mexico City" gives "Mexico Mexico City
    // ". The gap after the last part stays.
    if (!locality.empty() && text.find(locality) == std::string::npos) text += locality + gap;
    if (!thoroughfare.empty() && text.find(thoroughfare) == std::string::npos) text += thoroughfare + gap;
    return text;
}

// Runs at each build of type 18 and returns early once locationString is set, or when the first
// slot has no photo with a location.
void LaboratoryViewController::requestLocationString() {
    if (!baseView_ || locationString) return;
    LabSetupPtr setup = LabSetupRegistry::shared().setupFor(labType);
    if (!setup || !setup->hooks.setLocationString) return;
    LabNodePtr first = baseView_->nodeArray.empty() ? nullptr : baseView_->nodeArray.front();
    if (!first || !first->asset() || !first->asset()->location) return;
    const photos::Location at = *first->asset()->location;
    auto weak = weakSelf<LaboratoryViewController>();
    const LabType type = labType;
    geo::Geocoder::shared()->reverseGeocodeLocation(
        {at.latitude, at.longitude}, [weak, type](std::vector<geo::Placemark> marks, std::string error) {
            auto self = weak.lock();
            // Several builds may ask before the first answer comes; the first successful one wins,
            // and answers for a template left meanwhile are dropped.
            if (!self || self->labType != type || self->locationString) return;
            if (!error.empty()) {
                // Asked again at the next build.
                WindowManager::sharedInstance().showToastViewWithIcon(nullptr, base::localized("Network error"),
                                                                      ToastPosition::Bottom, 1.5);
                return;
            }
            std::string text;
            if (!marks.empty())
                text = locationText(marks.front().country, marks.front().locality, marks.front().thoroughfare,
                                    PublicFunction::isChinese());
            // An answer without placemarks and without an error stores an empty text, which still
            // counts as known and stops further requests.
            self->locationString = text;
            LabSetupPtr setup = LabSetupRegistry::shared().setupFor(type);
            // baseView_ is read again here, since a rebuild may have replaced it while the request
            // was out.
            if (self->baseView_ && setup && setup->hooks.setLocationString)
                setup->hooks.setLocationString(*self->baseView_, text);
        });
}

}  // namespace vl
