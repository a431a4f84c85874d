/*
 * Measures the title against a box derived from the canvas, then takes the resulting size and
 * recomputes the bounds only if that size is smaller.
 */
#include "editor/lab_title_fitting.h"

#include <cmath>

#include "toolkit/date_function.h"
#include "toolkit/text_node.h"

namespace vl {

bool fitTitleToCanvas(TextNode& title, gfx::Size size) {
    if (!(size.width > 0 && size.height > 0)) return false;
    const gfx::Size box{2 * size.width - 20, 2 * size.height - 20};
    const double fitted = PublicFunction::adjustedFontSizeForAttributedString(
        title.attributedTextWithLineSpacing(0), box, static_cast<double>(title.fontSize), 1);
    if (!std::isfinite(fitted)) return false;
    // Truncation comes before the comparison, so a result of 23.9 against a size of 24 becomes 23
    // and still shrinks.
    const auto whole = static_cast<std::int64_t>(std::trunc(fitted));
    if (whole >= title.fontSize) return false;
    title.fontSize = whole;
    title.setupBounds();
    return true;
}

}  // namespace vl
