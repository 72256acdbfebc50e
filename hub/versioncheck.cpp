/*
 * The update check runs on its own thread: it resolves the configured server, connects with a
 * non-blocking socket, sends an HTTP GET carrying the hub's version, and scans the reply for a
 * "ver " tag followed by a build number. The result lands in UpdateStatus, which
 * UpdateStatusSecond reads to show a status text for about ten seconds and then clear it. Every
 * wait on the socket also watches a stop pipe, so StopUpdateCheck can end a check that would
 * otherwise wait without limit and then join the thread. StartUpdateCheck empties that pipe first
 * and hands the thread its own copy of the server settings.
 */
#include "hub/versioncheck.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <thread>

#include "common/log.h"
#include "hub/ui.h"

namespace hub {

using common::WriteLog;
using common::WriteLogF;

// Written by the check thread and read by UpdateStatusSecond; it changes only to UpdateLatest or
// UpdateNewer, so any failed check leaves UpdateNoAnswer.
std::atomic<int32_t> UpdateStatus{UpdateNoAnswer};
// Filled by ReadUpdateServerKey; StartUpdateCheck copies it, so later changes do not reach a check
// already running.
UpdateServer UpdateServerConfig;
// When empty, ShowStatusText writes non-empty texts to the log instead.
std::function<void(const std::string& text)> UpdateStatusLine;

namespace {

// One receive reads at most this many bytes; the chunk buffer holds one more for the terminating
// NUL.
constexpr size_t kChunk = 999;

std::thread g_Thread;
// A single display state for the process: once cleared, the status text is never shown again.
UpdateDisplay g_Display;

// The server may stay silent for ever: the check waits without a time limit, but the hub's
// stop reaches it through this pipe so the thread can be joined.
std::array<int, 2> g_StopPipe{-1, -1};
std::once_flag g_StopPipeOnce;

// The pipe is made on first use. If pipe2 fails, both ends stay -1 and waits watch the socket
// alone, so a stop cannot interrupt them. The read end is non-blocking so the drain loop in
// StartUpdateCheck ends when the pipe is empty.
int StopFd() {
  std::call_once(g_StopPipeOnce, [] {
    if (pipe2(g_StopPipe.data(), O_CLOEXEC | O_NONBLOCK) != 0) g_StopPipe = {-1, -1};
  });
  return g_StopPipe[0];
}

// True when `fd` is ready for `events`; false when the hub is stopping.
bool WaitFor(int fd, short events) {
  std::array<pollfd, 2> fds{{{fd, events, 0}, {StopFd(), POLLIN, 0}}};
  // Without a pipe only the socket is polled, and the stop test below is skipped.
  const nfds_t count = fds[1].fd >= 0 ? 2 : 1;
  for (;;) {
    const int n = poll(fds.data(), count, -1);
    if (n < 0 && errno == EINTR) continue;
    // The stop is tested before the socket's readiness, so a pending stop wins even when the
    // socket is ready too.
    if (count == 2 && (fds[1].revents & POLLIN)) return false;
    return true;  // ready, or an error the next call on the socket reports
  }
}

// The socket is created non-blocking, so connect, send and recv return at once and every wait goes
// through WaitFor. fd is -1 if creation failed.
struct Socket {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  Socket() = default;
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  ~Socket() {
    if (fd >= 0) close(fd);
  }
};

struct AddressList {
  addrinfo* list = nullptr;
  AddressList() = default;
  AddressList(const AddressList&) = delete;
  AddressList& operator=(const AddressList&) = delete;
  ~AddressList() {
    if (list) freeaddrinfo(list);
  }
};

enum class Step { Done, Failed, Stopped };

// An immediate connect returns Done; EINPROGRESS waits for writability and then reads SO_ERROR;
// any other error moves on to the next address. Failed means the list ran out.
Step Connect(int fd, const addrinfo* addresses) {
  for (const addrinfo* a = addresses; a; a = a->ai_next) {
    if (connect(fd, a->ai_addr, a->ai_addrlen) == 0) return Step::Done;
    if (errno != EINPROGRESS) continue;
    if (!WaitFor(fd, POLLOUT)) return Step::Stopped;
    int error = 0;
    socklen_t size = sizeof error;
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0) return Step::Done;
  }
  return Step::Failed;
}

// Partial sends trim what went out and loop. MSG_NOSIGNAL makes a closed peer return an error
// instead of raising SIGPIPE. A zero-byte send counts as a failure.
Step SendAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
      if (!WaitFor(fd, POLLOUT)) return Step::Stopped;
      continue;
    }
    if (n <= 0) return Step::Failed;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return Step::Done;
}

void ShowStatusText(const std::string& text) {
  if (UpdateStatusLine) {
    UpdateStatusLine(text);
  } else if (!text.empty()) {
    WriteLog(text + "\n");
  }
}

}  // namespace

// Returns true for both of its keys even when the port is rejected, and false to let the caller
// try other keys. For example "8080" sets port 8080, while "80x", "0" or "70000" is logged and
// keeps the earlier port.
bool ReadUpdateServerKey(const std::string& key, const std::string& value) {
  if (key == "updatehost") {
    UpdateServerConfig.host = value;
    return true;
  }
  if (key != "updateport") return false;
  char* end = nullptr;
  errno = 0;
  const long port = std::strtol(value.c_str(), &end, 10);
  if (end == value.c_str() || *end != '\0' || errno != 0 || port < 1 || port > 65535) {
    WriteLogF("Bad update port in configuration file: %s\n", value.c_str());
  } else {
    UpdateServerConfig.port = static_cast<uint16_t>(port);
  }
  return true;
}

// The trailing space in the query separates it from "HTTP/1.1". snprintf cuts the query to 79
// characters if the build label is long.
std::string UpdateRequest(std::string_view host) {
  char query[80];
  std::snprintf(query, sizeof query, "mj=%d&mn=%d&ms=%.*s ", HubMajor, HubBuild, static_cast<int>(HubBuildLabel.size()),
                HubBuildLabel.data());
  std::string request = "GET /Photos/QelUpdate.php?";
  request += query;
  request += "HTTP/1.1\r\n";
  request += "Host: ";
  request += host;
  request += "\r\n";
  request += "User-Agent: Mozilla/5.0 (Windows; U; Windows NT 6.1; en-us; ";
  request += "rv:1.9.2) Gecko/20100115 Firefox/3.6\r\n";
  request += "Accept: text/html, application/xhtml+xml, ";
  request += "application/xml;q=0.9,*/*;q=0.8\r\n";
  request += "Accept-Language: en-us,en; q=0.5\r\n";
  request += "Accept-Charset: ISO-8859-1, utf-8;q=0.7,*;q=0.7\r\n";
  request += "Keep-Alive: 115\r\n";
  request += "Connection: keep-alive\r\n";
  request += "Cache-Control: no-cache\r\n";
  request += "\r\n";
  return request;
}

// Returns the offset just past the tag, or -1. For example "xx ver 42" matches at 3 and returns 7.
int FindVersionTag(const char* buffer, int length) {
  // All four bytes of the tag must lie inside the buffer: a chunk ending in "ver" or "ve"
  // holds no tag, and nothing behind the buffer is read.
  for (int pos = 0; pos + 4 <= length; ++pos) {
    if (std::memcmp(buffer + pos, "ver ", 4) == 0) return pos + 4;
  }
  return -1;
}

// Each chunk is searched on its own, so a tag split across two receives is not found. A negative
// count gives Error and zero gives Closed. strtol reads the digits after the tag and yields 0 if
// none follow.
VersionReply ReadVersionReply(const std::function<long(char* buffer, size_t size)>& receive) {
  std::array<char, kChunk + 1> chunk{};
  for (;;) {
    const long n = receive(chunk.data(), kChunk);
    if (n < 0) return {ReplyEnd::Error, 0};
    if (n == 0) return {ReplyEnd::Closed, 0};
    const int length = static_cast<int>(n > static_cast<long>(kChunk) ? kChunk : n);
    chunk[static_cast<size_t>(length)] = '\0';  // the number behind the tag ends in the chunk
    const int tag = FindVersionTag(chunk.data(), length);
    if (tag >= 0) return {ReplyEnd::Tag, std::strtol(chunk.data() + tag, nullptr, 10)};
  }
}

// Each failure logs a status number and returns, leaving UpdateStatus unchanged; a stop returns
// without logging.
void ChkUpdateThread(const UpdateServer& server) {
  ShowLogLine("Checking for newer version.\n");
  Socket s;
  if (s.fd < 0) {
    WriteLog("ChkUpdateThread() - Status 33\n");
    return;
  }
  AddressList addresses;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  const std::string port = std::to_string(server.port);
  if (getaddrinfo(server.host.c_str(), port.c_str(), &hints, &addresses.list) != 0 || !addresses.list) {
    WriteLog("ChkUpdateThread() - Status 55\n");
    return;
  }
  Step step = Connect(s.fd, addresses.list);
  if (step == Step::Stopped) return;
  if (step == Step::Failed) {
    WriteLog("ChkUpdateThread() - Status 63\n");
    return;
  }
  step = SendAll(s.fd, UpdateRequest(server.host));
  if (step == Step::Stopped) return;
  if (step == Step::Failed) {
    WriteLog("ChkUpdateThread() - Status 22\n");
    return;
  }
  bool stopped = false;
  // Both a stop and a receive error come back as -1, so the stopped flag tells them apart.
  const VersionReply reply = ReadVersionReply([&](char* buffer, size_t size) -> long {
    for (;;) {
      if (!WaitFor(s.fd, POLLIN)) {
        stopped = true;
        return -1;
      }
      const ssize_t n = recv(s.fd, buffer, size, 0);
      if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
      return n;
    }
  });
  if (stopped) return;
  switch (reply.end) {
    case ReplyEnd::Closed:
      WriteLog("ChkUpdateThread() - Status 14\n");
      return;
    case ReplyEnd::Error:
      WriteLog("ChkUpdateThread() - Status 11\n");
      return;
    case ReplyEnd::Tag:
      break;
  }
  // An equal build means latest, and a higher one means newer, with the port named only when it is
  // not 80. A lower build is only logged.
  if (reply.version == HubBuild) {
    ShowLogLine("Latest version installed\n");
    UpdateStatus = UpdateLatest;
  } else if (reply.version > HubBuild) {
    std::string where = server.host;
    if (server.port != 80) where += ":" + std::to_string(server.port);
    ShowLogLine("A newer version of Hubkeeper is available from http://" + where + "/\n");
    UpdateStatus = UpdateNewer;
  } else {
    WriteLog("ChkUpdateThread() - NewMin < Minor\n");
  }
}

// Nothing happens while the thread is joinable, and that includes a finished check that
// StopUpdateCheck has not yet joined.
void StartUpdateCheck() {
  if (g_Thread.joinable()) return;
  // A stop left from an earlier run would end this check at once.
  char drain[16];
  if (StopFd() >= 0) {
    while (read(g_StopPipe[0], drain, sizeof drain) > 0) {
    }
  }
  g_Thread = std::thread([server = UpdateServerConfig] { ChkUpdateThread(server); });
}

// The byte left in the pipe makes every later WaitFor return false, so the thread unwinds and join
// returns. A failed write is ignored.
void StopUpdateCheck() {
  if (!g_Thread.joinable()) return;
  if (StopFd() >= 0) {
    const char byte = 1;
    (void)!write(g_StopPipe[1], &byte, 1);
  }
  g_Thread.join();
}

// The first call with a final status shows its text and records the time. The first call more than
// 10 s later clears it: shown at 100, it clears at 111.
void ShowUpdateStatus(UpdateDisplay& display, int32_t status, int64_t nowSeconds) {
  if (display.cleared || (status != UpdateNewer && status != UpdateLatest)) return;
  if (display.shownAt == 0) {
    ShowStatusText(status == UpdateNewer ? "New Version Available" : "Latest Version Installed");
    display.shownAt = nowSeconds;
  } else if (nowSeconds - display.shownAt > 10) {
    ShowStatusText("");
    display.cleared = true;
  }
}

// Uses wall-clock seconds, so a clock change moves the clearing time.
void UpdateStatusSecond() {
  ShowUpdateStatus(g_Display, UpdateStatus.load(), static_cast<int64_t>(std::time(nullptr)));
}

}  // namespace hub
