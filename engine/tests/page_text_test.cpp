// Every text of the pages, drawn with the built pack and its fonts, can be read: no art
// within two pixels of its ink, and no other text within its line's reach (four tenths of
// a letter beside it, two pixels above and below), so neither crosses a frame nor runs
// into its neighbour.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "common/catalogue.h"
#include "display/text.h"
#include "engine/eicas.h"
#include "engine/tests/gauge_scene.h"

namespace engine {
namespace {

using testscene::Scene;
namespace gfx = platform::gfx;

constexpr int kSize = 650;  // the program's own window

bool CopyBuiltPack(const std::string& path) {
  std::error_code error;
  return std::filesystem::copy_file(EICAS_PACK, path, error);
}

struct DrawnText {
  std::string text;
  float scale, x, y;
  int code;
  bool left;
};

// Ink: a channel above 100 of 255. The dials' grey sectors about their captions stay below
// it; frames, needles and letters do not.
bool Lit(gfx::Rgba8 p) { return std::max({p.r, p.g, p.b}) > 100; }

struct Box {
  int x0, y0, x1, y1;  // pixels from the top-left, inclusive; empty when x0 > x1
  bool Holds(int x, int y, int dx, int dy) const {
    return x >= x0 - dx && x <= x1 + dx && y >= y0 - dy && y <= y1 + dy;
  }
};

// The lit pixels of the frame within `area`, and their box.
struct Ink {
  std::vector<std::pair<int, int>> pixels;
  Box box{1 << 20, 1 << 20, -1, -1};
};

Ink InkOf(const Scene& scene, Box area) {
  const gfx::Target& t = scene.Target();
  Ink ink;
  for (int y = std::max(area.y0, 0); y <= std::min(area.y1, t.height - 1); ++y)
    for (int x = std::max(area.x0, 0); x <= std::min(area.x1, t.width - 1); ++x)
      if (Lit(gfx::PixelAt(t, x, y))) {
        ink.pixels.emplace_back(x, y);
        ink.box = {std::min(ink.box.x0, x), std::min(ink.box.y0, y), std::max(ink.box.x1, x), std::max(ink.box.y1, y)};
      }
  return ink;
}

// Where a text's glyph quads can reach, in pixels from the top-left.
Box Reach(const DrawnText& t, float width, float height) {
  const float quad = t.scale * width, row = height - t.y;
  const float length = float(t.text.size() + 1) * 1.3f * quad;
  const float left = t.left ? t.x - quad : t.x - length, right = t.left ? t.x + length : t.x + quad;
  return {int(left), int(row - t.scale * height), int(right) + 1, int(row + t.scale * height) + 1};
}

// Pixels of `ink` within `box` grown by (dx, dy).
int InkWithin(const Ink& ink, const Box& box, int dx, int dy) {
  return int(std::count_if(ink.pixels.begin(), ink.pixels.end(),
                           [&](const auto& p) { return box.Holds(p.first, p.second, dx, dy); }));
}

void PutValue(int var, double value) {
  Scene::Put(var, value);
  Scene::Put(var, int(value));
}

// A climb's values on every engine; fuel for 8642 pounds a main tank and a centre tank of
// 10034 on the B738's scale.
void PutClimb() {
  for (int e = 0; e < 4; ++e) {
    PutValue(common::VarEngine1N1 + e, 56.1);
    PutValue(common::VarEngine1Egt + e, 614.8);
    PutValue(common::VarEngine1N2 + e, 77.1);
    PutValue(common::VarEngine1FuelFlow + e, 3100);
    PutValue(common::VarEngine1OilPressure + e, 52);
    PutValue(common::VarEngine1OilTemp + e, 90);
    PutValue(common::VarEngine1OilQuantity + e, 84);
    PutValue(common::VarEngine1Vibration + e, 0.8);
    PutValue(common::VarEngine1Cht + e, 172);
    PutValue(common::VarEngine1PropRpm + e, 2096);
  }
  PutValue(common::VarRpmScale, 3000);
  PutValue(common::VarFuelLeftMain, 1288);
  PutValue(common::VarFuelRightMain, 1288);
  PutValue(common::VarFuelTotal, 1288 * 2 + 1495);
  PutValue(common::VarCabinAltitude, 7500);
  PutValue(common::VarCabinRate, 0);
  PutValue(common::VarTotalAirTemp, 9);
  PutValue(common::VarOutsideAirTemp, -1);
  PutValue(common::VarGearPosition, 100);
  PutValue(common::VarFlapsDetent, 0);
  PutValue(common::VarFlapsPosition, 0);
  PutValue(common::VarFlapsLever, 0);
}

struct PageCase {
  const char* model;
  int engines;
  bool piston;
};

// Two texts drawn as one label: the N2 row's "N" with its lowered "2".
bool OneLabel(const DrawnText& a, const DrawnText& b) {
  return (a.text == "N" && b.text == "2") || (a.text == "2" && b.text == "N");
}

TEST(PageText, EveryTextStandsClearOfTheArtAndOfEveryOtherText) {
  const PageCase cases[] = {
      {"B738", 2, false}, {"A321", 2, false}, {"B744", 4, false}, {"B350", 2, false},
      {"JET3", 3, false}, {"JET4", 4, false}, {"C172", 1, true},  {"BE58", 2, true},
      {"PA44", 2, true},  {"PIST3", 3, true}, {"PIST4", 4, true},
  };
  for (const PageCase& c : cases) {
    SCOPED_TRACE(std::string(c.model) + ", " + std::to_string(c.engines) + " engines");
    testkit::RunIsolated([&] {
      Scene scene(kSize, kSize, CopyBuiltPack);
      scene.s.model = c.model;
      scene.s.profile = testscene::Profile(7, c.model, {{"0", 0}, {"5", 0.3}, {"15", 0.6}, {"30", 1}});
      PutClimb();
      PutValue(common::VarEngineCount, c.engines);
      auto draw = [&] {
        scene.Clear();
        if (c.piston)
          DrawPistonPage(scene.s);
        else
          DrawJetPage(scene.s, c.engines);
      };
      for (int i = 0; i < 5; ++i) draw();

      std::vector<DrawnText> texts;
      scene.s.textSeen = [&](std::string_view text, float scale, float x, float y, int code, bool left) {
        texts.push_back({std::string(text), scale, x, y, code, left});
        return false;
      };
      draw();
      scene.Save(std::string("art-") + c.model);
      const Ink art = InkOf(scene, {0, 0, kSize - 1, kSize - 1});
      scene.s.textSeen = nullptr;
      draw();
      scene.Save(std::string("page-") + c.model);

      std::vector<Ink> inks;
      for (const DrawnText& t : texts) {
        scene.Clear();
        if (t.left)
          display::DrawStringLeft(scene.w, t.text, t.scale, t.x, t.y, t.code);
        else
          display::DrawString(scene.w, t.text, t.scale, t.x, t.y, t.code);
        inks.push_back(InkOf(scene, Reach(t, scene.width, scene.height)));
      }
      ASSERT_GT(texts.size(), 10u);
      for (std::size_t i = 0; i < texts.size(); ++i) {
        const Box& box = inks[i].box;
        if (box.x0 > box.x1) continue;  // blanks only
        const DrawnText& t = texts[i];
        EXPECT_EQ(InkWithin(art, box, 2, 2), 0) << "art crosses \"" << t.text << "\"";
        const int beside = int(0.4f * t.scale * float(kSize));
        for (std::size_t j = 0; j < texts.size(); ++j) {
          if (j == i || OneLabel(t, texts[j])) continue;
          EXPECT_EQ(InkWithin(inks[j], box, beside, 2), 0)
              << "\"" << texts[j].text << "\" runs into \"" << t.text << "\"";
        }
      }
    });
  }
}

}  // namespace
}  // namespace engine
