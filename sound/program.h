// chimebox, the sound program: node 20 of the suite (monitor port 9031). Started without
// arguments it is the master: the window with one row a configured sound, the node link,
// and the sound thread that launches a child copy of itself for each sound to play.
// Started with a sound file and a task number it is such a child (see children.h).
#pragma once

#include <sys/types.h>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "platform/dialog/dialog.h"
#include "sound/config.h"
#include "sound/triggers.h"

namespace sound {

inline constexpr int16_t NodeId = 20;
inline constexpr uint16_t MonitorPort = 9031;
inline constexpr std::string_view LogFileName = "Chimebox.log";

// The master's state. Lock guards the slots, the children's pids, the task counter and
// the trigger state: the sound thread and the window's handlers both change them.
struct Master {
  std::mutex Lock;
  Config Cfg;
  std::array<pid_t, MaxSounds> Pids{};  // the child playing each slot, -1 none
  int NextTask = 0;
  bool PlayerWarned = false;  // "No path to mp3 player found in config file" shown once
  TriggerState Triggers;
  std::unique_ptr<platform::dialog::Dialog> Window;
  std::atomic<bool> Quit{false};
  // Starting and stopping a child, replaceable by tests. Launch gives the child's pid or
  // -1; Stop asks the child to end.
  std::function<pid_t(const std::string& file, int task)> Launch;
  std::function<bool(pid_t)> Stop;
};

// A master for `cfg` with no child playing and its window's model filled.
std::unique_ptr<Master> MakeMaster(const Config& cfg);

// The launch of slot i: its task number and the playing mark, then the child; a child that
// cannot be started frees the slot again (and marks it done, so it is not tried again and
// again). Caller holds Lock.
void LaunchSlot(Master& m, int slot);

// Pressing a sound's name: play it, or stop it while it plays.
void PressName(Master& m, int slot);
// The reset button: every playing child stopped (its sound not done, so an altitude, height
// or time sound plays again when it is due) and the run clock restarted.
void PressReset(Master& m, TimePoint now);
// A child reported its wave file finished.
void ChildFinished(Master& m, int task);
// A child ended (reaped). One that had not reported frees its slot.
void ChildEnded(Master& m, pid_t pid);
// Closing: every playing child stopped.
void StopAllChildren(Master& m);

// One sound-thread step's effects on the window: the status, trend and run time on a new
// second, the status's brush, the slots' rows.
void ShowStep(Master& m, const StepResult& r);

// The whole program; its exit code.
int RunChimebox(int argc, char** argv);

}  // namespace sound
