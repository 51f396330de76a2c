/*
 * Checks process listing, termination and directory calls against real processes: this test
 * binary, a child started under a long name, and a child that has ended but not been reaped.
 * listed() takes a fresh snapshot and looks for the given id and name together, so every check
 * sees the state at that moment.
 */
#include "process_list.h"

#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "codepage.h"
#include "named_process.h"
#include "process_directories.h"

namespace {

namespace fs = std::filesystem;

bool listed(std::uint32_t id, const Text& name) {
    const auto processes = list_processes();
    return std::ranges::any_of(processes, [&](const ProcessEntry& process) {
        return process.id == id && process.name == name;
    });
}

TEST(ProcessListTest, ListsRunningProcessesByExecutableFileNameInIdOrder) {
    const auto processes = list_processes();
    // The list must come back sorted by id.
    EXPECT_TRUE(std::ranges::is_sorted(processes, {}, &ProcessEntry::id));
    EXPECT_TRUE(listed(own_process_id(), executable_name()));
    EXPECT_EQ(executable_name(), Text("process_tests"));

    // Longer than the kernel's 15-character command name: the full file name counts.
    const std::string name = "lr_sleeper_with_a_long_name_" + std::to_string(::getpid());
    NamedProcess sleeper(name);
    ASSERT_NE(sleeper.id(), 0U);
    EXPECT_TRUE(listed(sleeper.id(), Text(name)));

    // The child ends on SIGTERM, so reap reports 128 + 15 = 143.
    EXPECT_TRUE(terminate_process(sleeper.id()));
    EXPECT_EQ(sleeper.reap(), 128 + SIGTERM);
    EXPECT_FALSE(listed(sleeper.id(), Text(name)));
    // Id 0 is refused.
    EXPECT_FALSE(terminate_process(0));
}

TEST(ProcessListTest, ZombiesAreNotRunning) {
    const std::string name = "lr_zombie_" + std::to_string(::getpid());
    NamedProcess sleeper(name);
    // Until reap, the ended child remains a zombie; the listing is expected to leave it out.
    ASSERT_TRUE(terminate_process(sleeper.id()));
    // Ended but not reaped yet.
    for (int i = 0; i < 200 && listed(sleeper.id(), Text(name)); ++i) {
        ::usleep(5000);
    }
    EXPECT_FALSE(listed(sleeper.id(), Text(name)));
    // Collects the child so it does not outlive the test.
    sleeper.reap();
}

TEST(ProcessDirectoriesTest, RunDirectoryAndCurrentDirectory) {
    // The run directory is the canonical path in GBK, with no trailing slash.
    EXPECT_EQ(run_directory(), utf8_to_gbk(fs::canonical(LR_RUN_DIR).string()));
    EXPECT_NE(text_right(run_directory(), 1), Text("/"));

    const Text before = current_directory();
    const fs::path folder = fs::temp_directory_path() / ("lr_目录_" + std::to_string(::getpid()));
    fs::create_directories(folder);
    EXPECT_TRUE(set_current_directory(utf8_to_gbk(folder.string())));
    EXPECT_EQ(current_directory(), utf8_to_gbk(folder.string()));
    // A missing folder and an empty path both fail and leave the current directory unchanged.
    EXPECT_FALSE(set_current_directory(utf8_to_gbk((folder / "missing").string())));
    EXPECT_FALSE(set_current_directory(Text()));
    EXPECT_EQ(current_directory(), utf8_to_gbk(folder.string()));
    // The old directory is restored before the folder is removed.
    EXPECT_TRUE(set_current_directory(before));
    fs::remove_all(folder);
}

}  // namespace
