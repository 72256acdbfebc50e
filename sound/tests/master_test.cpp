// The master's handling of its sounds without processes: launches go to a fake that hands
// out pids, so pressing names, the reset button, the children's reports and their ends
// can be followed slot by slot.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "common/log.h"
#include "sound/program.h"
#include "sound/window.h"
#include "testkit/testkit.h"

namespace {

using sound::SoundKind;

struct Fake {
  std::vector<std::pair<std::string, int>> launched;  // file, task
  std::vector<pid_t> stopped;
  pid_t nextPid = 1000;
  bool fail = false;
};

sound::Config ThreeSounds() {
  sound::Config cfg;
  cfg.Count = 3;
  cfg.Slots[0] = {.Name = "Climb",
                  .File = "climb sound.wav",
                  .Kind = SoundKind::Wave,
                  .Altitude = 9000,
                  .Present = true,
                  .Armed = true};
  cfg.Slots[1] = {.Name = "Music", .File = "music.mp3", .Kind = SoundKind::Mp3, .Time = 30, .Present = true};
  cfg.Slots[2] = {.Name = "List", .File = "list.m3u", .Kind = SoundKind::PlayList, .Present = true};
  return cfg;
}

class MasterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    common::OpenLog("Chimebox.log");
    m = sound::MakeMaster(ThreeSounds());
    m->Launch = [this](const std::string& file, int task) -> pid_t {
      if (fake.fail) return -1;
      fake.launched.push_back({file, task});
      return fake.nextPid++;
    };
    m->Stop = [this](pid_t pid) {
      fake.stopped.push_back(pid);
      return true;
    };
  }
  const sound::SoundSlot& Slot(int i) { return m->Cfg.Slots[static_cast<size_t>(i)]; }

  testkit::ScratchDir dir;
  std::unique_ptr<sound::Master> m;
  Fake fake;
};

TEST_F(MasterTest, PressingANamePlaysItAndPressingAgainStopsIt) {
  sound::PressName(*m, 0);
  ASSERT_EQ(fake.launched.size(), 1u);
  EXPECT_EQ(fake.launched[0], (std::pair<std::string, int>{"climb sound.wav", 0}));
  EXPECT_TRUE(Slot(0).Playing);
  EXPECT_EQ(Slot(0).TaskNumber, 0);
  EXPECT_EQ(m->Window->Colour(sound::SlotItem(0, 0)), sound::GreenBrush);

  sound::PressName(*m, 0);
  EXPECT_EQ(fake.stopped, std::vector<pid_t>{1000});
  EXPECT_FALSE(Slot(0).Playing);
  EXPECT_TRUE(Slot(0).Done);
  EXPECT_EQ(m->Window->Colour(sound::SlotItem(0, 0)), platform::dialog::Dialog::NoColour);
}

TEST_F(MasterTest, OnlyOnePlayerSoundAtATimeAndAWarningWithoutAPlayer) {
  // No player configured: the first press only warns, later presses launch.
  sound::PressName(*m, 1);
  EXPECT_TRUE(fake.launched.empty());
  EXPECT_NE(testkit::ReadFile(dir / "Chimebox.log").find("No path to mp3 player found in config file"),
            std::string::npos);
  sound::PressName(*m, 1);
  ASSERT_EQ(fake.launched.size(), 1u);
  // The play list waits while the MP3 plays.
  sound::PressName(*m, 2);
  EXPECT_EQ(fake.launched.size(), 1u);
  EXPECT_FALSE(Slot(2).Playing);
  // A wave sound plays beside it.
  sound::PressName(*m, 0);
  EXPECT_EQ(fake.launched.size(), 2u);
}

TEST_F(MasterTest, ReportsAndEndsFreeTheirSlots) {
  sound::PressName(*m, 0);  // task 0, pid 1000
  sound::ChildFinished(*m, 0);
  EXPECT_FALSE(Slot(0).Playing);
  EXPECT_TRUE(Slot(0).Done);
  EXPECT_EQ(Slot(0).TaskNumber, -1);
  sound::ChildEnded(*m, 1000);  // the reported child then ends: nothing more happens
  EXPECT_EQ(testkit::ReadFile(dir / "Chimebox.log").find("Child 1000 of task"), std::string::npos);

  // A child killed before it reported frees its slot too.
  m->Cfg.Slots[1].Kind = SoundKind::Wave;
  sound::PressName(*m, 1);  // task 1, pid 1001
  ASSERT_TRUE(Slot(1).Playing);
  sound::ChildEnded(*m, 1001);
  EXPECT_FALSE(Slot(1).Playing);
  EXPECT_NE(testkit::ReadFile(dir / "Chimebox.log").find("Child 1001 of task 1 ended"), std::string::npos);
  // A report for a task no slot plays changes nothing.
  sound::ChildFinished(*m, 77);
}

TEST_F(MasterTest, AFailedLaunchFreesTheSlot) {
  fake.fail = true;
  sound::PressName(*m, 0);
  EXPECT_FALSE(Slot(0).Playing);
  EXPECT_EQ(Slot(0).TaskNumber, -1);
  EXPECT_EQ(m->Pids[0], -1);
  // The task counter moved on all the same.
  EXPECT_EQ(m->NextTask, 1);
}

// The altitude sound stays armed with its direction shown; the sound with only a run time
// has no direction to show, before the reset or after it.
TEST_F(MasterTest, ResetStopsEveryChildAndArmsItsSound) {
  sound::PressName(*m, 0);
  sound::PressName(*m, 1);
  sound::PressName(*m, 1);  // past the warning
  ASSERT_TRUE(Slot(0).Playing && Slot(1).Playing);
  sound::PressReset(*m, sound::TriggerClock::now());
  EXPECT_EQ(fake.stopped.size(), 2u);
  for (int i : {0, 1}) {
    EXPECT_FALSE(Slot(i).Playing);
    EXPECT_FALSE(Slot(i).Done);
  }
  EXPECT_TRUE(Slot(0).Armed);
  EXPECT_FALSE(Slot(1).Armed);
  EXPECT_EQ(m->Window->Text(sound::SlotItem(0, 4)), "UP");
  EXPECT_EQ(m->Window->Text(sound::SlotItem(1, 4)), "");
}

TEST_F(MasterTest, TheTaskCounterWrapsAfter99999) {
  m->NextTask = 99999;
  sound::PressName(*m, 0);
  EXPECT_EQ(fake.launched.back().second, 99999);
  EXPECT_EQ(m->NextTask, 0);
}

TEST(SoundWindow, TemplatesAndItemsFollowTheNumberOfSounds) {
  struct Case {
    int sounds, templ, status, runTime, reset;
  };
  for (const Case c :
       {Case{1, 102, 1066, 1034, 1126}, Case{5, 102, 1066, 1034, 1126}, Case{6, 103, 1066, 1063, 1127},
        Case{10, 103, 1066, 1063, 1127}, Case{11, 105, 1095, 1093, 1128}, Case{15, 105, 1095, 1093, 1128},
        Case{16, 104, 1125, 1123, 1129}, Case{20, 104, 1125, 1123, 1129}}) {
    SCOPED_TRACE(c.sounds);
    EXPECT_EQ(sound::TemplateFor(c.sounds), c.templ);
    const platform::dialog::DialogSpec spec = sound::MasterDialogSpec(c.sounds);
    EXPECT_EQ(spec.id, c.templ);
    std::vector<int> ids;
    for (const auto& item : spec.items)
      if (item.id != 0) ids.push_back(item.id);
    // Every item once, and every row's six controls there.
    std::vector<int> sorted = ids;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << "an id used twice";
    for (int id : {c.status, c.runTime, c.reset, sound::TrendItem, sound::SlotItem(c.sounds - 1, 5)})
      EXPECT_NE(std::find(ids.begin(), ids.end(), id), ids.end()) << id;
    // Each item inside the window.
    for (const auto& item : spec.items) {
      EXPECT_LE(item.x + item.w, spec.width) << item.id;
      EXPECT_LE(item.y + item.h, spec.height) << item.id;
    }
  }
}

}  // namespace
