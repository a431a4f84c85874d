#include "platform/base/mapped_file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

class MappedFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "vl-mapped-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root = pattern;
    }
    void TearDown() override { fs::remove_all(root); }
    void write(const fs::path& path, const std::string& bytes) {
        std::ofstream out(path, std::ios::binary);
        out.write(bytes.data(), std::streamsize(bytes.size()));
    }
    fs::path root;
};

TEST_F(MappedFileTest, GivesTheFilesBytesForAsLongAsItIsHeld) {
    // A few pages and a part of one.
    std::string bytes(3 * 4096 + 17, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = char(i * 7 + i / 4096);
    const fs::path file = root / "photo.jpg";
    write(file, bytes);
    std::shared_ptr<const base::files::MappedFile> mapped;
    {
        auto r = base::files::mapFile(file);
        ASSERT_TRUE(r.ok()) << r.error();
        mapped = *r;
    }
    // Removing the file's name leaves the mapping whole.
    fs::remove(file);
    ASSERT_EQ(mapped->size(), bytes.size());
    EXPECT_EQ(std::memcmp(mapped->data(), bytes.data(), bytes.size()), 0);

    write(root / "empty.jpg", "");
    auto empty = base::files::mapFile(root / "empty.jpg");
    ASSERT_TRUE(empty.ok()) << empty.error();
    EXPECT_EQ((*empty)->size(), 0u);
}

TEST_F(MappedFileTest, RefusesWhatReadFileRefuses) {
    write(root / "small.bin", "0123456789");
    ASSERT_EQ(::mkfifo((root / "pipe").c_str(), 0600), 0);
    fs::create_directories(root / "folder");
    struct Case {
        fs::path path;
        std::size_t limit;
        const char* expectedText;
    };
    const Case cases[] = {
        {root / "small.bin", 9, "larger than the limit of 9 bytes"},
        {root / "absent", 100, "No such file"},
        {root / "folder", 100, "is a folder"},
        {root / "pipe", 100, "not a regular file"},  // must not block waiting for a writer
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.string());
        auto r = base::files::mapFile(c.path, c.limit);
        ASSERT_FALSE(r.ok());
        EXPECT_NE(r.error().find(c.expectedText), std::string::npos) << r.error();
    }
    EXPECT_TRUE(base::files::mapFile(root / "small.bin", 10).ok());
}

}  // namespace
