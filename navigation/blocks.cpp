// The texts along the edges of the pages: the option legend, the heading box with the
// frame and network statistics, speed and wind, the no-signal notes and the connection
// banner; and the small drawing helpers every page piece uses.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "common/catalogue.h"
#include "common/nodelink.h"
#include "common/registry.h"
#include "display/geometry.h"
#include "display/text.h"
#include "display/textures.h"
#include "navigation/page_parts.h"

namespace navigation::page {

// Sets the texture's source rectangle to the cell, then rebuilds the transform from identity in a
// fixed order: scale, optional rotation, translate. A texture without a record is skipped without
// any signal to the caller.
void DrawCell(const Page& p, int texture, const cells::Cell& c, float sizeX, float sizeY, float x, float y,
              float degrees) {
  if (!display::GetTextureRecord(p.ctx, texture)) return;
  display::SetTextureRect(p.ctx, texture, c.u, c.w, c.v, c.h);
  display::LoadIdentity();
  display::Scale(sizeX, sizeY, 1);
  // A zero angle skips the rotation call entirely; any other angle is converted from degrees to
  // radians first.
  if (degrees != 0.0f) display::RotateZ(degrees * std::numbers::pi_v<float> / 180.0f);
  display::Translate(x, y, 1);
  display::DrawTextureSprite(p.ctx, texture);
}

// An empty text is neither noted nor drawn. Otherwise its box is taken before drawing, so labels
// placed later can keep off it.
void Text(const Page& p, std::string_view text, float size, float x, float y, int colour) {
  if (text.empty()) return;
  TakeBox(p, TextBox(p, text, size, x, y, false));
  display::DrawString(p.w, text, size, x, y, colour);
}

// Same as Text, but the left flag is passed to both the box and the draw, so the reserved box
// matches the drawn text.
void TextLeft(const Page& p, std::string_view text, float size, float x, float y, int colour) {
  if (text.empty()) return;
  TakeBox(p, TextBox(p, text, size, x, y, true));
  display::DrawStringLeft(p.w, text, size, x, y, colour);
}

namespace {

// A whole number of a value from the network, kept printable.
int Whole(double v) { return int(Sane(v, 1.0e6)); }

// Output longer than 63 characters is cut short by snprintf; `left` picks TextLeft or Text.
template <typename... Args>
void Format(const Page& p, bool left, float size, float x, float y, int colour, const char* format, Args... args) {
  char text[64];
  std::snprintf(text, sizeof text, format, args...);
  if (left)
    TextLeft(p, text, size, x, y, colour);
  else
    Text(p, text, size, x, y, colour);
}

}  // namespace

// Only enabled options are listed, stacked downward from 0.52 of the height in steps of 0.025.
// With airports off and the other two on, WPT sits at 0.52 and STA at 0.495.
void DisplayMapLegend(Page& p) {
  const float x = 0.1f * p.width;
  float y = 0.52f;
  for (const auto& [var, text] : {std::pair{p.side.showAirports, "ARPT"}, std::pair{p.side.showWaypoints, "WPT"},
                                  std::pair{p.side.showStations, "STA"}}) {
    if (common::GetCRi(var) == 0) continue;
    TextLeft(p, text, 0.019f, x, y * p.height, display::kGreen);
    y -= 0.025f;
  }
}

namespace {

// All fields are fractions of the page's width or height.
struct HeadingBoxPlace {
  float y, magX, headingX, headingY, headingSize;
};
constexpr HeadingBoxPlace kExpandedBox{0.92f, 0.603f, 0.521f, 0.918f, 0.024f};
constexpr HeadingBoxPlace kCentredBox{0.82f, 0.625f, 0.535f, 0.818f, 0.027f};

void HeadingBox(Page& p, const HeadingBoxPlace& at, bool diagnostics) {
  const float w = p.width, h = p.height;
  Text(p, "HDG", 0.022f, 0.44f * w, at.y * h, display::kGreen);
  Text(p, "MAG", 0.022f, at.magX * w, at.y * h, display::kGreen);
  // The whole degree nearest the card, 360 shown as 000.
  Format(p, false, at.headingSize, at.headingX * w, at.headingY * h, display::kWhite, " %03d",
         int(std::lround(Wrap360(p.s.heading))) % 360);
  // Frame statistics win over network statistics when both are set. Neither is shown without
  // `diagnostics`.
  if (diagnostics) {
    if (common::GetCRi(common::VarShowFrameStats) != 0)
      DisplayFrameRate(p);
    else if (common::GetCRi(common::VarShowNetStats) != 0)
      DisplayNetStats(p);
  }
  // Speed and wind are drawn whatever the diagnostics settings.
  DisplaySpeedWind(p);
}

}  // namespace

void DisplayHeadingBox(Page& p, bool diagnostics) { HeadingBox(p, kExpandedBox, diagnostics); }
void DisplayCentredHeadingBox(Page& p, bool diagnostics) { HeadingBox(p, kCentredBox, diagnostics); }

void DisplayFrameRate(Page& p) {
  const float x = 0.856f * p.width;
  // Both lines share one x, stacked at 0.92 and 0.89 of the height, the same places the network
  // statistics use.
  Format(p, false, 0.022f, x, 0.92f * p.height, display::kMagenta, "FPS %d", Whole(p.f.framesPerSecond));
  Format(p, false, 0.022f, x, 0.89f * p.height, display::kMagenta, "PAUSE  %d", Whole(p.f.delayMs));
}

void DisplayNetStats(Page& p) {
  const float x = 0.856f * p.width;
  Format(p, false, 0.022f, x, 0.92f * p.height, display::kMagenta, "TOT %d", common::ReceivedCount());
  Format(p, false, 0.022f, x, 0.89f * p.height, display::kMagenta, "MISSED  %d",
         common::GetCRi(common::VarMissedMessages));
}

void DisplaySpeedWind(Page& p) {
  using namespace common;
  const float w = p.width, h = p.height;
  // The speed line turns green while the page is focused and is white otherwise.
  Format(p, false, 0.022f, 0.33f * w, 0.92f * h, p.f.focused ? display::kGreen : display::kWhite, "GS %03d TAS %03d",
         Whole(GetCRd(VarGroundSpeed)), Whole(GetCRd(VarTrueAirspeed)));
  // Left-aligned, with the direction padded to three digits: 45 degrees at 12 gives "045/12".
  Format(p, true, 0.022f, 0.085f * w, 0.895f * h, display::kWhite, "%03d/%d", Whole(GetCRd(VarWindDirection)),
         Whole(GetCRd(VarWindSpeed)));
}

void DisplayNoVorSignal(Page& p) {
  Text(p, "NO VOR SIGNAL", 0.025f, 0.66f * p.width, 0.46f * p.height, display::kWhite);
}
void DisplayNoIlsSignal(Page& p) {
  Text(p, "NO ILS SIGNAL", 0.025f, 0.66f * p.width, 0.51f * p.height, display::kWhite);
}

// Returns true only when the link, the interface and the sim are all connected. Otherwise it shows
// the first failure in that order and returns false; a down interface shows "NO INT" even if the
// sim is down too.
bool DisplayStatusBanner(Page& p) {
  const char* banner = nullptr;
  if (!p.f.linkConnected)
    banner = "NO COM";
  else if (common::GetCRi(common::VarInterfaceConnected) == 0)
    banner = "NO INT";
  else if (common::GetCRi(common::VarSimConnected) == 0)
    banner = "NO SIM";
  if (!banner) return true;
  // The x is pulled left by a fraction of the height, so the banner's place depends on both
  // dimensions.
  Text(p, banner, 0.027f, 0.9f * p.width - 0.014f * p.height, 0.92f * p.height, display::kYellow);
  return false;
}

}  // namespace navigation::page
