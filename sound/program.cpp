#include "sound/program.h"

#include <sys/wait.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <optional>
#include <thread>

#include "common/log.h"
#include "common/nodelink.h"
#include "common/parmfile.h"
#include "common/registry.h"
#include "platform/instance/instance.h"
#include "platform/process/process.h"
#include "sound/children.h"
#include "sound/window.h"

namespace sound {

namespace {

using namespace std::chrono_literals;

bool IsPlayer(SoundKind k) { return k == SoundKind::Mp3 || k == SoundKind::PlayList; }

SoundSlot* SlotOfTask(Master& m, int task, int& index) {
  for (index = 0; index < m.Cfg.Count; ++index) {
    SoundSlot& s = m.Cfg.Slots[static_cast<size_t>(index)];
    if (s.Playing && s.TaskNumber == task) return &s;
  }
  return nullptr;
}

void Redraw(Master& m) {
  if (m.Window) FillSlots(*m.Window, m.Cfg);
}

// Stops slot i's child and marks the slot not playing. Caller holds Lock.
void StopSlot(Master& m, int i) {
  SoundSlot& s = m.Cfg.Slots[static_cast<size_t>(i)];
  pid_t& pid = m.Pids[static_cast<size_t>(i)];
  if (pid > 0 && m.Stop) m.Stop(pid);
  pid = -1;
  s.Playing = false;
  s.TaskNumber = -1;
}

}  // namespace

std::unique_ptr<Master> MakeMaster(const Config& cfg) {
  auto m = std::make_unique<Master>();
  m->Cfg = cfg;
  m->Pids.fill(-1);
  m->Window = std::make_unique<platform::dialog::Dialog>(MasterDialogSpec(cfg.Count));
  Redraw(*m);
  return m;
}

void LaunchSlot(Master& m, int i) {
  SoundSlot& s = m.Cfg.Slots[static_cast<size_t>(i)];
  s.TaskNumber = m.NextTask;
  s.Playing = true;
  const pid_t pid = m.Launch ? m.Launch(s.File, m.NextTask) : -1;
  m.NextTask = m.NextTask >= MaxTaskNumber ? 0 : m.NextTask + 1;
  if (pid <= 0) {
    common::WriteLogF("Launch failed: %s\n", s.File.c_str());
    s.Playing = false;
    s.Done = true;
    s.TaskNumber = -1;
  }
  m.Pids[static_cast<size_t>(i)] = pid;
  Redraw(m);
}

void PressName(Master& m, int i) {
  std::lock_guard lock(m.Lock);
  if (i < 0 || i >= m.Cfg.Count) return;
  SoundSlot& s = m.Cfg.Slots[static_cast<size_t>(i)];
  if (s.Playing) {
    StopSlot(m, i);
    s.Done = true;
    Redraw(m);
    return;
  }
  if (!IsPlayer(s.Kind)) {
    LaunchSlot(m, i);
    return;
  }
  if (m.Cfg.Player.empty() && !m.PlayerWarned) {
    m.PlayerWarned = true;
    common::ShowMessageBox("Info", "No path to mp3 player found in config file");
    return;
  }
  // One player at a time.
  for (int k = 0; k < m.Cfg.Count; ++k) {
    const SoundSlot& other = m.Cfg.Slots[static_cast<size_t>(k)];
    if (other.Playing && IsPlayer(other.Kind)) return;
  }
  LaunchSlot(m, i);
}

void PressReset(Master& m, TimePoint now) {
  std::lock_guard lock(m.Lock);
  for (int i = 0; i < m.Cfg.Count; ++i) {
    SoundSlot& s = m.Cfg.Slots[static_cast<size_t>(i)];
    if (!s.Playing) continue;
    StopSlot(m, i);
    // Armed again as it was configured: a sound with only a run time has no altitude or
    // height to arm, and arming it showed a climb direction ("UP") in its row.
    s.Done = false;
  }
  RestartRunClock(m.Triggers, now);
  Redraw(m);
}

void ChildFinished(Master& m, int task) {
  std::lock_guard lock(m.Lock);
  int i = 0;
  SoundSlot* s = SlotOfTask(m, task, i);
  if (!s) return;
  s->Playing = false;
  s->Done = true;
  s->TaskNumber = -1;
  m.Pids[static_cast<size_t>(i)] = -1;
  Redraw(m);
}

void ChildEnded(Master& m, pid_t pid) {
  std::lock_guard lock(m.Lock);
  for (int i = 0; i < m.Cfg.Count; ++i) {
    if (m.Pids[static_cast<size_t>(i)] != pid) continue;
    // Ended without a finished wave to report (a player that ended, a crash, a kill): its
    // slot is free again, and not tried over and over.
    SoundSlot& s = m.Cfg.Slots[static_cast<size_t>(i)];
    common::WriteLogF("Child %d of task %d ended\n", static_cast<int>(pid), s.TaskNumber);
    s.Playing = false;
    s.Done = true;
    s.TaskNumber = -1;
    m.Pids[static_cast<size_t>(i)] = -1;
    Redraw(m);
  }
}

void StopAllChildren(Master& m) {
  std::lock_guard lock(m.Lock);
  for (int i = 0; i < m.Cfg.Count; ++i)
    if (m.Cfg.Slots[static_cast<size_t>(i)].Playing) StopSlot(m, i);
  Redraw(m);
}

void ShowStep(Master& m, const StepResult& r) {
  if (!m.Window) return;
  platform::dialog::Dialog& d = *m.Window;
  const int sounds = m.Cfg.Count;
  if (r.SecondTick) {
    d.SetText(StatusItemFor(sounds), r.Connected ? "Connected" : "Not Connected");
    d.SetText(TrendItem, TrendText(r.AltitudeTrend));
    d.SetText(RunTimeItemFor(sounds), std::to_string(r.RunSeconds));
  }
  if (r.SecondTick || r.Redraw) d.SetColour(StatusItemFor(sounds), r.Connected ? GreenBrush : RedBrush);
}

namespace {

LinkValues ReadLink() {
  return {common::GetCRi(common::VarSimResetCounter), common::GetCRi(common::VarSimConnected),
          common::GetCRd(common::VarAltitude), common::GetCRd(common::VarHeightAboveGround),
          common::GetCRd(common::VarGroundSpeed)};
}

// The master's sound thread: the triggers every 200 ms, the children's reports (their
// wait is the step's pause) and their ends.
void SoundThread(std::stop_token stop, Master& m, MasterSocket& socket) {
  {
    std::lock_guard lock(m.Lock);
    StartTriggers(m.Triggers, ReadLink(), TriggerClock::now());
  }
  for (auto until = TriggerClock::now() + StartDelay; TriggerClock::now() < until && !stop.stop_requested();)
    std::this_thread::sleep_for(50ms);
  {
    std::lock_guard lock(m.Lock);
    StartRunClock(m.Triggers, TriggerClock::now());
  }
  auto next = TriggerClock::now() + StepPeriod;
  while (!stop.stop_requested() && !m.Quit) {
    const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(next - TriggerClock::now());
    for (int task : socket.ReceiveDone(std::max(0, static_cast<int>(wait.count())))) ChildFinished(m, task);
    // A child reports before it exits: once reaped, its report is waiting, and is taken
    // before its end is.
    const std::vector<Ended> ended = ReapChildren();
    if (!ended.empty())
      for (int task : socket.ReceiveDone(0)) ChildFinished(m, task);
    for (const Ended& e : ended) ChildEnded(m, e.Pid);
    const auto now = TriggerClock::now();
    if (now < next) continue;  // woken early by a report: the step is not due yet
    next += StepPeriod;
    if (next < now) next = now + StepPeriod;  // far behind: no burst of steps to catch up
    const LinkValues link = ReadLink();
    std::lock_guard lock(m.Lock);
    const StepResult r = TriggerStep(m.Triggers, m.Cfg, link, TriggerClock::now());
    for (int slot : r.Launch) LaunchSlot(m, slot);
    ShowStep(m, r);
    if (r.Redraw) Redraw(m);
  }
}

// Without a display the window's contents go to the log whenever they change, the run
// time aside (it changes every second).
void RunHeadless(Master& m) {
  // Built in steps: the one-expression form trips a false -Wrestrict in GCC 12's release builds.
  std::string runTime = " ";
  runTime += std::to_string(RunTimeItemFor(m.Cfg.Count));
  runTime += '=';
  std::string shown;
  while (!m.Quit) {
    std::string now = m.Window->Describe();
    if (const auto at = now.find(runTime); at != std::string::npos) now.erase(at, now.find(' ', at + 1) - at);
    if (now != shown) {
      shown = now;
      common::WriteLogF("%s\n", now.c_str());
    }
    std::this_thread::sleep_for(200ms);
  }
}

std::string SelfOrArgv0(char** argv) {
  std::string self = platform::process::SelfPath();
  return self.empty() ? std::string(argv[0]) : self;
}

int RunMaster(char** argv) {
  common::SetOwnNodeId(NodeId);
  // The master's window of class "chimebox" is what the hub's launcher looks for before it
  // starts the sound program: its class lock stands for it. One master a PC, and the lock
  // comes before the log, so a second copy never starts the running one's log afresh.
  if (!platform::instance::Acquire("chimebox")) {
    common::ContinueLog(LogFileName);
    common::WriteLog("Chimebox is already running; this copy ends\n");
    common::ExitCode(777);
  }
  common::OpenLog(LogFileName);
  common::WriteLogF("Chimebox Version: %0d.%0d starting.\n", 1, common::GetBuildNumber());
  // Ctrl-C or a stop from the session ends the program as closing its window does: the
  // signals are blocked before any thread starts and taken by one thread of ours.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  const std::string folder = ".";  // the sound folder: the working directory
  Config cfg;
  ConfigError error;
  if (!ReadConfig(folder, true, cfg, error)) {
    // Whatever the fault, the user is told which file holds it.
    common::WriteLogF("Error in parameter file %s, exiting\n", common::ParmFilePath(ParameterFileName).c_str());
    common::ExitCode(error.ExitCode);
  }
  std::unique_ptr<MasterSocket> socket = MasterSocket::Open();
  if (!socket) common::ExitCode(ExitParameterFile);
  socket->ExportPath();

  auto m = MakeMaster(cfg);
  const std::string self = SelfOrArgv0(argv);
  m->Launch = [self](const std::string& file, int task) { return LaunchChild(self, {}, file, task); };
  m->Stop = StopChild;
  Master& master = *m;
  for (int i = 0; i < cfg.Count; ++i) master.Window->OnButton(SlotItem(i, 0), [&master, i] { PressName(master, i); });
  master.Window->OnButton(ResetButtonFor(cfg.Count), [&master] { PressReset(master, TriggerClock::now()); });
  master.Window->OnClose([&master] { master.Quit = true; });
  master.Window->Move(130, 130);
  master.Window->Show(true);

  common::WriteLog("Initializing Database\n");
  common::UdpSettings udp;
  udp.nodeId = NodeId;
  udp.monitorPort = MonitorPort;
  udp.ip = cfg.Ip;
  udp.mask = cfg.Mask;
  udp.parmFile = std::string(ParameterFileName) + ".cfg";
  udp.versionMajor = 1;
  udp.versionMinor = common::GetBuildNumber();
  udp.onShutdown = [&master] { master.Quit = true; };
  if (common::InitUdp(udp) != 0) common::WriteLog("Main() - InitUdp() failed\n");

  std::thread signals([stopSignals, &master] {
    int signal = 0;
    if (sigwait(&stopSignals, &signal) != 0) return;
    if (!master.Quit) common::WriteLogF("Signal %d: closing\n", signal);
    master.Quit = true;
  });

  common::WriteLog("Starting Update Thread\n");
  std::jthread sounds([&master, &socket](std::stop_token stop) { SoundThread(stop, master, *socket); });
  const std::vector<platform::dialog::Dialog*> windows = {master.Window.get()};
  if (!platform::dialog::DisplayAvailable() || !platform::dialog::RunView(windows, master.Quit)) RunHeadless(master);

  sounds.request_stop();
  sounds = {};
  StopAllChildren(master);
  // The stopped children end within moments (a player is given 5 s); none is left behind
  // unreaped.
  for (auto until = TriggerClock::now() + 15s; TriggerClock::now() < until;) {
    int status = 0;
    const pid_t pid = waitpid(-1, &status, WNOHANG);
    if (pid < 0 && errno == ECHILD) break;
    if (pid == 0) std::this_thread::sleep_for(20ms);
  }
  common::StopUdp();
  // The signal thread waits still when the window or the hub ended the program.
  master.Quit = true;
  pthread_kill(signals.native_handle(), SIGTERM);
  signals.join();
  common::WriteLog("Chimebox stopped\n");
  return 0;
}

}  // namespace

int RunChimebox(int argc, char** argv) {
  if (argc <= 1) return RunMaster(argv);
  // A child: the configuration gives the player path. Its log is the master's, continued.
  // The master starts it hidden, and it shows no window: one at the master's place would
  // cover the master's window for as long as the sound plays.
  common::ContinueLog(LogFileName);
  Config cfg;
  ConfigError error;
  ReadConfig(".", false, cfg, error);
  return RunChild(argc, argv, ".", cfg);
}

}  // namespace sound
