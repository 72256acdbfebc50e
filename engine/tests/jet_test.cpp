// The jet pages: which pieces each model's page has, the B738 fuel figures and colours, the
// oil lamp threshold and the engine boxes, decided as tables and drawn headless with the
// stand-in pack.
#include "engine/jet.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "common/catalogue.h"
#include "common/log.h"
#include "common/registry.h"
#include "display/context.h"
#include "display/text.h"
#include "display/textures.h"
#include "engine/tests/test_pack.h"
#include "testkit/pack.h"
#include "testkit/testkit.h"
#include "testkit/values.h"

namespace engine {
namespace {

using testkit::Put;
namespace gfx = platform::gfx;

// Stands for a reading that is not a number; the tables below expect it to give no figure, no
// needle and an unlit lamp.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// The pack's font colours at entries 0, 4 and 5, which are the colours the drawn texts are
// searched for in the frame.
constexpr gfx::Rgba8 kWhiteText = testkit::pack::kFontColours[0].second;
constexpr gfx::Rgba8 kYellowText = testkit::pack::kFontColours[4].second;
constexpr gfx::Rgba8 kCyanText = testkit::pack::kFontColours[5].second;

// Alpha is ignored and each of red, green and blue must differ by less than 8, so (100,100,100)
// matches (107,93,100) but not (108,100,100).
bool Near(gfx::Rgba8 a, gfx::Rgba8 b) {
  return std::abs(a.r - b.r) < 8 && std::abs(a.g - b.g) < 8 && std::abs(a.b - b.b) < 8;
}

// The engine display at 1024 x 768 with the stand-in pack read, and a busy two-engine jet.
struct Scene {
  // Holds the written pack for as long as the scene lives.
  testkit::ScratchDir dir;
  display::WindowRecord w;
  EicasState s;
  // Float so that fractions of the window scale straight to pixels.
  float W = 1024, H = 768;

  // The size factor goes both into the display settings and into the page state, so the sprites
  // and the lines both see it; the log and the variable store are opened first because the Put
  // calls below write into that store.
  explicit Scene(float customSize = 1) {
    common::OpenLog("Gaugewall.log");
    common::InitDB();
    display::Settings().customSize = customSize;
    display::InitWindowRecord(w, int(W), int(H));
    EXPECT_EQ(display::InitDirect3D(w), 0);
    display::BindTargetNoDepth(0);  // as the program draws its pages: in the order given
    const std::string pack = dir / "gaugewall.dat";
    EXPECT_TRUE(testpack::WritePack(pack));
    EXPECT_TRUE(display::ReadResFile(0, w, pack, display::kMaxTextures));
    display::InitFonts();
    // The state keeps a pointer to this scene's own window record, so a copied Scene would still
    // draw through the first one's record.
    s.rec = &w;
    s.context = w.contextIndex;
    s.customSize = customSize;
    s.model = "B738";
    // Starting values: 900 gallons in each main and 3000 in total, which leaves 1200 for the
    // centre; oil at 40 is above the lamp's 14, and zero indicators keep both indicator lamps
    // dark.
    Put(common::VarFuelLeftMain, 900.0);
    Put(common::VarFuelRightMain, 900.0);
    Put(common::VarFuelTotal, 3000.0);
    Put(common::VarEngine1OilPressure, 40.0);
    Put(common::VarEngine2OilPressure, 40.0);
    Put(common::VarEngine1Indicator, 0);
    Put(common::VarEngine2Indicator, 0);
    Put(common::VarFlapsDetent, 5);
  }

  // Clears the whole target first so that nothing from the previous case's frame is left on it.
  void Frame(int engines = 2) {
    display::ClearTarget(0);
    display::SelectBlendState(0, 1);
    DrawJetPage(s, engines);
  }

  // The pixel at (x, y) fractions of the window, y up.
  gfx::Rgba8 At(float x, float y) const {
    // Rows count down from the top, so y is flipped: y 0.85 at H 768 gives row lround(115.2) =
    // 115.
    const gfx::Target& target = display::GetDisplayContext(0).device.target;
    return gfx::PixelAt(target, int(std::lround(x * W)), int(std::lround(H - y * H)));
  }
  // Whether a pixel within `r` pixels of (x, y) (fractions) has the colour.
  bool Around(float x, float y, gfx::Rgba8 colour, int r = 2) const {
    // Scans a square of (2r+1)² pixels; points off the window are skipped, and py below 1 is
    // skipped too because At would turn py 0 into row 768, one past the last row.
    for (int dy = -r; dy <= r; ++dy)
      for (int dx = -r; dx <= r; ++dx) {
        const float px = x * W + float(dx), py = y * H + float(dy);
        if (px < 0 || py < 1 || px >= W || py > H) continue;
        if (Near(At(px / W, py / H), colour)) return true;
      }
    return false;
  }
  int Count(gfx::Rgba8 colour) const {
    // Counts matching pixels over the whole target, wherever on the page they are.
    const gfx::Target& target = display::GetDisplayContext(0).device.target;
    int n = 0;
    for (int row = 0; row < target.height; ++row)
      for (int col = 0; col < target.width; ++col) n += Near(gfx::PixelAt(target, col, row), colour);
    return n;
  }
  // Writes the frame when EICAS_PNG_DIR names a folder (for looking at the layout).
  void Save(const std::string& name) const {
    // Does nothing unless the variable is set and not empty, so the normal run writes no files.
    const char* folder = std::getenv("EICAS_PNG_DIR");
    if (!folder || !*folder) return;
    // A copy with every alpha byte forced to 0xFF, so the saved picture is opaque and the live
    // target stays untouched.
    gfx::Target opaque = display::GetDisplayContext(0).device.target;
    for (std::uint32_t& p : opaque.pixels) p |= 0xFF000000u;
    gfx::WritePng(opaque, std::string(folder) + "/" + name + ".png");
  }
};

// ---------------------------------------------------------------------------------------
// Which page each model gets.

TEST(JetPageChoice, ModelsAndEngineCountsGiveTheirPieces) {
  using enum JetStep;
  const std::vector<JetStep> b738 = {FuelDials,   FuelFigures, GearPanel, EngineCaptions, Lamps,
                                     EngineBoxes, GearText,    ValueRows, Readouts,       FlapsCaption};
  const std::vector<JetStep> reduced = {FuelTotal, GearPanel, GearText, ValueRows, Readouts, FlapsCaption};
  const std::vector<JetStep> general = {FuelTotal, GearPanel, ValueRows, Readouts, GearText, FlapsDetent, FlapsCaption};
  const std::vector<JetStep> generalFour = {FuelTotal, GearPanel, ValueRows, Readouts, GearText, FlapsCaption};
  struct Case {
    const char* model;
    int engines;
    const std::vector<JetStep>& steps;
  };
  // The model is matched exactly: lower case, a trailing space and "CRJ70" all fall to the general
  // page. B350 keeps FlapsDetent up to three engines, and from four engines on it loses it.
  const Case cases[] = {
      {"B738", 2, b738},        {"B738", 4, b738},        {"CRJ700", 2, reduced}, {"B744", 4, reduced},
      {"LJ45", 2, reduced},     {"A321", 2, reduced},     {"B350", 2, general},   {"B350", 3, general},
      {"B350", 4, generalFour}, {"B350", 9, generalFour}, {"B350", 0, general},   {"b738", 2, general},
      {"B738 ", 2, general},    {"", 1, general},         {"CRJ70", 2, general},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << '"' << c.model << "\" " << c.engines);
    // Only the first count entries of the fixed array are the page's steps.
    const JetSteps got = JetPageSteps(c.model, c.engines);
    EXPECT_EQ(std::vector<JetStep>(got.steps.begin(), got.steps.begin() + got.count), c.steps);
  }
}

TEST(JetPageChoice, EngineCountHeldToOneToFour) {
  // Clamped at both ends: anything below 1 becomes 1 and anything above 4 becomes 4.
  const std::pair<int, int> cases[] = {{-3, 1}, {0, 1}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 4}, {1000, 4}};
  for (auto [given, held] : cases) EXPECT_EQ(HeldEngineCount(given), held) << given;
}

TEST(JetPageChoice, OnlyTheB738PageHasItsFuelPanelsAndOnlyTheGeneralPageItsFlapsLine) {
  testkit::RunIsolated([] {
    Scene scene;
    struct Case {
      const char* model;
      int engines;
      bool b738, flapsLine;
    };
    const Case cases[] = {{"B738", 2, true, false},  {"CRJ700", 2, false, false}, {"B744", 4, false, false},
                          {"LJ45", 2, false, false}, {"A321", 2, false, false},   {"B350", 2, false, true},
                          {"B350", 3, false, true},  {"B350", 4, false, false},   {"B350", 7, false, false}};
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.model << " " << c.engines);
      scene.s.model = c.model;
      scene.Frame(c.engines);
      scene.Save(std::string("page_") + c.model + "_" + std::to_string(c.engines));
      // Only the B738 page puts the fuel panel colour anywhere on the frame.
      EXPECT_EQ(scene.Count(testpack::kFuelPanel) > 0, c.b738);
      // "FLAPS" starts at 0.71 w, the detent ends at 0.84 w, on the line at 0.23 h.
      EXPECT_EQ(scene.Around(0.715f, 0.23f, kWhiteText), c.flapsLine);
      EXPECT_EQ(scene.Around(0.838f, 0.23f, kWhiteText), c.flapsLine);
    }
  });
}

// ---------------------------------------------------------------------------------------
// B738 fuel.

TEST(B738Fuel, FiguresColoursAndNeedles) {
  struct Case {
    double gallons;
    bool alternate;
    // A negative framework colour constant, written the same way as in the other text calls.
    int colour;
    const char* figure;  // null: none
    bool needle;
    float degrees;
  };
  // The left main tank: 8600 pounds full scale.
  const Case cases[] = {
      {900, false, -display::kCyan, "  6039", true, float(225 - 6039.0 / 8600 * 230)},
      {250, true, -display::kYellow, "  1677", true, float(225 - 1677.5 / 8600 * 230)},
      {298, true, -display::kYellow, "  1999", true, float(225 - 1999.58 / 8600 * 230)},
      {298.1, false, -display::kCyan, "  2000", true, float(225 - 2000.251 / 8600 * 230)},
      {0, true, -display::kYellow, "     0", true, 225},
      {2000, false, -display::kCyan, " 13420", true, float(225 - 0.98 * 230)},  // stops at 98 percent
      {1e9, false, -display::kCyan, "999999", true, float(225 - 0.98 * 230)},
      {-10, true, -display::kYellow, nullptr, true, 225},  // rests on empty
      {kNaN, false, -display::kCyan, nullptr, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.gallons);
    // The total is set equal to the left tank, so the centre gets nothing, and only the left
    // tank's pounds are used.
    const double pounds = B738TankPounds(c.gallons, 0, c.gallons)[0];
    const FuelTankView v = B738FuelTank(pounds, kMainTankFullPounds);
    EXPECT_EQ(v.alternate, c.alternate);
    EXPECT_EQ(v.textColour, c.colour);
    EXPECT_EQ(v.figureShown, c.figure != nullptr);
    if (c.figure) {
      EXPECT_STREQ(v.figure.data(), c.figure);
    }
    EXPECT_EQ(v.needleShown, c.needle);
    if (c.needle) {
      EXPECT_NEAR(v.needleDegrees, c.degrees, 0.01);
    }
  }
}

TEST(B738Fuel, TanksWeighedAt671WithTheCentreWhatIsLeft) {
  // 1000·6.71 = 6710 and 800·6.71 = 5368; the centre is 5000 − 1000 − 800 = 3200 gallons.
  const auto pounds = B738TankPounds(1000, 800, 5000);
  EXPECT_DOUBLE_EQ(pounds[0], 6710);
  EXPECT_DOUBLE_EQ(pounds[1], 5368);
  EXPECT_DOUBLE_EQ(pounds[2], 6.71 * 3200);
  // The centre's full scale is 28660 pounds: half of it shows no low mark, less does.
  EXPECT_FALSE(B738FuelTank(14330, kCentreTankFullPounds).lowMark);
  EXPECT_TRUE(B738FuelTank(14329, kCentreTankFullPounds).lowMark);
  EXPECT_FALSE(B738FuelTank(4300, kMainTankFullPounds).lowMark);
  EXPECT_TRUE(B738FuelTank(4299, kMainTankFullPounds).lowMark);
}

TEST(B738Fuel, LowTankDrawnFromTheAlternateTextureInYellowAndNoFigureWhenNegative) {
  testkit::RunIsolated([] {
    Scene scene;
    struct Case {
      double left;
      gfx::Rgba8 panel, text;
      float figureX;  // where the figure ends; 0: no figure
    };
    // The panel colour tells which texture was drawn; figureX is where the figure's last pixels
    // stand.
    const Case cases[] = {
        {900, testpack::kFuelPanel, kCyanText, 0.706f},       // 6039 pounds
        {250, testpack::kFuelPanelAlt, kYellowText, 0.706f},  // 1677
        {100, testpack::kFuelPanelAlt, kYellowText, 0.7f},    // 671: below 1000 it stands further left
        {-5, testpack::kFuelPanelAlt, kYellowText, 0},        // no figure
        {kNaN, testpack::kFuelPanel, kCyanText, 0},           // no figure either
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.left);
      Put(common::VarFuelLeftMain, c.left);
      // The right tank stays at 900 and the centre at 1500 gallons, with a NaN left tank counted
      // as zero, so only the left tank changes between cases.
      Put(common::VarFuelTotal, 900.0 + (std::isnan(c.left) ? 0.0 : c.left) + 1500.0);
      scene.Frame();
      scene.Save("fuel_" + std::to_string(&c - cases));
      // A pixel inside the left panel away from its texts, which is enough to tell the normal
      // texture from the alternate one.
      EXPECT_TRUE(Near(scene.At(0.625f, 0.205f), c.panel));
      EXPECT_TRUE(scene.Around(0.68f, 0.18f, c.text)) << "caption";
      if (c.figureX > 0) {
        EXPECT_TRUE(scene.Around(c.figureX - 0.004f, 0.15f, c.text)) << "figure";
        // Text still found 0.016 further right would mean the figure runs past its place.
        EXPECT_FALSE(scene.Around(c.figureX + 0.016f, 0.15f, c.text)) << "figure ends";
      } else {
        EXPECT_FALSE(scene.Around(0.7f, 0.15f, c.text, 6)) << "no figure";
      }
      // The right tank stays as it was: 6039 pounds, cyan on the normal panel.
      EXPECT_TRUE(Near(scene.At(0.775f, 0.205f), testpack::kFuelPanel));
      EXPECT_TRUE(scene.Around(0.856f - 0.004f, 0.15f, kCyanText));
    }
  });
}

// ---------------------------------------------------------------------------------------
// Engine lamps and boxes.

TEST(B738Lamps, LowOilPressureAt14AndBelowIndicatorWhenNotZero) {
  // The lamp lights at 14 and below, a negative reading included; NaN compares false, so it stays
  // dark.
  const std::pair<double, bool> table[] = {{0, true},   {13.9, true}, {14.0, true}, {14.1, false},
                                           {60, false}, {-1, true},   {kNaN, false}};
  for (auto [psi, lit] : table) EXPECT_EQ(LowOilPressure(psi), lit) << psi;

  testkit::RunIsolated([] {
    Scene scene;
    struct Case {
      double oil1, oil2;
      int indicator1, indicator2;
    };
    // The pressures of the two engines swap between the first two cases, so each lamp is seen at
    // both 14.0 and 14.1; any nonzero indicator counts, −1 and 3 included.
    const Case cases[] = {{14.0, 14.1, 0, 0}, {14.1, 14.0, 0, 0}, {40, 40, 1, 0}, {40, 40, 0, -1}, {10, 10, 3, 3}};
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.oil1 << " " << c.oil2 << " " << c.indicator1 << " " << c.indicator2);
      Put(common::VarEngine1OilPressure, c.oil1);
      Put(common::VarEngine2OilPressure, c.oil2);
      Put(common::VarEngine1Indicator, c.indicator1);
      Put(common::VarEngine2Indicator, c.indicator2);
      scene.Frame();
      EXPECT_EQ(Near(scene.At(0.66f, 0.85f), testpack::kOilLamp), c.oil1 <= 14);
      EXPECT_EQ(Near(scene.At(0.83f, 0.85f), testpack::kOilLamp), c.oil2 <= 14);
      EXPECT_EQ(Near(scene.At(0.66f, 0.726f), testpack::kIndicatorLamp), c.indicator1 != 0);
      EXPECT_EQ(Near(scene.At(0.83f, 0.726f), testpack::kIndicatorLamp), c.indicator2 != 0);
    }
    // Not on the other pages.
    Put(common::VarEngine1OilPressure, 0.0);
    // Oil pressure is still 0 here, so a lamp would show if the A321 page drew one.
    scene.s.model = "A321";
    scene.Frame();
    EXPECT_EQ(scene.Count(testpack::kOilLamp), 0);
  });
}

TEST(B738Boxes, SixLinesPerEngineScaledAndShifted) {
  const auto plain = EngineBoxLines(1, 0);
  // Engine 1: top, left, bottom, right, then the two rows.
  EXPECT_FLOAT_EQ(plain[0].y1, 0.76f);
  EXPECT_FLOAT_EQ(plain[0].x1, 0.183f);
  EXPECT_FLOAT_EQ(plain[0].x2, 0.46f);
  EXPECT_FLOAT_EQ(plain[2].y1, 0.76f - 0.376f);
  EXPECT_FLOAT_EQ(plain[3].x1, 0.46f);
  EXPECT_FLOAT_EQ(plain[4].y1, 0.76f - 0.123f);
  EXPECT_FLOAT_EQ(plain[5].y1, 0.76f - 0.248f);
  EXPECT_FLOAT_EQ(plain[6].x1, 0.183f + 0.34f);
  EXPECT_FLOAT_EQ(plain[9].x1, 0.46f + 0.34f);
  const auto scaled = EngineBoxLines(0.8f, 0.1f);
  EXPECT_FLOAT_EQ(scaled[0].y1, 0.76f * 0.8f);
  EXPECT_FLOAT_EQ(scaled[0].x1, 0.1f + 0.183f * 0.8f);
  EXPECT_FLOAT_EQ(scaled[2].y1, (0.76f - 0.376f) * 0.8f);
  EXPECT_FLOAT_EQ(scaled[6].x2, 0.1f + (0.46f + 0.34f) * 0.8f);
}

// Device coordinates to window fractions.
float Fx(float x) { return (x + 1) / 2; }

void ExpectBoxesAt(const Scene& scene, float size) {
  // Box corners are in device units from −1 to 1, and Fx turns them into window fractions; for
  // engine 1 at size 1, x runs 0.183..0.46, so midX = Fx(0.3215) ≈ 0.661.
  const float top = 0.76f * size, bottom = (0.76f - 0.376f) * size;
  for (int engine = 0; engine < 2; ++engine) {
    SCOPED_TRACE(engine + 1);
    const float left = (0.183f + 0.34f * float(engine)) * size, right = (0.46f + 0.34f * float(engine)) * size;
    const float midX = Fx((left + right) / 2);
    // Top, the two inner rows and the bottom are each looked for at the box's middle column within
    // one pixel.
    for (float row : {top, top - 0.123f * size, top - 0.248f * size, bottom})
      EXPECT_TRUE(scene.Around(midX, Fx(row), kWhiteText, 1)) << row;
    for (float side : {left, right}) EXPECT_TRUE(scene.Around(Fx(side), Fx((top + bottom) / 2), kWhiteText, 1));
    // Nothing white between the rows of the middle box.
    EXPECT_FALSE(scene.Around(midX, Fx(top - 0.185f * size), kWhiteText, 3));
  }
}

TEST(B738Boxes, DrawnAroundTheLampsAtTheirPlace) {
  testkit::RunIsolated([] {
    Scene scene;
    scene.Frame();
    scene.Save("boxes");
    ExpectBoxesAt(scene, 1);
    // Drawn again each frame from what was worked out on the first.
    scene.Frame();
    ExpectBoxesAt(scene, 1);
  });
}

// The framework sizes lines as it sizes sprites: the boxes take customsize once, not twice.
TEST(B738Boxes, CustomSizeActsOnceAsOnTheSprites) {
  testkit::RunIsolated([] {
    Scene scene(0.8f);
    scene.Frame();
    scene.Save("boxes_small");
    ExpectBoxesAt(scene, 0.8f);
    // 0.64 is 0.8 squared, the place the box would land if the size factor were applied twice.
    EXPECT_FALSE(scene.Around(Fx((0.183f + 0.46f) / 2 * 0.64f), Fx(0.76f * 0.64f), kWhiteText, 2));
    // The lamp, a sprite, moves with them: its centre at 0.8 of its place from the middle.
    Put(common::VarEngine1OilPressure, 0.0);
    scene.Frame();
    // The lamp's centre lands at 0.5 + 0.16·0.8 = 0.628 across and 0.5 + 0.35·0.8 = 0.78 up.
    EXPECT_TRUE(Near(scene.At(0.5f + (0.66f - 0.5f) * 0.8f, 0.5f + (0.85f - 0.5f) * 0.8f), testpack::kOilLamp));
  });
}

}  // namespace
}  // namespace engine
