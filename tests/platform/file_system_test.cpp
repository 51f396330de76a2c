/*
 * Tests the file helpers on paths inside a fresh temporary folder whose name holds non-ASCII
 * characters. Each path goes to the helpers through utf8_to_gbk. The results are read back with
 * the standard library in binary mode, so the checks do not depend on the helpers under test.
 */
#include "file_system.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "codepage.h"

namespace {

class FileSystemTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // ctest runs each test in a process of its own, several at once: the process id keeps
        // their folders apart.
        directory_ = std::filesystem::temp_directory_path() /
                     ("lr_file_system_" + std::to_string(getpid()) + "_录像");
        std::filesystem::create_directories(directory_);
    }
    void TearDown() override { std::filesystem::remove_all(directory_); }

    // Builds the form the helpers take: the UTF-8 path converted with utf8_to_gbk into Text.
    [[nodiscard]] Text path(const std::string& name) const {
        return utf8_to_gbk((directory_ / name).string());
    }
    // Reads the file's raw bytes in binary mode so embedded zero bytes survive; a missing file
    // gives an empty string, because both iterators are then at end.
    [[nodiscard]] std::string content(const std::string& name) const {
        std::ifstream in(directory_ / name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    std::filesystem::path directory_;
};

TEST_F(FileSystemTest, AttributesTellDirectoriesFromFiles) {
    EXPECT_EQ(file_attributes(utf8_to_gbk(directory_.string())), file_attribute_directory);
    ASSERT_TRUE(write_file(path("直播.txt"), Bytes(std::string("x"))));
    EXPECT_EQ(file_attributes(path("直播.txt")), file_attribute_normal);
    EXPECT_EQ(file_attributes(path("missing")), invalid_file_attributes);
    // An empty Text path counts as missing, not as some default folder.
    EXPECT_EQ(file_attributes(Text()), invalid_file_attributes);
}

TEST_F(FileSystemTest, WriteFileReplacesTheWholeContent) {
    ASSERT_TRUE(write_file(path("1.bat"), Bytes(std::string("a much longer first content"))));
    // The explicit length keeps the embedded zero byte, and the content is shorter than the first
    // write, so the check below shows the file is truncated rather than overwritten in place.
    ASSERT_TRUE(write_file(path("1.bat"), Bytes(std::string("sh\0x", 4))));
    EXPECT_EQ(content("1.bat"), std::string("sh\0x", 4));
    ASSERT_TRUE(write_file(path("1.bat"), Bytes()));
    EXPECT_EQ(content("1.bat"), "");
    // Fails when the parent folder does not exist; nothing creates it.
    EXPECT_FALSE(write_file(path("no/such/dir/file"), Bytes(std::string("x"))));
    EXPECT_FALSE(write_file(Text(), Bytes(std::string("x"))));
}

}  // namespace
