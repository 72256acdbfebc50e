/*
 * Tests the hub's check for a newer version: the search for the "ver " tag in a byte buffer, the
 * chunked reading of the server's reply, the timed status display, the update-server configuration
 * keys, the check thread against a loopback server, and finally the real hub process. The unit
 * tests inject a receive callback and a clock value of their own. The network tests run in a
 * private network namespace with a StubServer or a ClosedPort, and the process tests write
 * QelCom.cfg and watch QelMgr.log. Hooks and globals (UpdateStatusLine, Ui.showLogLine,
 * UpdateServerConfig, UpdateStatus) are set per case and reset afterwards, so later tests start
 * from defaults.
 */
#include "hub/versioncheck.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "common/log.h"
#include "hub/hub.h"
#include "hub/server.h"
#include "hub/ui.h"
#include "testkit/netns.h"
#include "testkit/process.h"
#include "testkit/testkit.h"

namespace {

using namespace std::chrono_literals;

// What the update server must receive, written out in full.
std::string ExpectedRequest(const std::string& host) {
  // Compared with full equality, so every header and the closing blank CRLF line must match the
  // client byte for byte.
  return "GET /Photos/QelUpdate.php?mj=0&mn=71&ms=APR-1-V71 HTTP/1.1\r\n"
         "Host: " +
         host +
         "\r\n"
         "User-Agent: Mozilla/5.0 (Windows; U; Windows NT 6.1; en-us; rv:1.9.2) Gecko/20100115 Firefox/3.6\r\n"
         "Accept: text/html, application/xhtml+xml, application/xml;q=0.9,*/*;q=0.8\r\n"
         "Accept-Language: en-us,en; q=0.5\r\n"
         "Accept-Charset: ISO-8859-1, utf-8;q=0.7,*;q=0.7\r\n"
         "Keep-Alive: 115\r\n"
         "Connection: keep-alive\r\n"
         "Cache-Control: no-cache\r\n"
         "\r\n";
}

// The expected value is the index just past the four tag bytes: "<p>ver 72</p>" gives 3 + 4 = 7.
// The blank is part of the tag, so "abc ver " returns 8, equal to the length, while "abc ver"
// returns -1. Only lowercase counts, and -1 means not found.
TEST(FindVersionTagTest, FindsTheFirstWholeTagInsideTheBuffer) {
  struct Case {
    const char* name;
    std::string bytes;
    int length;  // -1: all of bytes
    int expected;
  };
  const std::vector<Case> cases = {
      {"at the start", "ver 72", -1, 4},
      {"in the middle", "<p>ver 72</p>", -1, 7},
      {"the first of two", "aver 1 ver 2", -1, 5},
      {"at the very end, nothing behind", "abc ver ", -1, 8},
      {"cut after ver", "abc ver", -1, -1},
      {"cut after ve", "abc ve", -1, -1},
      {"cut by the length", "ver 72", 3, -1},
      {"no tag", "version 72", -1, -1},
      {"capitals are not the tag", "VER 72", -1, -1},
      {"empty", "", -1, -1},
      {"three bytes", "ver", -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Exactly as many bytes as the length, no terminator: a read behind them is caught.
    const size_t size = c.length < 0 ? c.bytes.size() : static_cast<size_t>(c.length);
    // A zero size still allocates one byte, so the pointer passed is a real allocation even though
    // nothing is copied.
    auto buffer = std::make_unique<char[]>(size == 0 ? 1 : size);
    std::memcpy(buffer.get(), c.bytes.data(), size);
    EXPECT_EQ(hub::FindVersionTag(buffer.get(), static_cast<int>(size)), c.expected);
  }
}

// Each receive is given a 999-byte buffer, and each chunk is searched alone. 993 x's plus "ver 72"
// is exactly 999 bytes, one chunk. With 997 x's the first chunk ends in "ve" and the second starts
// with "r 72", so neither holds the whole tag and the result is Closed with 0. The number is read
// after any blanks, and garbage gives version 0 but still ends at Tag.
TEST(ReadVersionReplyTest, ChunksAreSearchedOneByOne) {
  struct Case {
    const char* name;
    std::string reply;
    bool errorAtEnd;  // the last receive fails instead of seeing the close
    hub::ReplyEnd end;
    long version;
  };
  const std::vector<Case> cases = {
      {"newer", "HTTP/1.1 200 OK\r\n\r\nver 72\n", false, hub::ReplyEnd::Tag, 72},
      {"blanks before the number", "ver    71</b>", false, hub::ReplyEnd::Tag, 71},
      {"garbage number", "ver abc", false, hub::ReplyEnd::Tag, 0},
      {"nothing behind the tag", "ver ", false, hub::ReplyEnd::Tag, 0},
      {"no tag, closed", "HTTP/1.1 404 Not Found\r\n\r\nnothing", false, hub::ReplyEnd::Closed, 0},
      {"no tag, receive error", "HTTP/1.1 200 OK\r\n", true, hub::ReplyEnd::Error, 0},
      {"tag ending the first chunk of 999", std::string(993, 'x') + "ver 72", false, hub::ReplyEnd::Tag, 72},
      {"tag split across two chunks", std::string(997, 'x') + "ver 72", false, hub::ReplyEnd::Closed, 0},
      {"tag in the second chunk", std::string(999, 'x') + "ver 73", false, hub::ReplyEnd::Tag, 73},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    size_t sent = 0;
    const hub::VersionReply reply = hub::ReadVersionReply([&](char* buffer, size_t size) -> long {
      EXPECT_EQ(size, 999u);
      // Once every byte is handed out, return 0 as the peer's close, or -1 as a receive error.
      if (sent == c.reply.size()) return c.errorAtEnd ? -1 : 0;
      const size_t n = std::min(size, c.reply.size() - sent);
      std::memcpy(buffer, c.reply.data() + sent, n);
      sent += n;
      return static_cast<long>(n);
    });
    EXPECT_EQ(reply.end, c.end);
    EXPECT_EQ(reply.version, c.version);
  }
}

// The second chunk would give 99. One call proves no receive follows the chunk with the tag, and
// chunks.at would throw on a third call.
TEST(ReadVersionReplyTest, StopsAtTheFirstChunkHoldingTheTag) {
  const std::vector<std::string> chunks = {"ver 72", "ver 99"};
  size_t calls = 0;
  const hub::VersionReply reply = hub::ReadVersionReply([&](char* buffer, size_t) -> long {
    const std::string& chunk = chunks.at(calls++);
    std::memcpy(buffer, chunk.data(), chunk.size());
    return static_cast<long>(chunk.size());
  });
  EXPECT_EQ(reply.version, 72);
  EXPECT_EQ(calls, 1u);
}

// The hub's one-second loop with a clock of the test's own.
TEST(ShowUpdateStatusTest, TheAnswerIsShownOnceForTenSeconds) {
  // Status 1 shows nothing. The first 2 or 3 is shown at once and cleared with "" on the first
  // call more than ten seconds later: shown at 101, cleared at 112. A change after the text has
  // been shown is never shown.
  struct Case {
    const char* name;
    std::vector<int32_t> statusPerSecond;  // from second 100 on
    std::vector<std::pair<int64_t, std::string>> shown;
  };
  const std::vector<Case> cases = {
      {"no answer", {1, 1, 1, 1}, {}},
      {"latest", {1, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3}, {{101, "Latest Version Installed"}, {112, ""}}},
      {"newer, then a later change is not shown",
       {2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 3, 3, 3},
       {{100, "New Version Available"}, {111, ""}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::pair<int64_t, std::string>> shown;
    int64_t now = 100;
    // The hook captures now by reference, so each record holds the second of its call.
    hub::UpdateStatusLine = [&](const std::string& text) { shown.emplace_back(now, text); };
    hub::UpdateDisplay display;
    for (int32_t status : c.statusPerSecond) {
      hub::ShowUpdateStatus(display, status, now);
      ++now;
    }
    EXPECT_EQ(shown, c.shown);
  }
  // Reset so no later test calls a hook whose captured locals are gone.
  hub::UpdateStatusLine = nullptr;
}

// With no status-line hook set, the text goes to the log. Fifteen seconds of status 2 must write
// it exactly once, and the second search starts just past the first hit.
TEST(ShowUpdateStatusTest, WithoutAWindowTheTextGoesToTheLog) {
  testkit::ScratchDir dir;
  common::OpenLog("QelMgr.log");
  hub::UpdateDisplay display;
  for (int64_t now = 50; now < 65; ++now) hub::ShowUpdateStatus(display, 2, now);
  const std::string log = testkit::ReadFile(dir / "QelMgr.log");
  const size_t at = log.find("New Version Available\n");
  ASSERT_NE(at, std::string::npos) << log;
  EXPECT_EQ(log.find("New Version Available", at + 1), std::string::npos);
}

// Keys match regardless of case, and the host is stored lowercased. 70000 is above 65535, so it is
// rejected with a log line, the earlier 8080 stays, and the following xloc key is still read.
TEST(UpdateServerConfigTest, HostAndPortAreConfigurationKeys) {
  testkit::ScratchDir dir;
  common::OpenLog("QelMgr.log");
  // Cleared before and after so configured values do not leak into other tests.
  hub::UpdateServerConfig = hub::UpdateServer{};
  testkit::WriteFile(dir / "QelCom.cfg",
                     "UPDATEHOST Updates.Example.Invalid\nupdateport 8080\nupdateport 70000\nxloc 3\n");
  ASSERT_TRUE(hub::ReadConfig());
  EXPECT_EQ(hub::UpdateServerConfig.host, "updates.example.invalid");
  EXPECT_EQ(hub::UpdateServerConfig.port, 8080);  // the bad port after it changes nothing
  EXPECT_EQ(hub::Options.xloc, 3);                // and the reading went on
  EXPECT_NE(testkit::ReadFile(dir / "QelMgr.log").find("Bad update port in configuration file: 70000\n"),
            std::string::npos);
  hub::UpdateServerConfig = hub::UpdateServer{};
}

// A one-connection update server on loopback: reads the request up to its empty line, then
// sends `reply` and closes, or with no reply holds the connection until the client closes.
class StubServer {
 public:
  // The address keeps port 0, so the kernel picks a free port and getsockname reads it back. On
  // failure port_ stays 0 and the test is marked failed.
  explicit StubServer(std::optional<std::string> reply) : reply_(std::move(reply)) {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof a;
    if (bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(listener_, 4) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &size) != 0) {
      ADD_FAILURE() << "no loopback listener: " << std::strerror(errno);
      return;
    }
    port_ = ntohs(a.sin_port);
  }
  // The thread is joined before the listener is closed, so it never polls a closed descriptor.
  ~StubServer() {
    if (thread_.joinable()) thread_.join();
    close(listener_);
  }
  uint16_t port() const { return port_; }

  // Serves one connection on a thread of its own.
  void Serve() {
    thread_ = std::thread([this] {
      pollfd p{listener_, POLLIN, 0};
      // Twenty seconds for a client to come.
      if (poll(&p, 1, 20'000) != 1) return;  // no client came: the test's checks fail
      const int c = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) return;
      char buffer[512];
      std::string got;
      // Reading stops at the end of the headers, at 8 KiB, or when the client closes or errors.
      while (got.find("\r\n\r\n") == std::string::npos && got.size() < 8192) {
        const ssize_t n = recv(c, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        got.append(buffer, static_cast<size_t>(n));
      }
      request_ = got;
      // The flag is atomic so another thread can poll it. request_ itself should be read only
      // through Request(), after the join.
      requestSeen_ = true;
      // MSG_NOSIGNAL keeps a peer that has already closed from raising SIGPIPE in the test
      // process, and the result is ignored.
      if (reply_) {
        (void)!send(c, reply_->data(), reply_->size(), MSG_NOSIGNAL);
      } else {
        // With no reply the server stays silent and drains until the client closes.
        while (recv(c, buffer, sizeof buffer, 0) > 0) {
        }
      }
      close(c);
    });
  }
  // Joins the serving thread; the request it read.
  std::string Request() {
    if (thread_.joinable()) thread_.join();
    return request_;
  }
  bool RequestSeen() const { return requestSeen_; }
  // True when a client has connected without being served.
  bool Connected() {
    // A zero timeout: the listener is readable only if a connection waits in the backlog
    // unaccepted, which holds only when Serve was never called.
    pollfd p{listener_, POLLIN, 0};
    return poll(&p, 1, 0) == 1;
  }

 private:
  std::optional<std::string> reply_;
  int listener_ = -1;
  uint16_t port_ = 0;
  std::thread thread_;
  std::string request_;
  std::atomic<bool> requestSeen_{false};
};

// A loopback port on which nothing listens: bound, so no one else takes it, but refusing.
struct ClosedPort {
  // Bound but never put in listen, so a connect is refused while the port stays reserved. If bind
  // fails, port remains 0.
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  uint16_t port = 0;
  ClosedPort() {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof a;
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size) == 0) {
      port = ntohs(a.sin_port);
    }
  }
  ~ClosedPort() { close(fd); }
};

// Every case in a network namespace of its own: only loopback, so even the failing name
// look-up cannot leave the machine.
TEST(ChkUpdateThreadTest, EachAnswerOfTheServer) {
  if (!testkit::EnterOwnNetworkNamespace()) GTEST_SKIP() << "no network namespace here";
  struct Case {
    const char* name;
    std::string host;
    enum { Answers, Refuses } server;
    std::string reply;
    int32_t status;
    std::string logLine;
    bool inLogBox;
  };
  // The three failing cases are told apart only by the status number in their log line. The
  // "newer" line is a prefix ending at the colon because the port after it changes each run.
  const std::vector<Case> cases = {
      {"newer", "127.0.0.1", Case::Answers, "HTTP/1.1 200 OK\r\n\r\n<p>ver 72</p>", hub::UpdateNewer,
       "A newer version of Hubkeeper is available from http://127.0.0.1:", true},
      {"same, the name looked up", "localhost", Case::Answers, "HTTP/1.1 200 OK\r\n\r\nver 71\n", hub::UpdateLatest,
       "Latest version installed\n", true},
      {"older", "127.0.0.1", Case::Answers, "HTTP/1.1 200 OK\r\n\r\nver 70\n", hub::UpdateNoAnswer,
       "ChkUpdateThread() - NewMin < Minor\n", false},
      {"no tag, then closed", "127.0.0.1", Case::Answers, "HTTP/1.1 404 Not Found\r\n\r\nnothing here",
       hub::UpdateNoAnswer, "ChkUpdateThread() - Status 14\n", false},
      {"refused", "127.0.0.1", Case::Refuses, "", hub::UpdateNoAnswer, "ChkUpdateThread() - Status 63\n", false},
      {"bad host name", "nonexistent.invalid", Case::Refuses, "", hub::UpdateNoAnswer,
       "ChkUpdateThread() - Status 55\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testkit::ScratchDir dir;
    common::OpenLog("QelMgr.log");
    std::vector<std::string> box;
    hub::Ui.showLogLine = [&](const std::string& line) { box.push_back(line); };
    // Reset per case so a value left by the previous case cannot pass.
    hub::UpdateStatus = hub::UpdateNoAnswer;

    // The stub is built for every case, but it is only served when the case answers.
    StubServer server(c.reply);
    ClosedPort closed;
    hub::UpdateServer where{c.host, c.server == Case::Answers ? server.port() : closed.port};
    // Serve must start before the call, because ChkUpdateThread runs on this thread and returns
    // only after the stub replies or closes.
    if (c.server == Case::Answers) server.Serve();
    hub::ChkUpdateThread(where);
    if (c.server == Case::Answers) {
      // Request() joins the server thread before returning what it read.
      EXPECT_EQ(server.Request(), ExpectedRequest(c.host));
    }

    EXPECT_EQ(hub::UpdateStatus.load(), c.status);
    const std::string log = testkit::ReadFile(dir / "QelMgr.log");
    EXPECT_NE(log.find(c.logLine), std::string::npos) << log;
    ASSERT_FALSE(box.empty());
    EXPECT_EQ(box.front(), "Checking for newer version.\n");
    // Only newer and latest add a second box line, and rfind at position 0 tests that it starts
    // with the log text.
    EXPECT_EQ(box.size(), c.inLogBox ? 2u : 1u);
    if (c.inLogBox && box.size() == 2) {
      EXPECT_EQ(box[1].rfind(c.logLine, 0), 0u) << box[1];
    }
    hub::Ui.showLogLine = nullptr;
  }
}

// The real hub, pointed at a loopback update server through its configuration.
class HubkeeperVersionCheck : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testkit::EnterOwnNetworkNamespace()) GTEST_SKIP() << "no network namespace here";
  }
  void Start(const std::vector<std::string>& args, uint16_t updatePort) {
    // Both the hub's own address and the update server point at loopback, with the stub's port.
    testkit::WriteFile(dir / "QelCom.cfg",
                       "ipaddress 127.0.0.1\nupdatehost 127.0.0.1\nupdateport " + std::to_string(updatePort) + "\n");
    // Runs in the scratch directory, so the hub reads this QelCom.cfg and writes QelMgr.log there.
    hub = std::make_unique<testkit::Process>(HUBKEEPER_PATH, args, dir.path());
  }
  bool LogShows(const std::string& line) {
    return testkit::WaitUntil([&] { return Log().find(line) != std::string::npos; }, 20s);
  }
  std::string Log() const { return testkit::ReadFile(dir / "QelMgr.log"); }
  // SIGTERM must end the hub with exit code 0 within twenty seconds.
  void Stop() {
    hub->Signal(SIGTERM);
    EXPECT_EQ(hub->Wait(20s), 0);
    hub.reset();
  }
  testkit::ScratchDir dir;
  std::unique_ptr<testkit::Process> hub;
};

// Serve is never called, so any connection the hub made would stay queued for Connected() to see.
// Waiting for the port line makes sure startup is over before the stop.
TEST_F(HubkeeperVersionCheck, NoCheckSendsNothing) {
  StubServer server(std::string("ver 72"));
  Start({"-nochk"}, server.port());
  ASSERT_TRUE(LogShows("Not checking for newer versions\n")) << Log();
  ASSERT_TRUE(LogShows("Port Number: 9019")) << Log();
  // Once the hub has ended, a connection it had made would be waiting on the listener.
  Stop();
  ASSERT_TRUE(LogShows("Hubkeeper terminating\n")) << Log();
  EXPECT_FALSE(server.Connected());
  EXPECT_EQ(Log().find("Checking for newer version."), std::string::npos);
}

TEST_F(HubkeeperVersionCheck, TheAnswerReachesTheStatusLine) {
  StubServer server(std::string("HTTP/1.1 200 OK\r\n\r\nver 71\n"));
  server.Serve();
  Start({}, server.port());
  // This joins the stub's thread, so the reply has been sent before the log checks begin.
  EXPECT_EQ(server.Request(), ExpectedRequest("127.0.0.1"));
  EXPECT_TRUE(LogShows("Latest version installed\n")) << Log();
  EXPECT_TRUE(LogShows("Latest Version Installed\n")) << Log();  // the status line, headless
  Stop();
}

// The silent stub keeps the hub blocked in its receive. Waiting for RequestSeen puts the stop
// inside that wait, and the hub must still exit cleanly without logging a status.
TEST_F(HubkeeperVersionCheck, ASilentServerDoesNotHoldTheHubAtItsEnd) {
  StubServer server(std::nullopt);
  server.Serve();
  Start({}, server.port());
  ASSERT_TRUE(testkit::WaitUntil([&] { return server.RequestSeen(); }, 20s));
  Stop();
  EXPECT_EQ(server.Request(), ExpectedRequest("127.0.0.1"));
  const std::string log = Log();
  EXPECT_NE(log.find("Hubkeeper terminating\n"), std::string::npos);
  EXPECT_EQ(log.find("ChkUpdateThread() - Status"), std::string::npos) << log;  // a stop is no failure
}

}  // namespace
