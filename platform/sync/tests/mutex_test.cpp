/*
 * Checks named and local mutexes across threads and forked processes. The tests cover sharing one
 * lock under a single name, separating names by prefix, recursion and refusal of release by a
 * non-owner, timeouts against another process, an owner killed while holding the lock being
 * reported as abandoned, and removal of the segment by its last user.
 */
#include "platform/sync/mutex.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <thread>

#include "testkit/testkit.h"

using platform::sync::Mutex;
using platform::sync::WaitResult;
using namespace std::chrono_literals;

namespace {

class NamedMutexTest : public ::testing::Test {
 protected:
  testkit::ScratchDir dir;
};

TEST_F(NamedMutexTest, SecondOpenFindsTheFirstAndSharesTheLock) {
  // Starts true so that the test proves OpenNamed sets it to false.
  bool existed = true;
  auto first = Mutex::OpenNamed("DATAMUTEX", &existed);
  ASSERT_TRUE(first);
  EXPECT_FALSE(existed);
  auto second = Mutex::OpenNamed("DATAMUTEX", &existed);
  ASSERT_TRUE(second);
  EXPECT_TRUE(existed);

  ASSERT_EQ(first->Wait(), WaitResult::Acquired);
  WaitResult other = WaitResult::Failed;
  // The wait runs on another thread because the owning thread would simply take the recursive lock
  // again.
  std::thread([&] { other = second->Wait(100ms); }).join();
  EXPECT_EQ(other, WaitResult::TimedOut);
  EXPECT_TRUE(first->Release());
  // The release is made on the same thread that acquired the lock, since a release from any other
  // thread is refused.
  std::thread([&] {
    other = second->Wait(100ms);
    second->Release();
  }).join();
  EXPECT_EQ(other, WaitResult::Acquired);
}

TEST_F(NamedMutexTest, PrefixKeepsNamesApart) {
  auto a = Mutex::OpenNamed("XMTMUTEX");
  ASSERT_TRUE(a);
  // Changing the prefix mid-process makes the same name map to a different shared-memory object,
  // so b finds nothing already there.
  setenv("QEL_SYNC_PREFIX", "another_run_", 1);
  bool existed = true;
  auto b = Mutex::OpenNamed("XMTMUTEX", &existed);
  ASSERT_TRUE(b);
  EXPECT_FALSE(existed);
  ::unlink(("/dev/shm" + platform::sync::SystemObjectName("XMTMUTEX")).c_str());
}

TEST_F(NamedMutexTest, OwnerMayTakeItAgainButOthersMayNotReleaseIt) {
  auto m = Mutex::OpenNamed("FLIGHTMUTEX");
  ASSERT_TRUE(m);
  ASSERT_EQ(m->Wait(), WaitResult::Acquired);
  // The owner's second Wait succeeds, so two Releases are needed before the lock is free.
  ASSERT_EQ(m->Wait(10ms), WaitResult::Acquired);  // recursive for its owner
  bool released = true;
  // The release from another thread is refused, and the lock stays held.
  std::thread([&] { released = m->Release(); }).join();
  EXPECT_FALSE(released);
  EXPECT_TRUE(m->Release());
  EXPECT_TRUE(m->Release());
  EXPECT_FALSE(m->Release());  // not held any more
}

TEST_F(NamedMutexTest, LockHeldByAnotherProcessTimesOut) {
  pid_t child = testkit::ForkChild([](const auto& ready) {
    auto m = Mutex::OpenNamed("PROFILEMUTEX");
    if (!m || m->Wait() != WaitResult::Acquired) std::_Exit(3);
    ready();
    pause();  // held until killed
  });
  auto m = Mutex::OpenNamed("PROFILEMUTEX");
  ASSERT_TRUE(m);
  // The child holds the lock in another process, so this wait can only time out.
  EXPECT_EQ(m->Wait(200ms), WaitResult::TimedOut);
  kill(child, SIGKILL);
  testkit::WaitChild(child);
}

TEST_F(NamedMutexTest, OwnerKilledWhileHoldingHandsTheLockOnAsAbandoned) {
  pid_t child = testkit::ForkChild([](const auto& ready) {
    auto m = Mutex::OpenNamed("DATAMUTEX");
    if (!m || m->Wait() != WaitResult::Acquired) std::_Exit(3);
    ready();
    pause();
  });
  kill(child, SIGKILL);
  // 128 + SIGKILL is the status WaitChild is expected to report for a child killed while holding
  // the lock.
  EXPECT_EQ(testkit::WaitChild(child), 128 + SIGKILL);

  auto m = Mutex::OpenNamed("DATAMUTEX");
  ASSERT_TRUE(m);
  // The robust mutex reports the dead owner, and the waiter then owns the lock after it has been
  // marked consistent.
  EXPECT_EQ(m->Wait(1s), WaitResult::Abandoned);
  EXPECT_TRUE(m->Release());
  // The next taker, in another process, gets a plain, working lock.
  pid_t next = testkit::ForkChild([](const auto&) {
    auto again = Mutex::OpenNamed("DATAMUTEX");
    // Exit 0 only if a fresh process can open, take and release the lock normally.
    std::_Exit(again && again->Wait(1s) == WaitResult::Acquired && again->Release() ? 0 : 4);
  });
  EXPECT_EQ(testkit::WaitChild(next), 0);
}

TEST_F(NamedMutexTest, TheLastUserToCloseItRemovesItFromTheSystem) {
  const std::string object = "/dev/shm" + platform::sync::SystemObjectName("DATAMUTEX");
  auto first = Mutex::OpenNamed("DATAMUTEX");
  auto second = Mutex::OpenNamed("DATAMUTEX");
  ASSERT_TRUE(first && second);
  // second still holds its shared flock, so first's exclusive probe fails and the name is kept.
  first.reset();
  EXPECT_TRUE(std::filesystem::exists(object)) << "removed while still in use";

  // Another program that has it open keeps it, even when it is killed and cannot close it.
  pid_t child = testkit::ForkChild([](const auto& ready) {
    auto m = Mutex::OpenNamed("DATAMUTEX");
    if (!m) std::_Exit(3);
    ready();
    pause();
  });
  // The child's shared flock keeps the name in place.
  second.reset();
  EXPECT_TRUE(std::filesystem::exists(object));
  // The kernel closes the child's descriptor and drops its flock, but no destructor runs, so the
  // name stays behind.
  kill(child, SIGKILL);
  testkit::WaitChild(child);

  // The next run takes over what the killed one left, and removes it when it is done.
  bool existed = false;
  auto next = Mutex::OpenNamed("DATAMUTEX", &existed);
  ASSERT_TRUE(next);
  // The name left by the killed child is found and reused.
  EXPECT_TRUE(existed);
  EXPECT_EQ(next->Wait(1s), WaitResult::Acquired);
  EXPECT_TRUE(next->Release());
  next.reset();
  // next was the only user left, so its destructor took the exclusive lock and removed the name.
  EXPECT_FALSE(std::filesystem::exists(object));
  auto fresh = Mutex::OpenNamed("DATAMUTEX", &existed);
  ASSERT_TRUE(fresh);
  EXPECT_FALSE(existed);
}

TEST(LocalMutexTest, ThreadThatDiesHoldingItAbandonsIt) {
  auto m = Mutex::CreateLocal();
  ASSERT_TRUE(m);
  // The thread ends while holding the lock, which the robust mutex treats like a dead owner.
  std::thread([&] { ASSERT_EQ(m->Wait(), WaitResult::Acquired); }).join();
  EXPECT_EQ(m->Wait(1s), WaitResult::Abandoned);
  EXPECT_TRUE(m->Release());
  // Once released after the abandonment, the lock behaves as a plain lock again.
  EXPECT_EQ(m->Wait(1s), WaitResult::Acquired);
  EXPECT_TRUE(m->Release());
}

}  // namespace
