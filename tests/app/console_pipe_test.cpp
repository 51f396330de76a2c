/*
 * Tests ConsolePipe by starting real shell commands as the child, writing to its input and reading
 * back what it prints. Output arrives asynchronously, so each test polls with short sleeps until
 * enough bytes have come or a deadline passes. `cat` echoes bytes unchanged, so what a test reads
 * back is exactly what `write_line` or `write_text` sent. The tests cover empty and zero-byte
 * input, a console that never started or whose child ended, copies sharing one set of pipes, and
 * which descriptors the child holds.
 */
#include "console_pipe.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "inheritable_descriptor.h"

namespace {

using namespace std::chrono_literals;

// close() shuts the child's input before terminating it; plain cat could end on that
// end of input first, and terminating an ended child rightly fails.
constexpr const char* kEchoThenStay = R"(sh -c "cat; exec sleep 30")";

/// Everything the console prints within `limit`, read the way the console reader reads.
std::string collect(const ConsolePipe& console, std::size_t wanted_size,
                    std::chrono::milliseconds limit = 5s) {
    // The loop stops at `wanted_size` bytes or at the deadline. With `wanted_size` 0 it never
    // calls `read_all`, so nothing waiting in the pipe is consumed.
    std::string received;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (received.size() < wanted_size && std::chrono::steady_clock::now() < deadline) {
        received += console.read_all().str();
        std::this_thread::sleep_for(5ms);
    }
    return received;
}

// `write_line` appends CRLF unless the line already ends in "\r\n". A lone "\n" or "\r" still gets
// one, so "lf only\n" becomes "lf only\n\r\n".
TEST(ConsolePipe, WriteLineEndsEveryLineWithExactlyOneCrLf) {
    struct Case {
        std::string line;
        std::string written;
    };
    const Case cases[] = {
        {"q", "q\r\n"},
        {"already\r\n", "already\r\n"},
        {"", "\r\n"},
        {"lf only\n", "lf only\n\r\n"},
        {"cr only\r", "cr only\r\r\n"},
    };
    for (const Case& c : cases) {
        ConsolePipe console;
        ASSERT_TRUE(console.start(Text("cat")));
        EXPECT_TRUE(console.write_line(Text(c.line)));
        EXPECT_EQ(collect(console, c.written.size()), c.written) << c.line;
        console.close();
    }
}

TEST(ConsolePipe, EmptyWritesAndReadsWithNothingWaitingGiveEmptyResults) {
    ConsolePipe console;
    ASSERT_TRUE(console.start(Text("cat")));
    // Empty writes report failure even while the child runs. A started console with nothing
    // waiting reports 0 available, where an unstarted one reports -1.
    EXPECT_FALSE(console.write(Bytes()));
    EXPECT_FALSE(console.write_text(Text()));
    EXPECT_EQ(console.available(), 0);
    EXPECT_TRUE(console.read(10).empty());
    EXPECT_TRUE(console.read_all_text().empty());

    ASSERT_TRUE(console.write_text(Text("abc")));
    // Reads nothing, so "abc" stays in the pipe for the reads below.
    ASSERT_EQ(collect(console, 0, 0ms), "");
    // This waits up to 500 × 5 ms = 2.5 s for all three echoed bytes, so `read_text(2)` finds
    // them.
    for (int i = 0; i < 500 && console.available() < 3; ++i) {
        std::this_thread::sleep_for(5ms);
    }
    // Zero and negative counts leave the bytes in place: `read_text(2)` still gets "ab".
    EXPECT_TRUE(console.read(0).empty());
    EXPECT_TRUE(console.read(-1).empty());
    EXPECT_EQ(console.read_text(2), Text("ab"));
    EXPECT_EQ(console.read_all_text(), Text("c"));
    console.close();
}

TEST(ConsolePipe, TextEndsAtAZeroByteAndTheRestOfTheChunkIsLost) {
    ConsolePipe console;
    // printf emits a, zero byte, b, newline, m, o, r, e: eight bytes, the count waited for below.
    ASSERT_TRUE(console.start(Text(R"(printf "a\000b\nmore")")));
    for (int i = 0; i < 500 && console.available() < 8; ++i) {
        std::this_thread::sleep_for(5ms);
    }
    EXPECT_EQ(console.read_all_text(), Text("a"));
    EXPECT_EQ(console.available(), 0);
}

TEST(ConsolePipe, AConsoleThatNeverStartedCountsAsRunningAndTakesNothing) {
    ConsolePipe console;
    EXPECT_TRUE(console.is_running());
    EXPECT_EQ(console.available(), -1);
    EXPECT_FALSE(console.write_line(Text("q")));

    // After a failed start, `write_line` must fail within a second rather than block on a pipe
    // nobody reads.
    EXPECT_FALSE(console.start(Text("/nonexistent/cmd.exe")));
    EXPECT_TRUE(console.is_running());
    EXPECT_TRUE(console.read_all_text().empty());
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(console.write_line(Text("q"))) << "no one reads: the write must fail";
    EXPECT_LT(std::chrono::steady_clock::now() - started, 1s);
}

TEST(ConsolePipe, AnEndedChildStopsRunningAndWritesFail) {
    ConsolePipe console;
    // `true` exits at once; the loop allows 2.5 s for that to be seen.
    ASSERT_TRUE(console.start(Text("true")));
    for (int i = 0; i < 500 && console.is_running(); ++i) {
        std::this_thread::sleep_for(5ms);
    }
    EXPECT_FALSE(console.is_running());
    EXPECT_FALSE(console.write_line(Text("q")));
}

TEST(ConsolePipe, CopiesShareThePipesAndDestroyDropsOnlyOneShare) {
    ConsolePipe console;
    // The child must outlive `close` at the end, so plain `cat` is not used.
    ASSERT_TRUE(console.start(Text(kEchoThenStay)));
    ConsolePipe copy = console.copy();
    console.destroy();
    EXPECT_FALSE(console.write_line(Text("gone")));
    ASSERT_TRUE(copy.write_line(Text("shared")));
    EXPECT_EQ(collect(copy, 8), "shared\r\n");
    EXPECT_TRUE(copy.close());
}

TEST(ConsolePipe, OperationsWithoutMeaningForAPipeGiveTheirFailedResults) {
    ConsolePipe console;
    ASSERT_TRUE(console.start(Text(kEchoThenStay)));
    EXPECT_EQ(console.position(), -1);
    EXPECT_FALSE(console.seek(1, 0));
    EXPECT_EQ(console.std_input_handle(), 0);
    EXPECT_EQ(console.std_output_handle(), 1);
    EXPECT_EQ(console.std_error_handle(), 2);
    EXPECT_TRUE(console.close());
    EXPECT_FALSE(console.write_line(Text("closed")));
}

TEST(ConsolePipe, TheCommandInTheConsoleHoldsOnlyItsStandardStreams) {
    const InheritableDescriptor inherited;
    ASSERT_TRUE(inherited.is_inheritable());
    ConsolePipe console;
    ASSERT_TRUE(console.start(text_literal("cmd.exe")));
    // Where ffmpeg runs in mode 1: a shell the console host starts. Its list is printed
    // between two markers that the host's echo of the line does not hold.
    ASSERT_TRUE(console.write_line(
        Text(R"(printf '%s-fds\n' begin; ls /proc/$$/fd; printf '%s-fds\n' end)")));
    // The shell expands "%s-fds" with "begin", so "begin-fds" appears only in the shell's output
    // and never in the echoed command line.
    const std::string begin = "begin-fds\n";
    std::string output;
    for (int i = 0; i < 1000 && output.find("end-fds") == std::string::npos; ++i) {
        output += console.read_all().str();
        std::this_thread::sleep_for(5ms);
    }
    console.close();
    // The text between the first "begin-fds\n" and "end-fds" is the child's descriptor list; the
    // inheritable descriptor must not appear in it.
    const std::size_t first = output.find(begin);
    ASSERT_NE(first, std::string::npos) << output;
    EXPECT_EQ(output.substr(first + begin.size(), output.find("end-fds") - first - begin.size()),
              "0\n1\n2\n");
}

}  // namespace
