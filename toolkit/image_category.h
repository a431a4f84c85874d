#pragma once
// Image operations used throughout the editors: drawing a photo upright whatever its orientation,
// cropping, resizing with an interpolation quality, rounding corners, tinting template icons, and
// stretching frame artwork to a new length by repeating its middle.
//
// Sizes are the image's size in points; library and camera photos have scale 1, so points and
// pixels agree. Results drawn through a bitmap context have scale 1 and orientation up unless said
// otherwise. Every operation is stateless, safe on any thread, and answers nullptr for a null image
// or when no bitmap can be made.

#include "platform/gfx/color.h"
#include "platform/gfx/context.h"
#include "platform/gfx/geometry.h"
#include "platform/gfx/image.h"

namespace vl::ImageCategory {

// Content modes understood by resizedImageWithContentMode (the platform's numbering).
enum ContentMode : long { ContentModeScaleAspectFit = 1, ContentModeScaleAspectFill = 2 };

// The image redrawn upright into a bitmap of its upright size, keeping its alpha layout and colour
// space; the very same image when it is already upright.
gfx::ImagePtr fixOrientation(const gfx::ImagePtr& image);

// The rectangle (pixels of the stored bitmap, orientation ignored) cut out of the bitmap; the part
// outside the bitmap is dropped. Scale 1, orientation up; nullptr when nothing overlaps.
gfx::ImagePtr croppedImage(const gfx::ImagePtr& image, const gfx::Rect& bounds);

// The affine transform that turns the stored bitmap upright within a new size (y-up space).
gfx::AffineTransform transformToOrientation(const gfx::ImagePtr& image, gfx::Size newSize);

// The image redrawn upright at the new size (pixels).
gfx::ImagePtr resizedImage(const gfx::ImagePtr& image, gfx::Size newSize, gfx::InterpolationQuality quality);

// The stored bitmap redrawn into newSize through `transform`; with `transpose` it is drawn into the
// rectangle with swapped sides (the sideways orientations).
gfx::ImagePtr resizedImage(const gfx::ImagePtr& image, gfx::Size newSize, const gfx::AffineTransform& transform,
                           bool transpose, gfx::InterpolationQuality quality);

// Resized to fit (1) or fill (2) the bounds, keeping the aspect ratio. Any other mode gives nullptr
// and a logged warning.
gfx::ImagePtr resizedImageWithContentMode(const gfx::ImagePtr& image, long contentMode, gfx::Size bounds,
                                          gfx::InterpolationQuality quality);

// A centred square thumbnail of the given side (aspect fill, then the centred square cut out).
gfx::ImagePtr thumbnailImage(const gfx::ImagePtr& image, long thumbnailSize, gfx::InterpolationQuality quality);

// All corners, or those in `corners` (gfx::RectCorner bits), rounded with `radius` points; the
// image's own scale.
gfx::ImagePtr imageWithCornerRadius(const gfx::ImagePtr& image, double radius);
gfx::ImagePtr imageWithCornerRadius(const gfx::ImagePtr& image, double radius, unsigned corners);
gfx::ImagePtr imageWithCorner(const gfx::ImagePtr& image, unsigned corners, double radius);

// The icon filled with `color` where it is opaque (at the main screen's scale).
gfx::ImagePtr changedWithTintColor(const gfx::ImagePtr& image, const gfx::Color& color);

// Frame artwork stretched to targetSize by repeating the rows (columns) between the two insets
// (pixels). The image itself when it has no area; nullptr when the insets leave no middle piece.
gfx::ImagePtr stretchVerticalWithTopInset(const gfx::ImagePtr& image, long topInset, long bottomInset,
                                          gfx::Size targetSize);
gfx::ImagePtr stretchHorizontalWithLeftInset(const gfx::ImagePtr& image, long leftInset, long rightInset,
                                             gfx::Size targetSize);

}  // namespace vl::ImageCategory
