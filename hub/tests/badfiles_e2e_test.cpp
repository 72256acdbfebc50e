// Every program of the suite given each of its input files bad in turn: empty, cut in the
// middle of a line or record, random bytes, 100 MB, and numbers out of range. Each either
// starts (its log says so) or refuses with a message naming the file, within 5 s (or twice
// what its good file took, on a loaded machine); it neither hangs nor crashes; its peak
// resident memory stays within a margin of its peak with the good file; and the bad file
// is left as it was. Run headless, in a network namespace of the test's own, no hub.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "testkit/netns.h"
#include "testkit/process.h"
#include "testkit/testkit.h"
#include "tools/navdbgen/navdb_writer.h"
#include "tools/runwaysgen/runways_writer.h"

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

// A bad file may cost a program this much more than its good one; more is a fault. A
// 100 MB file read whole, or a frame of an absurd size, goes well past it.
constexpr long kMemoryMarginKb = 48 * 1024;
constexpr std::size_t kHugeBytes = 100u << 20;
constexpr auto kLimit = 5s;       // to start or to refuse, on an idle machine
constexpr auto kGoodLimit = 30s;  // the good file, which only sets the measure
constexpr auto kStopLimit = 10s;  // to end once asked to

// What a program needs in its folder beside the file under test.
enum Needs : unsigned { kNone = 0, kNavData = 1, kRunways = 2 };

struct Program {
  const char* name;
  const char* path;
  std::vector<std::string> args;
  const char* log;
  const char* started;  // its log line once it runs, after every file of the table is read
  const char* stopped;  // its log line once it has ended on SIGTERM ("" when it just dies)
  unsigned needs;
};

const std::string kModuleArgs = SIMTAP_PATH;
const Program kTimepiece{"timepiece", TIMEPIECE_PATH, {"-rx"}, "VizUrizo.log", "Textures ver.", "", kNone};
const Program kAttiscope{"attiscope", ATTISCOPE_PATH, {"-rx"}, "Attiscope.log", "Textures ver.", "", kNone};
const Program kAttiscopeFo{"attiscopefo", ATTISCOPEFO_PATH, {"-rx"}, "AttiscopeFo.log", "Textures ver.", "", kNone};
const Program kMapscope{"mapscope", MAPSCOPE_PATH, {"-rx"}, "Mapscope.log", "Textures ver.", "", kNavData};
const Program kMapscopeFo{"mapscopefo", MAPSCOPEFO_PATH, {"-rx"}, "MapscopeFo.log", "Textures ver.", "", kNavData};
const Program kGaugewall{"gaugewall", GAUGEWALL_PATH, {"-rx"}, "Gaugewall.log", "Textures ver.", "", kNone};
const Program kRoutepad{"routepad", ROUTEPAD_PATH, {"-rx"}, "VirORE.log", "Routepad ready", "", kNavData | kRunways};
const Program kAtlasview{"atlasview", ATLASVIEW_PATH, {}, "Maps.log", "successfully initialized", "", kNavData};
const Program kPanelbridge{
    "panelbridge", PANELBRIDGE_PATH, {}, "PANELBRIDGE.log", "successfully initialized", "Panelbridge stopped", kNone};
const Program kChimebox{"chimebox",         CHIMEBOX_PATH, {}, "Chimebox.log", "successfully initialized",
                        "Chimebox stopped", kNone};
const Program kOrvane{"orvane", ORVANE_PATH, {}, "Orvane.log", "successfully initialized", "", kNone};
const Program kSimhost{
    "simhost", SIMHOST_PATH, {"--rate", "20", "--module", kModuleArgs}, "QelLocal.log", "successfully initialized",
    "",        kNone};
const Program kHubkeeper{"hubkeeper",   HUBKEEPER_PATH,          {"-nochk"}, "QelMgr.log",
                         "Port Number", "Hubkeeper terminating", kNone};

// Where a good file comes from: the text of its row, or the suite's own data.
enum class Source { Text, NavData, Runways, ClockPack };

// A display's loopback lines and window.
#define LOOPBACK "// loopback only\nip 127.0.0.1\nmask 255.0.0.0\n"
#define WINDOW "winx 0\nwiny 0\nwidth 400\nheight 400\n"
// Numbers no window has, the window's sides last so that the other keys are read first.
#define WINDOW_OUT "winx 99999999999\nwiny -99999999999\n"
#define SIDES_OUT "width 1000000\nheight -600\n"

struct Row {
  const char* test;
  const Program* program;
  const char* file;
  Source source;
  const char* good;        // Source::Text
  const char* outOfRange;  // appended to the good text; binary files get their counts made huge
};

const Row kRows[] = {
    {"Timepiece_Cfg", &kTimepiece, "Timepiece.cfg", Source::Text, LOOPBACK WINDOW "bezel no\n",
     WINDOW_OUT "customsize 1e39\ncustomoffset -1e39\n" SIDES_OUT},
    {"Timepiece_Pack", &kTimepiece, "ClockData.dat", Source::ClockPack, nullptr, nullptr},
    {"Attiscope_Cfg", &kAttiscope, "Attiscope.cfg", Source::Text, LOOPBACK WINDOW "brightness 1\n",
     WINDOW_OUT "brightness -1e39\n" SIDES_OUT},
    {"AttiscopeFo_Cfg", &kAttiscopeFo, "AttiscopeFo.cfg", Source::Text, LOOPBACK WINDOW "brightness 1\n",
     WINDOW_OUT "brightness 99999999999\n" SIDES_OUT},
    {"Mapscope_Cfg", &kMapscope, "Mapscope.cfg", Source::Text, LOOPBACK WINDOW "syncint 2\nsmoothing 3\n",
     WINDOW_OUT "syncint -99999999999\nsmoothing 99999999999\nswapflags -7\n" SIDES_OUT},
    {"Mapscope_NavData", &kMapscope, "QelData.dat", Source::NavData, nullptr, nullptr},
    {"MapscopeFo_Cfg", &kMapscopeFo, "MapscopeFo.cfg", Source::Text, LOOPBACK WINDOW,
     WINDOW_OUT "syncint 99999999999\nsmoothing -99999999999\n" SIDES_OUT},
    {"Gaugewall_Cfg", &kGaugewall, "Gaugewall.cfg", Source::Text, LOOPBACK WINDOW "brightness 1\n",
     WINDOW_OUT "brightness 1e39\ncustomsize -1e39\ncustomoffset 1e39\n" SIDES_OUT},
    {"Routepad_Cfg", &kRoutepad, "QelRoutepad.cfg", Source::Text, LOOPBACK "winx 0\nwiny 0\nheight 600\n",
     WINDOW_OUT "customsize 1e39\ncustomoffset -1e39\n" SIDES_OUT},
    {"Routepad_NavData", &kRoutepad, "QelData.dat", Source::NavData, nullptr, nullptr},
    {"Routepad_Runways", &kRoutepad, "Runways.dat", Source::Runways, nullptr, nullptr},
    {"Atlasview_Cfg", &kAtlasview, "QelMaps.cfg", Source::Text, LOOPBACK WINDOW "brightness 1\n",
     WINDOW_OUT "brightness 1e39\nhbasis -99999999999\nwbasis 99999999999\n" SIDES_OUT},
    {"Atlasview_NavData", &kAtlasview, "QelData.dat", Source::NavData, nullptr, nullptr},
    {"Panelbridge_Cfg", &kPanelbridge, "Panelbridge.cfg", Source::Text,
     LOOPBACK "efisleft 0\nefisright 1\nspeedrate 5\nxloc 10\nyloc 10\n",
     "efisleft 99999999999\nefisright -99999999999\nspeedrate -99999999999\nxloc 99999999999\nyloc -1\n"},
    {"Chimebox_Cfg", &kChimebox, "chimebox.cfg", Source::Text,
     LOOPBACK "toc on\nsnddef\n sndname Climb\n sndfile climb.wav\n sndalt 8300\n snddir up\nsndend\n",
     "snddef\n sndname Far\n sndfile far.wav\n sndalt 99999999999\n sndagl -99999999999\n sndtime -5\n"
     " snddir down\nsndend\n"},
    {"Orvane_Cfg", &kOrvane, "Orvane.cfg", Source::Text,
     "// loopback only\nipaddress 127.0.0.1\nipmask 255.0.0.0\nudpinterval 50\nudpwait 100\n",
     "port 99999999999\nudpinterval -99999999999\nudpwait 99999999999\njoystick -99999999999\n"
     "toga 99999999999\niarange -99999999999\n"},
    {"Simtap_Cfg", &kSimhost, "Simtap.cfg", Source::Text,
     "ip 127.0.0.1\nmask 255.0.0.0\nrotateadjust 5\n80ktsadjust 2\nv1adjust 3\n",
     "rotateadjust 99999999999\n80ktsadjust -99999999999\nv1adjust 1e39\n"},
    // The hub has no mask keyword: it serves on the address it is given.
    {"Hubkeeper_QelCom", &kHubkeeper, "QelCom.cfg", Source::Text, "// loopback only\nipaddress 127.0.0.1\nxloc 20\n",
     "xloc 99999999999\nyloc -99999999999\nupdateport 99999999999\n"},
    {"Hubkeeper_NodeInfo", &kHubkeeper, "NodeInfo.txt", Source::Text, "node 10\nxloc 100\nend\nnode 6\nxloc 400\nend\n",
     "node 4\nxloc 99999999999\nend\nnode -99999999999\nxloc -1\nend\n"},
    {"Hubkeeper_AutoStart", &kHubkeeper, "AutoStart.txt", Source::Text, "clock\npfdleft\nnavleft\n",
     "99999999999\n-99999999999\n"},
};

enum class Kind { Empty, Truncated, Junk, Huge, OutOfRange };
constexpr std::array kKinds = {Kind::Empty, Kind::Truncated, Kind::Junk, Kind::Huge, Kind::OutOfRange};
constexpr std::array<const char*, kKinds.size()> kKindNames = {"Empty", "Truncated", "Junk", "Huge", "OutOfRange"};

// The good file of a row: its text, or the suite's data made the way the demo makes it.
std::string GoodContent(Source source, const char* text, const std::string& folder) {
  const std::string scratch = folder + "/good.tmp";
  switch (source) {
    case Source::Text:
      return text;
    case Source::NavData:
      if (!tools::navdb::WriteNavDatabase(scratch, tools::navdb::DemoDatabase())) return {};
      break;
    case Source::Runways:
      if (!tools::runways::WriteRunwaysFile(scratch, tools::runways::EncodeRunways(tools::runways::DemoRunways())))
        return {};
      break;
    case Source::ClockPack:
      return testkit::ReadFile(CLOCK_PACK);
  }
  std::string bytes = testkit::ReadFile(scratch);
  std::filesystem::remove(scratch);
  return bytes;
}

std::string BadContent(const Row& row, Kind kind, const std::string& good) {
  const bool text = row.source == Source::Text;
  switch (kind) {
    case Kind::Empty:
      return {};
    case Kind::Truncated: {
      // In the middle of a line (never just after its end) or of a record.
      std::size_t cut = good.size() / 2 + (text ? 0 : 3);
      while (text && cut < good.size() && (good[cut - 1] == '\n' || good[cut] == '\n')) ++cut;
      return good.substr(0, std::min(cut, good.size() - 1));
    }
    case Kind::Junk: {
      std::mt19937 random(std::hash<std::string_view>{}(row.test));
      std::string junk(4096, '\0');
      for (char& c : junk) c = char(random() & 0xff);
      return junk;
    }
    case Kind::Huge: {
      // The good file over and over: every line a real one, the hardest case for a reader
      // that goes line by line.
      std::string huge;
      huge.reserve(kHugeBytes);
      while (huge.size() < kHugeBytes) huge.append(good, 0, std::min(good.size(), kHugeBytes - huge.size()));
      return huge;
    }
    case Kind::OutOfRange: {
      if (text) return good + row.outOfRange;
      // A binary file opens with its counts and lengths: each made the largest 32-bit number.
      std::string patched = good;
      for (std::size_t at = 0; at + 4 <= std::min<std::size_t>(patched.size(), 16); at += 4)
        patched.replace(at, 4, "\xff\xff\xff\x7f", 4);
      return patched;
    }
  }
  return {};
}

// The peak resident memory of a running process in kB, or 0 once it has ended.
long PeakKb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  return 0;
}

bool Has(const std::string& text, std::string_view what) { return text.find(what) != std::string::npos; }

// What one run of a program showed.
struct Outcome {
  bool started = false;
  std::optional<int> exitCode;  // when it ended by itself before starting
  double seconds = 0;           // to its start or its end
  long peakKb = 0;
  std::string log, errors;     // its log and its standard error
  bool stoppedCleanly = true;  // its "stopped" line once asked to end
};

class BadFileE2E : public ::testing::TestWithParam<std::tuple<std::size_t, Kind>> {
 protected:
  void SetUp() override {
    if (!testkit::EnterOwnNetworkNamespace()) GTEST_SKIP() << "no network namespace here";
    setenv("QEL_HEADLESS", "1", 1);
    unsetenv("QEL_CONTROL");
    unsetenv("DISPLAY");
    // The panel bridge's simulated panels, driven by nobody.
    setenv("QEL_GFDEV_PANELS", "mcp=1 efis=2", 1);
    setenv("QEL_GFDEV_CONTROL", (dir / "panels.sock").c_str(), 1);
    // An abort is reported like any other fault, so a crash always leaves its report.
    const char* asan = std::getenv("ASAN_OPTIONS");
    oldAsan = asan ? std::optional<std::string>(asan) : std::nullopt;
    setenv("ASAN_OPTIONS", (oldAsan ? *oldAsan + ":handle_abort=1" : std::string("handle_abort=1")).c_str(), 1);
  }
  void TearDown() override {
    for (const char* name : {"QEL_HEADLESS", "QEL_GFDEV_PANELS", "QEL_GFDEV_CONTROL"}) unsetenv(name);
    if (oldAsan)
      setenv("ASAN_OPTIONS", oldAsan->c_str(), 1);
    else
      unsetenv("ASAN_OPTIONS");
  }

  // Runs the program until it starts or ends, or `limit` passes; a started one is then
  // asked to end (SIGTERM).
  Outcome Run(const Program& p, std::chrono::milliseconds limit) {
    for (const std::string& leaf : {std::string(p.log), std::string(p.log) + ".1", std::string("stderr.txt")})
      std::filesystem::remove(Folder() + "/" + leaf);
    Outcome o;
    const auto start = Clock::now();
    testkit::Process process(p.path, p.args, Folder());
    const std::string logPath = Folder() + "/" + p.log;
    testkit::WaitUntil(
        [&] {
          o.peakKb = std::max(o.peakKb, PeakKb(process.pid()));
          if (Has(testkit::ReadFile(logPath), p.started)) return o.started = true;
          o.exitCode = process.Wait(0ms);
          return o.exitCode.has_value();
        },
        limit);
    o.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (o.started) {
      process.Signal(SIGTERM);
      const std::optional<int> code = process.Wait(kStopLimit);
      o.stoppedCleanly =
          code.has_value() &&
          (!*p.stopped || testkit::WaitUntil([&] { return Has(testkit::ReadFile(logPath), p.stopped); }, 1s));
    }
    o.log = testkit::ReadFile(logPath);
    o.errors = testkit::ReadFile(Folder() + "/stderr.txt");
    return o;
  }

  std::string Folder() const { return dir / "run"; }

  testkit::ScratchDir dir;
  std::optional<std::string> oldAsan;
};

TEST_P(BadFileE2E, StartsOrRefusesNamingTheFileWithinBoundsAndLeavesItAsItWas) {
  const Row& row = kRows[std::get<0>(GetParam())];
  const Kind kind = std::get<1>(GetParam());
  const Program& p = *row.program;
  testkit::MakeDirectory(Folder());
  if (p.needs & kNavData) testkit::WriteFile(Folder() + "/QelData.dat", GoodContent(Source::NavData, "", Folder()));
  if (p.needs & kRunways) testkit::WriteFile(Folder() + "/Runways.dat", GoodContent(Source::Runways, "", Folder()));
  const std::string path = Folder() + "/" + row.file;
  const std::string good = GoodContent(row.source, row.good, Folder());
  ASSERT_FALSE(good.empty()) << row.file;

  // The measure: the program with its good file.
  testkit::WriteFile(path, good);
  const Outcome base = Run(p, kGoodLimit);
  ASSERT_TRUE(base.started) << p.name << " does not start with a good " << row.file << "\n" << base.log << base.errors;
  ASSERT_TRUE(testkit::ReadFile(path) == good) << row.file << " was rewritten";

  const std::string bad = BadContent(row, kind, good);
  testkit::WriteFile(path, bad);
  const auto limit = std::max<std::chrono::milliseconds>(kLimit, std::chrono::milliseconds(long(base.seconds * 2000)));
  const Outcome o = Run(p, limit);
  const std::string said = o.log + o.errors;
  std::printf("figures: %s %s %s: good file %.1f MB, started in %.1f s; bad file %.1f MB, %s in %.1f s\n", p.name,
              row.file, kKindNames[std::size_t(kind)], base.peakKb / 1024.0, base.seconds, o.peakKb / 1024.0,
              o.started    ? "started"
              : o.exitCode ? ("refused (exit " + std::to_string(*o.exitCode) + ")").c_str()
                           : "neither started nor ended",
              o.seconds);

  EXPECT_TRUE(o.started || o.exitCode) << p.name << " neither started nor ended within " << limit.count() << " ms\n"
                                       << o.log;
  EXPECT_FALSE(Has(o.errors, "Sanitizer") || Has(o.errors, "runtime error")) << o.errors;
  if (o.exitCode) {
    // An exit code is cut to its low byte, so 128 and up is a signal only when the log does
    // not give the code the program chose.
    EXPECT_TRUE(*o.exitCode < 128 || Has(o.log, "ExitCode: ")) << p.name << " ended by a signal\n" << said;
    EXPECT_TRUE(Has(said, row.file)) << p.name << " refused without naming " << row.file << "\n" << said;
  }
  EXPECT_TRUE(o.stoppedCleanly) << p.name << " did not end cleanly when asked\n" << o.log;
  // No text file of the suite comes near 100 MB: one that size is refused, and said so.
  if (kind == Kind::Huge && row.source == Source::Text) {
    EXPECT_TRUE(Has(said, row.file)) << p.name << " took a 100 MB " << row.file << " without a word\n" << said;
  }
  EXPECT_LE(o.peakKb, base.peakKb + kMemoryMarginKb)
      << p.name << ": " << o.peakKb / 1024 << " MB with the bad file, " << base.peakKb / 1024 << " MB with the good";
  EXPECT_TRUE(testkit::ReadFile(path) == bad) << row.file << " was rewritten";
}

std::string CaseName(const ::testing::TestParamInfo<BadFileE2E::ParamType>& info) {
  return std::string(kRows[std::get<0>(info.param)].test) + "_" + kKindNames[std::size_t(std::get<1>(info.param))];
}

INSTANTIATE_TEST_SUITE_P(EveryProgramAndFile, BadFileE2E,
                         ::testing::Combine(::testing::Range<std::size_t>(0, std::size(kRows)),
                                            ::testing::ValuesIn(kKinds)),
                         CaseName);

}  // namespace
