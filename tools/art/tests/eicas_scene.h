// The engine display's pack drawn as its pages draw it: each gauge put together from its
// parts with the sizes, offsets, turns and drawing order the pages use (x from the left,
// y up, fractions of a square window).
#pragma once

#include <algorithm>
#include <cstdio>
#include <string>

#include "engine/parts.h"
#include "tools/art/tests/pack_scene.h"

namespace eicasscene {

namespace parts = engine::parts;

class Scene : public packscene::Scene {
 public:
  explicit Scene(int size) : packscene::Scene(QEL_EICAS_PACK, "EicasScene.log", size) {}

  void Draw(const parts::Rect& r, double w, double h, double x, double y, double degrees = 0, double liftX = 0,
            double liftY = 0, const char* texture = "EICASParts") {
    Part(texture, r.u, r.w, r.v, r.h, w, h, x, y, degrees, liftX, liftY);
  }

  // A round dial with its needle at `percent` of full scale: kind 4 N1, 2 EGT, else none
  // of the marks.
  void Dial(double cx, double cy, double percent, int kind) {
    const double a = std::clamp(percent, 0.0, 110.0) / 100 * -223;
    Draw(parts::DialNeedle, 0.164, 0.164, cx, cy, a, 0, 0.002);
    Draw(parts::ArcPiece, 0.1, 0.1, cx + 0.04, cy + 0.038);
    if (a > -175) Draw(parts::ArcPiece, 0.1, 0.1, cx - 0.043, cy + 0.038);
    if (a > -85) Draw(parts::ArcPiece, 0.1, 0.1, cx - 0.043, cy - 0.041);
    Draw(parts::DialFace, 0.219, 0.17, cx - 0.0005, cy - 0.0055);
    Draw(parts::ReadoutBox, 0.09, 0.04, cx + 0.037, cy + 0.024);
    if (kind == 4) Draw(parts::N1Mark, 0.03, 0.03, cx - 0.088, cy - 0.0055);
    if (kind == 2) {
      Draw(parts::EgtMarkA, 0.03, 0.03, cx - 0.082, cy + 0.009, -10);
      Draw(parts::EgtMarkB, 0.03, 0.03, cx - 0.076, cy + 0.035, -25);
    }
  }

  // A fuel dial of the full page, tank 0 left, 1 right, 2 centre, at `percent` full.
  void FuelDial(int tank, double percent) {
    struct Place {
      double x, y, markX, markY, capX, capY;
    };
    constexpr Place kPlaces[] = {{0.68, 0.151, 0.72, 0.16, 0.68, 0.095},
                                 {0.83, 0.151, 0.87, 0.16, 0.83, 0.095},
                                 {0.755, 0.282, 0.782, 0.289, 0.745, 0.224}};
    const Place& p = kPlaces[tank];
    Draw(parts::FuelNeedle, 0.147, 0.124, p.x, p.y, 225 - std::min(percent, 98.0) / 100 * 230, -0.001, 0.012);
    if (percent < 50) Draw(parts::FuelLowMark, 0.07, 0.1, p.markX, p.markY);
    Draw(parts::FuelCap, 0.13, 0.06, p.capX, p.capY);
  }

  // The tank's panel and figures as the page draws them over its dial.
  void FuelFigures(int tank, int pounds) {
    const bool low = pounds < 2000;
    const int colour = -(low ? 5 : 6);
    char figure[16];
    std::snprintf(figure, sizeof figure, "%6d", pounds);
    if (tank < 2) {
      const double x = tank == 0 ? 0.68 : 0.83;
      Draw(parts::FuelPanel, 0.15, 0.11, x, 0.17, 0, 0, 0, low ? "EICASPartsAlt" : "EICASParts");
      Text(tank == 0 ? "1" : "2", 0.02, x, 0.18, colour);
      Text(figure, 0.022, x + (pounds < 1000 ? 0.02 : 0.026), 0.15, colour);
    } else {
      Draw(parts::FuelPanel, 0.15, 0.11, 0.755, 0.299, 0, 0, 0, low ? "EICASPartsAlt" : "EICASParts");
      Text("CTR", 0.018, 0.771, 0.307, colour);
      Text(figure, 0.02, 0.771 + (pounds < 10000 ? 0.007 : 0.015), 0.277, colour);
    }
  }

  // The flaps gauge at the anchor with the bar at `fill` (1 up, 0 full) and the lever at
  // `lever` (0 up, 1 full).
  void Flaps(double gx, double gy, double fill, double lever, bool onDetent) {
    Draw(parts::FlapsScale, 0.05, 0.23, gx, gy);
    const double bottom = gy - 0.23;
    Draw(parts::FlapsBar, 0.2, 0.29, gx, bottom + fill * (gy - 0.018 - bottom));
    Draw(parts::FlapsCover, 0.05, 0.23, gx, gy);
    const double lo = gy - 0.11, hi = gy + 0.105;
    Draw(onDetent ? parts::LeverMarkOnDetent : parts::LeverMarkBetween, 0.065, 0.018, gx + 0.008,
         lo + (1 - lever) * (hi - lo));
  }

  void Gear(double ax, double ay, bool moving) {
    Draw(parts::GearFrame, 0.08, 0.07, ax, ay);
    if (moving) Draw(parts::GearMovingLamp, 0.073, 0.068, ax, ay);
  }
};

}  // namespace eicasscene
