/*
 * Checks the whole-file reader against real files in a fresh temporary folder: the bytes it
 * returns, how long they last, and the error text for what it refuses.
 */
#include "platform/base/file_bytes.h"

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

class FileBytesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp overwrites the six X in place, so it needs a writable string, which afterwards
        // holds the folder's real name.
        std::string pattern = (fs::temp_directory_path() / "vl-file-bytes-XXXXXX").string();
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

TEST_F(FileBytesTest, GivesTheFilesBytesForAsLongAsTheyAreHeld) {
    // A few pages and a part of one.
    std::string bytes(3 * 4096 + 17, '\0');
    // i * 7 alone repeats every 256 bytes, which would make all pages alike. Adding the page
    // number sets them apart: byte 0 is 0 and byte 4096 is 1, so a page read to the wrong place
    // shows.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = char(i * 7 + i / 4096);
    const fs::path file = root / "photo.jpg";
    write(file, bytes);
    std::shared_ptr<const base::files::FileBytes> read;
    {
        auto r = base::files::readFileBytes(file);
        ASSERT_TRUE(r.ok()) << r.error();
        // Shares ownership beyond the result, which ends with this block.
        read = *r;
    }
    // What was read stays as it was when the file changes or goes.
    write(file, "shorter");
    fs::remove(file);
    ASSERT_EQ(read->size(), bytes.size());
    EXPECT_EQ(std::memcmp(read->data(), bytes.data(), bytes.size()), 0);

    write(root / "empty.jpg", "");
    auto empty = base::files::readFileBytes(root / "empty.jpg");
    ASSERT_TRUE(empty.ok()) << empty.error();
    // An empty file is a success that holds an object of size 0, not an error or a null pointer.
    EXPECT_EQ((*empty)->size(), 0u);
}

TEST_F(FileBytesTest, RefusesWhatReadFileRefuses) {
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
        auto r = base::files::readFileBytes(c.path, c.limit);
        ASSERT_FALSE(r.ok());
        EXPECT_NE(r.error().find(c.expectedText), std::string::npos) << r.error();
    }
    // The limit is inclusive: the ten bytes refused at 9 above are read at 10.
    EXPECT_TRUE(base::files::readFileBytes(root / "small.bin", 10).ok());
}

}  // namespace
