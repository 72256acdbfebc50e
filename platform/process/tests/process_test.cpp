// Program start and the restart's arguments.
#include "platform/process/process.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include "testkit/testkit.h"

namespace platform::process {
namespace {

// Each case pairs an argv with the arguments expected from ReloadArguments: the flag is added only
// when it is absent after argv[0].
TEST(Restart, ReloadFlagIsAddedOnce) {
  const struct {
    std::vector<const char*> argv;
    std::vector<std::string> expected;
  } cases[] = {
      {{"timepiece"}, {"timepiece", "-rx"}},
      {{"timepiece", "-rx"}, {"timepiece", "-rx"}},
      {{"attiscope", "-x", "-rx", "-y"}, {"attiscope", "-x", "-rx", "-y"}},
      {{"-rx"}, {"-rx", "-rx"}},  // the program's own name is not the flag
  };
  for (const auto& c : cases) EXPECT_EQ(ReloadArguments(int(c.argv.size()), c.argv.data()), c.expected) << c.argv[0];
}

TEST(Spawn, RunsInTheGivenDirectoryWithItsArguments) {
  testkit::ScratchDir dir;
  testkit::MakeDirectory(dir / "work");
  const int pid =
      Spawn("/bin/sh", {"sh", "-c", "pwd > out.txt; echo \"$1\" >> out.txt", "sh", "one two"}, dir / "work");
  ASSERT_GT(pid, 0);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_EQ(testkit::ReadFile(dir / "work/out.txt"), dir / "work\none two\n");
  // A program that cannot be started gives -1.
  EXPECT_EQ(Spawn("/nonexistent/program", {"x"}), -1);
}

}  // namespace
}  // namespace platform::process
