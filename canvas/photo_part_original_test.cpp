// photoPart's readers of a photo's original read from its file as they decode: the rows of the
// picture photoPart makes, where it reads the original; none where it reads a rendition or does
// not stream the part.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "canvas/photo_part.h"
#include "canvas/photo_part_original.h"
#include "platform/base/dispatch.h"
#include "platform/base/files.h"
#include "platform/gfx/codec.h"
#include "platform/photos/request_test_support.h"

namespace {

class PhotoPartOriginalTest : public photos::testing::LibraryFixture {
protected:
    void SetUp() override {
        LibraryFixture::SetUp();
        base::MainLoop::markCurrentThreadAsMain();
    }
    vl::LabNode nodeFor(const std::string& name) {
        vl::LabNode node;
        node.setupWithPhoto(assetNamed(name), 4.0 / 3);
        return node;
    }
};

// The rows [first, box height) of a reader, passing over those above.
std::vector<std::uint8_t> rowsOf(gfx::JPEGAreaRows& rows, std::size_t stride, int first) {
    std::string why;
    EXPECT_EQ(rows.skip(first, &why), first) << why;
    std::vector<std::uint8_t> out(stride * std::size_t(rows.box().height - first));
    for (int done = first; done < rows.box().height;) {
        const int n = rows.read(out.data() + stride * std::size_t(done - first), stride, 9, &why);
        EXPECT_GT(n, 0) << why;
        if (n <= 0) break;
        done += n;
    }
    return out;
}

TEST_F(PhotoPartOriginalTest, TheOriginalsFileGivesThePartsOwnRows) {
    const base::Status written =
        gfx::writeImageFile((root / "big.jpg").string(), *photos::testing::blockedGradient(2400, 1800, 40), gfx::ImageFileType::JPEG,
                            0.95, nullptr);
    ASSERT_TRUE(written) << written.error();
    photos::testing::writeBytes(root / "turned.jpg", photos::testing::jpegWithOrientation(*photos::testing::markedPicture(2400, 1800), 6));
    ASSERT_TRUE(gfx::writeImageFile((root / "scene.png").string(), *photos::testing::blockedGradient(400, 300, 40), gfx::ImageFileType::PNG,
                                    0.95, nullptr));
    openLibrary();
    struct Case {
        const char* name;
        gfx::Rect photo, visible;
        double scale;
        bool original;   // photoPart reads the original (else a rendition, or nothing streamed)
    };
    const Case cases[] = {
        {"big.jpg", {-20.5, 0, 600, 450}, {0, 0, 300, 450}, 3.5, true},     // 2100 px wide
        {"big.jpg", {0, 0, 600, 450}, {100.25, 50, 20.5, 10}, 8, true},     // enlarged: the photo's own pixels
        {"big.jpg", {0, 0, 600, 450}, {100, 50, 200, 100}, 1, false},       // a rendition covers it
        {"turned.jpg", {0, 0, 450, 600}, {10, 0, 400, 600}, 1, false},      // its rendition, upright
        {"scene.png", {0, 0, 400, 300}, {100, 50, 200, 100}, 1, false},     // not streamed
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.name << " at " << c.scale);
        const vl::LabNode node = nodeFor(c.name);
        gfx::JPEGFilePtr original;
        std::vector<vl::PhotoPartReader> readers = vl::photoPartOriginalReaders(node, c.photo, c.visible, c.scale, 2, 2, &original);
        if (!c.original) {
            EXPECT_TRUE(readers.empty());
            EXPECT_FALSE(original);
            continue;
        }
        ASSERT_EQ(readers.size(), 2u);
        ASSERT_TRUE(original);
        const auto file = base::files::readFile(root / c.name, gfx::kMaxPictureFileBytes);
        ASSERT_TRUE(file);
        EXPECT_EQ(original->size(), file->size());
        EXPECT_LT(original->head().size(), file->size());   // only the header is held
        // The picture photoPart makes, row for row, from either reader and from a reader of the
        // original's file opened later; the second passes over a third of the rows first.
        const vl::PhotoPart part = vl::photoPart(node, c.photo, c.visible, c.scale, 2);
        ASSERT_TRUE(part.picture && part.streamed);
        const gfx::Bitmap& want = *part.picture->bitmap();
        for (const vl::PhotoPartReader& reader : readers) {
            EXPECT_EQ(reader.frameOfRows(0, reader.rows->box().height), part.frame);
            EXPECT_EQ(reader.opaque, want.alphaInfo() == gfx::AlphaInfo::NoneSkipFirst);
        }
        vl::PhotoPartReader later = vl::photoPartReader(node, c.photo, c.visible, c.scale, 2, original);
        ASSERT_TRUE(later.rows);
        EXPECT_EQ(later.pixelsPerUnit, readers[0].pixelsPerUnit);
        const int third = readers[1].rows->box().height / 3;
        const std::vector<std::uint8_t> a = rowsOf(*readers[0].rows, want.bytesPerRow(), 0);
        const std::vector<std::uint8_t> b = rowsOf(*readers[1].rows, want.bytesPerRow(), third);
        const std::vector<std::uint8_t> l = rowsOf(*later.rows, want.bytesPerRow(), 0);
        ASSERT_EQ(a.size(), want.byteCount());
        EXPECT_TRUE(std::equal(a.begin(), a.end(), want.data()));
        EXPECT_TRUE(std::equal(l.begin(), l.end(), want.data()));
        EXPECT_TRUE(std::equal(b.begin(), b.end(), want.data() + want.bytesPerRow() * std::size_t(third)));
    }
}

}  // namespace
