/*
 * Tests the lock layer's handles: named in-process locks from RegisterResource and cross-process
 * locks from OpenSystemResource. The file checks that each one is recursive for its owning thread
 * and that a release from another thread fails. It also checks that a wait on a held lock gives up
 * after about 2.5 s, and that a lock left by a killed process can be taken again. Every failure
 * must write the caller's name to Locks.log, which each test reads back through the fixture.
 */
#include "common/resource.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <thread>

#include "common/log.h"
#include "testkit/testkit.h"

using namespace common;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

// Each test gets its own scratch directory and log, so one test's log lines never show up in
// another's checks.
class ResourceTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(OpenLog("Locks.log")); }
  std::string Log() const { return testkit::ReadFile(dir / "Locks.log"); }
  testkit::ScratchDir dir;
};

TEST_F(ResourceTest, RegisteredLockIsLoggedRecursiveAndOwnedByItsThread) {
  ResourceHandle h = RegisterResource("NAVMutex");
  EXPECT_NE(Log().find("  NAVMutex has been registered\n"), std::string::npos);
  ASSERT_TRUE(GetResource(h, "Test"));
  // A second take by the same thread must succeed, which only a recursive lock allows; the two
  // releases below balance the two takes.
  ASSERT_TRUE(GetResource(h, "Test"));
  bool releasedByOther = true;
  std::thread([&] { releasedByOther = ReleaseResource(h, "Intruder"); }).join();
  EXPECT_FALSE(releasedByOther);
  EXPECT_NE(Log().find("ReleaseResource() - Error. Caller: Intruder\n"), std::string::npos);
  EXPECT_TRUE(ReleaseResource(h, "Test"));
  EXPECT_TRUE(ReleaseResource(h, "Test"));
}

TEST_F(ResourceTest, HeldByAnotherThreadTheWaitGivesUpAfter2500ms) {
  ResourceHandle h = RegisterResource("Traffic");
  std::atomic<bool> held{false}, letGo{false};
  std::thread holder([&] {
    // Held until the waiter has given up, however slowly this machine runs.
    ResourceLock lock(h, "Holder");
    held = true;
    while (!letGo) std::this_thread::sleep_for(1ms);
  });
  while (!held) std::this_thread::sleep_for(1ms);
  const auto start = Clock::now();
  EXPECT_FALSE(GetResource(h, "FreshenCopy"));
  const auto waited = Clock::now() - start;
  letGo = true;
  holder.join();
  // The check uses 2400 ms, which leaves 100 ms of slack below the 2.5 s wait for timer
  // granularity.
  EXPECT_GE(waited, 2400ms);
  EXPECT_NE(Log().find("GetResource() - Mutex wait timed out. Caller: FreshenCopy\n"), std::string::npos);
  // Once the holder is gone the lock is free again.
  EXPECT_TRUE(GetResource(h, "After"));
  EXPECT_TRUE(ReleaseResource(h, "After"));
}

TEST_F(ResourceTest, SystemLockHeldByAnotherProcessMakesGetResourceFail) {
  bool existed = true;
  ResourceHandle h = OpenSystemResource("DATAMUTEX", &existed);
  ASSERT_NE(h, nullptr);
  // The flag is false because this process creates the system lock before the child opens it.
  EXPECT_FALSE(existed);
  pid_t child = testkit::ForkChild([](const auto& ready) {
    ResourceHandle theirs = OpenSystemResource("DATAMUTEX");
    if (!theirs || !GetResource(theirs, "Child")) std::_Exit(3);
    ready();
    // The child signals ready only once it holds the lock, then sleeps until it is killed; it
    // exits with code 3 if it cannot take the lock.
    pause();
  });
  const auto start = Clock::now();
  EXPECT_FALSE(GetResource(h, "GetUDPMsg"));
  EXPECT_GE(Clock::now() - start, 2400ms);
  EXPECT_NE(Log().find("Caller: GetUDPMsg\n"), std::string::npos);
  kill(child, SIGKILL);
  testkit::WaitChild(child);
}

TEST_F(ResourceTest, KilledOwnerDoesNotDeadlockTheNextTaker) {
  ResourceHandle h = OpenSystemResource("FLIGHTMUTEX");
  ASSERT_NE(h, nullptr);
  pid_t child = testkit::ForkChild([](const auto& ready) {
    ResourceHandle theirs = OpenSystemResource("FLIGHTMUTEX");
    if (!theirs || !GetResource(theirs, "Child")) std::_Exit(3);
    ready();
    pause();
  });
  // The child is killed while it holds the lock, which leaves the lock abandoned rather than
  // released.
  kill(child, SIGKILL);
  testkit::WaitChild(child);
  ASSERT_TRUE(GetResource(h, "GetFlightPlanCopy"));
  EXPECT_NE(Log().find("FLIGHTMUTEX was abandoned by its owner. Caller: GetFlightPlanCopy"), std::string::npos);
  EXPECT_TRUE(ReleaseResource(h, "GetFlightPlanCopy"));  // released as normal
  std::thread([&] {
    EXPECT_TRUE(GetResource(h, "OtherThread"));
    EXPECT_TRUE(ReleaseResource(h, "OtherThread"));
  }).join();
}

TEST_F(ResourceTest, NullHandles) {
  EXPECT_FALSE(ReleaseResource(nullptr, "Nobody"));
  EXPECT_NE(Log().find("Caller: Nobody"), std::string::npos);
  // The death-test child exits with the low byte of 9191, which is 9191 & 0xff = 231. Its log line
  // is written to the shared file before it exits.
  EXPECT_EXIT(GetResource(nullptr, "Nobody"), ::testing::ExitedWithCode(9191 & 0xff), "");
  EXPECT_NE(Log().find("GetResource() - Null Mutex. Caller: Nobody\n"), std::string::npos);
}

}  // namespace
