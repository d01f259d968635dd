// Whole-file reads: exact bytes in one buffer, and every failure as a value.
#include "core/FileRead.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

TEST(ReadFileBytes, GivesTheExactBytesOfARegularFile)
{
    qel::test::TempDir dir;
    const std::string cases[] = {"", "one line\n", std::string("nul\0inside\r\n\xff", 14), std::string(300000, 'x')};
    for (const std::string& bytes : cases) {
        qel::test::WriteFile(dir / "f.bin", bytes);
        const qel::FileRead read = qel::ReadFileBytes((dir / "f.bin").string());
        EXPECT_TRUE(read.ok && read.opened) << read.error;
        EXPECT_EQ(read.text, bytes);
    }
    // Files under /proc report no size: the buffer grows as they are read.
    const qel::FileRead status = qel::ReadFileBytes("/proc/self/status");
    ASSERT_TRUE(status.ok);
    EXPECT_EQ(status.text.rfind("Name:", 0), 0u);
}

TEST(ReadFileBytes, MissingFoldersAndPipesAreNotOpened)
{
    qel::test::TempDir dir;
    fs::create_directory(dir / "folder");
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    for (const char* name : {"missing", "folder", "pipe"}) {
        const qel::FileRead read = qel::ReadFileBytes((dir / name).string());
        EXPECT_FALSE(read.opened) << name;
        EXPECT_FALSE(read.ok) << name;
        EXPECT_TRUE(read.systemText.empty()) << name;
    }
}

TEST(ReadFileBytes, AReadErrorIsAMessageWithTheSystemText)
{
    // Opens as a regular file; reading at its start fails.
    const qel::FileRead read = qel::ReadFileBytes("/proc/self/mem");
    EXPECT_TRUE(read.opened);
    EXPECT_FALSE(read.ok);
    EXPECT_TRUE(read.text.empty());
    EXPECT_EQ(read.systemText, "Input/output error");
    EXPECT_EQ(read.error, "Could not read /proc/self/mem: Input/output error");
}

} // namespace
