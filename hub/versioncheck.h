// The hub's once-per-run question to the update server: is there a build newer than this
// one? One plain HTTP request on a thread of its own; the answer is shown for a short time
// in the summary window's status line. Nothing else in the hub depends on it.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace hub {

inline constexpr int HubMajor = 0;
inline constexpr int HubBuild = 71;
inline constexpr std::string_view HubBuildLabel = "APR-1-V71";

// UpdateStatus: 1 no answer (also after any failure), 2 a newer build exists, 3 latest.
inline constexpr int32_t UpdateNoAnswer = 1;
inline constexpr int32_t UpdateNewer = 2;
inline constexpr int32_t UpdateLatest = 3;
extern std::atomic<int32_t> UpdateStatus;

// Where the update server is: "updatehost" and "updateport" in "QelCom.cfg". The default
// stays on this machine; a site with an update server of its own names it there.
struct UpdateServer {
  std::string host = "localhost";
  uint16_t port = 80;
};
extern UpdateServer UpdateServerConfig;

// Takes a configuration pair (both lower-cased) when it is one of the update server's
// keys; false for any other key. A port that is not a number from 1 to 65535 is logged and
// leaves the port as it was.
bool ReadUpdateServerKey(const std::string& key, const std::string& value);

// The request sent to `host`, byte for byte.
std::string UpdateRequest(std::string_view host);

// The offset just behind the first "ver " in the first `length` bytes of `buffer`, or -1.
int FindVersionTag(const char* buffer, int length);

// How the reading of the reply ended.
enum class ReplyEnd { Tag, Closed, Error };
struct VersionReply {
  ReplyEnd end = ReplyEnd::Closed;
  long version = 0;  // the number behind the tag, when end is Tag
};
// Reads the reply through `receive` (fills at most `size` bytes; returns the count, 0 when
// the server has closed, below 0 on an error) in chunks of at most 999 bytes, each searched
// by itself, until a chunk holds the tag.
VersionReply ReadVersionReply(const std::function<long(char* buffer, size_t size)>& receive);

// The check: connects to `server`, sends the request, reads the answer, sets UpdateStatus
// and writes what happened to the log box. Returns when the check is over.
void ChkUpdateThread(const UpdateServer& server);

// Starts ChkUpdateThread on UpdateServerConfig; StopUpdateCheck ends a check still waiting
// for the server and joins the thread.
void StartUpdateCheck();
void StopUpdateCheck();

// The summary window's status line (item 1098): the text to show, "" to clear it. Without a
// window (headless) the text goes to the log.
extern std::function<void(const std::string& text)> UpdateStatusLine;

// What the hub's one-second loop keeps about the status line.
struct UpdateDisplay {
  int64_t shownAt = 0;  // calendar seconds; 0 = not shown yet
  bool cleared = false;
};
// One pass of the one-second loop: shows the answer once it has come, and clears it on the
// first pass more than 10 s later. Once per run.
void ShowUpdateStatus(UpdateDisplay& display, int32_t status, int64_t nowSeconds);
// The same on the hub's own display state, the current UpdateStatus and the calendar clock.
void UpdateStatusSecond();

}  // namespace hub
