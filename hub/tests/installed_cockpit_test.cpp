// The suite as a pilot installs and starts it, on a virtual display (run under Xvfb): the
// install script lays out the hub's folder with one folder a program beside it, and
// everything the programs run is started by the hub's own launcher, through clicks on the
// hub's windows.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "testkit/netns.h"
#include "testkit/process.h"
#include "testkit/testkit.h"
// X11's macros after the test framework's headers, which use the same names.
#include "testkit/xclick.h"

namespace {

using namespace std::chrono_literals;
using testkit::ShownWindow;
using testkit::WaitUntil;

constexpr auto kStart = 90s;  // eleven programs of the sanitizer build on a loaded machine

// The programs now running from `folder`, by their executable's path.
std::vector<pid_t> RunningFrom(const std::string& folder) {
  std::vector<pid_t> pids;
  DIR* proc = opendir("/proc");
  if (!proc) return pids;
  while (const dirent* entry = readdir(proc)) {
    const pid_t pid = std::atoi(entry->d_name);
    if (pid <= 0) continue;
    char path[4096];
    const std::string link = "/proc/" + std::string(entry->d_name) + "/exe";
    const ssize_t n = readlink(link.c_str(), path, sizeof path - 1);
    if (n > 0 && std::string(path, static_cast<size_t>(n)).rfind(folder + "/", 0) == 0) pids.push_back(pid);
  }
  closedir(proc);
  return pids;
}

struct Box {
  int left, top, right, bottom;
};

class InstalledCockpit : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testkit::EnterOwnNetworkNamespace()) GTEST_SKIP() << "no network namespace here";
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });  // a window may go while asked
    x_ = XOpenDisplay(nullptr);
    if (!x_) GTEST_SKIP() << "no display";
    // The programs keep the toolkit's font pattern to their end (the sanitizer build).
    testkit::WriteFile(dir_ / "lsan.supp", "leak:libfontconfig.so\n");
    setenv("LSAN_OPTIONS", ("suppressions=" + (dir_ / "lsan.supp")).c_str(), 1);
    setenv("QEL_INSTALL_BUILD", BUILD_DIR, 1);
    testkit::Process install("/bin/bash", {INSTALL_SCRIPT, cockpit_}, dir_.path());
    ASSERT_EQ(install.Wait(kStart), 0) << testkit::ReadFile(dir_ / "stderr.txt");
    unsetenv("QEL_INSTALL_BUILD");
  }
  void TearDown() override {
    // Whatever still runs from the installation (a failed test) goes with it.
    for (pid_t pid : RunningFrom(cockpit_)) kill(pid, SIGKILL);
    if (x_) XCloseDisplay(x_);
    unsetenv("LSAN_OPTIONS");
  }

  std::string HubLog() const { return testkit::ReadFile(cockpit_ + "/Hub/QelMgr.log"); }
  bool HubHas(const std::string& text) const { return HubLog().find(text) != std::string::npos; }
  Window Await(const char* cls) {
    Window w = 0;
    EXPECT_TRUE(WaitUntil([&] { return (w = ShownWindow(x_, cls)) != 0; }, kStart)) << cls;
    return w;
  }
  void Click(Window w, int x, int y) { testkit::SendLeftClick(x_, w, x, y); }
  Box OnScreen(Window w) {
    XWindowAttributes attrs{};
    XGetWindowAttributes(x_, w, &attrs);
    int x = 0, y = 0;
    Window child = 0;
    XTranslateCoordinates(x_, w, DefaultRootWindow(x_), 0, 0, &x, &y, &child);
    return {x, y, x + attrs.width, y + attrs.height};
  }
  // Every program of the installation has ended, told to by the hub.
  bool AllEnded() {
    return WaitUntil([&] { return RunningFrom(cockpit_).empty(); }, kStart);
  }

  testkit::ScratchDir dir_;
  std::string cockpit_ = dir_ / "cockpit";
  Display* x_ = nullptr;
};

// start-cockpit, as the README gives it: the simulator stand-in and the hub start, the
// hub's "Start Instruments" starts every other program from its folder, each reaches the
// hub, and on one 1920x1080 screen every window shows whole with none over another. Ctrl-C
// ends them all.
TEST_F(InstalledCockpit, StartCockpitStartsEveryProgramThroughTheHubAndLaysTheWindowsOut) {
  testkit::Process cockpit("/bin/bash", {"-c", "exec ./start-cockpit >start.out 2>&1"}, cockpit_);
  constexpr std::array<const char*, 12> kClients = {"Tester",    "FSX",      "EICAS 1",   "PFD Left",
                                                    "PFD Right", "Nav Left", "Nav Right", "Sound",
                                                    "Charts 1",  "CDU Left", "GoFlight",  "Locals"};
  for (const char* client : kClients)
    ASSERT_TRUE(WaitUntil([&] { return HubHas(std::string("New Client: ") + client + "\n"); }, kStart))
        << client << "\n"
        << HubLog() << testkit::ReadFile(cockpit_ + "/start.out");
  // Every program but the two the script starts was launched by the hub from its folder.
  for (const char* program : {"timepiece", "orvane", "gaugewall", "attiscope", "attiscopefo", "mapscope", "mapscopefo",
                              "chimebox", "atlasview", "routepad", "panelbridge"})
    EXPECT_TRUE(HubHas(std::string("Path: ") + program + "\n")) << program;
  EXPECT_EQ(HubLog().find("failed to launch"), std::string::npos) << HubLog();

  // The pilot opens the summary from the menu; then every window stands apart.
  Click(Await("hubkeeper"), 110, 53);  // "Com Manager"
  const char* const classes[] = {"hubkeeper", "HubkeeperSummary", "timepiece", "gaugewall", "attiscope", "attiscopefo",
                                 "mapscope",  "mapscopefo",       "chimebox",  "atlasview", "routepad",  "Panelbridge"};
  std::vector<Box> boxes;
  for (const char* cls : classes) {
    const Box b = OnScreen(Await(cls));
    EXPECT_TRUE(b.left >= 0 && b.top >= 0 && b.right <= 1920 && b.bottom <= 1080)
        << cls << " at " << b.left << "," << b.top << " to " << b.right << "," << b.bottom;
    boxes.push_back(b);
  }
  for (size_t i = 0; i < boxes.size(); ++i) {
    for (size_t j = i + 1; j < boxes.size(); ++j) {
      const Box &a = boxes[i], &b = boxes[j];
      EXPECT_TRUE(a.right <= b.left || b.right <= a.left || a.bottom <= b.top || b.bottom <= a.top)
          << classes[i] << " and " << classes[j] << " overlap";
    }
  }

  cockpit.Signal(SIGINT);
  EXPECT_EQ(cockpit.Wait(kStart), 0);
  EXPECT_TRUE(AllEnded());
}

// The README's commands beside the running demo: routepadkeys' lines piped into the unit's
// control FIFO, which start-cockpit gives it in its folder, reach the unit; plandriver,
// which joins the hub in the unit's place, says so while the unit runs, and with the unit
// ended sends its plan from the unit's folder.
TEST_F(InstalledCockpit, TheUnitsKeysAndThePlanDriverWorkBesideTheDemo) {
  testkit::Process cockpit("/bin/bash", {"-c", "exec ./start-cockpit >start.out 2>&1"}, cockpit_);
  ASSERT_TRUE(WaitUntil([&] { return HubHas("New Client: CDU Left\n"); }, kStart)) << HubLog();
  const std::string unit = cockpit_ + "/Routepad";
  struct stat st {};
  ASSERT_TRUE(WaitUntil([&] { return stat((unit + "/control.fifo").c_str(), &st) == 0; }, kStart));
  ASSERT_TRUE(S_ISFIFO(st.st_mode));

  // As the README types it, from the checkout: the demo's unit is 500 pixels high.
  const std::string keys = std::string(BUILD_DIR) + "/bin/routepadkeys";
  testkit::Process typed("/bin/bash", {"-c", keys + " 500 RTE K C O S > Routepad/control.fifo"}, cockpit_);
  ASSERT_EQ(typed.Wait(kStart), 0) << testkit::ReadFile(cockpit_ + "/stderr.txt");
  testkit::WriteFile(dir_ / "text.sh", "echo \"text $1\" > Routepad/control.fifo\n");
  const std::string page = dir_ / "page.txt";
  EXPECT_TRUE(WaitUntil(
      [&] {
        testkit::Process ask("/bin/bash", {dir_ / "text.sh", page}, cockpit_);
        ask.Wait(kStart);
        return WaitUntil([&] { return testkit::ReadFile(page).find("KCOS") != std::string::npos; }, 2s);
      },
      kStart))
      << "the typed origin on the unit's page: " << testkit::ReadFile(page);

  const std::string driver = std::string(BUILD_DIR) + "/bin/plandriver";
  const std::vector<std::string> route = {"-ip",  "127.0.0.1", "-mask", "255.0.0.0", "-seconds", "60",
                                          "KCOS", "ADANE",     "EXTON", "FQF",       "KDEN"};
  {
    testkit::Process beside(driver, route, unit);
    EXPECT_EQ(beside.Wait(kStart), 1);
    EXPECT_NE(testkit::ReadFile(unit + "/stderr.txt").find("port 9035 on 127.0.0.1 is taken"), std::string::npos)
        << testkit::ReadFile(unit + "/stderr.txt");
  }
  // The unit ended as Esc ends it; then the driver takes its place.
  testkit::Process quit("/bin/bash", {"-c", "echo quit > Routepad/control.fifo"}, cockpit_);
  ASSERT_EQ(quit.Wait(kStart), 0);
  ASSERT_TRUE(WaitUntil([&] { return RunningFrom(unit).empty(); }, kStart));
  testkit::Process plan(driver, route, unit);
  EXPECT_TRUE(plan.WaitForLine("sent leg 4 KDEN", kStart)) << testkit::ReadFile(unit + "/stderr.txt");

  cockpit.Signal(SIGINT);
  EXPECT_EQ(cockpit.Wait(kStart), 0);
  EXPECT_TRUE(AllEnded());
  // Every program, the driver too, logged into its own log: none into a stray default one.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(cockpit_))
    EXPECT_NE(entry.path().filename(), "QELDefault.log") << entry.path();
}

// The summary's "Start" as a user works it: Clock, SIM Int and EICAS ticked by clicks in
// "Edit Start File", "Start" starts them from their folders and each reaches the hub; a
// second "Start" finds each running and starts no second copy, so the simulator
// interface's log keeps its lines.
TEST_F(InstalledCockpit, StartInTheSummaryStartsTheTickedProgramsOnceAndASecondStartFindsThemRunning) {
  ASSERT_EQ(unlink((cockpit_ + "/Hub/AutoStart.txt").c_str()), 0);
  setenv("QEL_ROOT", cockpit_.c_str(), 1);
  testkit::Process sim("/bin/bash", {"-c", "exec ./simhost >simhost.out 2>&1"}, cockpit_ + "/Simulator");
  testkit::Process hub("/bin/bash", {"-c", "exec ./hubkeeper -nochk >hub.out 2>&1"}, cockpit_ + "/Hub");
  ASSERT_TRUE(WaitUntil([&] { return HubHas("Port Number: 9019"); }, kStart));
  Click(Await("hubkeeper"), 110, 53);  // "Com Manager"
  const Window summary = Await("HubkeeperSummary");
  Click(summary, 150, 385);  // "Edit Start File"
  const Window autoStart = Await("HubkeeperAutoStart");
  for (int row : {0, 1, 2}) Click(autoStart, 30, 44 + 24 * row + 11);  // "Clock", "SIM Int", "EICAS"
  Click(autoStart, 215, 44 + 11 * 24 + 8 + 60 + 10 + 13);              // "OK"
  const std::string ticked = cockpit_ + "/Hub/AutoStart.txt";
  ASSERT_TRUE(WaitUntil([&] { return testkit::ReadFile(ticked) == "simint\neicas\nclock\n"; }, kStart))
      << testkit::ReadFile(ticked);
  const Window note = Await("MessageBox");
  XWindowAttributes attrs{};
  ASSERT_TRUE(XGetWindowAttributes(x_, note, &attrs));
  Click(note, attrs.width / 2, attrs.height - 25);  // its "OK"
  ASSERT_TRUE(WaitUntil([&] { return ShownWindow(x_, "MessageBox") == 0; }, kStart));

  Click(summary, 245, 353);  // "Start"
  for (const char* client : {"Tester", "FSX", "EICAS 1"})
    EXPECT_TRUE(WaitUntil([&] { return HubHas(std::string("New Client: ") + client + "\n"); }, kStart))
        << client << "\n"
        << HubLog();
  EXPECT_EQ(HubLog().find("failed to launch"), std::string::npos) << HubLog();
  const std::string orvaneLog = cockpit_ + "/SimInterface/Orvane.log";
  const std::string before = testkit::ReadFile(orvaneLog);
  ASSERT_FALSE(before.empty());

  // "Start" again. A press while the round of launches still pauses after its last
  // program does nothing, so the user presses until the hub answers.
  const char* const running[] = {"StartClock() - Window already open\n", "StartFSX() - Window already open\n",
                                 "StartEICAS() - Window already open\n"};
  int presses = 0;
  EXPECT_TRUE(WaitUntil(
      [&] {
        bool all = true;
        for (const char* line : running) all = all && HubHas(line);
        if (!all && presses++ % 50 == 0) Click(summary, 245, 353);
        return all;
      },
      kStart))
      << HubLog();
  EXPECT_EQ(testkit::ReadFile(orvaneLog).rfind(before, 0), 0u) << "the running copy's log was started afresh";
  EXPECT_EQ(RunningFrom(cockpit_ + "/SimInterface").size(), 1u);

  hub.Signal(SIGTERM);
  EXPECT_EQ(hub.Wait(kStart), 0);
  sim.Signal(SIGTERM);
  sim.Wait(kStart);
  EXPECT_TRUE(AllEnded());
}

}  // namespace
