// routepad's frame: the face, the EXEC lamp lit or dark, the screen only with power, and
// the status word; and the page text the control channel writes. With the unit's own pack:
// the symbols its pages write where they write them, and the start-up and set-up screens
// as text, read from frames the program draws.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "cdu/plan.h"
#include "cdu/program.h"
#include "cdu/tests/routepad_testing.h"
#include "common/catalogue.h"
#include "common/log.h"
#include "common/nodelink.h"
#include "common/registry.h"
#include "display/setup.h"
#include "display/text.h"
#include "display/textures.h"
#include "testkit/netns.h"

namespace cdu {
namespace {

namespace gfx = platform::gfx;
constexpr int kWidth = 275, kHeight = 400;

bool Is(gfx::Rgba8 p, gfx::Rgba8 c) { return p.r == c.r && p.g == c.g && p.b == c.b; }

struct Frame {
  testkit::ScratchDir dir;
  Routepad r;
  // The stand-in pack unless `pack` names another; a reload shows no splash.
  explicit Frame(const std::string& pack = {}, bool reload = true) {
    EXPECT_TRUE(common::OpenLog("VirORE.log"));
    EXPECT_EQ(common::InitDB(), 293);
    EXPECT_TRUE(common::CreateLibraryLocks());
    display::InitWindowRecord(r.w, kWidth, kHeight);
    r.reload = reload;
    EXPECT_EQ(display::InitDirect3D(r.w), 0);
    if (pack.empty()) {
      EXPECT_TRUE(testing::WriteStandInPack(dir / "CDUData.dat"));
    }
    EXPECT_TRUE(display::ReadResFile(0, r.w, pack.empty() ? dir / "CDUData.dat" : pack, display::kMaxTextures));
    EXPECT_EQ(InitTextureIndexes(r.textures), 0);
    display::InitFonts();
    RegisterCduLock();
    r.keys = InitKeyLayout(kWidth, kHeight);
    r.pages.PageId = kPageInitRef;
  }
  const gfx::Target& Draw() {
    RenderFrame(r);
    return display::GetDisplayContext(0).device.target;
  }
};

// Any pixel of colour c in the rows [top, bottom) from the top, across the whole width.
bool AnyIn(const gfx::Target& t, int top, int bottom, gfx::Rgba8 c) {
  for (int row = top; row < bottom; ++row)
    for (int x = 0; x < kWidth; ++x)
      if (Is(gfx::PixelAt(t, x, row), c)) return true;
  return false;
}

struct FrameCase {
  const char* name;
  bool battery, avionics, execPending;
  gfx::Rgba8 lamp;  // at the lamp's centre
  bool screen;      // the page's text drawn
};

class RoutepadFrame : public ::testing::TestWithParam<FrameCase> {};

TEST_P(RoutepadFrame, FaceLampScreenAndStatusWord) {
  const FrameCase c = GetParam();
  testkit::RunIsolated([&c] {
    Frame f;
    // As with the hub linked, so the values stand in the live table.
    common::ConnectedFlag = true;
    common::SetCRi(common::VarBatteryMaster, c.battery ? 1 : 0);
    common::SetCRi(common::VarAvionicsMaster, c.avionics ? 1 : 0);
    TheUnit().ExecPending = c.execPending;
    const gfx::Target& t = f.Draw();
    // The lamp is centred at 0.827 W, 0.46 H up from the bottom edge.
    EXPECT_TRUE(Is(gfx::PixelAt(t, int(0.827f * kWidth), int((1 - 0.46f) * kHeight)), c.lamp));
    EXPECT_TRUE(Is(gfx::PixelAt(t, 5, 5), testing::kFace));
    // The title line of INIT/REF INDEX near the top.
    EXPECT_EQ(AnyIn(t, 20, 45, {255, 255, 255, 255}), c.screen);
    // Without the simulator interface the status word "NO INT" stands on the scratchpad's
    // line, screen or not.
    EXPECT_TRUE(AnyIn(t, 175, 200, {255, 230, 0, 255}));
  });
}

INSTANTIATE_TEST_SUITE_P(
    Power, RoutepadFrame,
    ::testing::Values(FrameCase{"PoweredLampDark", true, true, false, testing::kLampDark, true},
                      FrameCase{"PoweredLampLit", true, true, true, testing::kLampLit, true},
                      FrameCase{"NoBatteryNoLampNoScreen", false, true, true, testing::kFace, false},
                      FrameCase{"NoAvionicsNoLampNoScreen", true, false, true, testing::kFace, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RoutepadPageText, ThePageAndTheScratchpadLineWrittenWhole) {
  testkit::RunIsolated([] {
    Frame f;
    ASSERT_FALSE(OnClick(f.r, 100, 10)) << "above the keys: nothing";
    // F2 opens RTE; typed letters show on the scratchpad line.
    const KeyCell& rte = f.r.keys.function[1];
    OnClick(f.r, rte.left + rte.width / 2, rte.top + rte.height / 2);
    TheUnit().Scratchpad = "KCOS";
    const std::string path = f.dir / "page.txt";
    ASSERT_TRUE(WritePageText(f.r, path));
    const std::string text = testkit::ReadFile(path);
    EXPECT_NE(text.find("RTE"), std::string::npos) << text;
    EXPECT_NE(text.find("\nSP|KCOS\n"), std::string::npos) << text;
    EXPECT_FALSE(testkit::FileExists(path + ".tmp"));
    EXPECT_NE(testkit::ReadFile("VirORE.log").find("Page text written to " + path), std::string::npos);
    // A folder that is not there: nothing written, said in the log.
    EXPECT_FALSE(WritePageText(f.r, f.dir / "missing/page.txt"));
  });
}

struct NamedKeyCase {
  const char* name;
  KeyBlock block;
  int key;     // line and function keys
  char label;  // pad keys
};

// Each name's click lands on its key at two window sizes; unknown names give none.
TEST(RoutepadKeyNames, EachNameClicksItsKey) {
  const NamedKeyCase cases[] = {
      {"L1", KeyBlock::Line, 1, 0},        {"L12", KeyBlock::Line, 12, 0},      {"F3", KeyBlock::Function, 3, 0},
      {"EXEC", KeyBlock::Function, 15, 0}, {"PREV", KeyBlock::Function, 13, 0}, {"LEGS", KeyBlock::Function, 7, 0},
      {"A", KeyBlock::Alpha, 0, 'A'},      {"Z", KeyBlock::Alpha, 0, 'Z'},      {"/", KeyBlock::Alpha, 0, '/'},
      {"SP", KeyBlock::Alpha, 0, ' '},     {"DEL", KeyBlock::Alpha, 0, 'b'},    {"CLR", KeyBlock::Alpha, 0, 'd'},
      {"7", KeyBlock::Numeric, 0, '7'},    {".", KeyBlock::Numeric, 0, '.'},
  };
  for (const int height : {400, 1150}) {
    const KeyLayout layout = BuildKeyLayout(WidthFromHeight(height), height);
    for (const NamedKeyCase& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(height));
      const auto line = ControlLineForKey(layout, c.name);
      ASSERT_TRUE(line);
      int x = -1, y = -1;
      ASSERT_EQ(std::sscanf(line->c_str(), "click %d %d", &x, &y), 2) << *line;
      const KeyHit hit = FindKey(layout, x, y);
      EXPECT_EQ(hit.block, c.block);
      if (c.label) {
        EXPECT_EQ(hit.label, c.label);
      } else {
        EXPECT_EQ(hit.key, c.key);
      }
    }
    for (const char* name : {"L0", "L13", "F16", "b", "d", "a", "EXECUTE", "", "L1x"})
      EXPECT_FALSE(ControlLineForKey(layout, name)) << name;
  }
}

// ---- reading text in a frame drawn with the unit's own pack

// A picture to read, in pixels from its top-left corner: a frame the program wrote, or the
// target of one drawn here.
struct Picture {
  int width = 0, height = 0;
  std::function<gfx::Rgba8(int x, int row)> at;
};
Picture Of(const gfx::Image& i) {
  return {i.width, i.height, [&i](int x, int row) {
            const std::size_t at = (std::size_t(row) * std::size_t(i.width) + std::size_t(x)) * 4;
            return gfx::Rgba8{i.rgba[at], i.rgba[at + 1], i.rgba[at + 2], i.rgba[at + 3]};
          }};
}
Picture Of(const gfx::Target& t) {
  return {t.width, t.height, [&t](int x, int row) { return gfx::PixelAt(t, x, row); }};
}

using Ink = bool (*)(gfx::Rgba8);
bool White(gfx::Rgba8 c) { return c.r > 110 && c.g > 110 && c.b > 110; }
bool Green(gfx::Rgba8 c) { return c.g > 110 && c.r < 90 && c.b < 90; }

// Where the text call draws each character of a text anchored at (x, y) (pixels, y up from
// the bottom): the glyph quad's centre and size in pixels from the top-left corner.
struct Quad {
  double cx, cy, w, h;
};
std::vector<Quad> GlyphQuads(std::string_view text, double x, double y, double scale, bool left, int width,
                             int height) {
  const auto& metrics = display::GlyphMetrics();
  const double qw = width * scale, qh = height * scale * 0.9;
  std::vector<Quad> quads(text.size());
  double at = x;
  if (left) {
    for (std::size_t i = 0; i < text.size(); ++i) {
      quads[i] = {at, height - y, qw, qh};
      at += qw * metrics[std::size_t(display::GlyphOf(text[i]))].advance;
    }
  } else {
    for (std::size_t i = text.size(); i-- > 0;) {
      if (i != text.size() - 1) at -= qw * metrics[std::size_t(display::GlyphOf(text[i]))].backStep;
      quads[i] = {at, height - y, qw, qh};
    }
  }
  return quads;
}

// Inked pixels whose centres lie in the part [fx0, fx1] x [fy0, fy1] of a quad (fractions of
// its width from the left, of its height from the top).
int InkIn(const Picture& p, const Quad& q, double fx0, double fx1, double fy0, double fy1, Ink ink) {
  const double left = q.cx - q.w / 2, top = q.cy - q.h / 2;
  int n = 0;
  for (int row = std::max(0, int(top + fy0 * q.h) - 1); row <= std::min(p.height - 1, int(top + fy1 * q.h) + 1); ++row)
    for (int x = std::max(0, int(left + fx0 * q.w) - 1); x <= std::min(p.width - 1, int(left + fx1 * q.w) + 1); ++x) {
      const double fx = (x + 0.5 - left) / q.w, fy = (row + 0.5 - top) / q.h;
      if (fx >= fx0 && fx <= fx1 && fy >= fy0 && fy <= fy1 && ink(p.at(x, row))) ++n;
    }
  return n;
}

// The unit's three symbols, each told by where its cell has ink and where it has none: the
// empty-field box low on the line and open, the degree sign high with nothing below, the
// entry box as tall as the capitals and open. The symbols the atlas held there before (a
// ring, arrows) fail them.
enum class Symbol { EmptyFieldBox, Degree, EntryBox };
struct Part {
  const char* what;
  double fx0, fx1, fy0, fy1;
  bool inked;
};
std::vector<Part> PartsOf(Symbol s) {
  switch (s) {
    case Symbol::EmptyFieldBox:
      return {{"nothing above the box", 0, 1, 0, 0.33, false},
              {"the box's top", 0.2, 0.55, 0.4, 0.54, true},
              {"the box's bottom", 0.2, 0.55, 0.78, 0.93, true},
              {"the box open inside", 0.3, 0.46, 0.6, 0.7, false}};
    case Symbol::Degree:
      return {{"the ring high on the line", 0, 0.8, 0.08, 0.5, true}, {"nothing low", 0, 1, 0.56, 1, false}};
    case Symbol::EntryBox:
      return {{"the box's top", 0.2, 0.55, 0.06, 0.24, true},
              {"the box's bottom", 0.2, 0.55, 0.76, 0.94, true},
              {"the box's left side", 0, 0.16, 0.35, 0.65, true},
              {"the box's right side", 0.62, 0.85, 0.35, 0.65, true},
              {"the box open inside", 0.28, 0.5, 0.36, 0.64, false}};
  }
  return {};
}
const char* NameOf(Symbol s) {
  return s == Symbol::EmptyFieldBox ? "empty-field box" : s == Symbol::Degree ? "degree sign" : "entry box";
}

// What is wrong with the glyph drawn in `q` as symbol `s`; empty when it is that symbol.
std::string CheckSymbol(const Picture& p, const Quad& q, Symbol s, Ink ink) {
  std::string wrong;
  for (const Part& part : PartsOf(s)) {
    const int n = InkIn(p, q, part.fx0, part.fx1, part.fy0, part.fy1, ink);
    if ((n > 0) != part.inked) wrong += std::string(" ") + (part.inked ? "no " : "ink in ") + part.what + ";";
  }
  return wrong.empty() ? wrong
                       : std::string(NameOf(s)) + " at " + std::to_string(int(q.cx)) + "," + std::to_string(int(q.cy)) +
                             ":" + wrong;
}

// A line of text drawn as glyphs, not as the bars their cells are without blending: ink in
// the quad of every glyph but a blank, none along the top of the quads (above the
// capitals), and under half of the line's quads inked. What is wrong, or empty.
std::string CheckLegible(const Picture& p, std::string_view text, double x, double y, double scale, bool left,
                         Ink ink) {
  const std::vector<Quad> quads = GlyphQuads(text, x, y, scale, left, p.width, p.height);
  std::string wrong;
  int inked = 0, area = 0;
  for (std::size_t i = 0; i < quads.size(); ++i) {
    const Quad& q = quads[i];
    const int n = InkIn(p, q, 0, 1, 0, 1, ink);
    inked += n;
    area += int(q.w * q.h);
    if (text[i] != ' ' && n == 0) wrong += std::string(" no ink for '") + text[i] + "';";
    if (InkIn(p, q, 0, 1, 0, 0.08, ink) > 0) wrong += std::string(" ink above '") + text[i] + "';";
  }
  if (inked * 2 >= area) wrong += " the line is a bar (" + std::to_string(inked) + " of " + std::to_string(area) + ");";
  return wrong.empty() ? wrong : "\"" + std::string(text) + "\":" + wrong;
}

// The first frames of a start: the version splash, then the move hint, both as text from
// the very first frame.
TEST(RoutepadStartScreens, SplashAndMoveHintAreTextFromTheFirstFrame) {
  testkit::RunIsolated([] {
    long now = 1000;
    display::SetupClock() = [&now] { return now; };
    Frame f(CDU_PACK, false);
    const Picture splash = Of(f.Draw());
    const float w = kWidth, h = kHeight;
    char version[32];
    std::snprintf(version, sizeof version, "VER. %d.%03d ", 1, common::GetBuildNumber());
    EXPECT_EQ(CheckLegible(splash, version, 0.69 * w, 0.8 * h - 2 * 0.09 * h, 0.035, false, Green), "");
    now += 3;  // the splash is over, the hint shows
    const Picture hint = Of(f.Draw());
    EXPECT_EQ(CheckLegible(hint, "TO MOVE WINDOW", 0.714 * w, 0.741 * h, 0.035, false, Green), "");
    EXPECT_EQ(CheckLegible(hint, "LEFT CLICK ON WINDOW", 0.79 * w, 0.741 * h - 2 * 0.07 * h, 0.035, false, Green), "");
    EXPECT_EQ(CheckLegible(hint, "THEN PRESS F2", 0.7 * w, 0.741 * h - 4 * 0.07 * h, 0.035, false, Green), "");
  });
}

// ---- the real program with its own pack

// A run folder with the unit's pack from the build in place of the stand-in.
std::string PrepareRealRun(const std::string& where, int height) {
  const std::string folder = testing::PrepareRun(where, "height " + std::to_string(height) + "\n");
  std::filesystem::copy_file(CDU_PACK, folder + "/CDUData.dat", std::filesystem::copy_options::overwrite_existing);
  return folder;
}

// The data of line pair "1L", "3R", ... in a page text ("1L ORIGIN|gggg" gives "gggg").
std::string DataOf(const std::string& page, const std::string& pair) {
  std::istringstream lines(page);
  for (std::string line; std::getline(lines, line);)
    if (line.rfind(pair + " ", 0) == 0 && line.find('|') != std::string::npos) return line.substr(line.find('|') + 1);
  return {};
}
// The texts off the grid ("x,y: text"), with their places as fractions of the screen.
struct OffGrid {
  double x, y;
  std::string text;
};
std::vector<OffGrid> OffGridOf(const std::string& page) {
  std::vector<OffGrid> out;
  std::istringstream lines(page);
  for (std::string line; std::getline(lines, line);) {
    double x = 0, y = 0;
    int used = 0;
    if (std::sscanf(line.c_str(), "%lf,%lf: %n", &x, &y, &used) == 2 && used > 0)
      out.push_back({x, y, line.substr(used)});
  }
  return out;
}

struct UnitSize {
  int width, height;
};

class RoutepadOwnPack : public ::testing::TestWithParam<UnitSize> {
 protected:
  void SetUp() override {
    if (!testkit::EnterOwnNetworkNamespace()) GTEST_SKIP() << "no network namespace here";
  }
  testkit::ScratchDir dir;
};
// The pages' symbols are told apart by their shapes: at sizes where a glyph has pixels
// enough for one (the unit's smallest draws a letter 6 pixels wide).
class RoutepadOwnPackPages : public RoutepadOwnPack {};
class RoutepadOwnPackSetUp : public RoutepadOwnPack {};

// Every "e", "f" and "g" the RTE, LEGS and POS INIT pages write is drawn as the symbol the
// pages mean, at the place the page puts it, at the unit's small and its large size.
TEST_P(RoutepadOwnPackPages, ShowTheirBoxesAndDegreeSigns) {
  const UnitSize size = GetParam();
  const std::string where = PrepareRealRun(dir / "run", size.height);
  auto [routepad, unit, ready] = testing::StartDrivenUnit(where, size.width, size.height, {"-rx"});
  ASSERT_TRUE(ready) << unit.Log();
  const double W = size.width, H = size.height;
  struct Expect {
    std::string text;
    double x, y, scale;
    bool left;
  };
  // Every symbol character of each text checked where the text call draws it.
  auto check = [&](const Picture& p, const std::vector<Expect>& texts) {
    int symbols = 0;
    for (const Expect& e : texts) {
      const std::vector<Quad> quads = GlyphQuads(e.text, e.x * W, e.y * H, e.scale, e.left, p.width, p.height);
      for (std::size_t i = 0; i < e.text.size(); ++i) {
        const char c = e.text[i];
        if (c != 'e' && c != 'f' && c != 'g') continue;
        ++symbols;
        const Symbol s = c == 'e' ? Symbol::EmptyFieldBox : c == 'f' ? Symbol::Degree : Symbol::EntryBox;
        EXPECT_EQ(CheckSymbol(p, quads[i], s, White), "") << "in \"" << e.text << "\"";
      }
    }
    return symbols;
  };

  unit.Press("RTE");
  std::string page = unit.Page();
  auto frame = unit.Dump("rte.png");
  ASSERT_TRUE(frame);
  ASSERT_EQ(frame->width, size.width);
  ASSERT_EQ(DataOf(page, "1L"), "gggg") << page;
  EXPECT_EQ(check(Of(*frame), {{DataOf(page, "1L"), kLeftDataX, DataY(1), kDataHeight, true},
                               {DataOf(page, "1R"), kRightDataX, DataY(1), kDataHeight, false},
                               {DataOf(page, "2L"), kLeftDataX, DataY(2), kDataHeight, true},
                               {DataOf(page, "3L"), kLeftDataX, DataY(3), kDataHeight, true}}),
            18);

  // A route: the legs show their courses with the degree sign, and empty constraints.
  unit.Type("KCOS");
  unit.Press("L1");
  unit.Type("KDEN");
  unit.Press("L7");
  unit.Press("LEGS");
  page = unit.Page();
  frame = unit.Dump("legs.png");
  ASSERT_TRUE(frame);
  std::vector<Expect> legs;
  for (const OffGrid& o : OffGridOf(page)) {
    // The course ends in the degree sign, on the label line; the altitude stands on the row.
    if (o.text.size() > 1 && o.text.back() == 'f') legs.push_back({o.text, o.x, o.y, kLabelHeight, false});
    if (o.text == "eeeee") legs.push_back({o.text, o.x, o.y, kDataHeight, false});
  }
  EXPECT_EQ(check(Of(*frame), legs), 1 + 2 * 5) << page;

  // The aircraft's position, each half with its degree sign; the gate still empty.
  unit.Press("INIT");
  unit.Press("L2");
  page = unit.Page();
  frame = unit.Dump("posinit.png");
  ASSERT_TRUE(frame);
  EXPECT_EQ(DataOf(page, "2L"), "KCOS") << page;
  EXPECT_EQ(check(Of(*frame), {{DataOf(page, "1R"), kRightDataX, DataY(1), kDataHeight, false},
                               {DataOf(page, "3L"), kLeftDataX, DataY(3), kDataHeight, true}}),
            2 + 5)
      << page;

  unit.Send("quit");
  EXPECT_EQ(routepad->Wait(std::chrono::seconds(60)).value_or(-1), 0);
}

// The set-up screen's lines as text, on a narrow unit and a wide one.
TEST_P(RoutepadOwnPackSetUp, ScreenIsText) {
  const UnitSize size = GetParam();
  const std::string where = PrepareRealRun(dir / "run", size.height);
  auto [routepad, unit, ready] = testing::StartDrivenUnit(where, size.width, size.height, {"-rx"});
  ASSERT_TRUE(ready) << unit.Log();
  unit.Send("press 113");  // F2
  const auto frame = unit.Dump("setup.png");
  ASSERT_TRUE(frame);
  const Picture p = Of(*frame);
  // As the set-up screen lays itself out.
  const double w = size.width, h = size.height;
  const bool narrow = size.width <= 300;
  const double scale = narrow ? 0.045 : 0.03, pitch = double(int(h * 0.067));
  double y = narrow ? 0.77 * h : 0.87 * h;
  EXPECT_EQ(CheckLegible(p, "SETUP", 0.53 * w, y, scale, false, Green), "");
  y -= narrow ? 2 * pitch : pitch;
  EXPECT_EQ(CheckLegible(p, "XLOC", 0.43 * w, y, scale, false, Green), "");
  y -= 3 * pitch;
  EXPECT_EQ(CheckLegible(p, "HEIGHT", 0.43 * w, y, scale, false, Green), "");
  EXPECT_EQ(CheckLegible(p, std::to_string(size.height), 0.63 * w, y, scale, false, Green), "");
  y -= pitch;
  if (!narrow) {
    y -= 0.6 * pitch;
    EXPECT_EQ(CheckLegible(p, "ARROWS TO MOVE WINDOW", 0.15 * w, y - pitch, scale, true, Green), "");
    y -= 4 * pitch;
  }
  EXPECT_EQ(CheckLegible(p, "F2 - DONE", 0.15 * w, y, scale, true, Green), "");
  unit.Send("press 113");  // F2 again: nothing was moved, so no restart
  unit.Send("quit");
  EXPECT_EQ(routepad->Wait(std::chrono::seconds(60)).value_or(-1), 0);
  const std::string log = unit.Log();
  EXPECT_EQ(log.find("VIRORE Ver."), log.rfind("VIRORE Ver.")) << log;
}

std::string SizeName(const ::testing::TestParamInfo<UnitSize>& info) { return std::to_string(info.param.height); }
INSTANTIATE_TEST_SUITE_P(Sizes, RoutepadOwnPackPages, ::testing::Values(UnitSize{550, 800}, UnitSize{790, 1150}),
                         SizeName);
INSTANTIATE_TEST_SUITE_P(Sizes, RoutepadOwnPackSetUp, ::testing::Values(UnitSize{275, 400}, UnitSize{550, 800}),
                         SizeName);

}  // namespace
}  // namespace cdu
