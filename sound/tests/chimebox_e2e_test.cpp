// The sound program in the suite: simhost flying level at 8000 ft near Colorado Springs,
// hubkeeper and orvane in a network namespace of the test's own, and chimebox beside them
// with the recording audio backend. A climb through a configured altitude plays its sound
// once, in a child; an MP3 sound due at a run time starts the configured player, and
// closing the master ends that child and its player.
#include <gtest/gtest.h>
#include <signal.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/instance/instance.h"
#include "testkit/cast.h"
#include "testkit/netns.h"
#include "testkit/process.h"
#include "testkit/simcontrol.h"
#include "testkit/testkit.h"

using namespace std::chrono_literals;
using testkit::Process;
using testkit::WaitUntil;
namespace fs = std::filesystem;

namespace {

constexpr auto kTimeout = 90s;
constexpr uint32_t kMcpAltitude = 0x07D4;  // metres x 65536

int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

bool Running(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return false;
  const auto close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z';
}

class ChimeboxE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testkit::EnterOwnNetworkNamespace()) GTEST_SKIP() << "no network namespace here";
    cast = std::make_unique<testkit::CommonCast>(dir, testkit::CastPrograms{SIMHOST_PATH, HUBKEEPER_PATH, ORVANE_PATH});
    ASSERT_TRUE(cast->StartAll());

    // The sound folder: a spoken wave under a name with a blank, an "MP3" the stand-in
    // player never reads, and the player, which lists its arguments and its pid.
    testkit::MakeDirectory(Folder());
    fs::copy_file(SOUND_DIR "/1000ft.wav", Folder() + "/climb sound.wav");
    testkit::WriteFile(Folder() + "/music.mp3", "not really music");
    testkit::WriteFile(Folder() + "/player.sh",
                       "#!/bin/sh\n"
                       "{ echo \"$$\"; for a in \"$@\"; do echo \"$a\"; done; } > \"$0.args.tmp\"\n"
                       "mv \"$0.args.tmp\" \"$0.args\"\n"
                       "exec sleep 600\n");
    fs::permissions(Folder() + "/player.sh", fs::perms::owner_all);
    testkit::WriteFile(Folder() + "/chimebox.cfg",
                       "// loopback only\nip 127.0.0.1\nmask 255.0.0.0\n"
                       "sndplayer " +
                           Folder() +
                           "/player.sh\n"
                           "snddef\n sndname Climb\n sndfile climb sound.wav\n"
                           " sndalt 8300\n snddir up\nsndend\n"
                           "snddef\n sndname Music\n sndfile music.mp3\n sndtime 12\nsndend\n");
    setenv("QEL_AUDIO_RECORD", Played().c_str(), 1);
    setenv("QEL_HEADLESS", "1", 1);
    chimebox = std::make_unique<Process>(CHIMEBOX_PATH, std::vector<std::string>{}, Folder());
    unsetenv("QEL_AUDIO_RECORD");
    ASSERT_TRUE(WaitUntil([&] { return Contains(Log(), "Connected to Hubkeeper"); }, kTimeout))
        << testkit::ReadFile(Log());
    // The hub's launcher sees it running, and starts no second one.
    EXPECT_TRUE(platform::instance::IsRunning("chimebox"));
  }
  void TearDown() override {
    chimebox.reset();
    cast.reset();
  }

  std::string Folder() const { return dir / "snd"; }
  std::string Log() const { return dir / "snd/Chimebox.log"; }
  std::string Played() const { return dir / "snd/played.txt"; }
  static bool Contains(const std::string& path, const std::string& text) {
    return testkit::ReadFile(path).find(text) != std::string::npos;
  }

  testkit::ScratchDir dir;
  std::unique_ptr<testkit::CommonCast> cast;
  std::unique_ptr<Process> chimebox;
};

TEST_F(ChimeboxE2E, AClimbThroughItsAltitudePlaysASoundOnceAndAnMp3StartsThePlayer) {
  // The MP3 at 12 s of run time: the player gets the sound's path whole.
  const std::string args = Folder() + "/player.sh.args";
  ASSERT_TRUE(WaitUntil([&] { return fs::exists(args); }, kTimeout)) << testkit::ReadFile(Log());
  std::istringstream lines(testkit::ReadFile(args));
  std::string playerPid, soundArg;
  std::getline(lines, playerPid);
  std::getline(lines, soundArg);
  EXPECT_EQ(soundArg, "./music.mp3");
  ASSERT_TRUE(Running(std::atoi(playerPid.c_str())));

  // Nothing has played yet at 8000 ft, level.
  EXPECT_EQ(testkit::ReadFile(Played()), "");
  // The autopilot climbs to 9000 ft, through the sound's 8300.
  testkit::SimControl sim(9190);
  const long metres = std::lround(9000 * 0.3048 * 65536);
  ASSERT_EQ(sim.Ask("seti " + std::to_string(kMcpAltitude) + " 4 " + std::to_string(metres)), "ok");
  ASSERT_TRUE(WaitUntil([&] { return Contains(Played(), "climb sound.wav"); }, kTimeout)) << testkit::ReadFile(Log());
  // The child played it and reported: the slot is done, and it stays at one play while
  // the climb goes on past the band.
  ASSERT_TRUE(WaitUntil([&] { return Contains(Log(), "Sound finished"); }, kTimeout)) << testkit::ReadFile(Log());
  const auto altitude = [&] { return sim.Get<int32_t>(0x3324); };  // feet, as the altimeter reads
  ASSERT_TRUE(WaitUntil([&] { return altitude() > 8500; }, kTimeout));
  EXPECT_EQ(Count(testkit::ReadFile(Played()), "climb sound.wav"), 1);
  EXPECT_EQ(Count(testkit::ReadFile(Log()), "CmdLine: climb?sound.wav"), 1);

  // Closing the master ends the MP3's child and its player; no child is left a zombie.
  chimebox->Signal(SIGTERM);
  EXPECT_EQ(chimebox->Wait(kTimeout).value_or(-1), 0);
  EXPECT_TRUE(WaitUntil([&] { return Contains(Log(), "Terminating m3u/mp3 process"); }, 10s));
  EXPECT_TRUE(WaitUntil([&] { return !Running(std::atoi(playerPid.c_str())); }, 10s));
}

}  // namespace

namespace {

// A second copy started beside the running one ends at once and leaves its log as it was.
TEST_F(ChimeboxE2E, ASecondCopyEndsAndTheRunningOnesLogKeepsItsLines) {
  const std::string before = testkit::ReadFile(Log());
  Process second(CHIMEBOX_PATH, {}, Folder());
  EXPECT_EQ(second.Wait(10s), 777 & 0xff);
  const std::string after = testkit::ReadFile(Log());
  EXPECT_EQ(after.substr(0, before.size()), before);
  EXPECT_NE(after.find("Chimebox is already running; this copy ends"), std::string::npos);
  EXPECT_FALSE(testkit::FileExists(Log() + ".1"));
}

}  // namespace
