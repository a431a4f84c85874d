// The single location card (18): its two modes and catalogue row, both themes, the captions edited
// where they stand (tap, typing, Return on empty text, end), the place and the photo's date written
// only into an emptied caption, the editor's set-up and hooks, and exports measured by their pixels
// and read back from the saved file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>

#include "canvas/lab_registry.h"
#include "canvas/lab_thumb_layout.h"
#include "editor/lab_setup.h"
#include "platform/base/dates.h"
#include "platform/base/dispatch.h"
#include "platform/base/files.h"
#include "platform/base/localization.h"
#include "platform/gfx/codec.h"
#include "platform/host/harness.h"
#include "platform/photos/request_test_support.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/layer.h"
#include "platform/ui/make.h"
#include "platform/ui/text_field.h"
#include "platform/ui/undo_manager.h"
#include "platform/ui/window.h"
#include "templates/collage-b/collage_b.h"
#include "templates/collage-b/single_location_view.h"
#include "toolkit/date_function.h"
#include "toolkit/public_function.h"
#include "toolkit/save_function.h"

namespace {

namespace fs = std::filesystem;
using photos::testing::near;
using vl::SingleLocationView;

std::string runCommand(const std::string& command) {
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buf[512];
        while (std::fgets(buf, sizeof buf, p)) out += buf;
        ::pclose(p);
    }
    return out;
}

gfx::ImagePtr solid(int w, int h, gfx::RGBA8 colour) {
    auto b = gfx::Bitmap::create(w, h, gfx::AlphaInfo::NoneSkipFirst, gfx::ColorSpace::displayP3());
    b->fill(colour);
    return gfx::Image::make(b);
}

gfx::Color grey(int v) { return gfx::Color::displayP3(v / 255.0, v / 255.0, v / 255.0, 1); }

const gfx::RGBA8 kRed{220, 40, 40, 255}, kWhite{255, 255, 255, 255}, kBlack{0, 0, 0, 255};

// How many pixels of the rectangle differ from `background` by more than 60 in some channel.
int inkIn(const gfx::Image& picture, const gfx::Rect& r, gfx::RGBA8 background) {
    int n = 0;
    for (int y = int(r.y()); y < int(r.maxY()); ++y)
        for (int x = int(r.x()); x < int(r.maxX()); ++x)
            if (!near(picture.pixelAt(x, y), background, 60)) ++n;
    return n;
}

// Rectangles equal up to the rounding of their arithmetic.
::testing::AssertionResult sameRect(const gfx::Rect& a, const gfx::Rect& b) {
    const double e = 1e-9;
    if (std::abs(a.x() - b.x()) < e && std::abs(a.y() - b.y()) < e && std::abs(a.width() - b.width()) < e &&
        std::abs(a.height() - b.height()) < e)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << a.x() << ", " << a.y() << ", " << a.width() << ", " << a.height() << ") vs ("
                                         << b.x() << ", " << b.y() << ", " << b.width() << ", " << b.height() << ")";
}

// Stripes of two colours across the rows, each with a gradient along it: a part of the photo drawn
// from rows other than its own shows at the stripes' edges.
gfx::ImagePtr stripes(int w, int h) {
    auto bitmap = gfx::Bitmap::create(w, h, gfx::AlphaInfo::NoneSkipFirst, gfx::ColorSpace::displayP3());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const auto v = std::uint8_t(x * 255 / (w - 1));
            bitmap->setPixel(x, y, (y / 60) % 2 ? gfx::RGBA8{220, 40, v, 255} : gfx::RGBA8{40, 200, v, 255});
        }
    return gfx::Image::make(bitmap);
}

// The peak signal-to-noise ratio of two pictures of one size in dB (99 when they agree) and the
// pixels more than 24 levels apart in some channel.
std::pair<double, long> apart(const gfx::Image& a, const gfx::Image& b) {
    double sum = 0;
    long far = 0;
    const gfx::Size s = a.pixelSize();
    for (int y = 0; y < int(s.height); ++y)
        for (int x = 0; x < int(s.width); ++x) {
            const gfx::RGBA8 p = a.pixelAt(x, y), q = b.pixelAt(x, y);
            int most = 0;
            for (int c : {p.r - q.r, p.g - q.g, p.b - q.b}) {
                sum += double(c) * c;
                most = std::max(most, std::abs(c));
            }
            if (most > 24) ++far;
        }
    return {sum > 0 ? 10 * std::log10(255.0 * 255.0 * 3 * s.width * s.height / sum) : 99.0, far};
}

class SingleLocation : public photos::testing::LibraryFixture {
protected:
    void SetUp() override {
        LibraryFixture::SetUp();
        base::MainLoop::markCurrentThreadAsMain();
        vl::registerCollageB();
    }

    static std::shared_ptr<SingleLocationView> laidOut(gfx::Size size, gfx::ImagePtr photo = nullptr, std::int64_t theme = 0) {
        auto lab = std::dynamic_pointer_cast<SingleLocationView>(vl::LabRegistry::shared().makeEditable(18));
        EXPECT_TRUE(lab);
        if (!lab) return nullptr;
        lab->allowLoadImage = false;
        if (photo) lab->nodeArray[0]->setupWithPhoto(photo, -1);
        lab->setColorTheme(theme);
        lab->setFrame({gfx::Point{}, size});
        lab->setupViews();
        return lab;
    }
};

TEST_F(SingleLocation, ModesRegistryAndCatalogueRow) {
    host::testing::Harness h("phone-390");
    auto thumb = std::dynamic_pointer_cast<SingleLocationView>(vl::LabRegistry::shared().makeThumb(18));
    auto live = std::dynamic_pointer_cast<SingleLocationView>(vl::LabRegistry::shared().makeEditable(18));
    ASSERT_TRUE(thumb && live);
    struct Case { std::shared_ptr<SingleLocationView> lab; bool thumb; std::int64_t padding, corner, title, subtitle; double panel; };
    for (const Case& c : {Case{thumb, true, 8, 2, 12, 8, 30}, Case{live, false, 25, 4, 18, 14, 64}}) {
        SCOPED_TRACE(c.thumb);
        const vl::LabSettings& s = c.lab->settings();
        EXPECT_EQ(s.paddingLeft, c.padding);
        EXPECT_EQ(s.paddingTop, c.padding);
        EXPECT_EQ(s.itemCorner, c.corner);
        EXPECT_EQ(s.canvasRatio, 0.75);
        EXPECT_EQ(s.itemRatio, -1);
        EXPECT_EQ(s.itemRatioString, base::localized("Auto"));
        EXPECT_TRUE(s.allowItemRatio && c.lab->hasExtraText);
        EXPECT_EQ(c.lab->titleNode()->fontSize, c.title);
        EXPECT_EQ(c.lab->subtitleNode()->fontSize, c.subtitle);
        EXPECT_EQ(c.lab->bottomViewHeight, c.panel);
        EXPECT_EQ(c.lab->titleNode()->wording.value_or(""), base::localized("Vistaloom Pro"));
        EXPECT_EQ(c.lab->subtitleNode()->wording.value_or(""), vl::PublicFunction::localTimeStringWithUTCTime(base::currentDate()));
        EXPECT_EQ(c.lab->titleNode()->alignment, 1);
        ASSERT_EQ(c.lab->nodeArray.size(), 1u);
        EXPECT_EQ(c.lab->nodeArray[0]->emptyNode(), !c.thumb);   // the demo photo in the thumbnail
        EXPECT_EQ(c.lab->nodeArray[0]->targetRatio, c.thumb ? 1 : -1);
        EXPECT_EQ(c.lab->isUserInteractionEnabled(), !c.thumb);
        EXPECT_EQ(c.lab->titleCaption()->dashLayer->isHidden(), c.thumb);
        EXPECT_EQ(c.lab->subtitleCaption()->dashLayer->isHidden(), c.thumb);
        EXPECT_EQ(c.lab->titleCaption()->textField->returnKeyType(), ui::ReturnKeyType::Done);
    }
    // The catalogue frames the thumbnail 42 points taller than wide: the square photo and its panel.
    const vl::LabThumbRow* row = vl::LabThumbLayout::shared().row(18);
    ASSERT_TRUE(row);
    const vl::LabThumbBox box = vl::LabThumbBox::make({390, 844}, false, false);
    const gfx::Rect frame = vl::LabThumbLayout::shared().layoutThumb(18, *thumb, box);
    const double w = box.F() + 42 <= box.G() ? box.F() : box.G() - 42;
    EXPECT_EQ(frame.size, gfx::Size(w, w + 42));
    EXPECT_EQ(thumb->itemView->frame(), gfx::Rect(8, 8, w - 16, w - 16));
    EXPECT_EQ(thumb->bottomView->frame(), gfx::Rect(0, w + 42 - 38, w, 30));
    EXPECT_EQ(thumb->titleCaption()->itemView->frame(), gfx::Rect(5, 0, w - 10, 16));
    EXPECT_EQ(thumb->subtitleCaption()->itemView->frame(), gfx::Rect(5, 18, w - 10, 12));
    ASSERT_TRUE(h.runUntilIdle(10));
    EXPECT_TRUE(thumb->itemView->imageView()->image());
}

TEST_F(SingleLocation, BothThemesLayTheCardOut) {
    host::testing::Harness h("phone-390");
    struct Case { std::int64_t theme; gfx::Color title, subtitle, canvas, dash; double border; };
    const Case cases[] = {{0, grey(0), grey(64), grey(255), grey(192), 0}, {1, grey(255), grey(240), grey(0), grey(64), 0.5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.theme);
        // 390 wide, a 4:3 photo: 340 x 255 under a 25-point top, the panel 25 above the bottom.
        auto lab = laidOut({390, 400}, solid(400, 300, kRed), c.theme);
        EXPECT_EQ(lab->itemView->frame(), gfx::Rect(25, 25, 340, 255));
        EXPECT_EQ(lab->bottomView->frame(), gfx::Rect(0, 400 - 64 - 25, 390, 64));
        EXPECT_EQ(lab->titleCaption()->itemView->frame(), gfx::Rect(5, 0, 380, 34));
        EXPECT_EQ(lab->subtitleCaption()->itemView->frame(), gfx::Rect(5, 38, 380, 26));
        EXPECT_EQ(lab->titleNode()->textColorArray, std::vector<gfx::Color>{c.title});
        EXPECT_EQ(lab->subtitleNode()->textColorArray, std::vector<gfx::Color>{c.subtitle});
        EXPECT_EQ(lab->settings().canvasColorArray, std::vector<gfx::Color>{c.canvas});
        EXPECT_EQ(lab->titleCaption()->dashLayer->strokeColor(), c.dash);
        EXPECT_EQ(lab->layer()->borderWidth(), c.border);
        EXPECT_EQ(lab->titleCaption()->textField->textColor(), c.title);
    }
    // The theme outlasts a colour chosen elsewhere only until the next layout; two toggles return
    // to dark text on white without a border.
    vl::LabSetupPtr setup = vl::LabSetupRegistry::shared().setupFor(18);
    ASSERT_TRUE(setup && setup->hooks.panel.toggleVariant);
    auto lab = laidOut({390, 400}, solid(400, 300, kRed));
    lab->titleNode()->textColorArray = {grey(100)};
    EXPECT_EQ(setup->hooks.panel.toggleVariant(*lab), 1);
    lab->setupViews();
    EXPECT_EQ(lab->layer()->borderWidth(), 0.5);
    EXPECT_EQ(setup->hooks.panel.toggleVariant(*lab), 0);
    lab->setupViews();
    EXPECT_EQ(lab->layer()->borderWidth(), 0);
    EXPECT_EQ(lab->titleNode()->textColorArray, std::vector<gfx::Color>{grey(0)});
    // No photo: a square photo area.
    auto empty = laidOut({390, 400});
    EXPECT_EQ(empty->itemView->frame(), gfx::Rect(25, 25, 340, 340));
}

TEST_F(SingleLocation, CaptionsAreEditedWhereTheyStand) {
    host::testing::Harness h("phone-390");
    auto lab = laidOut({390, 400}, solid(400, 300, kRed));
    h.window()->addSubview(lab);
    int titleTaps = 0, subtitleTaps = 0;
    lab->editTitleBlock = [&] { ++titleTaps; };
    lab->editSubtitleBlock = [&] { ++subtitleTaps; };
    vl::InPlaceCaption& title = *lab->titleCaption();
    vl::InPlaceCaption& subtitle = *lab->subtitleCaption();

    // A tap on the title: its frame turns green and 2 wide, the field takes the keyboard.
    const gfx::Rect t = title.itemView->frame();
    h.tap({t.midX(), lab->bottomView->frame().y() + t.midY()});
    h.advance(0.3);
    EXPECT_EQ(titleTaps, 1);
    EXPECT_TRUE(lab->editingExtraText);
    EXPECT_TRUE(title.editing());
    EXPECT_TRUE(title.label->isHidden());
    EXPECT_EQ(title.dashLayer->strokeColor(), vl::InPlaceCaption::editingColor());
    EXPECT_EQ(title.dashLayer->lineWidth(), 2);

    // Typing goes into the node at once; the field keeps no undo history, while another field of
    // the screen keeps its own.
    auto other = ui::make<ui::TextField>(gfx::Rect{10, 500, 200, 40});
    h.window()->addSubview(other);
    title.textField->insertText("!");
    EXPECT_EQ(lab->titleNode()->wording.value_or(""), base::localized("Vistaloom Pro") + "!");
    EXPECT_FALSE(title.textField->undoManager()->canUndo());
    ASSERT_TRUE(other->becomeFirstResponder());
    other->insertText("abc");
    EXPECT_TRUE(other->undoManager()->canUndo());
    EXPECT_EQ(lab->titleNode()->wording.value_or(""), base::localized("Vistaloom Pro") + "!");

    // The subtitle's tap turns the title's frame grey again; Return on an empty text leaves it empty.
    lab->subtitleTapAction();
    EXPECT_EQ(subtitleTaps, 1);
    EXPECT_EQ(title.dashLayer->strokeColor(), grey(192));
    EXPECT_EQ(title.dashLayer->lineWidth(), 1);
    subtitle.textField->setText("");
    subtitle.textField->insertText("\n");
    EXPECT_FALSE(subtitle.editing());
    EXPECT_FALSE(subtitle.label->isHidden());
    EXPECT_EQ(lab->subtitleNode()->wording.value_or("x"), "");
    EXPECT_FALSE(subtitle.dashLayer->isHidden());

    lab->titleTapAction();
    lab->endEditingView();
    EXPECT_FALSE(lab->editingExtraText);
    EXPECT_FALSE(title.editing() || subtitle.editing());
    EXPECT_EQ(title.dashLayer->lineWidth(), 1);
    EXPECT_EQ(title.dashLayer->strokeColor(), grey(192));

    // A tap on the photo selects the slot.
    vl::LabNodePtr selected;
    lab->selectBlock = [&](const vl::LabNodePtr& node) { selected = node; };
    h.tap({195, 150});
    h.advance(0.3);
    EXPECT_EQ(selected, lab->nodeArray[0]);
    EXPECT_EQ(lab->editingIndex(), 0);
    lab->removeFromSuperview();
}

TEST_F(SingleLocation, PlaceAndPhotoDateGoOnlyIntoEmptiedCaptions) {
    host::testing::Harness h("phone-390");
    ASSERT_TRUE(gfx::writeImageFile((root / "a.jpg").string(), *solid(400, 300, kRed), gfx::ImageFileType::JPEG, 0.9, nullptr));
    openLibrary();
    photos::Asset asset = assetNamed("a.jpg");
    asset.creationDate = base::dateFromUnixTime(1500000000);   // July 2017
    const std::string taken = vl::PublicFunction::localTimeStringWithUTCTime(asset.creationDate);
    const std::string today = vl::PublicFunction::localTimeStringWithUTCTime(base::currentDate());
    ASSERT_NE(taken, today);

    vl::LabSetupPtr setup = vl::LabSetupRegistry::shared().setupFor(18);
    ASSERT_TRUE(setup && setup->hooks.setLocationString);
    struct Case { bool emptyTitle, emptySubtitle; };
    for (const Case& c : {Case{false, false}, Case{true, true}}) {
        SCOPED_TRACE(c.emptyTitle);
        auto lab = laidOut({390, 400});
        if (c.emptyTitle) lab->titleNode()->wording = "";
        if (c.emptySubtitle) lab->subtitleNode()->wording = "";
        setup->hooks.setLocationString(*lab, "France Paris");
        EXPECT_EQ(lab->locationString, "France Paris");
        EXPECT_EQ(lab->titleNode()->wording.value_or(""), c.emptyTitle ? "France Paris" : base::localized("Vistaloom Pro"));
        lab->nodeArray[0]->setupWithPhoto(asset, -1);
        lab->reloadDataAtIndex(-1);
        EXPECT_EQ(lab->subtitleString, taken);
        EXPECT_EQ(lab->subtitleNode()->wording.value_or(""), c.emptySubtitle ? taken : today);
        EXPECT_EQ(lab->subtitleCaption()->label->attributedText().string(), c.emptySubtitle ? taken : today);
    }
}

TEST_F(SingleLocation, EditorSetUpSizesTheCard) {
    host::testing::Harness h("phone-390");
    vl::LabSetupPtr setup = vl::LabSetupRegistry::shared().setupFor(18);
    ASSERT_TRUE(setup && setup->size && setup->wire);
    const double k23 = double(2.3f);
    struct Case { gfx::Size photo; double hmax; gfx::Size size; };
    const Case cases[] = {
        {{400, 300}, 800, {390, 340 / (4.0 / 3) + k23 * 25 + 70}},
        {{300, 300}, 800, {390, 340 + k23 * 25 + 70}},
        // Capped: the width at which the height is Hmax.
        {{300, 900}, 600, {50 + (600 - k23 * 25 - 70) / 3, 600}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.photo.height);
        vl::LabSetupContext context;
        context.labType = 18;
        context.minWidth = 390;
        context.maxContainerHeight = c.hmax;
        context.viewWidth = 390;
        vl::LabBaseViewPtr view = setup->create(context);
        view->nodeArray[0]->setupWithPhoto(solid(int(c.photo.width), int(c.photo.height), kRed), -1);
        const gfx::Size size = setup->size(*view, context);
        EXPECT_NEAR(size.width, c.size.width, 1e-9);
        EXPECT_NEAR(size.height, c.size.height, 1e-9);
    }
    // The caption taps open the editor's text panel on the tapped caption's node.
    struct Host : vl::LabEditorHost {
        std::vector<vl::TextNodePtr> nodes;
        std::vector<std::function<void()>> reloads;
        void editCaptionNode(const std::shared_ptr<vl::TextNode>& node, bool alignment, std::function<void()> reload) override {
            EXPECT_TRUE(alignment);
            nodes.push_back(node);
            reloads.push_back(std::move(reload));
        }
    };
    vl::LabSetupContext context;
    context.labType = 18;
    auto view = std::static_pointer_cast<SingleLocationView>(setup->create(context));
    view->setFrame({0, 0, 390, 400});
    view->setupViews();
    auto host = std::make_shared<Host>();
    setup->wire(*view, host);
    view->subtitleTapAction();
    view->titleTapAction();
    ASSERT_EQ(host->nodes.size(), 2u);
    EXPECT_EQ(host->nodes[0], view->subtitleNode());
    EXPECT_EQ(host->nodes[1], view->titleNode());
    view->titleNode()->wording = "Changed";
    host->reloads[1]();
    EXPECT_EQ(view->titleCaption()->label->attributedText().string(), "Changed");
}

TEST_F(SingleLocation, ExportsMeasuredAtTheirPixels) {
    const fs::path out = fs::path(VL_TEST_OUTPUT_DIR);
    struct Case { const char* device; std::int64_t theme; double width; bool longTitle; };
    const Case cases[] = {{"phone-390", 0, 1200, false}, {"phone-375", 1, 1001, false}, {"phone-390", 1, 1080, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.device << " " << c.theme);
        host::testing::Harness h(c.device);
        auto lab = laidOut({390, 400}, solid(400, 300, kRed), c.theme);
        if (c.longTitle) lab->titleNode()->wording = std::string(60, 'W');
        lab->setupViews();
        vl::LabExportJob job = lab->exportJob(c.width);
        const gfx::Size expected = vl::LabBaseView::shorterSideExportSize({390, 400}, c.width);
        EXPECT_EQ(job.size(), expected);
        EXPECT_TRUE(sameRect(lab->imageFrame, gfx::Rect(25 * c.width / 390, 25 * c.width / 390, 340 * c.width / 390, 255 * c.width / 390)));
        vl::LabExportResult result = job.render();
        ASSERT_TRUE(result.image);
        EXPECT_EQ(result.missingPhotoCount, 0);
        const gfx::Image& picture = *result.image;
        EXPECT_EQ(picture.pixelSize(), expected);
        EXPECT_FALSE(picture.hasAlpha());
        const double k = c.width / 390;
        auto at = [&](double x, double y) { return picture.pixelAt(int(x * k), int(y * k)); };
        const gfx::RGBA8 canvas = c.theme == 1 ? kBlack : kWhite;
        EXPECT_TRUE(near(at(195, 150), kRed, 4));     // the photo
        EXPECT_TRUE(near(at(12, 150), canvas, 2));    // the padding
        EXPECT_TRUE(near(at(25.3, 25.3), canvas, 40));   // the rounded corner
        EXPECT_TRUE(near(at(27, 150), kRed, 4));
        // Both captions are drawn in their rows; a title longer than its row is shrunk into the
        // picture's width, so ink reaches near both edges but no row outside the panel.
        const double panelTop = 400 - 64 - 25;
        const gfx::Rect titleRow{0, panelTop * k, picture.pixelSize().width, 34 * k};
        const gfx::Rect subtitleRow{0, (panelTop + 38) * k, picture.pixelSize().width, 26 * k};
        EXPECT_GT(inkIn(picture, titleRow, canvas), 50);
        EXPECT_GT(inkIn(picture, subtitleRow, canvas), 20);
        EXPECT_EQ(inkIn(picture, {0, (255 + 25 + 3) * k, picture.pixelSize().width, (panelTop - 283) * k - 2}, canvas), 0);
        if (c.longTitle) {
            EXPECT_GT(inkIn(picture, {0, titleRow.y(), 30 * k, titleRow.height()}, canvas), 0);
            EXPECT_GT(inkIn(picture, {360 * k, titleRow.y(), 30 * k - 1, titleRow.height()}, canvas), 0);
        }
        const std::string name = std::string("single_location_") + std::to_string(c.theme) + (c.longTitle ? "_long_" : "_") + c.device + ".png";
        EXPECT_TRUE(base::files::writeFileAtomically(out / name, gfx::encodePNG(picture)).ok());
        // The JPEG drawn in strips has the same size.
        vl::LabExportJPEG jpeg = lab->exportJob(c.width).renderJPEG(0.9);
        ASSERT_FALSE(jpeg.bytes.empty());
        gfx::DecodeResult decoded = gfx::decodeImage(jpeg.bytes);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->image->pixelSize(), expected);
    }
}

TEST_F(SingleLocation, ExportCarriesThePhotosOwnMetadataAndCountsAMissingPhoto) {
    host::testing::Harness h("phone-390");
    for (const char* model : {"Phone Camera A", "Phone Camera B"}) {
        base::Value::Dictionary tiff{{"Model", base::Value(model)}};
        base::Value props(base::Value::Dictionary{{"{TIFF}", base::Value(tiff)}});
        const std::string name = std::string(model).back() == 'A' ? "a.jpg" : "b.jpg";
        ASSERT_TRUE(gfx::writeImageFile((root / name).string(), *solid(800, 600, kRed), gfx::ImageFileType::JPEG, 0.95, &props));
    }
    openLibrary();
    auto saved = [&](const vl::LabExportResult& result, const std::string& name) {
        const fs::path path = tmp / name;
        EXPECT_TRUE(vl::PublicFunction::saveImage(result.image, result.imageInfo ? &*result.imageInfo : nullptr, path.string()));
        return runCommand("identify -format '%wx%h ' '" + path.string() + "'") +
               runCommand("exiftool -s -s -s -ICC_Profile:ProfileDescription -Model '" + path.string() + "'");
    };
    auto lab = laidOut({390, 400});
    lab->nodeArray[0]->setupWithPhoto(assetNamed("a.jpg"), -1);
    lab->setupViews();
    vl::LabExportResult result = lab->exportJob(600).render();
    ASSERT_TRUE(result.image);
    EXPECT_EQ(result.missingPhotoCount, 0);
    EXPECT_EQ(saved(result, "p1.jpg"), "600x615 Display P3\nPhone Camera A\n");
    // A photo replaced between two exports carries its own.
    lab->nodeArray[0]->setupWithPhoto(assetNamed("b.jpg"), -1);
    result = lab->exportJob(600).render();
    EXPECT_EQ(saved(result, "p2.jpg"), "600x615 Display P3\nPhone Camera B\n");
    // A picture that is no library photo carries none.
    lab->nodeArray[0]->setupWithPhoto(solid(400, 300, kRed), -1);
    result = lab->exportJob(600).render();
    EXPECT_EQ(saved(result, "p3.jpg"), "600x615 Display P3\n");
    // A photo deleted behind the library's back is counted, not drawn as if it were there.
    lab->nodeArray[0]->setupWithPhoto(assetNamed("b.jpg"), -1);
    fs::rename(root / "b.jpg", tmp / "b.jpg");
    result = lab->exportJob(600).render();
    EXPECT_EQ(result.missingPhotoCount, 1);
    EXPECT_FALSE(result.ok());
}

TEST_F(SingleLocation, LibraryPhotoSavedInPiecesShowsThePicturesPixels) {
    host::testing::Harness h("phone-390");
    ASSERT_TRUE(gfx::writeImageFile((root / "stripes.jpg").string(), *stripes(2000, 1500), gfx::ImageFileType::JPEG, 0.95).ok());
    openLibrary();
    auto lab = laidOut({390, 400});
    lab->nodeArray[0]->setupWithPhoto(assetNamed("stripes.jpg"), -1);
    lab->setupViews();
    // Drawn from a rendition, and from the original file at about its own pixels.
    for (double width : {900.0, 2100.0}) {
        SCOPED_TRACE(width);
        vl::LabExportResult whole = lab->exportJob(width).render();
        ASSERT_TRUE(whole.image);
        const vl::LabExportJob job = lab->exportJob(width);
        const std::uint64_t decodesBefore = gfx::decodeCount();
        const vl::LabExportJPEG pieces = job.renderJPEG(gfx::kDefaultJPEGQuality);
        ASSERT_FALSE(pieces.bytes.empty()) << pieces.error;
        EXPECT_EQ(pieces.missingPhotoCount, 0);
        // The original, drawn larger than the renditions, is decoded once for all the pieces and
        // the thread that keeps its decoding going between them.
        if (width > 2000) {
            EXPECT_EQ(gfx::decodeCount() - decodesBefore, 1u);
        }
        EXPECT_TRUE(pieces.imageInfo.has_value());
        gfx::DecodeResult fromPieces = gfx::decodeImage(pieces.bytes);
        gfx::DecodeResult fromWhole = gfx::decodeImage(gfx::encodeJPEG(*whole.image, gfx::kDefaultJPEGQuality));
        ASSERT_TRUE(fromPieces && fromWhole);
        ASSERT_EQ(fromPieces->image->pixelSize(), whole.image->pixelSize());
        const auto [psnr, far] = apart(*fromPieces->image, *fromWhole->image);
        std::printf("pieces against whole at %g: PSNR %.1f dB, %ld pixels far apart\n", width, psnr, far);
        // Each piece's part averages its own rows: a few pixels on the stripes' sharp edges where
        // two pieces meet come out apart; a part drawn from other rows would cost 40 dB and more.
        EXPECT_GE(psnr, 65);
        EXPECT_LE(far, 40);
    }
}

}  // namespace
