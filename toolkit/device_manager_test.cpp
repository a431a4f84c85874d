/*
 * Checks the catalogue's order and filtering, the model getters, the stored form and the shipped
 * resources. The ordering test feeds small JSON texts straight to catalogueFromJSON, and the model
 * tests build their objects by hand or from a dictionary, so these need no bundle data. The
 * shipped-catalogue test uses the process-wide manager and the bundle's pictures, so it needs the
 * real resources and has to undo what it changes in a shared model.
 */
#include "toolkit/device_manager.h"

#include <set>

#include <gtest/gtest.h>

#include "platform/base/bundle.h"
#include "platform/gfx/codec.h"
#include "toolkit/model_fields.h"

namespace {

using namespace vl;

// The result is dereferenced unchecked, so pass only text that parses.
base::Value catalogue(const char* json) { return *base::Value::fromJSON(json); }

std::vector<std::int64_t> ids(const std::vector<DeviceModelPtr>& models) {
    std::vector<std::int64_t> out;
    for (const auto& m : models) out.push_back(m->mId);
    return out;
}

// Models 1, 2, 3 and 6 are kept, with 2 and 3 sharing a tag to show file order. The others each
// break one rule: 4 has an unlisted tag, 5 has none, 7 has no height, the paddings of 8 leave 100
// - 50 - 50 = 0 of screen, and the last entry is no object.
const char* kSmall = R"({"devices": [
  {"mId": 1, "deviceName": "iPad Pro 11", "deviceTag": "iPad Pro 11", "width": 100, "height": 140},
  {"mId": 2, "deviceName": "iPhone 16", "deviceTag": "iPhone 16", "width": 50, "height": 100},
  {"mId": 3, "deviceName": "iPhone 16 B", "deviceTag": "iPhone 16", "width": 50, "height": 100},
  {"mId": 4, "deviceName": "Unlisted", "deviceTag": "Nokia", "width": 50, "height": 100},
  {"mId": 5, "deviceName": "No tag", "width": 50, "height": 100},
  {"mId": 6, "deviceName": "iPhone 16 Pro Max", "deviceTag": "iPhone 16 Pro Max", "width": 50, "height": 100},
  {"mId": 7, "deviceName": "Flat", "deviceTag": "iPhone 16", "width": 50, "height": 0},
  {"mId": 8, "deviceName": "No screen", "deviceTag": "iPhone 16", "width": 50, "height": 100, "paddingTop": 50, "paddingBottom": 50},
  "not a model"
]})";

TEST(DeviceManager, OrdersByTagAndMovesTabletsFirstOnAnIPad) {
    // Model 6 comes first because its tag heads DeviceTagOrder, although it stands late in the
    // file.
    EXPECT_EQ(ids(DeviceManager::catalogueFromJSON(catalogue(kSmall), false)), (std::vector<std::int64_t>{6, 2, 3, 1}));
    EXPECT_EQ(ids(DeviceManager::catalogueFromJSON(catalogue(kSmall), true)), (std::vector<std::int64_t>{1, 6, 2, 3}));
    // A "devices" that is no array and a root without that key both give an empty list.
    EXPECT_TRUE(DeviceManager::catalogueFromJSON(catalogue(R"({"devices": 3})"), false).empty());
    EXPECT_TRUE(DeviceManager::catalogueFromJSON(catalogue(R"([1, 2])"), false).empty());
}

TEST(DeviceModel, TurnedReadsKindsCornersAndCopies) {
    DeviceModel m;
    m.setWidth(1000);
    m.setHeight(2000);
    m.setPaddingLeft(10);
    m.setPaddingTop(20);
    m.setPaddingRight(30);
    m.setPaddingBottom(40);
    m.landscape = true;
    // Run on the original, its copy and the unarchived model, so all three must give the same
    // turned reads.
    auto check = [](const DeviceModel& d) {
        EXPECT_EQ(d.width(), 2000);
        EXPECT_EQ(d.height(), 1000);
        EXPECT_EQ(d.paddingLeft(), 20);
        EXPECT_EQ(d.paddingTop(), 30);
        EXPECT_EQ(d.paddingRight(), 40);
        EXPECT_EQ(d.paddingBottom(), 10);
        EXPECT_EQ(d.deviceRatio(), double(2000.0f / 1000.0f));
        // The turned paddings take 20 + 40 = 60 off the width and 30 + 10 = 40 off the height. The
        // division is done in float, as in contentRatio, so exact equality holds.
        EXPECT_EQ(d.contentRatio(), double(float(2000 - 60) / float(1000 - 40)));
    };
    check(m);
    check(*m.copiedModel());

    // The corners are written as widened floats because they are compared exactly. "iPhone 16 Pro
    // Max" shows that the Pro fragment wins over "iPhone 16", and "iMac 24" that a desktop counts
    // as kind 0.
    struct Case { const char* name; double corner; long kind; };
    for (auto c : {Case{"iPhone 16 Pro Max", double(0.072f), 0}, Case{"iPhone 16 Plus", double(0.065f), 0},
                   Case{"iPhone 14 Pro", double(0.04f), 0}, Case{"iPhone 13 mini", double(0.025f), 0},
                   Case{"iPhone SE", 0, 0}, Case{"iMac 24", 0, 0}, Case{"MacBook Air", 0, 2},
                   Case{"Apple Watch S7", 0, 3}, Case{"iPad mini 6", 0, 1}}) {
        DeviceModel d;
        d.deviceName = c.name;
        EXPECT_EQ(d.cornerRatio(), c.corner) << c.name;
        EXPECT_EQ(d.deviceType(), c.kind) << c.name;
    }
    DeviceModel imac;
    imac.deviceName = "iMac 24";
    EXPECT_FALSE(imac.allowOrientation());
    DeviceModel flat;
    flat.colorArray.push_back(std::make_shared<ColorModel>());
    flat.colorArray[0]->fileName = "X-iPhone 15 Black";
    EXPECT_FALSE(flat.allowOrientation());
    // Only the capital "X-" blocks turning.
    flat.colorArray[0]->fileName = "x-iPhone 15 Black";
    EXPECT_TRUE(flat.allowOrientation());

    ColorModel c;
    c.red = 255;
    c.green = 51;
    EXPECT_EQ(c.color().space()->kind(), gfx::ColorSpace::Kind::ExtendedSRGB);
    // 51 / 255 is taken in single precision and then widened, as color() does it. Alpha is not
    // among the components.
    EXPECT_EQ(c.color().components(), (std::vector<double>{1, double(51.0f / 255.0f), 0}));

    // The archive must hold the upright lengths and the landscape flag; stored turned lengths
    // would be swapped again on reading and fail the check.
    auto back = DeviceModel::unarchived(m.copiedModel()->archivedData());
    ASSERT_TRUE(back);
    check(*back);
}

// Ties the data file to the pictures: a model passes only if each variant has a thumbnail and a
// frame picture of exactly the model's pixel size.
TEST(DeviceManager, ShippedCatalogueMeetsWhatItsReadersNeed) {
    auto& manager = DeviceManager::sharedInstance();
    ASSERT_FALSE(manager.modelArray.empty());
    std::set<std::string> tags;
    for (const auto& m : manager.modelArray) {
        tags.insert(m->deviceTag);
        EXPECT_GT(m->mId, 0);
        for (std::size_t i = 0; i < m->colorArray.size(); ++i) {
            auto frame = base::Bundle::main().pathForResource(m->colorArray[i]->fileName, "png");
            ASSERT_TRUE(frame) << m->colorArray[i]->fileName;
            auto image = gfx::imageWithContentsOfFile(frame->string());
            ASSERT_TRUE(image);
            EXPECT_EQ(image->bitmapWidth(), m->width());
            EXPECT_EQ(image->bitmapHeight(), m->height());
            // The screen's centre is cut out, the frame's edge below the screen is body colour.
            EXPECT_EQ(image->bitmap()->pixelAt(int(m->width() / 2), int(m->height() / 2)).a, 0);
            // Half the bottom padding above the lower edge is the middle of the frame's lower rim:
            // height 2600 with padding 90 is probed at row 2555.
            EXPECT_EQ(image->bitmap()->pixelAt(int(m->width() / 2), int(m->height() - m->paddingBottom() / 2)).a, 255)
                << m->deviceName;
            EXPECT_TRUE(base::Bundle::main().pathForResource(m->colorArray[i]->thumbName, "png"));
        }
    }
    // A tag listed in DeviceTagOrder without a model in the data fails here.
    for (const auto& tag : DeviceTagOrder()) EXPECT_TRUE(tags.count(tag)) << tag;
    EXPECT_GE(manager.iPhoneArray().size(), 3u);
    EXPECT_FALSE(manager.devXArray().empty());
    ASSERT_TRUE(manager.iPadPro());
    EXPECT_TRUE(base::Bundle::main().pathForResource("thumb-iPhone 15 Pro Black", "png"));

    // Relies on the shipped model 1010 having six colour variants; changing their number means
    // changing this test.
    auto variants = manager.deviceArrayWithMid(1010);
    ASSERT_EQ(variants.size(), 6u);
    for (std::size_t i = 0; i < variants.size(); ++i) EXPECT_EQ(variants[i]->colorSelectedIndex, std::int64_t(i));
    // Turning one of the copies must leave the shared model upright.
    variants[2]->landscape = true;
    auto shared = manager.deviceWithMid(1010, 0);
    ASSERT_TRUE(shared);
    EXPECT_FALSE(shared->landscape);

    EXPECT_FALSE(manager.deviceWithMid(424242, 1));
    EXPECT_TRUE(manager.deviceArrayWithMid(424242).empty());
    // Index 7 is past the six variants; it is stored all the same, and colorModel() answers
    // nullptr.
    EXPECT_EQ(manager.deviceWithMid(1010, 7)->colorModel(), nullptr);
    // The manager outlives this test, so index 7 would otherwise stay in the shared model for
    // later ones.
    manager.deviceWithMid(1010, 0);
}

}  // namespace

namespace {

// Every stored field, the colour variants included, comes back from the stored form; a key the
// dictionary lacks leaves the field as it was.
TEST(DeviceModel, StoredFormCarriesEveryField) {
    // A landscape model with four different paddings, so that mixing up stored and turned lengths
    // shows in the numbers.
    auto model = base::modelFromDictionary<vl::DeviceModel>(*base::Value::fromJSON(R"({
        "mId": 7, "deviceName": "iPhone 16 Pro", "deviceTag": "iPhone 16 Pro", "maskName": "mask-16",
        "width": 1300, "height": 2600, "paddingLeft": 60, "paddingTop": 70, "paddingRight": 80,
        "paddingBottom": 90, "landscape": true, "colorSelectedIndex": 1,
        "colorArray": [{"mId": 1, "red": 10, "green": 20, "blue": 30, "thumbName": "t1", "fileName": "f1"},
                       {"mId": 2, "red": 40, "green": 50, "blue": 60, "thumbName": "t2", "fileName": "f2"}]})"));
    ASSERT_TRUE(model);
    EXPECT_EQ(model->width(), 2600);          // turned
    EXPECT_EQ(model->paddingLeft(), 70);
    base::ModelWriter writer;
    model->writeTo(writer);
    const base::Value stored = writer.take();
    EXPECT_EQ(stored.find("width")->integerValue(), 1300);   // stored upright
    auto back = base::modelFromDictionary<vl::DeviceModel>(stored);
    ASSERT_TRUE(back);
    EXPECT_TRUE(vl::fieldsEqual(*model, *back));
    ASSERT_EQ(back->colorArray.size(), 2u);
    EXPECT_EQ(back->colorArray[1]->fileName, "f2");

    // With the equality above, this shows that fieldsEqual looks inside the colour variants and
    // doesn't stop at their number.
    back->colorArray[1]->blue = 61;
    EXPECT_FALSE(vl::fieldsEqual(*model, *back));

    auto partial = base::modelFromDictionary<vl::ColorModel>(*base::Value::fromJSON(R"({"red": 5})"));
    vl::ColorModel expected;
    expected.red = 5;
    EXPECT_TRUE(vl::fieldsEqual(*partial, expected));
}

}  // namespace
