#pragma once
// The pieces the system screens share: their colours and fonts, icons from the Material Design
// icon font, a title bar and text buttons.
//
// Internal to platform/services; the screens' headers do not include it.

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/color.h"
#include "platform/gfx/font.h"
#include "platform/gfx/image.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/view.h"

namespace services::kit {

// The system look (light appearance).
gfx::Color tint();                  // sRGB 0, 122, 255
gfx::Color destructive();           // sRGB 255, 59, 48
gfx::Color groupedBackground();     // sRGB 242, 242, 247
gfx::Color cellBackground();        // white
gfx::Color primaryText();           // black
gfx::Color secondaryText();         // sRGB 60, 60, 67 at 0.6
gfx::Color separator();             // sRGB 60, 60, 67 at 0.29
gfx::Color barBackground();         // sRGB 249, 249, 249 at 0.94

// Icons of the Material Design icon font, by code point. A template picture (black on clear) of
// `points` square at the screen's scale; nullptr when the font is missing.
namespace icons {
inline constexpr char32_t Folder = 0xe2c7;
inline constexpr char32_t Image = 0xe3f4;
inline constexpr char32_t Movie = 0xe02c;
inline constexpr char32_t File = 0xe24d;
inline constexpr char32_t Home = 0xe88a;
inline constexpr char32_t Desktop = 0xe30c;
inline constexpr char32_t Download = 0xe2c4;
inline constexpr char32_t Photo = 0xe410;
inline constexpr char32_t Check = 0xe5ca;
inline constexpr char32_t CheckCircle = 0xe86c;
inline constexpr char32_t ChevronRight = 0xe5cc;
inline constexpr char32_t ChevronLeft = 0xe5cb;
inline constexpr char32_t ArrowUpward = 0xe5d8;
inline constexpr char32_t Close = 0xe5cd;
inline constexpr char32_t Copy = 0xe14d;
inline constexpr char32_t Save = 0xe171;
inline constexpr char32_t OpenInNew = 0xe89e;
inline constexpr char32_t PhotoLibrary = 0xe413;
inline constexpr char32_t Camera = 0xe412;
inline constexpr char32_t Visibility = 0xe8f4;
inline constexpr char32_t Videocam = 0xe04b;
inline constexpr char32_t Send = 0xe163;
inline constexpr char32_t Description = 0xe873;
}  // namespace icons
gfx::ImagePtr icon(char32_t codePoint, double points);

gfx::Font font(double size, gfx::FontWeight weight = gfx::FontWeight::Regular);

std::shared_ptr<ui::Label> makeLabel(const std::string& text, const gfx::Font& font, const gfx::Color& color,
                                     gfx::TextAlignment alignment = gfx::TextAlignment::Left);
// A borderless text button in the tint colour (semibold when `bold`); disabled ones are grey.
std::shared_ptr<ui::Button> makeTextButton(const std::string& title, bool bold = false);
// A button showing an icon in the tint colour.
std::shared_ptr<ui::Button> makeIconButton(char32_t codePoint, double points);
// Calls `action` on touch-up-inside.
void onTap(ui::Button& button, std::function<void()> action);

// A bar at the top of a sheet: an optional left and right button around a centred title, over a
// translucent background with a hairline at the bottom. kTitleBarHeight tall below its top inset.
inline constexpr double kTitleBarHeight = 56;
class TitleBar : public ui::View {
public:
    void setTitle(const std::string& title);
    const std::string& title() const;
    void setSubtitle(const std::string& subtitle);
    void setLeftButton(std::shared_ptr<ui::Button> button);
    void setRightButton(std::shared_ptr<ui::Button> button);
    ui::Button* leftButton() const { return left_.get(); }
    ui::Button* rightButton() const { return right_.get(); }
    // Space above the bar's content (a safe-area inset); the bar is that much taller.
    void setTopInset(double inset);
    double preferredHeight() const { return topInset_ + kTitleBarHeight; }

protected:
    void initView() override;
    void layoutSubviews() override;

private:
    std::shared_ptr<ui::Label> title_, subtitle_;
    std::shared_ptr<ui::Button> left_, right_;
    ui::ViewPtr hairline_;
    double topInset_ = 0;
};

// "12 KB", "3.4 MB" (decimal units, as file browsers show them).
std::string byteCountText(std::uintmax_t bytes);

}  // namespace services::kit
