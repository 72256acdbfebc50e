#include "siminterface/shell.h"

#include <spawn.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <thread>
#include <vector>

#include "common/catalogue.h"
#include "common/log.h"
#include "common/parmfile.h"
#include "common/registry.h"
#include "platform/instance/instance.h"
#include "siminterface/fsuipc.h"
#include "siminterface/hublink.h"
#include "siminterface/polling.h"
#include "siminterface/simdata.h"

extern char** environ;

namespace siminterface {

using namespace common;

OrvaneConfig Config;

namespace {

constexpr int kMaxRestarts = 3;
int g_RestartCount = 0;
std::atomic<bool> g_RestartStarted{false};
std::atomic<bool> g_Restarted{false};
std::atomic<bool> g_HangupRestart{false};
std::atomic<bool> g_Terminate{false};

int Number(const std::string& text, int fallback) {
  char* end = nullptr;
  const long v = std::strtol(text.c_str(), &end, 10);
  return end && end != text.c_str() ? static_cast<int>(v) : fallback;
}

void Say(const char* text) {
  std::fputs(text, stdout);
  std::fflush(stdout);
}

void KeyboardThread() {
  // One key at a time without echo when the console is a terminal; when standard input is
  // a pipe or a file, its end simply ends this thread.
  const bool terminal = isatty(0);
  termios saved{};
  if (terminal && tcgetattr(0, &saved) == 0) {
    termios raw = saved;
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    tcsetattr(0, TCSANOW, &raw);
  }
  for (;;) {
    char c;
    if (read(0, &c, 1) != 1) break;
    if (c == '?') {
      Say("d     AP disconnect\n");
      Say("f     Toggle flaps Info\n");
      Say("v     Toggle list incoming vars\n");
    } else if (c == 'f' || c == 'F') {
      FlapsInfoFlag = !FlapsInfoFlag;
    } else if (c == 'v') {
      IncomingFlag = !IncomingFlag;
    }
  }
  if (terminal) tcsetattr(0, TCSANOW, &saved);
}

void ConnectStep() {
  if (IsSimConnected()) {
    TestKey();
  } else if (FSUIPCConnect() == 0) {
    Say("Connected to simulator\n");
    WriteLog("Connected to simulator\n");
  }
}

// Never returns: ends the process once a restarted copy has been launched, or on a stop.
[[noreturn]] void ConnectLoop() {
  for (;;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (g_HangupRestart.exchange(false)) Restart();
    if (g_Terminate) {
      WriteLog("Orvane stopping\n");
      FSUIPCClose();
      std::fflush(nullptr);
      std::_Exit(0);
    }
    if (g_Restarted) break;
    ConnectStep();
    for (int i = 0; i < 10 && !g_Restarted && !g_HangupRestart && !g_Terminate; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }
  WriteLog("Orvane handing over to its restarted copy\n");
  std::fflush(nullptr);
  std::_Exit(0);
}

std::string OwnProgram(const char* argv0) {
  // The running program itself, whatever the working directory or PATH say.
  char path[4096];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n > 0) return std::string(path, static_cast<size_t>(n));
  return argv0;
}

std::string g_Program;

}  // namespace

int RestartCount() { return g_RestartCount; }

bool ReadConfig() {
  ParmStream in;
  if (!OpenParmFile(in, "Orvane")) return false;
  // Words are paired regardless of line ends, as the file format always was; a "//" word
  // skips the rest of its line.
  std::string line;
  std::vector<std::string> words;
  while (std::getline(in, line)) {
    std::istringstream s(line);
    for (std::string w; s >> w;) {
      if (w.rfind("//", 0) == 0) break;
      words.push_back(w.substr(0, 99));
    }
  }
  constexpr int kMostUnknownReported = 10;
  int unknown = 0;
  for (size_t i = 0; i + 1 < words.size(); i += 2) {
    std::string key = words[i], value = words[i + 1];
    LowerCaseString(key);
    LowerCaseString(value);
    if (key == "port") {
      const int p = Number(value, 9030);
      Config.port = p > 0 && p <= 65535 ? static_cast<uint16_t>(p) : 9030;
    } else if (key == "ipaddress") {
      Config.ipaddress = value.substr(0, 299);
    } else if (key == "ipmask") {
      Config.ipmask = value.substr(0, 49);
    } else if (key == "remote") {
      Config.remote = true;
    } else if (key == "qelkey") {
      if (value == "none") Config.qelkey = 0;
      if (value == "tab") Config.qelkey = 9;
    } else if (key == "udpinterval") {
      Config.udpinterval = std::max(0, Number(value, 50));
    } else if (key == "udpwait") {
      Config.udpwait = std::max(0, Number(value, 100));
    } else if (key == "activateoffset") {
      Config.activateoffset = value == "true";
    } else if (key == "debugoffset") {
      Config.debugoffset = value == "true";
    } else if (key == "joystick") {
      Config.joystick = Number(value, 0);
    } else if (key == "toga") {
      Config.toga = std::max(0, Number(value, -1) - 1);
    } else if (key == "iarange") {
      Config.iarange = Number(value, 30);
    } else if (key == "debug") {
      if (value == "incoming")
        Config.debugIncoming = true;
      else if (value == "keys")
        Config.debugKeys = true;
      else if (value != "on" && value != "off" && value != "events" && value != "traffic" && value != "syslog") {
        Say("Valid Debug value in parameter file are \"on\" and \"off\"\n");
      }
    } else if (++unknown <= kMostUnknownReported) {
      // A few are told, printable, with the file: a junk file must not fill the log.
      WriteLogF("Unable to recognize: %s in %s\n", Printable(key, 40).c_str(), ParmFilePath("Orvane").c_str());
    }
  }
  if (unknown > kMostUnknownReported)
    WriteLogF("%d more unrecognized words in %s\n", unknown - kMostUnknownReported, ParmFilePath("Orvane").c_str());
  WriteLog("Orvane Config file closed\n");
  return true;
}

void Restart() {
  // Only the first caller acts: two threads that both see a broken link start one copy.
  if (g_RestartStarted.exchange(true)) return;
  if (g_RestartCount >= kMaxRestarts) {
    SendAlarmText(AlarmFault, "Max Restarts Reached");
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    WriteLog("Restart() - QelFsx has restarted max times. Exiting\n");
    std::fflush(nullptr);
    std::_Exit(100);
  }
  SendAlarmText(AlarmFault, "Restarting");
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  // A fresh argument vector: the program, "-rx" and the next count.
  const std::string count = std::to_string(g_RestartCount + 1);
  std::vector<char*> argv = {g_Program.data(), const_cast<char*>("-rx"), const_cast<char*>(count.c_str()), nullptr};
  pid_t child = 0;
  const int rc = posix_spawn(&child, g_Program.c_str(), nullptr, nullptr, argv.data(), environ);
  if (rc != 0) {
    WriteLogF("Restart() - Cannot start %s: %s. Exiting\n", g_Program.c_str(), std::strerror(rc));
    std::fflush(nullptr);
    std::_Exit(100);  // a failed launch is no hand-over
  }
  WriteLogF("Restart() - Started copy %s (pid %d)\n", count.c_str(), static_cast<int>(child));
  g_Restarted = true;
}

int OrvaneMain(int argc, char** argv) {
  // Taken from the very start: a signal during start-up is acted on once the loop runs.
  std::signal(SIGHUP, [](int) { g_HangupRestart = true; });
  // Stopped from outside (Ctrl-C, the demo script): give the shared mapping back first.
  std::signal(SIGTERM, [](int) { g_Terminate = true; });
  std::signal(SIGINT, [](int) { g_Terminate = true; });
  g_Program = OwnProgram(argv[0]);
  if (argc == 3) {
    // Bounded: a count that is not a small number counts as the last allowed.
    const int n = Number(std::string(argv[2]).substr(0, 9), kMaxRestarts);
    g_RestartCount = n < 0 ? 0 : std::min(n, kMaxRestarts);
  }
  SetOwnNodeId(SimNodeId);
  // One copy a PC, and the lock comes before the log: a second copy must not start the running
  // one's log afresh. A restarted copy waits for the copy that started it to end.
  if (!platform::instance::AcquireWaiting("Orvane",
                                          g_RestartCount > 0 ? std::chrono::seconds(5) : std::chrono::seconds(0))) {
    ContinueLog("Orvane.log");
    WriteLog("Orvane() - Another copy is running; this one ends\n");
    std::fprintf(stderr, "orvane: another simulator interface is already running on this machine\n");
    ExitCode(777);
  }
  if (g_RestartCount == 0) {
    OpenLog("Orvane.log");
  } else {
    ContinueLog("Orvane.log");  // a restarted copy goes on in the log the first one started
    WriteLog("This is a restart.\n");
  }
  WriteLogF("Orvane (%d)\n", g_RestartCount);
  std::printf("Orvane (%d)\n", g_RestartCount);
  Say("Orvane Simulator Interface Started\n\n");
  if (!ReadConfig()) {
    // A file refused for its size is there: saying "not found" would send the user looking
    // in the wrong place.
    const bool tooLarge = errno == EFBIG;
    ShowMessageBox("Note", tooLarge ? ParmFilePath("Orvane") + " is too large to be the parameter file. Using Defaults."
                                    : "Config file " + ParmFilePath("Orvane") + " not found. Using Defaults.");
  }
  std::printf(" Block 1: %d\n Block 2: %d\n Block 3: %d\nFP Block: %d\n\n", 360, 192, 280, 1016);
  std::fflush(stdout);

  Polling.udpInterval = Config.udpinterval;
  Polling.udpWait = Config.udpwait;
  Polling.activateOffset = Config.activateoffset;
  Polling.debugOffset = Config.debugoffset;
  Polling.keyConfigured = Config.qelkey != 0;
  IncomingFlag = Config.debugIncoming;
  SetHotKey(Config.qelkey, Config.debugKeys);
  FsuipcLock();
  FSUIPCClose();
  ResetSimData();
  InitDB();

  if (!InitSimUDP(Config.ipaddress, Config.ipmask, Config.port)) {
    WriteLog("InitSimUDP() - failed\n");
    return 100;
  }
  StartHubLink();
  StartPolling(Config.remote);
  std::thread(KeyboardThread).detach();

  ConnectLoop();
}

}  // namespace siminterface
