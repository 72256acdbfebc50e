// Starting the suite's other programs on this computer. The Auto Start dialog holds one
// check box per program and is the only launch list; "AutoStart.txt" in the hub's working
// directory keeps the ticks between runs. Start-up only reads the file and ticks the boxes:
// nothing is launched until the user asks for it (StartInstruments).
//
// Each program lives in a sibling folder of the hub's working directory, under the folder
// name of the launch table ("../ClockLeft/timepiece" from the hub's folder), and runs with
// that folder as its own working directory.
#pragma once

#include <array>
#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include "platform/dialog/dialog.h"

namespace hub {

struct LaunchRow {
  int item;                         // the check box in the Auto Start dialog
  std::string_view label;           // the check box's text
  std::string_view keyword;         // its word in AutoStart.txt
  std::string_view directory;       // relative to the hub's working directory
  std::string_view program;         // the program file in that directory
  std::string_view windowClass;     // held (as an instance lock) while the program runs
  std::string_view alreadyOpenLog;  // "" when the row logs nothing for a running copy
  std::string_view failedLog;
};

inline constexpr std::size_t LaunchRows = 11;
// In launch order.
extern const std::array<LaunchRow, LaunchRows> LaunchTable;
// The order in which WriteAutoStart writes the keywords: indices into LaunchTable.
extern const std::array<std::size_t, LaunchRows> AutoStartWriteOrder;

inline constexpr int AutoStartDialogId = 104;
inline constexpr int AutoStartOk = 1095;
inline constexpr int AutoStartCancel = 1094;
inline constexpr std::string_view AutoStartFile = "AutoStart.txt";
inline constexpr std::chrono::milliseconds LaunchSpacing{250};

platform::dialog::DialogSpec AutoStartDialogSpec();
// The hub's Auto Start dialog (created hidden, OK and Cancel wired); the windows show it.
platform::dialog::Dialog& AutoStartDialog();

using LaunchTicks = std::array<bool, LaunchRows>;  // by LaunchTable row

// The ticks a text in the form of AutoStart.txt asks for; every word that is no keyword is
// logged as unrecognized.
LaunchTicks ReadAutoStartText(std::string_view text);
// The file's text for the ticks: one keyword a line, in AutoStartWriteOrder.
std::string AutoStartText(const LaunchTicks& ticks);
LaunchTicks DialogTicks(const platform::dialog::Dialog& dialog);

// Reads AutoStart.txt from the working directory and ticks the dialog's boxes (a missing
// file ticks nothing). Ticks already set stay set.
void AutoStart();
// Writes AutoStart.txt from the boxes, atomically; false (and a log line) when it cannot.
bool WriteAutoStart();

// Launches every ticked program that is not already running, in table order, pausing
// LaunchSpacing after each ticked row. Blocks the caller for the pauses.
void StartInstruments();

// One launcher per row: starts the program unless its window class is held. True when it
// was started.
bool StartClock();
bool StartFSX();
bool StartEICAS();
bool StartPFDLeft();
bool StartAttiscopeFo();
bool StartNavL();
bool StartNavR();
bool StartSound();
bool StartCharts();
bool StartCDU();
bool StartGoFlight();

// The pause between launches; tests put in a hand-moved clock. nullptr: real sleep.
void SetLaunchPause(std::function<void(std::chrono::milliseconds)> pause);

}  // namespace hub
