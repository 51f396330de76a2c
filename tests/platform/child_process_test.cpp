/*
 * Tests pipes and child processes together. create_pipe fills a PipeRecord with a read end and a
 * write end, available counts the bytes waiting, and reading an empty pipe returns at once. Writes
 * report failure instead of blocking or ending the program. A child gets pipe descriptors as its
 * standard streams through StartupInfo, after which the parent closes its copies of the ends it
 * handed over so the end of input and output can be seen.
 */
#include "child_process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;

/// Polls `condition` for up to five seconds.
template <typename Condition>
bool eventually(Condition condition) {
    for (int i = 0; i < 500; ++i) {
        if (condition()) {
            return true;
        }
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

TEST(Pipe, CarriesBytesAndCountsWhatWaits) {
    PipeRecord pipe;
    ASSERT_TRUE(create_pipe(pipe));
    EXPECT_EQ(pipe.read_end.available(), 0);
    EXPECT_TRUE(pipe.read_end.read(10).empty()) << "reading an empty pipe must not block";

    const Bytes data(std::string("a\0b\r\n", 5));
    ASSERT_TRUE(pipe.write_end.write(data));
    EXPECT_EQ(pipe.read_end.available(), 5);
    // A count of zero or below reads nothing and leaves the five bytes for the reads that follow.
    EXPECT_EQ(pipe.read_end.read(0), Bytes());
    EXPECT_EQ(pipe.read_end.read(-1), Bytes());
    EXPECT_EQ(pipe.read_end.read(2), Bytes(std::string("a\0", 2)));
    EXPECT_EQ(pipe.read_end.read(100), Bytes(std::string("b\r\n")));
    EXPECT_FALSE(pipe.write_end.write(Bytes()));
}

TEST(Pipe, WritingWithoutAReaderFailsInsteadOfEndingTheProgram) {
    PipeRecord pipe;
    ASSERT_TRUE(create_pipe(pipe));
    pipe.read_end.close();
    EXPECT_FALSE(pipe.write_end.write(Bytes(std::string("q\r\n"))));
}

TEST(Pipe, AFullPipeTimesOutInsteadOfBlocking) {
    PipeRecord pipe;
    ASSERT_TRUE(create_pipe(pipe));
    // One mebibyte is more than the pipe takes in while nothing reads it, so the write must give
    // up after its 200 ms. The clock check shows it did not hang.
    const Bytes big(std::string(1 << 20, 'x'));
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(pipe.write_end.write(big, 200));
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
}

TEST(Pipe, ClosedEndsReportFailure) {
    PipeEnd closed;
    // A default PipeEnd holds no descriptor, so available gives -1, unlike the 0 of an open empty
    // pipe.
    EXPECT_EQ(closed.available(), -1);
    EXPECT_FALSE(closed.close());
    EXPECT_TRUE(closed.read(1).empty());
    EXPECT_FALSE(closed.write(Bytes(std::string("x"))));
}

TEST(ChildProcess, ANeverStartedChildCountsAsRunning) {
    ChildProcess child;
    EXPECT_TRUE(child.is_running());
    EXPECT_EQ(child.id(), 0);
    EXPECT_FALSE(child.terminate());
    EXPECT_FALSE(child.start(Text("/nonexistent/program"), Text(), StartupInfo{}));
    EXPECT_TRUE(child.is_running());
}

TEST(ChildProcess, RunsWithThePipesAsItsStreamsAndHoldsOnlyItsOwnEnds) {
    PipeRecord input;
    PipeRecord output;
    ASSERT_TRUE(create_pipe(input));
    ASSERT_TRUE(create_pipe(output));
    ChildProcess child;
    // cat ends only when no process holds the input's write end, the shell around it
    // included: the program's ends must not leak into the child.
    ASSERT_TRUE(
        child.start(Text("sh -c \"cat; pwd >&2\""), Text("/tmp"),
                    StartupInfo{0, input.read_end.descriptor(), output.write_end.descriptor(),
                                output.write_end.descriptor()}));
    input.read_end.close();
    output.write_end.close();
    EXPECT_TRUE(child.is_running());
    ASSERT_TRUE(input.write_end.write(Bytes(std::string("hello\n"))));
    input.write_end.close();  // the end of its input ends the child

    std::string received;
    ASSERT_TRUE(eventually([&] {
        received += output.read_end.read(4096).str();
        return !child.is_running() && output.read_end.available() <= 0;
    }));
    EXPECT_EQ(received, "hello\n/tmp\n");
}

TEST(ChildProcess, TerminateEndsIt) {
    ChildProcess child;
    ASSERT_TRUE(child.start(Text("sleep 30"), Text(), StartupInfo{}));
    EXPECT_GT(child.id(), 0);
    EXPECT_TRUE(child.terminate());
    EXPECT_TRUE(eventually([&] { return !child.is_running(); }));
    EXPECT_FALSE(child.terminate());
}

}  // namespace
