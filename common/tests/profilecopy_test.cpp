// The private profile copy of the display programs: refreshed by its thread from what the
// hub sends (a fake one here, over loopback in a network namespace of the test's own), and
// left as it was while the library's lock is held elsewhere.
#include "common/profilecopy.h"

#include <gtest/gtest.h>

#include <future>

#include "common/log.h"
#include "common/nodelink.h"
#include "common/resource.h"
#include "testkit/fakehub.h"
#include "testkit/netns.h"
#include "testkit/testkit.h"

namespace common {
namespace {

using namespace std::chrono_literals;
constexpr int16_t kNode = 16;
constexpr uint16_t kPort = 9025;

TEST(ProfileCopy, FollowsTheHubsProfileAndSkipsWhenItsLockIsHeld) {
  testkit::RunIsolated([] {
    if (!testkit::EnterOwnNetworkNamespace()) GTEST_SKIP() << "no network namespace here";
    testkit::ScratchDir dir;
    OpenLog("Copy.log");
    testkit::FakeHub hub;
    ASSERT_TRUE(testkit::ConnectNode(hub, kNode, kPort));

    // The thread refreshes the copy by itself.
    ProfileCopier periodic;
    EXPECT_EQ(periodic.Profile().ProfileId, -1);  // none until the first copy
    EXPECT_EQ(periodic.LastProfileId(), -1);
    periodic.Start();
    AircraftProfile sent{};
    sent.ProfileId = 104;
    sent.V1 = 142;
    hub.SendProfile(kPort, sent);
    ASSERT_TRUE(testkit::WaitUntil([&] { return periodic.Profile().ProfileId == 104; }, 5s));
    EXPECT_EQ(periodic.Profile().V1, 142);
    EXPECT_EQ(periodic.LastProfileId(), 104);

    // The library has a newer profile, but another thread holds its lock past the wait:
    // the copy is skipped and the last good one stays.
    const auto libraryHas = [](int id) {
      return testkit::WaitUntil(
          [id] {
            AircraftProfile p{};
            return GetProfileCopy(&p, sizeof p) && p.ProfileId == id;
          },
          5s);
    };
    ProfileCopier manual;
    EXPECT_TRUE(manual.CopyNow());
    sent.ProfileId = 105;
    hub.SendProfile(kPort, sent);
    ASSERT_TRUE(libraryHas(105));
    ASSERT_TRUE(GetResource(ProfileMutex, "ProfileCopyTest"));
    EXPECT_FALSE(std::async(std::launch::async, [&] { return manual.CopyNow(); }).get());
    ReleaseResource(ProfileMutex, "ProfileCopyTest");
    EXPECT_EQ(manual.Profile().ProfileId, 104);
    EXPECT_TRUE(manual.CopyNow());
    EXPECT_EQ(manual.Profile().ProfileId, 105);

    // A profile of none (-1) is copied but not taken as the last one seen.
    sent.ProfileId = -1;
    hub.SendProfile(kPort, sent);
    ASSERT_TRUE(libraryHas(-1));
    EXPECT_TRUE(manual.CopyNow());
    EXPECT_EQ(manual.Profile().ProfileId, -1);
    EXPECT_EQ(manual.LastProfileId(), 105);
    StopUdp();
  });
}

}  // namespace
}  // namespace common
