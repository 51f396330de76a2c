/*
 * Runs the tool with "--workDir" as its first argument, ahead of real --workDir and --saveName
 * options. It checks that the tool takes that first argument as the address anyway. The tool's
 * first printed line must name that address and the output path. The tool must exit non-zero, and
 * nothing named after the address may appear in the start directory.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "child_process.h"
#include "process_spawn.h"

namespace {

TEST(SegmentedStreamTool, TakesItsFirstArgumentAsTheAddressWhateverItLooksLike) {
    const std::filesystem::path directory =
        std::filesystem::temp_directory_path() / ("lr_stream_tool_" + std::to_string(getpid()));
    std::filesystem::remove_all(directory);
    std::filesystem::create_directories(directory / "out");
    PipeRecord printed;
    ASSERT_TRUE(create_pipe(printed));
    const std::string out = (directory / "out").string();
    const std::string tool = LR_RUN_DIR "/tamsolts.dll";
    const int pid =
        spawn_process({tool, "--workDir", "--workDir", out, "--saveName", "n"}, directory.string(),
                      -1, printed.write_end.descriptor(), -1, SpawnDetach::process_group);
    ASSERT_NE(pid, 0);
    // Drop the parent's copy of the write end, leaving only the tool's side open.
    printed.write_end.close();
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    const std::string output = printed.read_end.read(65536).str();

    // Only the first line counts; the path joins the --workDir value "out" with --saveName "n" and
    // ".mp4".
    EXPECT_EQ(output.substr(0, output.find('\n')), "tamsolts.dll: --workDir -> " + out + "/n.mp4");
    // ffmpeg could not open that address, and nothing was made where the tool was started.
    EXPECT_NE(status, 0);
    EXPECT_FALSE(std::filesystem::exists(directory / "--workDir"));
    std::filesystem::remove_all(directory);
}

}  // namespace
