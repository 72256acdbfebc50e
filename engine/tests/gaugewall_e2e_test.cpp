// The engine display among the others: simhost, hubkeeper and orvane in a network namespace
// of the test's own, gaugewall headless beside them with the stand-in pack (whose fonts come
// out as blocks of their colour), driven and photographed through its control channel.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/log.h"
#include "display/context.h"
#include "display/text.h"
#include "display/textures.h"
#include "engine/tests/test_pack.h"
#include "platform/gfx/renderer.h"
#include "testkit/cast.h"
#include "testkit/dumps.h"
#include "testkit/netns.h"
#include "testkit/pack.h"
#include "testkit/process.h"
#include "testkit/simcontrol.h"
#include "testkit/testkit.h"

using namespace std::chrono_literals;
using testkit::Process;
using testkit::WaitUntil;
namespace gfx = platform::gfx;
namespace fs = std::filesystem;

namespace {

constexpr std::uint32_t kGearLever = 0x0BE8, kGearPosition = 0x0BF0, kEngineCount = 0x0AEC;
constexpr int kSize = 600;
constexpr const char* kConnected = "GetUdpMsg() - Connected to Hubkeeper";
constexpr const char* kStartLine = "ZARADORE Captain Ver. 1.150430 started\n";
// Generous: other suites build and test on the same cores.
constexpr auto kTimeout = 45s;

const std::string kLoopbackConfig =
    "// loopback only\nip 127.0.0.1\nmask 255.0.0.0\nwinx 0\nwiny 0\nwidth 600\nheight 600\n";

bool Contains(const std::string& path, const std::string& text) {
  return testkit::ReadFile(path).find(text) != std::string::npos;
}

std::size_t Occurrences(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// A display's working directory: its parameter file (none when `config` is empty) and the
// stand-in pack, perhaps without one texture.
void PrepareDisplay(const std::string& where, const std::string& config = kLoopbackConfig,
                    std::string_view leaveOut = {}) {
  testkit::MakeDirectory(where);
  if (!config.empty()) testkit::WriteFile(where + "/Gaugewall.cfg", config);
  ASSERT_TRUE(engine::testpack::WritePack(where + "/gaugewall.dat", leaveOut));
}

// Where the yellow of the status row is (its pixel count and extent), right of the profile id.
struct Blob {
  int count = 0, left = kSize, right = -1, top = kSize, bottom = -1;
  bool operator==(const Blob&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Blob& b) {
  return out << b.count << " pixels in x " << b.left << ".." << b.right << ", rows " << b.top << ".." << b.bottom;
}

bool IsFontYellow(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  const gfx::Rgba8 y = testkit::pack::kFontColours[4].second;
  return r == y.r && g == y.g && b == y.b;
}

template <typename Pixel>
Blob StatusBlob(int width, int height, const Pixel& at) {
  Blob blob;
  for (int row = int(height * 0.03); row < int(height * 0.12); ++row)
    for (int x = int(width * 0.6); x < width; ++x) {
      const gfx::Rgba8 p = at(x, row);
      if (!IsFontYellow(p.r, p.g, p.b)) continue;
      ++blob.count;
      blob.left = std::min(blob.left, x), blob.right = std::max(blob.right, x);
      blob.top = std::min(blob.top, row), blob.bottom = std::max(blob.bottom, row);
    }
  return blob;
}

Blob StatusBlob(const gfx::Image& image) {
  return StatusBlob(image.width, image.height, [&](int x, int row) {
    const std::uint8_t* p = &image.rgba[(std::size_t(row) * std::size_t(image.width) + std::size_t(x)) * 4];
    return gfx::Rgba8{p[0], p[1], p[2], p[3]};
  });
}

// Pixels of exactly `colour` in the box of the frame between fractions x0..x1 of the width
// and y0..y1 of the height from the bottom.
int CountColour(const gfx::Image& image, gfx::Rgba8 colour, double x0, double x1, double y0, double y1) {
  int n = 0;
  for (int row = int(image.height * (1 - y1)); row < int(image.height * (1 - y0)); ++row)
    for (int x = int(image.width * x0); x < int(image.width * x1); ++x) {
      const std::uint8_t* p = &image.rgba[(std::size_t(row) * std::size_t(image.width) + std::size_t(x)) * 4];
      n += p[0] == colour.r && p[1] == colour.g && p[2] == colour.b;
    }
  return n;
}

// The status texts as the framework draws them alone, at their place, with the same pack:
// what the display's status row must hold.
const std::map<std::string, Blob>& ReferenceTexts(const std::string& scratch) {
  static const std::map<std::string, Blob> texts = [&] {
    std::map<std::string, Blob> m;
    display::WindowRecord w;
    display::InitWindowRecord(w, kSize, kSize);
    EXPECT_EQ(display::InitDirect3D(w), 0);
    const std::string pack = scratch + "/reference.dat";
    EXPECT_TRUE(engine::testpack::WritePack(pack));
    EXPECT_TRUE(display::ReadResFile(w.contextIndex, w, pack, display::kMaxTextures));
    display::InitFonts();
    for (const char* text : {"NO COM", "NO INT", "NO SIM"}) {
      display::ClearTarget(w.contextIndex);
      display::SelectBlendState(w.contextIndex, 1);
      display::BindTargetNoDepth(w.contextIndex);  // as the frame draws its texts
      display::DrawString(w, text, 0.027f, 0.9f * kSize + 0.015f * kSize, 0.92f * kSize, -display::kYellow);
      const gfx::Target& t = display::GetDisplayContext(w.contextIndex).device.target;
      m[text] = StatusBlob(t.width, t.height, [&](int x, int row) { return gfx::PixelAt(t, x, row); });
    }
    m["none"] = Blob{};
    return m;
  }();
  return texts;
}

// The copies of the program running in `where` (its process ids).
std::vector<pid_t> CopiesIn(const std::string& where, const std::string& program) {
  std::vector<pid_t> pids;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename();
    if (name.empty() || !std::all_of(name.begin(), name.end(), ::isdigit)) continue;
    std::error_code e1, e2;
    const fs::path exe = fs::read_symlink(entry.path() / "exe", e1), cwd = fs::read_symlink(entry.path() / "cwd", e2);
    if (e1 || e2 || !fs::equivalent(exe, program, e1) || !fs::equivalent(cwd, where, e2)) continue;
    pids.push_back(pid_t(std::stol(name)));
  }
  return pids;
}

std::vector<std::string> CommandLine(pid_t pid) {
  const std::string raw = testkit::ReadFile("/proc/" + std::to_string(pid) + "/cmdline");
  std::vector<std::string> args;
  for (std::size_t at = 0; at < raw.size();) {
    const std::size_t end = raw.find('\0', at);
    args.push_back(raw.substr(at, end - at));
    at = end == std::string::npos ? raw.size() : end + 1;
  }
  return args;
}

class GaugewallE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testkit::EnterOwnNetworkNamespace()) GTEST_SKIP() << "no network namespace here";
    setenv("QEL_HEADLESS", "1", 1);
    cast = std::make_unique<testkit::CommonCast>(dir, testkit::CastPrograms{SIMHOST_PATH, HUBKEEPER_PATH, ORVANE_PATH});
  }
  void TearDown() override {
    unsetenv("QEL_CONTROL");
    display.reset();
    cast.reset();
  }
  // Starts the display in `where`, reloaded (no splash) unless asked otherwise.
  std::unique_ptr<Process> Start(const std::string& where, bool reload = true) {
    setenv("QEL_CONTROL", (where + "/control").c_str(), 1);
    auto p = std::make_unique<Process>(GAUGEWALL_PATH,
                                       reload ? std::vector<std::string>{"-rx"} : std::vector<std::string>{}, where);
    unsetenv("QEL_CONTROL");
    return p;
  }
  void Control(const std::string& line, const std::string& where = {}) {
    std::ofstream fifo((where.empty() ? Where() : where) + "/control");
    fifo << line << '\n';
  }
  // The display's next frame, once its log says the picture is written. The control FIFO
  // appearing is the sign that the display reads it.
  std::optional<gfx::Image> Dump(const std::string& name) {
    const std::string path = Where() + "/" + name;
    if (!WaitUntil([&] { return testkit::FileExists(Where() + "/control"); }, kTimeout)) return std::nullopt;
    Control("dump " + path);
    if (!WaitUntil([&] { return testkit::DumpWritten(Log(), path); }, kTimeout)) return std::nullopt;
    return gfx::ReadPng(path);
  }
  // Frames one after another until the status row shows `text` ("none": nothing); what the
  // last one showed.
  Blob WatchStatus(const std::string& text, const std::string& tag) {
    const Blob& wanted = ReferenceTexts(dir.path()).at(text);
    Blob last{.count = -1};
    const auto deadline = std::chrono::steady_clock::now() + kTimeout;
    for (int i = 0; std::chrono::steady_clock::now() < deadline && !(last == wanted); ++i) {
      const auto frame = Dump(tag + std::to_string(i) + ".png");
      if (!frame) break;
      last = StatusBlob(*frame);
    }
    return last;
  }
  std::string Where() const { return dir / "eicas"; }
  std::string Log() const { return testkit::ReadFile(Where() + "/Gaugewall.log"); }

  testkit::ScratchDir dir;
  std::unique_ptr<testkit::CommonCast> cast;
  std::unique_ptr<Process> display;
};

// "NO COM" without the hub, "NO INT" with the hub but not the simulator interface, "NO SIM"
// while the interface finds no simulator, and nothing once all are there.
TEST_F(GaugewallE2E, StatusTextFollowsTheLinkAsHubInterfaceAndSimulatorComeUp) {
  const auto& texts = ReferenceTexts(dir.path());
  ASSERT_GT(texts.at("NO COM").count, 200);
  ASSERT_NE(texts.at("NO COM"), texts.at("NO INT"));
  ASSERT_NE(texts.at("NO INT"), texts.at("NO SIM"));

  PrepareDisplay(Where());
  display = Start(Where());
  EXPECT_EQ(WatchStatus("NO COM", "com"), texts.at("NO COM")) << Log();

  ASSERT_TRUE(cast->StartHub());
  ASSERT_TRUE(WaitUntil([&] { return Log().find(kConnected) != std::string::npos; }, kTimeout)) << Log();
  EXPECT_EQ(WatchStatus("NO INT", "int"), texts.at("NO INT"));

  cast->StartOrvane();
  EXPECT_EQ(WatchStatus("NO SIM", "sim"), texts.at("NO SIM")) << cast->OrvaneLog();

  ASSERT_TRUE(cast->StartSim());
  EXPECT_EQ(WatchStatus("none", "none"), Blob{}) << cast->OrvaneLog();

  const std::string log = Log();
  EXPECT_NE(log.find(kStartLine), std::string::npos) << log;
  EXPECT_LT(log.find(kStartLine), log.find("This is a reload\n")) << log;
  Control("press 27");  // Esc
  EXPECT_EQ(display->Wait(10s), 0) << Log();
  EXPECT_TRUE(Contains(Where() + "/Gaugewall.log", "Main() - exiting")) << Log();
}

// G moves the simulator's gear through the hub and the interface; one display a machine;
// the engine count the simulator reports is what the page is chosen by.
TEST_F(GaugewallE2E, GearKeyMovesTheModelsGearAndTheEngineCountChoosesThePage) {
  ASSERT_TRUE(cast->StartAll());
  PrepareDisplay(Where());
  display = Start(Where());
  ASSERT_TRUE(WaitUntil([&] { return Log().find(kConnected) != std::string::npos; }, kTimeout)) << Log();
  // Linked all the way to the simulator: the status row is clear.
  ASSERT_EQ(WatchStatus("none", "linked"), Blob{}) << Log();

  // A second copy stops at once, its exit in its own folder's log; the first runs on.
  PrepareDisplay(dir / "second");
  {
    auto second = Start(dir / "second", false);
    EXPECT_EQ(second->Wait(20s), 777 & 0xFF);
    EXPECT_TRUE(Contains(dir / "second/Gaugewall.log", "ExitCode: 777\n"))
        << testkit::ReadFile(dir / "second/Gaugewall.log");
  }
  EXPECT_FALSE(display->Wait(0ms).has_value());

  // Airborne with the gear up: G puts the lever down (the hub's VarGearLever 1, which the
  // interface writes as 16383), and the model's gear travels down; G again brings it up.
  testkit::SimControl control(9190);
  const auto gear = [&] { return control.Get<std::int32_t>(kGearPosition); };
  ASSERT_EQ(gear(), 0);
  // The B738 page's gear lamp stands at (0.665 W, 0.58 H); with the gear up and never seen
  // moving there is no frame round it.
  const auto gearFrame = [&](const std::string& name) {
    const auto frame = Dump(name);
    return frame ? CountColour(*frame, engine::testpack::kGearFrame, 0.6, 0.73, 0.52, 0.64) : -1;
  };
  EXPECT_EQ(gearFrame("gear-up.png"), 0);
  Control("press 71");
  ASSERT_TRUE(WaitUntil([&] { return control.Get<std::int32_t>(kGearLever) == 16383; }, kTimeout))
      << testkit::ReadFile(cast->OrvaneLogPath());
  ASSERT_TRUE(WaitUntil([&] { return gear() > 0; }, kTimeout));
  ASSERT_TRUE(WaitUntil([&] { return gear() == 16383; }, kTimeout)) << gear();
  // Seen moving, the gear's frame shows on a later frame and stays while the gear is down.
  int framed = 0;
  EXPECT_TRUE(WaitUntil([&] { return (framed = gearFrame("gear-down.png")) > 50; }, kTimeout)) << framed;
  // The lever reads down now: G puts it up.
  Control("press 71");
  ASSERT_TRUE(WaitUntil([&] { return gear() < 16383; }, kTimeout)) << gear();
  ASSERT_TRUE(WaitUntil([&] { return control.Get<std::int32_t>(kGearLever) == 0; }, kTimeout));

  // The simulator reports four engines instead of two: the display notes the change and
  // draws the page for four.
  ASSERT_TRUE(WaitUntil([&] { return Log().find(" NOE: 2\n") != std::string::npos; }, kTimeout)) << Log();
  const auto dialsRight = [&](const std::string& name) {
    const auto frame = Dump(name);
    return frame ? CountColour(*frame, engine::testpack::kFace, 0.52, 0.9, 0.72, 0.88) : -1;
  };
  EXPECT_EQ(dialsRight("two.png"), 0);
  ASSERT_EQ(control.Ask("hold on"), "ok");  // the model leaves the offsets to the test
  ASSERT_EQ(control.Ask("seti " + std::to_string(kEngineCount) + " 2 4"), "ok");
  EXPECT_TRUE(WaitUntil([&] { return Log().find("ONOE: 2 NOE: 4\n") != std::string::npos; }, kTimeout)) << Log();
  // The page for four: dials of engines 3 and 4 at 0.6 and 0.8 W, where the two-engine page
  // had none.
  int dials = 0;
  EXPECT_TRUE(WaitUntil([&] { return (dials = dialsRight("four.png")) > 200; }, kTimeout)) << dials;
  ASSERT_EQ(control.Ask("hold off"), "ok");

  // The hub going down sends Shutdown: the display ends by itself, cleanly.
  cast->hub->Signal(SIGTERM);
  EXPECT_EQ(cast->hub->Wait(5s), 0);
  EXPECT_EQ(display->Wait(10s), 0) << Log();
  EXPECT_TRUE(Contains(Where() + "/Gaugewall.log", "Main() - exiting")) << Log();
  cast->hub.reset();
}

// The simulator flying a four-engine model: the display draws the page for four engines.
TEST_F(GaugewallE2E, AFourEngineModelGetsThePageForFour) {
  ASSERT_TRUE(cast->StartSim({"--scenario", SCENARIO_DIR "/b744-cruise.txt"}));
  ASSERT_TRUE(cast->StartHub());
  cast->StartOrvane();
  PrepareDisplay(Where());
  display = Start(Where());
  EXPECT_TRUE(WaitUntil([&] { return Log().find(" NOE: 4\n") != std::string::npos; }, kTimeout)) << Log();
  int dials = 0;
  EXPECT_TRUE(WaitUntil(
      [&] {
        const auto frame = Dump("b744.png");
        return frame && (dials = CountColour(*frame, engine::testpack::kFace, 0.52, 0.9, 0.72, 0.88)) > 200;
      },
      kTimeout))
      << dials;
}

// Leaving set-up after moving the window starts a new copy with "-rx", and a copy started
// that way that restarts again passes "-rx" on once, not twice.
TEST_F(GaugewallE2E, RestartAfterSetUpCarriesTheReloadFlagOnce) {
  PrepareDisplay(Where());
  display = Start(Where(), false);
  ASSERT_TRUE(Dump("first.png")) << Log();
  pid_t last = display->pid();
  for (int restart = 1; restart <= 2; ++restart) {
    SCOPED_TRACE(restart);
    for (const char* key : {"press 113", "press 37", "press 113"}) Control(key);  // F2, Left, F2
    ASSERT_TRUE(WaitUntil([&] { return Occurrences(Log(), "This is a reload\n") == std::size_t(restart); }, kTimeout))
        << Log();
    std::vector<pid_t> copies;
    ASSERT_TRUE(WaitUntil(
        [&] {
          copies = CopiesIn(Where(), GAUGEWALL_PATH);
          return copies.size() == 1 && copies[0] != last;
        },
        kTimeout));
    last = copies[0];
    EXPECT_EQ(CommandLine(last), (std::vector<std::string>{GAUGEWALL_PATH, "-rx"}));
    ASSERT_TRUE(Dump("restarted" + std::to_string(restart) + ".png")) << Log();
    if (restart == 1) {
      EXPECT_EQ(display->Wait(10s), 0);  // the first copy, this test's child
    }
  }
  EXPECT_EQ(Occurrences(Log(), "Restarting\n"), 2u) << Log();
  EXPECT_EQ(Occurrences(Log(), "ExitCode: 0\n"), 2u) << Log();
  Control("quit");  // the last copy is not this test's child: it is asked to go
  EXPECT_TRUE(WaitUntil([&] { return CopiesIn(Where(), GAUGEWALL_PATH).empty(); }, kTimeout));
  EXPECT_TRUE(WaitUntil([&] { return Log().find("Main() - exiting") != std::string::npos; }, 5s)) << Log();
}

// Start-up stops, each with its lines in the log and its exit code; and a start without a
// parameter file opens the stand-in window.
TEST_F(GaugewallE2E, StartUpStopsWithTheirMessagesAndCodes) {
  struct Case {
    const char* name;
    std::string config;
    bool pack;             // false: a damaged pack
    const char* leaveOut;  // a texture the pack lacks
    int code;
    std::vector<const char*> logged;
  };
  const Case cases[] = {
      {"rot",
       kLoopbackConfig + "rot sideways\n",
       true,
       "",
       10,
       {kStartLine, "Invalid rot parameter: sideways", "Error in Parameter File\n",
        "Error in parameter file, exiting\n", "ExitCode: 10\n"}},
      {"debug", kLoopbackConfig + "debug loud\n", true, "", 10, {"Invalid option for debug: loud", "ExitCode: 10\n"}},
      // Wider than any screen or frame: refused with the key that says so.
      {"too wide",
       kLoopbackConfig + "width 20000\nheight 10\n",
       true,
       "",
       10,
       {"Gaugewall.cfg: width 20000 refused; a window is 1 to 8192 pixels", "ExitCode: 10\n"}},
      {"huge",
       kLoopbackConfig + "width 1000000\nheight 1000000\nrot ccw\n",
       true,
       "",
       10,
       {"Gaugewall.cfg: width 1000000 refused", "ExitCode: 10\n"}},
      {"negative", kLoopbackConfig + "height -600\n", true, "", 10, {"Gaugewall.cfg: height -600 refused"}},
      {"pack",
       kLoopbackConfig,
       false,
       "",
       848 & 0xFF,
       {"ReadRes File Error\n", "Main() - ReadResFile() - returned error\n", "ExitCode: 848\n"}},
      {"bezel texture",
       kLoopbackConfig,
       true,
       "EICASBezel",
       -8 & 0xFF,
       {"Initialize Texture Indexes failure: -8", "ExitCode: -8\n"}},
      {"last texture", kLoopbackConfig, true, "test2", -10 & 0xFF, {"Initialize Texture Indexes failure: -10"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string where = dir / c.name;
    testkit::MakeDirectory(where);
    testkit::WriteFile(where + "/Gaugewall.cfg", c.config);
    if (c.pack) {
      ASSERT_TRUE(engine::testpack::WritePack(where + "/gaugewall.dat", c.leaveOut));
    } else {
      // A pack that cannot be read (with none here, the one beside the program would do).
      testkit::WriteFile(where + "/gaugewall.dat", "not a texture pack");
    }
    Process stopped(GAUGEWALL_PATH, {}, where);
    EXPECT_EQ(stopped.Wait(kTimeout), c.code);
    const std::string log = testkit::ReadFile(where + "/Gaugewall.log");
    for (const char* line : c.logged) EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
  }

  // No parameter file: 400 x 400 (at 10, 15). Only inside this namespace may a node start
  // without its address: it finds loopback alone.
  PrepareDisplay(Where(), "");
  display = Start(Where());
  const auto frame = Dump("stand-in.png");
  ASSERT_TRUE(frame) << Log();
  EXPECT_EQ(std::make_pair(frame->width, frame->height), std::make_pair(400, 400));
  Control("press 27");  // Esc
  EXPECT_EQ(display->Wait(10s), 0) << Log();
}

}  // namespace
