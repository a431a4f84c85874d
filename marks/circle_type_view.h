#pragma once
// CircleTypeView: one text drawn along a circle centred in the view, character by character, each
// character turned to stand on the circle. The text runs clockwise from its anchor angle: at the
// top of the circle it reads left to right, at the bottom its characters stand upside down.
//
// Characters are user-perceived characters: an emoji, a flag or a letter with its accents is
// measured, kerned and drawn as one piece, never split into code units.
//
// Angles are in the view's space (x right, y down): 0 is the right-hand side, pi/2 the bottom,
// 3pi/2 the top; growing angles run clockwise on screen. Main thread only.

#include <map>
#include <memory>
#include <string>

#include "platform/base/notification_center.h"
#include "platform/gfx/attributed_string.h"
#include "platform/gfx/geometry.h"
#include "platform/ui/view.h"

namespace vl {

class CircleTypeView : public ui::View {
public:
    CircleTypeView();
    ~CircleTypeView() override;

    const std::string& text() const { return text_; }
    void setText(const std::string& text);
    const gfx::TextAttributes& textAttributes() const { return textAttributes_; }
    // Also empties the kerning cache.
    void setTextAttributes(const gfx::TextAttributes& attributes);
    // 0 starts at baseAngle, 2 ends there, any other value is centred on it.
    long textAlignment() const { return textAlignment_; }
    void setTextAlignment(long alignment);
    // 0 characters stand on the circle (outside), 1 straddle it, 2 hang inside it.
    int verticalTextAlignment() const { return verticalTextAlignment_; }
    void setVerticalTextAlignment(int alignment);
    // The reference circle's radius; 0 or less: the largest that fits the bounds.
    float radius() const { return radius_; }
    void setRadius(float radius);
    float baseAngle() const { return baseAngle_; }
    void setBaseAngle(float angle);
    // Factor on the angular advance between characters; 0 or less draws as 1 (and is stored as 1
    // by the next drawing).
    float characterSpacing() const { return characterSpacing_; }
    void setCharacterSpacing(float spacing);
    bool visualDebug() const { return visualDebug_; }
    void setVisualDebug(bool debug);
    bool disableKerningCache() const { return disableKerningCache_; }
    void setDisableKerningCache(bool disable) { disableKerningCache_ = disable; }
    gfx::Point circleCenterPoint() const { return circleCenterPoint_; }

    // The attributes with their foreground colour replaced.
    void setColor(const gfx::Color& color);
    // The kerning cache (pair of characters -> kerning), made on first use; nullptr while the cache
    // is disabled.
    std::map<std::string, float>* kerningCacheDictionary();
    void clearKerningCache();
    void handleMemoryWarning() { clearKerningCache(); }

    // The kerning of `character` after `previous`, both user-perceived characters, in points.
    float kerningForCharacter(const std::string& character, const std::string& previous);
    // The largest radius for a text of `stringSize` with the vertical alignment.
    float maximumRadiusWithStringSize(gfx::Size stringSize, int verticalAlignment) const;

    void layoutSubviews() override;
    void drawRect(gfx::BitmapContext& ctx, const gfx::Rect& rect) override;

protected:
    void initView() override;

private:
    void initialize();

    std::string text_;
    gfx::TextAttributes textAttributes_;
    long textAlignment_ = 0;
    int verticalTextAlignment_ = 0;
    float radius_ = 0;
    float baseAngle_ = 0;
    float characterSpacing_ = 0;
    bool visualDebug_ = false;
    bool disableKerningCache_ = false;
    gfx::Point circleCenterPoint_;
    std::unique_ptr<std::map<std::string, float>> kerningCache_;
    base::ObserverToken memoryWarningToken_;
};

}  // namespace vl
