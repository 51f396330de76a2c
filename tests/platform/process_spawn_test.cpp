#include "process_spawn.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <string>

#include "child_process.h"
#include "inheritable_descriptor.h"

namespace {

// The shell lists its own descriptors through a child of its own (the ":" keeps it from
// running ls in its place), so ls's directory handle is not among them.
constexpr const char* list_descriptors = "ls /proc/$$/fd; :";

TEST(SpawnProcess, HandsTheChildOnlyItsThreeStandardStreams) {
    const InheritableDescriptor inherited;
    ASSERT_TRUE(inherited.is_inheritable());
    PipeRecord output;
    ASSERT_TRUE(create_pipe(output));
    const int pid = spawn_process({"/bin/sh", "-c", list_descriptors}, {}, -1,
                                  output.write_end.descriptor(), -1, SpawnDetach::none);
    ASSERT_NE(pid, 0);
    output.write_end.close();
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_EQ(output.read_end.read(4096).str(), "0\n1\n2\n");
}

}  // namespace
