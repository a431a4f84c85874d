#include "toolkit/ratio_node.h"

#include "platform/base/bundle.h"
#include "platform/gfx/codec.h"

namespace vl {

std::shared_ptr<RatioNode> RatioNode::nodeWithImageName(const std::string& name, const std::string& title,
                                                        const std::string& ratioString, double ratio) {
    auto node = std::make_shared<RatioNode>();
    if (auto path = name.empty() ? std::nullopt : base::Bundle::main().pathForResource(name, "png")) node->image = gfx::imageWithContentsOfFile(path->string());
    node->title = title;
    node->ratioString = ratioString;
    node->ratio = ratio;
    return node;
}

}  // namespace vl
