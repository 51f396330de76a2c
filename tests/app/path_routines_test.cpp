/*
 * Checks the path helpers on save paths held in code page 936. For each case it compares two
 * results with the expected UTF-8 strings: the folder, taken as the directory and then the text
 * before a slash, and the bare file name. Extension and directory lookups are checked on their
 * own.
 */
#include "path_routines.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "codepage.h"
#include "text_slicing.h"

namespace {

// directory_of keeps the trailing slash ("D:/rec/live.mp4" gives "D:/rec/"), and taking the text
// before the slash then drops it, leaving "D:/rec".
Text mulu_of(const Text& save_path) {
    return text_before(directory_of(save_path), Text("/"), -1);
}

TEST(PathRoutines, SavePathsGiveTheirFolderAndName) {
    // A real folder is needed because directory_of returns an existing directory whole, as with
    // "/tmp". Its folder is therefore its parent, and its own name counts as the file name.
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "lr_录像 rec";
    std::filesystem::create_directories(folder);
    const std::string existing = folder.string();
    const std::string parent = folder.parent_path().string();

    struct Case {
        std::string save_path;
        std::string mulu;
        std::string name;
    };
    const std::vector<Case> cases = {
        {"D:/rec/live.mp4", "D:/rec", "live"},
        {"D:/rec/a.b.mp4", "D:/rec", "a.b"},
        {"D:/rec/live", "D:/rec", "live"},
        {"D:/rec/", "D:/rec", ""},
        {existing, parent, "lr_录像 rec"},
        {"live.mp4", "", "live"},
        {R"(D:\rec\live.mp4)", "", "live"},
        {"", "", ""},
        {"/home/直播 录像/今晚.part 1.mp4", "/home/直播 录像", "今晚.part 1"},
        {"/rec/no.ext here", "/rec", "no.ext here"},
    };
    for (const Case& c : cases) {
        const Text path = utf8_to_gbk(c.save_path);
        EXPECT_EQ(gbk_to_utf8(mulu_of(path)), c.mulu) << c.save_path;
        EXPECT_EQ(gbk_to_utf8(file_name_of(path)), c.name) << c.save_path;
    }
    std::filesystem::remove(folder);
}

TEST(PathRoutines, ExtensionsAndDirectories) {
    EXPECT_EQ(extension_of(Text("/a/b.tar.gz")), Text(".gz"));
    EXPECT_EQ(extension_of(Text("/a.d/b")), Text());
    EXPECT_EQ(extension_of(Text("/a/b. x")), Text());
    EXPECT_EQ(extension_of(Text("/a/b.")), Text("."));
    EXPECT_EQ(directory_of(Text("/tmp")), Text("/tmp"));
    EXPECT_EQ(directory_of(Text("/no/such/file.mp4")), Text("/no/such/"));
    EXPECT_TRUE(is_directory(Text("/tmp")));
    EXPECT_FALSE(is_directory(Text("/no/such")));
    EXPECT_FALSE(is_directory(Text()));
}

}  // namespace
