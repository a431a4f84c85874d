#pragma once
// What the text panels (the text style panel, the brief text panel, the text mask panel) and the
// font list hand to their hosts, and the names of their choices.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "panels/color_value.h"
#include "toolkit/text_node.h"

namespace vl {

// Called with the node a text panel has just changed in place (the host's own node, never a copy).
using TextNodeUpdateHandler = std::function<void(const TextNodePtr& node)>;
// Called with the font family picked in the font list.
using FontSelectHandler = std::function<void(const std::string& fontName)>;

// The font list's source.
enum FontSuit : long {
    FontSuitAll = 0,       // every installed family
    FontSuitChinese = 1,   // the fixed Chinese list
    FontSuitEnglish = 2,   // the fixed English list
};

// The colour role for which a text panel opens its full colour strip.
enum MoreColorType : long {
    MoreColorTypeText = 0,
    MoreColorTypeFill = 1,
    MoreColorTypeBorder = 2,
    MoreColorTypeShadow = 3,
    MoreColorTypeStroke = 4,
};

// A list of colour values (a strip's items, a stored recent list).
using ColorValueList = std::vector<ColorValue>;

}  // namespace vl
