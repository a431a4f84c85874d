// The part of a library photo an export shows: streamed from a JPEG (one decode, only the part,
// at the drawn pixels, in Display P3), fetched for other files, nothing for a part that does not
// show, and counted missing when the file went away. Pixels are compared with the whole file
// decoded, cut and averaged down by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "canvas/layer_tree_export.h"
#include "canvas/photo_part.h"
#include "platform/base/dispatch.h"
#include "platform/base/files.h"
#include "platform/gfx/codec.h"
#include "platform/gfx/pixel_ops.h"
#include "platform/photos/rendition.h"
#include "platform/photos/request_test_support.h"
#include "platform/ui/layer.h"

namespace {

namespace fs = std::filesystem;

// A smooth picture with a few hard edges, so that a misplaced or stretched part shows.
gfx::ImagePtr scene(int w, int h) { return photos::testing::blockedGradient(w, h, 40); }

// The largest difference of a colour byte between two bitmaps of one size.
int maxDifference(const gfx::Bitmap& a, const gfx::Bitmap& b) {
    int worst = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const gfx::RGBA8 p = a.pixelAt(x, y), q = b.pixelAt(x, y);
            worst = std::max({worst, std::abs(p.r - q.r), std::abs(p.g - q.g), std::abs(p.b - q.b)});
        }
    return worst;
}

class PhotoPartTest : public photos::testing::LibraryFixture {
protected:
    void SetUp() override {
        LibraryFixture::SetUp();
        base::MainLoop::markCurrentThreadAsMain();
    }

    void write(const std::string& name, gfx::ImageFileType type) {
        const base::Status written = gfx::writeImageFile((root / name).string(), *scene(800, 600), type, 0.95, nullptr);
        ASSERT_TRUE(written) << written.error();
    }

    vl::LabNode nodeFor(const std::string& name) {
        vl::LabNode node;
        node.setupWithPhoto(assetNamed(name), 4.0 / 3);
        return node;
    }

    // The file decoded whole, in Display P3, its rectangle (x, y, w, h) averaged onto w' x h'.
    gfx::BitmapPtr expected(const std::string& name, int x, int y, int w, int h, int w2, int h2) {
        auto bytes = base::files::readFile(root / name, gfx::kMaxPictureFileBytes);
        EXPECT_TRUE(bytes);
        gfx::DecodeResult r = gfx::decodeImage(*bytes);
        EXPECT_TRUE(r);
        gfx::BitmapPtr p3 = r->image->bitmap()->convertedTo(gfx::ColorSpace::displayP3());
        gfx::ImagePtr cut = gfx::Image::make(p3)->cropped({double(x), double(y), double(w), double(h)});
        return gfx::resize(*cut->bitmap(), w2, h2, gfx::ResizeFilter::Area);
    }
};

TEST_F(PhotoPartTest, AJPEGsPartIsStreamedAtItsDrawnPixels) {
    write("scene.jpg", gfx::ImageFileType::JPEG);
    openLibrary();
    const vl::LabNode node = nodeFor("scene.jpg");

    // The whole photo over 400 x 300 points at 1 pixel a point (half its pixels), of which the
    // rectangle (100, 50, 200, 100) shows: the photo's (200, 100, 400, 200) averaged onto 200 x 100.
    const std::uint64_t decodes = gfx::decodeCount();
    const vl::PhotoPart part = vl::photoPart(node, {0, 0, 400, 300}, {100, 50, 200, 100}, 1, 0);
    EXPECT_EQ(gfx::decodeCount(), decodes + 1);
    ASSERT_TRUE(part.picture);
    EXPECT_TRUE(part.streamed);
    EXPECT_FALSE(part.missing);
    EXPECT_EQ(part.frame, (gfx::Rect{100, 50, 200, 100}));
    EXPECT_EQ(part.picture->pixelSize(), (gfx::Size{200, 100}));
    EXPECT_FALSE(part.picture->hasAlpha());   // whole-pixel edges: opaque
    EXPECT_TRUE(part.picture->bitmap()->colorSpace()->isSame(*gfx::ColorSpace::displayP3()));
    const int diff = maxDifference(*part.picture->bitmap(), *expected("scene.jpg", 200, 100, 400, 200, 200, 100));
    EXPECT_LE(diff, 3) << "max difference " << diff;

    // A margin grows the part where the photo has pixels, never past the photo's frame.
    const vl::PhotoPart edge = vl::photoPart(node, {0, 0, 400, 300}, {0, 0, 100, 100}, 2, 4);
    ASSERT_TRUE(edge.picture);
    EXPECT_EQ(edge.frame, (gfx::Rect{0, 0, 102, 102}));
    EXPECT_EQ(edge.picture->pixelSize(), (gfx::Size{204, 204}));

    // Drawn larger than the photo has pixels: made at the photo's own pixels, drawn over the
    // same frame.
    const vl::PhotoPart large = vl::photoPart(node, {0, 0, 400, 300}, {0, 0, 400, 300}, 4, 0);
    ASSERT_TRUE(large.picture);
    EXPECT_EQ(large.picture->pixelSize(), (gfx::Size{800, 600}));
    EXPECT_NEAR(large.frame.width(), 400, 1e-9);
    EXPECT_NEAR(large.frame.height(), 300, 1e-9);
}

TEST_F(PhotoPartTest, OtherFilesHiddenPartsAndLostPhotos) {
    write("scene.png", gfx::ImageFileType::PNG);
    write("gone.jpg", gfx::ImageFileType::JPEG);
    openLibrary();
    const vl::LabNode png = nodeFor("scene.png"), gone = nodeFor("gone.jpg");
    fs::remove(root / "gone.jpg");

    // A PNG is fetched at the drawn size and cut to the part shown.
    const vl::PhotoPart part = vl::photoPart(png, {0, 0, 400, 300}, {100, 50, 200, 100}, 1, 0);
    ASSERT_TRUE(part.picture);
    EXPECT_FALSE(part.streamed);
    EXPECT_EQ(part.frame, (gfx::Rect{100, 50, 200, 100}));
    ASSERT_EQ(part.picture->pixelSize(), (gfx::Size{200, 100}));
    const int diff = maxDifference(*part.picture->bitmap(), *expected("scene.png", 200, 100, 400, 200, 200, 100));
    EXPECT_LE(diff, 4) << "max difference " << diff;
    // With streamedOnly the caller fetches it itself.
    const vl::PhotoPart refused = vl::photoPart(png, {0, 0, 400, 300}, {100, 50, 200, 100}, 1, 0, true);
    EXPECT_FALSE(refused.picture);
    EXPECT_FALSE(refused.hidden);
    EXPECT_FALSE(refused.missing);

    // Nothing of the photo shows: nothing is decoded.
    const std::uint64_t decodes = gfx::decodeCount();
    const vl::PhotoPart hidden = vl::photoPart(png, {0, 0, 400, 300}, {500, 0, 100, 100}, 1);
    EXPECT_EQ(gfx::decodeCount(), decodes);
    EXPECT_TRUE(hidden.hidden);
    EXPECT_FALSE(hidden.picture);
    EXPECT_FALSE(hidden.missing);

    // A file gone behind the library's back is missing.
    const vl::PhotoPart lost = vl::photoPart(gone, {0, 0, 400, 300}, {0, 0, 400, 300}, 1);
    EXPECT_FALSE(lost.picture);
    EXPECT_TRUE(lost.missing);
}

// A part the library's reduced rendition covers is streamed from it: nearly the original's pixels,
// and a photo stored turned streams too. A part that needs more pixels reads the original.
TEST_F(PhotoPartTest, APartTheRenditionCoversIsStreamedFromIt) {
    const base::Status written = gfx::writeImageFile((root / "big.jpg").string(), *scene(2400, 1800), gfx::ImageFileType::JPEG, 0.95, nullptr);
    ASSERT_TRUE(written) << written.error();
    photos::testing::writeBytes(root / "turned.jpg", photos::testing::jpegWithOrientation(*photos::testing::markedPicture(2400, 1800), 6));
    openLibrary();
    const vl::LabNode node = nodeFor("big.jpg");
    const fs::path renditions = photos::renditionFolder(photos::PhotoLibrary::shared(), node.asset()->localIdentifier);

    // The photo over 600 x 450 pixels (a quarter of its own), the rectangle (100, 50, 200, 100) shown.
    const vl::PhotoPart part = vl::photoPart(node, {0, 0, 600, 450}, {100, 50, 200, 100}, 1, 0);
    ASSERT_TRUE(part.picture);
    EXPECT_TRUE(part.streamed);
    EXPECT_TRUE(fs::exists(renditions));
    EXPECT_EQ(part.frame, (gfx::Rect{100, 50, 200, 100}));
    ASSERT_EQ(part.picture->pixelSize(), (gfx::Size{200, 100}));
    const gfx::BitmapPtr want = expected("big.jpg", 400, 200, 800, 400, 200, 100);
    // The rendition's reduced colour resolution softens the blocks' edges a little; averaged over
    // 5 x 5 pixels (where a shift or a colour change would still show) the two agree closely.
    const auto mean = [](const gfx::Bitmap& a, const gfx::Bitmap& b, int box) {
        double sum = 0;
        for (int y = 0; y + box <= 100; y += box)
            for (int x = 0; x + box <= 200; x += box)
                for (int c = 0; c < 3; ++c) {
                    double p = 0, q = 0;
                    for (int j = 0; j < box; ++j)
                        for (int i = 0; i < box; ++i) {
                            const gfx::RGBA8 u = a.pixelAt(x + i, y + j), v = b.pixelAt(x + i, y + j);
                            p += c == 0 ? u.r : c == 1 ? u.g : u.b;
                            q += c == 0 ? v.r : c == 1 ? v.g : v.b;
                        }
                    sum += std::abs(p - q) / (box * box);
                }
        return sum / (3.0 * (200 / box) * (100 / box));
    };
    EXPECT_LT(mean(*part.picture->bitmap(), *want, 1), 8.0);
    EXPECT_LT(mean(*part.picture->bitmap(), *want, 5), 2.5);
    const std::string out = "photo_part_";
    (void)gfx::writeImageFile(out + "from_rendition.png", *part.picture, gfx::ImageFileType::PNG, 1, nullptr);
    (void)gfx::writeImageFile(out + "from_original.png", *gfx::Image::make(want), gfx::ImageFileType::PNG, 1, nullptr);

    // At 4 pixels a point the part needs more than the largest rendition: the original's pixels.
    const vl::PhotoPart sharp = vl::photoPart(node, {0, 0, 600, 450}, {100, 50, 200, 100}, 4, 0);
    ASSERT_TRUE(sharp.picture);
    EXPECT_TRUE(sharp.streamed);
    const int diff = maxDifference(*sharp.picture->bitmap(), *expected("big.jpg", 400, 200, 800, 400, 800, 400));
    EXPECT_LE(diff, 3);

    // Stored turned (EXIF 6): the rows of the original cannot be streamed, the rendition's can.
    const vl::LabNode turned = nodeFor("turned.jpg");
    const vl::PhotoPart upright = vl::photoPart(turned, {0, 0, 450, 600}, {0, 0, 450, 600}, 1, 0);
    ASSERT_TRUE(upright.picture);
    EXPECT_TRUE(upright.streamed);
    // The stored top-left (red) quadrant shows at the top right once turned.
    EXPECT_TRUE(photos::testing::near(upright.picture->bitmap()->pixelAt(400, 50), photos::testing::kMarker));
    EXPECT_TRUE(photos::testing::near(upright.picture->bitmap()->pixelAt(50, 550), photos::testing::kBackground));
}

}  // namespace

// The readers of the file photoPart streams a part from give photoPart's own picture, row for row
// and at its frame (a second one, passing over the first rows, the same rows after them): from the
// rendition where one covers the part, from the original where none does or the part is drawn
// larger than the photo has it, and from the rendition of a photo stored turned. A file photoPart
// does not stream gives none.
TEST_F(PhotoPartTest, TheStreamReadersGiveThePartsOwnRows) {
    const base::Status written = gfx::writeImageFile((root / "big.jpg").string(), *scene(2400, 1800), gfx::ImageFileType::JPEG, 0.95, nullptr);
    ASSERT_TRUE(written) << written.error();
    photos::testing::writeBytes(root / "turned.jpg", photos::testing::jpegWithOrientation(*photos::testing::markedPicture(2400, 1800), 6));
    write("scene.png", gfx::ImageFileType::PNG);
    openLibrary();
    struct Case {
        const char* name;
        gfx::Rect photo, visible;
        double scale;
        bool rendition;
    };
    const Case cases[] = {
        {"big.jpg", {0, 0, 600, 450}, {100, 50, 200, 100}, 1, true},          // a rendition covers it
        {"big.jpg", {-20.5, 0, 600, 450}, {0, 0, 300, 450}, 3.5, false},      // 2100 px wide: the original
        {"big.jpg", {0, 0, 600, 450}, {100.25, 50, 20.5, 10}, 8, false},      // enlarged: the photo's own pixels
        {"turned.jpg", {0, 0, 450, 600}, {10, 0, 400, 600}, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.name << " at " << c.scale);
        const vl::LabNode node = nodeFor(c.name);
        const vl::PhotoPart part = vl::photoPart(node, c.photo, c.visible, c.scale, 2);
        ASSERT_TRUE(part.picture);
        ASSERT_TRUE(part.streamed);
        base::Value::Data bytes;
        std::vector<vl::PhotoPartReader> readers = vl::photoPartStreamReaders(node, c.photo, c.visible, c.scale, 2, 2, &bytes);
        ASSERT_EQ(readers.size(), 2u);
        const vl::PhotoPartReader& reader = readers[0];
        const auto original = base::files::readFile(root / c.name, gfx::kMaxPictureFileBytes);
        ASSERT_TRUE(original);
        EXPECT_EQ(bytes == *original, !c.rendition);
        const gfx::JPEGAreaRows::Box box = reader.rows->box();
        const gfx::Bitmap& want = *part.picture->bitmap();
        ASSERT_EQ(box.width, want.width());
        ASSERT_EQ(box.height, want.height());
        EXPECT_EQ(reader.frameOfRows(0, box.height), part.frame);
        EXPECT_EQ(reader.opaque, want.alphaInfo() == gfx::AlphaInfo::NoneSkipFirst);
        std::vector<std::uint8_t> rows(want.byteCount());
        int done = 0;
        std::string why;
        while (done < box.height) {
            const int n = reader.rows->read(rows.data() + want.bytesPerRow() * std::size_t(done), want.bytesPerRow(), 7, &why);
            ASSERT_GT(n, 0) << why;
            done += n;
        }
        long off = 0;
        for (std::size_t i = 0; i < rows.size(); ++i) off += rows[i] != want.data()[i];
        EXPECT_EQ(off, 0);
        // The second reader passes over the first rows and gives the same ones after them.
        const int skipped = box.height / 3;
        ASSERT_EQ(readers[1].rows->skip(skipped, &why), skipped);
        std::vector<std::uint8_t> rest(want.bytesPerRow() * std::size_t(box.height - skipped));
        for (done = 0; done < box.height - skipped;) {
            const int n = readers[1].rows->read(rest.data() + want.bytesPerRow() * std::size_t(done), want.bytesPerRow(),
                                                box.height - skipped - done, &why);
            ASSERT_GT(n, 0) << why;
            done += n;
        }
        EXPECT_TRUE(std::equal(rest.begin(), rest.end(), want.data() + want.bytesPerRow() * std::size_t(skipped)));
    }
    const vl::LabNode png = nodeFor("scene.png");
    EXPECT_FALSE(vl::photoPart(png, {0, 0, 400, 300}, {100, 50, 200, 100}, 1, 2).streamed);
    base::Value::Data bytes{1, 2, 3};
    EXPECT_TRUE(vl::photoPartStreamReaders(png, {0, 0, 400, 300}, {100, 50, 200, 100}, 1, 2, 1, &bytes).empty());
    EXPECT_TRUE(bytes.empty());
}

// One large photo made in bands at once: every band streamed, and the bands drawn together give
// the picture of the part made whole, enlarged or reduced, without a seam where they meet.
TEST_F(PhotoPartTest, BandsMadeAtOnceDrawTheWholePart) {
    write("scene.jpg", gfx::ImageFileType::JPEG);
    openLibrary();
    const vl::LabNode node = nodeFor("scene.jpg");
    struct Case {
        gfx::Rect photo, visible;
        int W, H;
    };
    const Case cases[] = {
        {{0, 0, 1200, 900}, {100, 50, 900, 700}, 1000, 800},   // drawn larger than the file has it
        {{-20, 0, 440, 330}, {0, 0, 400, 300}, 400, 300},       // averaged down
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.photo.width());
        const std::vector<vl::PhotoPart> bands = vl::photoPartInBands(node, c.photo, c.visible, 1, vl::kPhotoBands);
        ASSERT_EQ(bands.size(), std::size_t(vl::kPhotoBands));
        for (const vl::PhotoPart& band : bands) {
            EXPECT_TRUE(band.streamed);
            EXPECT_FALSE(band.missing);
        }
        EXPECT_FALSE(vl::photoPartsMissing(bands));
        EXPECT_TRUE(vl::photoPartsCover(bands, c.visible));
        const vl::PhotoPart whole = vl::photoPart(node, c.photo, c.visible, 1);
        ASSERT_TRUE(whole.picture);
        auto draw = [&](const std::vector<vl::PhotoPart>& parts) {
            return vl::renderLayerTree(
                [&] {
                    auto root = ui::Layer::make();
                    root->setFrame({0, 0, double(c.W), double(c.H)});
                    root->setBackgroundColor(gfx::Color::displayP3(1, 0, 1, 1));
                    auto shown = ui::Layer::make();
                    shown->setFrame(c.visible);
                    shown->setMasksToBounds(true);
                    root->addSublayer(shown);
                    for (const vl::PhotoPart& part : parts) {
                        auto layer = ui::Layer::make();
                        layer->setFrame(part.frame.offsetBy(-c.visible.x(), -c.visible.y()));
                        layer->setContents(part.picture);
                        shown->addSublayer(layer);
                    }
                    return root;
                },
                c.W, c.H, 1, true);
        };
        const gfx::ImagePtr a = draw(bands), b = draw({whole});
        ASSERT_TRUE(a && b);
        EXPECT_LE(maxDifference(*a->bitmap(), *b->bitmap()), 2);
    }
    // Not a library photo: its one picture.
    vl::LabNode picture;
    picture.setupWithPhoto(scene(400, 300), 4.0 / 3);
    EXPECT_EQ(vl::photoPartInBands(picture, {0, 0, 800, 600}, {0, 0, 800, 600}, 1, vl::kPhotoBands).size(), 1u);
}

// A picture drawn in pieces whose strips of the file go out as each piece is done comes out the
// very file that waits for every strip: the strips in order whichever thread ends first, the
// profile in the headers, the restart markers numbered through. A piece that cannot be drawn fails
// either way.
TEST(BandedPieces, StreamedStripsMakeTheSameFile) {
    const gfx::ImagePtr picture = scene(300, 220);
    ASSERT_TRUE(picture);
    constexpr int W = 333, H = 517;   // a last piece shorter than the others
    const auto hidden = [](double, double, bool) { return vl::PhotoPart{nullptr, {}, false, false, true}; };
    const auto makeRoot = [&](const vl::PhotoPart&) {
        auto root = ui::Layer::make();
        root->setBounds({0, 0, double(W), double(H)});
        root->setBackgroundColor(gfx::Color::displayP3(0.2, 0.6, 0.9, 1));
        auto photo = ui::Layer::make();
        photo->setFrame({40, 30, 260, 440});
        photo->setContents(picture);
        photo->setAffineTransform(gfx::AffineTransform::rotation(0.4));
        root->addSublayer(photo);
        return root;
    };
    for (const int threads : {1, 3, 8}) {
        SCOPED_TRACE(threads);
        std::string error;
        bool missing = true;
        const std::vector<std::uint8_t> waited =
            vl::bandedPhotoJPEG(hidden, makeRoot, W, H, 1, 0.9, &missing, &error, nullptr, {64, threads, false});
        ASSERT_FALSE(waited.empty()) << error;
        EXPECT_FALSE(missing);
        const std::vector<std::uint8_t> streamed =
            vl::bandedPhotoJPEG(hidden, makeRoot, W, H, 1, 0.9, &missing, &error, nullptr, {64, threads, true});
        ASSERT_FALSE(streamed.empty()) << error;
        EXPECT_TRUE(streamed == waited);
        gfx::DecodeResult decoded = gfx::decodeImage(streamed);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->image->pixelSize(), (gfx::Size{double(W), double(H)}));
    }
    std::atomic<int> made{0};
    const auto brokenRoot = [&](const vl::PhotoPart& part) {
        return ++made == 3 ? std::shared_ptr<ui::Layer>() : makeRoot(part);
    };
    for (const bool streamed : {false, true}) {
        made = 0;
        std::string error;
        EXPECT_TRUE(vl::bandedPhotoJPEG(hidden, brokenRoot, W, H, 1, 0.9, nullptr, &error, nullptr, {64, 2, streamed}).empty());
        EXPECT_FALSE(error.empty());
    }
}
