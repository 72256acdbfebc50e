// Every program's log file, its fatal exit, the node tags and the alarm builder.
//
// Each program writes one plain-text log in its working directory (falling back to
// $QEL_ROOT/Orvane). Lines read "hh:mm:ss:mmm  text": a time stamp, a blank, one more
// blank, then the text. Callers end their texts with "\n".
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

#include "common/messages.h"

namespace common {

// Starts a fresh log for this program; the one before it, if any, is kept as "<name>.1".
// False when neither the working directory nor the fallback directory takes the file:
// logging is then off.
bool OpenLog(std::string_view fileName);
// Goes on writing an existing log (a restarted copy of a program keeps its first log).
bool ContinueLog(std::string_view fileName);

// A log that reaches this size becomes "<name>.1" and a new file starts.
inline constexpr long kLogCapBytes = 8L << 20;

// Appends one time-stamped line under the log lock. Lines alike but for their digits are
// limited to 50 a second; the rest of that second is told as one line ending
// "(N similar lines in the last second)", written with the next line logged after it.
void WriteLog(std::string_view text);
void WriteLogF(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The same without the lock, for the lock's own failure paths.
void WriteLogUnlocked(std::string_view text);
void WriteLogUnlockedF(const char* format, ...) __attribute__((format(printf, 1, 2)));

// What a peer sent and was dropped, by kind ("big", "index", ...): up to ten lines of a kind
// each second; how many more there were is logged with the next line of that kind, so a flood
// cannot fill the log and a forgery late in a run is logged as the first was.
void LogDropped(const char* kind, const char* format, ...) __attribute__((format(printf, 2, 3)));

// The clock, in whole seconds, that the line limit counts by (nullptr: the steady clock).
void SetLogClock(int64_t (*seconds)());

// Text from a file or a peer as a log line may show it: bytes outside printable ASCII become
// '?', and more than `max` characters are cut with "...".
std::string Printable(std::string_view text, std::size_t max = 60);

bool LockLog();
void UnlockLog();

// The full path of the log file, empty when logging is off.
std::string LogPath();

// Message boxes never block here: the caption and text go to the log and to stderr.
void ShowMessageBox(std::string_view caption, std::string_view text);

// Fatal exit: message box "<tag>Error Exit", log "ExitCode: %d", end the process with
// the code (the operating system keeps its low byte as the exit status).
[[noreturn]] void ExitCode(int code);

// The node id of the running program (set at start-up) and its tag, "PFDL: " and so on.
void SetOwnNodeId(int16_t nodeId);
int16_t OwnNodeId();
const char* NodeName();
const char* NodeTag(int16_t nodeId);

// Alarm classes: 1 notices, 2 bad messages, 3 faults after which the program may stop.
inline constexpr int16_t AlarmNotice = 1;
inline constexpr int16_t AlarmBadMessage = 2;
inline constexpr int16_t AlarmFault = 3;

// Composes the alarm TextMessage to the hub; it is not transmitted (it uses a serial).
TextMessage SendAlarmText(int16_t alarmClass, std::string_view text);

// Local date as yymmdd: now, or at the given time.
int GetBuildNumber();
int BuildNumberAt(time_t when);

}  // namespace common
