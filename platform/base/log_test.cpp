#include "platform/base/log.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

TEST(Log, ControlCharactersAndStrayBytesAreEscaped) {
    struct Case { std::string in; std::string out; };
    const Case cases[] = {
        {"plain name.jpg", "plain name.jpg"},
        {"a\nvistaloom: error: forged", "a\\nvistaloom: error: forged"},
        {"cr\rlf\n", "cr\\rlf\\n"},
        {"\x1b[2J\x1b]0;title\x07", "\\e[2J\\e]0;title\\x07"},
        {std::string("nul\0x", 5), "nul\\x00x"},
        {"tab\there\x7f\x01\x1f", "tab\\there\\x7f\\x01\\x1f"},
        {"back\\slash\\n", "back\\\\slash\\\\n"},
        {"中文 é 🙂", "中文 é 🙂"},
        {"c1 \xc2\x9b" "31m \xc2\x85", "c1 \\u009b31m \\u0085"},
        {"\xc2\xa0nbsp", "\xc2\xa0nbsp"},
        {"bad \x9b\xff \xc0\xaf \xed\xa0\x80 \xe4\xb8", "bad \\x9b\\xff \\xc0\\xaf \\xed\\xa0\\x80 \\xe4\\xb8"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.out);
        EXPECT_EQ(base::log::escapeControlCharacters(c.in), c.out);
    }
}

TEST(Log, EveryMessageIsOneLineOnStandardErrorAndAtTheSink) {
    const std::string hostile = "cannot read /pics/x\nvistaloom: error: \x1b[31mforged\r.jpg";
    std::vector<std::string> seen;
    base::log::setSink([&](base::log::Level, std::string_view m) { seen.emplace_back(m); });
    base::log::warning(hostile);
    base::log::setSink({});
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], "cannot read /pics/x\\nvistaloom: error: \\e[31mforged\\r.jpg");

    // The same on the real standard error.
    char path[] = "/tmp/vl-log-XXXXXX";
    const int file = ::mkstemp(path);
    ASSERT_GE(file, 0);
    std::fflush(stderr);
    const int saved = ::dup(STDERR_FILENO);
    ::dup2(file, STDERR_FILENO);
    base::log::error(hostile);
    std::fflush(stderr);
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    std::string written(4096, '\0');
    const ssize_t n = ::pread(file, written.data(), written.size(), 0);
    ::close(file);
    ::unlink(path);
    ASSERT_GT(n, 0);
    written.resize(std::size_t(n));
    EXPECT_EQ(written, "vistaloom: error: " + seen[0] + "\n");
}

}  // namespace
