/*
 * Launches the suite's other programs and keeps the Auto Start ticks between runs. Each
 * LaunchTable row ties a program to its check box, its AutoStart.txt keyword, its folder, its
 * program file and the window class that shows a copy is running. AutoStart reads the file through
 * ReadAutoStartText and ticks the dialog's boxes. WriteAutoStart goes the other way, through
 * DialogTicks and AutoStartText. StartInstruments reads the boxes and calls each ticked row's
 * launcher, which goes through Launch, with a pause hook between launches that SetLaunchPause can
 * replace under a mutex.
 */
#include "hub/launcher.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <thread>
#include <utility>

#include "common/log.h"
#include "common/parmfile.h"
#include "hub/placement.h"
#include "hub/ui.h"
#include "platform/instance/instance.h"
#include "platform/process/process.h"

namespace hub {

namespace dlg = platform::dialog;

// Rows must stay in the order of the Row enum and of the launchers array in StartInstruments,
// since both pick rows by position. An empty alreadyOpenLog, as on the CDU and GoFlight rows,
// makes Launch skip the log line for a running copy.
const std::array<LaunchRow, LaunchRows> LaunchTable = {{
    {1097, "Clock", "clock", "../ClockLeft", "timepiece", "Timepiece", "StartClock() - Window already open\n",
     "StartClock() - failed to launch Clock\n"},
    {1084, "SIM Int", "simint", "../SimInterface", "orvane", "Orvane", "StartFSX() - Window already open\n",
     "StartFSX() - failed to launch FSX\n"},
    {1086, "EICAS", "eicas", "../EICAS", "gaugewall", "Gaugewall", "StartEICAS() - Window already open\n",
     "StartEICAS() - failed to launch EICAS\n"},
    {1089, "Captain's PFD", "pfdleft", "../PFDLeft", "attiscope", "PFDL", "StartPFDLeft() - Window already open\n",
     "StartPFDLeft() - failed to launch PFD left\n"},
    {1091, "First Officer's PFD", "attiscopefo", "../AttiscopeFo", "attiscopefo", "PFDR",
     "StartAttiscopeFo() - Window already open\n", "StartAttiscopeFo() - failed to launch PFD right\n"},
    {1090, "Captain's Nav", "navleft", "../NavLeft", "mapscope", "MapscopeL", "StartNavL() - Window already open\n",
     "StartNavL() - failed to launch Nav left\n"},
    {1092, "First Officer's Nav", "navright", "../NavRight", "mapscopefo", "MapscopeR",
     "StartNavR() - Window already open\n", "StartNavR() - failed to launch Nav right\n"},
    {1087, "Sound Int", "sound", "../Sound", "chimebox", "chimebox", "StartSound() - Window already open\n",
     "StartSound() - failed to launch Sound\n"},
    // The class the charts program really holds, so a running copy is found here.
    {1088, "Charts", "charts", "../Charts", "atlasview", "CHARTS1", "StartChrts() - Window already open\n",
     "StartCharts() - failed to launch Charts\n"},
    {1093, "CDU", "cdu", "../Routepad", "routepad", "QelRoutepad", "", "Hubkeeper() - failed to launch CDU\n"},
    {1096, "GoFlight", "goflight", "../GoFlight", "panelbridge", "Panelbridge", "",
     "Hubkeeper() - failed to launch GoFlight\n"},
}};

// simint, sound, eicas, pfdleft, attiscopefo, navleft, navright, cdu, goflight, clock, charts
const std::array<std::size_t, LaunchRows> AutoStartWriteOrder = {1, 7, 2, 3, 4, 5, 6, 9, 10, 0, 8};

namespace {

// Caps the length of an unknown word in the log line, so one huge word in the file gives one
// bounded log line.
constexpr std::size_t MaxWord = 99;

// Enumerators follow LaunchTable's order, Clock = 0 to GoFlight = 10, so Launch indexes the table
// with them directly.
enum Row : std::size_t { Clock, Fsx, Eicas, PfdLeft, PfdRight, NavLeft, NavRight, Sound, Charts, Cdu, GoFlight };

std::mutex g_PauseMutex;
// Set only by SetLaunchPause and read only by Pause, both under g_PauseMutex. An empty function
// means a real sleep.
std::function<void(std::chrono::milliseconds)> g_Pause;

// Copies the hook under the lock and calls it after the lock is released, so a long pause never
// holds the mutex and SetLaunchPause can swap the hook meanwhile.
void Pause(std::chrono::milliseconds span) {
  std::function<void(std::chrono::milliseconds)> pause;
  {
    std::lock_guard lock(g_PauseMutex);
    pause = g_Pause;
  }
  if (pause) {
    pause(span);
  } else {
    std::this_thread::sleep_for(span);
  }
}

// A started program is waited for by a thread of its own, so an ended one leaves no
// zombie behind and no other child of the hub is collected by mistake.
void Reap(int pid) {
  std::thread([pid] {
    // Retries only when a signal interrupts the wait. Any other error ends the thread, as does the
    // child's exit.
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
  }).detach();
}

// Logs the program name first in every case. Returns false for a running copy or a failed spawn,
// and true once a child process exists.
bool Launch(Row row) {
  const LaunchRow& r = LaunchTable[row];
  common::WriteLogF("Path: %.*s\n", int(r.program.size()), r.program.data());
  if (platform::instance::IsRunning(r.windowClass)) {
    if (!r.alreadyOpenLog.empty()) common::WriteLog(r.alreadyOpenLog);
    return false;
  }
  // The child gets its own folder; the hub's working directory never changes, as other
  // threads write files relative to it.
  std::error_code error;
  // On failure current_path sets error. The spawn is then skipped and the row's failure line is
  // logged.
  const std::filesystem::path here = std::filesystem::current_path(error);
  // For example, with the hub in /opt/suite/hub and directory ../ClockLeft, folder becomes
  // /opt/suite/ClockLeft and program becomes /opt/suite/ClockLeft/timepiece.
  const std::filesystem::path folder = (here / r.directory).lexically_normal();
  const std::filesystem::path program = folder / r.program;
  // The child's argument list holds only the bare program name, and the child runs with its own
  // folder as working directory.
  const int pid = error ? -1 : platform::process::Spawn(program.string(), {std::string(r.program)}, folder.string());
  if (pid <= 0) {
    common::WriteLog(r.failedLog);
    return false;
  }
  Reap(pid);
  return true;
}

// The cast keeps bytes above 127 from reaching isspace as negative values, which the C library
// does not accept.
bool IsBlank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

}  // namespace

// With 11 rows the boxes run from y 44 to 284, the notes sit at 316, 336 and 356, the buttons at
// 386, and the height comes to 422.
dlg::DialogSpec AutoStartDialogSpec() {
  dlg::DialogSpec spec;
  spec.id = AutoStartDialogId;
  spec.title = "Auto Start";
  spec.windowClass = "HubkeeperAutoStart";
  // Wide enough for the longest line in the toolkit's font: no text is cut off.
  spec.width = 540;
  spec.items.push_back(
      {0, dlg::ItemKind::Label, "When starting the Communications Manager also start the following:", 10, 8, 520, 30});
  int y = 44;
  for (const LaunchRow& r : LaunchTable) {
    // Boxes the user ticks; OK writes what is ticked.
    spec.items.push_back({r.item, dlg::ItemKind::Tick, std::string(r.label), 20, y, 300, 22});
    y += 24;
  }
  y += 8;
  for (const char* note : {"NOTE: These modules must be on the same", "computer as the Communications Manager",
                           "for Auto Start to work properly."}) {
    spec.items.push_back({0, dlg::ItemKind::Label, note, 10, y, 520, 20});
    y += 20;
  }
  y += 10;
  spec.items.push_back({AutoStartOk, dlg::ItemKind::Button, "OK", 170, y, 90, 26});
  spec.items.push_back({AutoStartCancel, dlg::ItemKind::Button, "Cancel", 280, y, 90, 26});
  spec.height = y + 36;
  return spec;
}

// The function-local statics build the dialog on the first call, and the wired initializer runs
// once after it. Placement and handlers are therefore attached once however often this is called.
// The handlers call AutoStartDialog() again and get the same object.
dlg::Dialog& AutoStartDialog() {
  static dlg::Dialog dialog(AutoStartDialogSpec());
  static const bool wired = [] {
    dialog.Move(AutoStartPlace.x, AutoStartPlace.y);
    dialog.OnButton(AutoStartOk, [] {
      // A file that cannot be written keeps the dialog open, so the ticks are not lost.
      if (!WriteAutoStart()) return;
      ShowMessage("Note", "Auto Start File Created/Updated");
      AutoStartDialog().Show(false);
    });
    dialog.OnButton(AutoStartCancel, [] { AutoStartDialog().Show(false); });
    return true;
  }();
  (void)wired;
  return dialog;
}

// Splits on runs of whitespace and matches keywords case-sensitively. A repeated keyword just
// ticks its row again, and empty or all-blank text ticks nothing. For example, "clock\nfoo\n"
// ticks row 0 and logs foo.
LaunchTicks ReadAutoStartText(std::string_view text) {
  LaunchTicks ticks{};
  std::size_t at = 0;
  while (at < text.size()) {
    while (at < text.size() && IsBlank(text[at])) ++at;
    const std::size_t start = at;
    while (at < text.size() && !IsBlank(text[at])) ++at;
    // Reached only when nothing but blanks remained after the last word.
    if (at == start) break;
    const std::string_view word = text.substr(start, at - start);
    bool known = false;
    for (std::size_t row = 0; row < LaunchRows; ++row) {
      if (word == LaunchTable[row].keyword) {
        ticks[row] = true;
        known = true;
      }
    }
    // A longer word is one unknown word, logged cut to the longest a keyword could be.
    if (!known) {
      const std::string_view shown = word.substr(0, MaxWord);
      common::WriteLogF("AutoStart() - unrecognized: %.*s\n", int(shown.size()), shown.data());
    }
  }
  return ticks;
}

// For example, ticks on rows 0 and 1 give "simint\nclock\n", because AutoStartWriteOrder lists row
// 1 before row 0. No ticks give an empty text.
std::string AutoStartText(const LaunchTicks& ticks) {
  std::string text;
  for (std::size_t row : AutoStartWriteOrder) {
    if (!ticks[row]) continue;
    text += LaunchTable[row].keyword;
    text += '\n';
  }
  return text;
}

LaunchTicks DialogTicks(const dlg::Dialog& dialog) {
  LaunchTicks ticks{};
  for (std::size_t row = 0; row < LaunchRows; ++row) ticks[row] = dialog.Checked(LaunchTable[row].item);
  return ticks;
}

// Only sets boxes, never clears them. An unreadable file returns without logging here.
void AutoStart() {
  std::string text;
  if (!common::ReadTextFile(std::string(AutoStartFile), text)) return;
  const LaunchTicks ticks = ReadAutoStartText(text);
  dlg::Dialog& dialog = AutoStartDialog();
  for (std::size_t row = 0; row < LaunchRows; ++row) {
    if (ticks[row]) dialog.SetChecked(LaunchTable[row].item, true);
  }
}

bool WriteAutoStart() {
  // The text comes from the boxes as they stand, including any the user changed since AutoStart
  // ran.
  if (!common::WriteFileAtomically(std::string(AutoStartFile), AutoStartText(DialogTicks(AutoStartDialog())))) {
    common::WriteLog("Could not create AutoStart.txt\n");
    return false;
  }
  return true;
}

bool StartClock() { return Launch(Clock); }
bool StartFSX() { return Launch(Fsx); }
bool StartEICAS() { return Launch(Eicas); }
bool StartPFDLeft() { return Launch(PfdLeft); }
bool StartAttiscopeFo() { return Launch(PfdRight); }
bool StartNavL() { return Launch(NavLeft); }
bool StartNavR() { return Launch(NavRight); }
bool StartSound() { return Launch(Sound); }
bool StartCharts() { return Launch(Charts); }
bool StartCDU() { return Launch(Cdu); }
bool StartGoFlight() { return Launch(GoFlight); }

void StartInstruments() {
  using Launcher = bool (*)();
  // Entries must match LaunchTable's rows one to one, since row selects both the tick and the
  // launcher.
  static constexpr std::array<Launcher, LaunchRows> launchers = {
      StartClock, StartFSX,   StartEICAS,  StartPFDLeft, StartAttiscopeFo, StartNavL,
      StartNavR,  StartSound, StartCharts, StartCDU,     StartGoFlight};
  const LaunchTicks ticks = DialogTicks(AutoStartDialog());
  for (std::size_t row = 0; row < LaunchRows; ++row) {
    if (!ticks[row]) continue;
    // The result is ignored, so a row that is already running or fails to start still gets its
    // pause. With all 11 rows ticked that makes 11 pauses, 2.75 s at 250 ms.
    launchers[row]();
    Pause(LaunchSpacing);
  }
}

// Replaces the hook for later pauses. A pause already under way keeps the copy it took.
void SetLaunchPause(std::function<void(std::chrono::milliseconds)> pause) {
  std::lock_guard lock(g_PauseMutex);
  g_Pause = std::move(pause);
}

}  // namespace hub
