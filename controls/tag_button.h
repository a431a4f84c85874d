#pragma once
// TagButton: a button that carries a text tag (the device picker keeps each tab's title in it and
// reads it back in its tap action).

#include <string>

#include "platform/ui/button.h"

namespace vl {

class TagButton : public ui::Button {
public:
    TagButton() : ui::Button(ui::ButtonType::Custom) {}

    const std::string& tagString() const { return tagString_; }
    void setTagString(std::string tag) { tagString_ = std::move(tag); }

private:
    std::string tagString_;
};

}  // namespace vl
