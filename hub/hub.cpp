#include "hub/hub.h"

#include <pthread.h>

#include <atomic>
#include <cctype>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "common/log.h"
#include "common/messages.h"
#include "common/parmfile.h"
#include "common/resource.h"
#include "hub/flightmanager.h"
#include "hub/launcher.h"
#include "hub/profiles.h"
#include "hub/relay.h"
#include "hub/server.h"
#include "hub/store.h"
#include "hub/ui.h"
#include "hub/versioncheck.h"
#include "hub/windows.h"
#include "platform/dialog/dialog.h"
#include "platform/instance/instance.h"

namespace hub {

using namespace common;

HubUi Ui;

namespace {

std::string Lower(std::string s) {
  LowerCaseString(s);
  return s;
}

// The words of a text, each cut to `maxLength` characters, with the line each starts on.
struct Word {
  std::string text;
  int line;
};

std::vector<Word> Words(std::istream& in, size_t maxLength) {
  std::vector<Word> words;
  std::string line;
  for (int n = 1; std::getline(in, line); ++n) {
    std::istringstream s(line);
    for (std::string w; s >> w;) words.push_back({Lower(w.substr(0, maxLength)), n});
  }
  return words;
}

// "-timefactor N": N from 1 to 100, the whole argument a number.
bool ReadTimeFactor(const char* text, double& factor) {
  char* end = nullptr;
  const double value = std::strtod(text, &end);
  if (end == text || *end != '\0' || !(value >= 1 && value <= 100)) return false;
  factor = value;
  return true;
}

}  // namespace

void ShowMessage(const std::string& caption, const std::string& text) {
  if (Ui.showMessage) {
    Ui.showMessage(caption, text);
  } else {
    ShowMessageBox(caption, text);
  }
}

void ShowLogLine(const std::string& line) {
  WriteLog(line);
  if (Ui.showLogLine) Ui.showLogLine(line);
}

void ShowFatalError() {
  ShowMessage("Error",
              "A fatal error has been detected. Please inspect the log\nfile \"QelMgr.log\" in the "
              "Hubkeeper directory and report\nthe problem to the cockpit suite's maintainers.");
}

void ShowVersionError() {
  ShowMessage("Error",
              "The system has detected an incorrect version number\nusually occuring when trying to use "
              "modules from different\nreleases. Be sure that all software from a new release has\nbeen "
              "installed (especially simtap)");
}

bool ReadConfig() {
  ParmStream in;
  if (!OpenParmFile(in, "QelCom")) {
    Options.xloc = 10;
    Options.yloc = 15;
    return false;
  }
  Options.xloc = 20;
  Options.yloc = 20;
  // Line by line: a comment is the rest of its own line, whatever follows on the next.
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string key, value;
    if (!(words >> key)) continue;
    key = Lower(key.substr(0, 199));
    if (key.rfind("//", 0) == 0) continue;
    words >> value;
    value = Lower(value.substr(0, 199));
    if (key == "xloc") {
      Options.xloc = std::atoi(value.c_str());
    } else if (key == "yloc") {
      Options.yloc = std::atoi(value.c_str());
    } else if (key == "ipaddress") {
      HubIpText = value;
    } else if (key == "debug") {
      if (value == "console") Options.console = true;
      if (value == "alarms") Options.alarms = true;
    } else if (ReadUpdateServerKey(key, value)) {
      // "updatehost", "updateport": where the newer-version check asks
    } else {
      const std::string shown = Printable(key, 40);
      std::printf("Unknown symbol in configuration file %s: %s\n", ParmFilePath("QelCom").c_str(), shown.c_str());
      WriteLogF("Unknown symbol in configuration file %s: %s\n", ParmFilePath("QelCom").c_str(), shown.c_str());
      break;
    }
  }
  return true;
}

void ReadNodeInfo() {
  std::string text;
  if (!common::ReadTextFile("NodeInfo.txt", text)) return;  // none: every node at its default
  std::istringstream file(text);
  const std::vector<Word> words = Words(file, 19);
  size_t i = 0;
  while (i + 1 < words.size()) {
    if (words[i].text != "node") {
      i += 2;  // pairs outside a block are skipped
      continue;
    }
    const std::string& idText = words[i + 1].text;
    const int node = std::atoi(idText.c_str());
    i += 2;
    if (node < 1 || node > 24) {
      ShowMessage("Error", "Invalid node id in NodeInfo.txt \"" + idText + "\".\nRest of file ignored");
      return;
    }
    for (;;) {
      if (i >= words.size()) {
        ShowMessage("Error", "Unexpected EOF in Node Information File");
        return;
      }
      if (words[i].text == "end") {
        ++i;
        break;
      }
      if (words[i].text != "xloc") {
        ShowMessage("Error", "Can't recognize " + words[i].text + ": \n");
        i += 2;
        break;
      }
      if (i + 1 >= words.size()) {
        ShowMessage("Error", "Unexpected EOF in Node Information File");
        return;
      }
      ClientTable[static_cast<size_t>(node)].DisplayX = std::atoi(words[i + 1].text.c_str());
      i += 2;
    }
  }
}

bool InitHub() {
  WriteLog("Hubkeeper Started\n");
  ReadConfig();
  InitStore();
  for (int slot = 0; slot < CLIENT_SLOTS; ++slot) {
    ClientRecord& c = ClientTable[static_cast<size_t>(slot)];
    c = ClientRecord{};
    c.NodeId = slot;
  }
  ReadNodeInfo();
  InitRelay();
  if (InitInputSocket() != 0) {
    ShowMessage("Error", "Hubkeeper cannot serve on UDP port 9019 at " + HubIpText +
                             ".\nIs another hub already running on this machine? See QelMgr.log.");
    return false;
  }
  SelectBuiltInProfile("B738");
  InitDBFlightPlan();
  StartHubThreads();
  return true;
}

int HubMain(int argc, char** argv) {
  SetOwnNodeId(NodeHub);
  // The lock comes before the log: a second hub must not start the running one's log afresh.
  const bool alone = platform::instance::Acquire("Hubkeeper");
  if (alone) {
    OpenLog("QelMgr.log");
  } else {
    ContinueLog("QelMgr.log");
  }
  WriteLog("Hubkeeper Started\n");
  if (!alone) {
    WriteLog("Hubkeeper is already running\n");
    std::fprintf(stderr, "hubkeeper: another hub is already running on this machine\n");
    return 777 & 0xff;
  }
  ReadConfig();
  if (Options.console) std::printf("Console Started\n");
  bool checkVersion = true;
  double timeFactor = 1;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "-nochk") {
      checkVersion = false;
    } else if (arg == "-timefactor") {
      if (i + 1 >= argc || !ReadTimeFactor(argv[i + 1], timeFactor)) {
        std::fprintf(stderr, "hubkeeper: -timefactor needs a number from 1 to 100, as in -timefactor 10\n");
        WriteLog("-timefactor needs a number from 1 to 100\n");
        return 2;
      }
      ++i;
    } else {
      WriteLogF("Unidentified command line argument: %s\n", argv[i]);
    }
  }
  WriteLog(checkVersion ? "Will Check for newer versions\n" : "Not checking for newer versions\n");
  // A simulator stand-in flying N times faster than real time is flown at its own pace.
  SetFmcTiming(RealFmcTiming(timeFactor));
  InitProfiles();

  // Signals are taken by this thread alone, with sigwait, once every thread is running.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  // With a display the manager windows show: closing the menu or a frame ends the hub and
  // leaves the nodes running (their "Stop" buttons tell them). Without one the hub stays
  // headless; a signal ends it either way and tells every node to shut down.
  static std::atomic<bool> endedByWindow{false};
  const pthread_t mainThread = pthread_self();
  const bool windows = platform::dialog::DisplayAvailable();
  if (windows) {
    // Every message box goes to the log, as without windows, and on screen.
    Ui.showMessage = [](const std::string& caption, const std::string& text) {
      ShowMessageBox(caption, text);
      platform::dialog::PostMessageBox(caption, text);
    };
    CreateMenuWindow([mainThread] {
      endedByWindow = true;
      pthread_kill(mainThread, SIGTERM);  // wakes the sigwait below
    });
    CreateManagerWindows();
    // The newer-version check's answer stands in the summary's status line.
    UpdateStatusLine = [](const std::string& text) { Manager().summary.SetText(ItemStatusLine, text); };
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  if (!InitHub()) {
    ExitCode(1);
  }
  if (checkVersion) StartUpdateCheck();  // after the hub's other threads
  StartFlightManager();
  AutoStart();  // ticks the Auto Start boxes; nothing is launched until "Start" is pressed
  if (windows) {
    CreateFlightManagerWindow();
    StartWindowThread(Options.alarms);
  }
  int signal = 0;
  sigwait(&stopSignals, &signal);
  if (!windows) LogClientTable();
  if (!endedByWindow) {
    WriteLogF("Signal %d: telling every node to shut down\n", signal);
    StopFlightManager();  // no command to the simulator after the nodes were told to stop
    SendShutDown();
  }
  StopFlightManager();
  StopHubThreads();
  StopWindowThread();
  StopUpdateCheck();
  WriteLog("Hubkeeper terminating\n");
  return 0;
}

}  // namespace hub
