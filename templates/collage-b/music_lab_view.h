#pragma once
// MusicLabView (lab type 108): one photo shown as the now-playing card of a music player. The
// canvas (7:10) is filled with a blurred copy of the photo; on it floats a frosted card with curved
// corners holding the photo as a square cover, the song title and the artist line, a progress bar
// with its thumb, the elapsed and total times and a bar of player controls along its bottom. The
// card is 420 units wide and 660 high, one unit being its width over 420; a pinch resizes it
// (never below a tenth of the canvas width) and a pan moves it, except for touches that start on
// the cover (which re-frame the photo) or on the thumb. The texts and times are edited in the
// music edit sheet (MusicEditView), which the editor opens from its edit-text button.
//
// The export is a layer tree of the card over the frozen background, built on the worker from the
// state frozen in prepare, exactly the reported size: the cover is fetched at the size it is drawn,
// a photo that cannot be delivered is counted, and no metadata is carried.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "canvas/lab_base_view.h"
#include "canvas/lab_item_view.h"
#include "canvas/lab_settings.h"
#include "canvas/photo_part.h"
#include "editor/lab_size_rules.h"
#include "platform/gfx/attributed_string.h"
#include "toolkit/text_node.h"

namespace ui {
class ImageView;
class KeptBackdrop;
class Label;
class Layer;
class PanGestureRecognizer;
class PinchGestureRecognizer;
class View;
class VisualEffectView;
}  // namespace ui

namespace vl {

struct MusicSettings : LabSettingsModel<MusicSettings, LabSettings> {
    std::string titleWording;             // the song title
    std::string subtitleWording;          // the artist line
    std::int64_t leftTime = 120;          // seconds elapsed
    std::int64_t rightTime = 270;         // seconds in all
    double contentRatio = 0.5;            // the card's width over the canvas width
    gfx::Size contentCenter{0.5, 0.5};    // the card's centre: width x, height y of the canvas
    template <class Visit>
    static void fields(Visit&& visit) {
        LabSettings::fields(visit);
        visit("titleWording", &MusicSettings::titleWording);
        visit("subtitleWording", &MusicSettings::subtitleWording);
        visit("leftTime", &MusicSettings::leftTime);
        visit("rightTime", &MusicSettings::rightTime);
        visit("contentRatio", &MusicSettings::contentRatio);
        visit("contentCenter", &MusicSettings::contentCenter);
    }
};

// The card's parts in card points (origin at the card's top-left), for one card width.
struct MusicCardLayout {
    double a = 0, b = 0, u = 0, c = 0;    // width, height, unit, corner radius
    gfx::Rect cover;
    double coverCorner = 0;
    gfx::Rect bar;
    gfx::Rect rail;                       // in the bar
    gfx::Rect thumb;
    double progress = 0;
    gfx::Point leftTimeAnchor, rightTimeAnchor;   // the left label's left middle, the right's right middle
    gfx::Point titleCenter, subtitleCenter;
    gfx::Rect bottomBar;

    // u = a / 420; progress from the two times (single precision, 0 without a total).
    static MusicCardLayout make(double a, std::int64_t leftTime, std::int64_t rightTime);
};

// One text of the card as frozen for the export: its string, the box it is set in and the scale
// that brings the box to its row height.
struct MusicTextPart {
    gfx::AttributedString text;
    gfx::Size box;
    double scale = 1;
    gfx::Point center;                    // card points
};

struct MusicExportState : LabExportState {
    MusicCardLayout card;
    gfx::Point cardCenter;                // canvas points
    MusicTextPart title, subtitle, leftTime, rightTime;
    gfx::ImagePtr background;             // what the background view shows (the blurred copy)
    gfx::Rect backgroundFrame;            // canvas points
    gfx::ImagePtr bottomBarImage;
    std::int64_t itemCorner = 0;          // the cover's, points
    gfx::Color shadowColor;
    double shadowRadius = 0;
    double shadowOpacity = 0;
    gfx::Size shadowOffset;
    double screenScale = 1;
};

class MusicLabView : public LabBaseView {
public:
    static constexpr LabType kLabType = 108;
    explicit MusicLabView(bool thumb = false) : LabBaseView(thumb) {}

    // "%02ld:%02ld" of the minutes and the remaining seconds (3,600 s is "60:00").
    static std::string timeString(std::int64_t seconds);

    // --- Settings ----------------------------------------------------------------------------------
    std::int64_t leftTime() const;
    std::int64_t rightTime() const;
    // Only store: the card shows them at the next setupViews.
    void setLeftTime(std::int64_t seconds);
    void setRightTime(std::int64_t seconds);
    double contentRatio() const;
    gfx::Point contentCenter() const;
    // The wordings of the two text rows (stored, and given to the nodes).
    void setTitleWording(const std::string& wording);
    void setSubtitleWording(const std::string& wording);
    std::string titleWording() const;
    std::string subtitleWording() const;

    // --- Views -------------------------------------------------------------------------------------
    TextNodePtr titleNode, subtitleNode;
    std::int64_t titleFontSize = 32, subtitleFontSize = 16;
    std::shared_ptr<ui::View> containerView, contentView;
    std::shared_ptr<ui::VisualEffectView> blurEffectView;
    LabItemViewPtr itemView;
    std::shared_ptr<ui::View> titleItemView, titleBodyView, subtitleItemView, subtitleBodyView;
    std::shared_ptr<ui::Label> titleLabel, subtitleLabel, leftTimeLabel, rightTimeLabel;
    std::shared_ptr<ui::View> progBarView, progRailView, progThumbView;
    std::shared_ptr<ui::ImageView> bottomBarView;
    std::shared_ptr<ui::PinchGestureRecognizer> contentPinchGesture;
    std::shared_ptr<ui::PanGestureRecognizer> contentPanGesture;
    MusicCardLayout cardLayout;           // the last layout's

    void setupViews() override;
    void reloadDataAtIndex(long index) override;
    void setupShadow() override;
    void setupContainerBackground() override;
    void reloadTextView();
    void contentPinchAction(ui::PinchGestureRecognizer& gesture);
    void contentPanAction(ui::PanGestureRecognizer& gesture);
    bool shouldReceiveTouch(ui::GestureRecognizer* recognizer, const ui::Touch* touch) override;

    gfx::Size prepareWithMinWidth(double minWidth) override;
    gfx::ImagePtr labScreenshotWithMinWidth(double minWidth) override;
    std::vector<std::uint8_t> labJPEGWithMinWidth(double minWidth, double quality, std::string* error) override;
    // The export's tree, (W / S) x (H / S) points, over the cover's parts (any thread; frozen state
    // only; each strip of a banded export makes its own). With `backdrop`, the frosted face keeps its
    // blurred backdrop there, shared by every copy of the tree made for one export.
    static std::shared_ptr<ui::Layer> exportRoot(const MusicExportState& state, const std::vector<PhotoPart>& cover,
                                                 const std::shared_ptr<ui::KeptBackdrop>& backdrop = nullptr);

    static size_rules::Result canvasSize(const size_rules::Input& in);
    static void registerLabs();

protected:
    void initView() override;
    LabSettingsPtr makeSettings() const override { return std::make_shared<MusicSettings>(); }
    LabExportStatePtr makeExportState() const override { return std::make_shared<MusicExportState>(); }

private:
    const MusicSettings& own() const;
    void layoutTimeLabel(ui::Label& label, const std::string& text, gfx::Point anchor, double height);
};

}  // namespace vl
