/*
 * Checks the class lock across forked children. The tests show that the lock is refused while
 * another process holds it, that it is freed when the holder is killed, that a restarting copy can
 * wait for it, and that it is not passed on through exec.
 */
#include "platform/instance/instance.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>

#include "testkit/testkit.h"

namespace {

TEST(InstanceTest, SecondCopyIsRefusedUntilTheFirstEnds) {
  testkit::ScratchDir dir;
  EXPECT_FALSE(platform::instance::IsRunning("Timepiece"));

  // The child exits with 3 if it cannot take the lock, then pauses and keeps the lock until it is
  // killed.
  pid_t first = testkit::ForkChild([](const auto& ready) {
    if (!platform::instance::Acquire("Timepiece")) std::_Exit(3);
    ready();
    pause();
  });
  EXPECT_TRUE(platform::instance::IsRunning("Timepiece"));
  // Refused because a different process holds the lock, not this one.
  EXPECT_FALSE(platform::instance::Acquire("Timepiece"));
  EXPECT_FALSE(platform::instance::IsRunning("Attiscope"));

  // SIGKILL runs no cleanup, so the lock is released only because the process ended.
  kill(first, SIGKILL);
  testkit::WaitChild(first);
  EXPECT_FALSE(platform::instance::IsRunning("Timepiece"));
  EXPECT_TRUE(platform::instance::Acquire("Timepiece"));
  EXPECT_TRUE(platform::instance::Acquire("Timepiece"));  // again in the same process
  EXPECT_TRUE(platform::instance::IsRunning("Timepiece"));
}

TEST(InstanceTest, WaitingTakesTheLockOnceTheOtherCopyEnds) {
  testkit::ScratchDir dir;
  // The child blocks reading this pipe, so the test decides when the old copy lets go.
  int endNow[2];
  ASSERT_EQ(pipe(endNow), 0);
  pid_t old = testkit::ForkChild([&](const auto& ready) {
    close(endNow[1]);
    if (!platform::instance::Acquire("Timepiece")) std::_Exit(3);
    ready();
    char go;
    if (read(endNow[0], &go, 1) != 1) std::_Exit(4);  // held until the test says so
    usleep(100000);                                   // the old copy of a restart, ending a moment later
  });
  close(endNow[0]);
  // A zero wait still makes exactly one attempt, because the deadline is checked after each try.
  EXPECT_FALSE(platform::instance::AcquireWaiting("Timepiece", std::chrono::milliseconds(0)));
  EXPECT_FALSE(platform::instance::AcquireWaiting("Timepiece", std::chrono::milliseconds(200)));
  ASSERT_EQ(write(endNow[1], "x", 1), 1);
  close(endNow[1]);
  // The child ends about 100 ms after the write, and the 50 ms polling picks up the freed lock
  // well within 10 s.
  EXPECT_TRUE(platform::instance::AcquireWaiting("Timepiece", std::chrono::seconds(10)));
  EXPECT_EQ(testkit::WaitChild(old), 0);
}

TEST(InstanceTest, LockIsNotInheritedByProgramsWeStart) {
  testkit::ScratchDir dir;
  ASSERT_TRUE(platform::instance::Acquire("Hubkeeper"));
  // A started program (fork + exec) must not hold its parent's lock once the parent is
  // gone; the descriptor is close-on-exec.
  std::string lockPath = platform::instance::LockFilePath("Hubkeeper");
  pid_t child = fork();
  if (child == 0) {
    // After exec, $$ is this child's own pid, so the shell lists its own descriptors and exits 1
    // if any of them points at a qel- file.
    execl("/bin/sh", "sh", "-c", "ls -l /proc/$$/fd | grep -c qel- >/dev/null && exit 1; exit 0",
          static_cast<char*>(nullptr));
    // Runs only when execl fails, giving a status the test does not expect.
    _exit(5);
  }
  EXPECT_EQ(testkit::WaitChild(child), 0) << lockPath;
}

}  // namespace
