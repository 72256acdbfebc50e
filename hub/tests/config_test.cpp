/*
 * Tests the hub's readers for its configuration file and its node information file, and the lookup
 * of node names. Each case writes its input file into a scratch directory and calls the reader. It
 * then checks the global options, the hub IP text or the client table, and the log for the message
 * an error leaves. SetUp opens the log and resets those globals first, so every case starts from
 * the same defaults.
 */
#include <gtest/gtest.h>

#include "common/log.h"
#include "hub/hub.h"
#include "hub/server.h"
#include "testkit/testkit.h"

namespace {

class HubConfigTest : public ::testing::Test {
 protected:
  // The options, IP text and client table are globals that outlive a test; without this reset, a
  // value set by an earlier case would show up in the next.
  void SetUp() override {
    common::OpenLog("QelMgr.log");
    hub::Options = hub::HubOptions{};
    hub::HubIpText = "0.0.0.0";
    for (auto& c : hub::ClientTable) c = hub::ClientRecord{};
  }
  std::string Log() const { return testkit::ReadFile(dir / "QelMgr.log"); }
  testkit::ScratchDir dir;
};

TEST_F(HubConfigTest, KeysAndValuesAreReadInAnyCase) {
  testkit::WriteFile(dir / "QelCom.cfg",
                     "//\n"  // a comment of one word must not take the next line's key
                     "IPADDRESS 192.168.1.5\r\n"
                     "// window place\n"
                     "xloc 300\n"
                     "debug Console\n"
                     "debug keys\n");
  ASSERT_TRUE(hub::ReadConfig());
  EXPECT_EQ(hub::HubIpText, "192.168.1.5");
  EXPECT_EQ(hub::Options.xloc, 300);
  EXPECT_EQ(hub::Options.yloc, 20);  // a file that does not set it
  EXPECT_TRUE(hub::Options.console);
  EXPECT_FALSE(hub::Options.alarms);
}

TEST_F(HubConfigTest, UnknownKeyEndsTheReading) {
  testkit::WriteFile(dir / "QelCom.cfg", "xloc 5\nipmask 255.0.0.0\nyloc 7\n");
  ASSERT_TRUE(hub::ReadConfig());
  EXPECT_EQ(hub::Options.xloc, 5);
  // Still 20 because reading stopped at ipmask, before "yloc 7". A file that is read gives 20,
  // while no file at all keeps 15.
  EXPECT_EQ(hub::Options.yloc, 20);
  EXPECT_NE(Log().find("Unknown symbol in configuration file QelCom.cfg: ipmask\n"), std::string::npos) << Log();
}

TEST_F(HubConfigTest, NoFileKeepsTheDefaultPlace) {
  EXPECT_FALSE(hub::ReadConfig());
  EXPECT_EQ(hub::Options.xloc, 10);
  EXPECT_EQ(hub::Options.yloc, 15);
  EXPECT_EQ(hub::HubIpText, "0.0.0.0");
}

TEST_F(HubConfigTest, NodeInfoBlocksUntilABadNode) {
  testkit::WriteFile(dir / "NodeInfo.txt",
                     "node 3\nxloc 100\nend\n"
                     "node 16\nXLOC 250\nend\n"
                     "node 25\nxloc 9\nend\n"
                     "node 4\nxloc 400\nend\n");
  // Node 16's upper-case XLOC is accepted. Node 25 is refused, as NodeName(25) below is too, and
  // reading stops there.
  hub::ReadNodeInfo();
  EXPECT_EQ(hub::ClientTable[3].DisplayX, 100);
  EXPECT_EQ(hub::ClientTable[16].DisplayX, 250);
  EXPECT_EQ(hub::ClientTable[4].DisplayX, 0);  // after the bad block nothing is read
  EXPECT_NE(Log().find("Invalid node id in NodeInfo.txt \"25\"."), std::string::npos);
}

TEST_F(HubConfigTest, NodeInfoEndingInsideABlockIsReported) {
  testkit::WriteFile(dir / "NodeInfo.txt", "node 6\nxloc 10\n");
  hub::ReadNodeInfo();
  EXPECT_EQ(hub::ClientTable[6].DisplayX, 10);
  EXPECT_NE(Log().find("Unexpected EOF in Node Information File"), std::string::npos);
}

// Ids 1 and 24 have names, while 0 and 25 both give "Invalid".
TEST(NodeNameTest, NamesAndInvalidIds) {
  EXPECT_STREQ(hub::NodeName(14), "FSX");
  EXPECT_STREQ(hub::NodeName(24), "CDU Left");
  EXPECT_STREQ(hub::NodeName(1), "Simulator");
  EXPECT_STREQ(hub::NodeName(0), "Invalid");
  EXPECT_STREQ(hub::NodeName(25), "Invalid");
}

}  // namespace
