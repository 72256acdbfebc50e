// Whole pages of the navigation display composed from its pack as the pages place each
// piece, written as PNGs into the folder QEL_ND_ART_PREVIEW names, for judging the art by
// eye. Skipped when it is not set.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <string>

#include "navigation/parts.h"
#include "tools/art/tests/nd_scene.h"

namespace {

namespace cells = navigation::cells;
using ndscene::Scene;

constexpr double kPi = std::numbers::pi;
constexpr int kWhite = 1, kGreen = 2, kMagenta = 3;

const char* Folder() { return std::getenv("QEL_ND_ART_PREVIEW"); }

// Formats a leading space then three zero-padded digits; the value is truncated to an int and
// wrapped by 360, so 87 gives " 087" and 360 gives " 000". Five characters and the terminator fit
// the eight-byte buffer.
std::string Heading(double h) {
  char text[8];
  std::snprintf(text, sizeof text, " %03d", int(h) % 360);
  return text;
}

// A point `d` out from (cx, cy) at `bearing` degrees clockwise from the top.
struct At {
  double x, y;
};
// Sine feeds x and cosine feeds y, so bearing 0 points up (window y grows upward) and 90 points
// right: from (0.5, 0.5), bearing 90 and d 0.1 give (0.6, 0.5).
At Out(double cx, double cy, double bearing, double d) {
  const double a = bearing * kPi / 180;
  return {cx + d * std::sin(a), cy + d * std::cos(a)};
}

struct MapPoint {
  const cells::Cell* cell;
  double bearing, fraction;  // relative bearing, distance / range
  const char* label;
};

// Each symbol is placed at `fraction` of the page's range radius, so the same list fits the
// expanded page (radius 0.62) and the centred page (radius 0.29).
const MapPoint kMap[] = {
    {&cells::kVortac, -20, 0.55, "DEN"},   {&cells::kNdb, 35, 0.3, "AP"},          {&cells::kDme, 55, 0.8, "FQF"},
    {&cells::kWaypoint, 5, 0.75, "TOMSN"}, {&cells::kWaypoint, -45, 0.4, "HOHUM"}, {&cells::kStation, 80, 0.35, "KAPA"},
};

// Each label starts 0.02 right of and 0.02 below its symbol's centre, so it sits clear of the
// 0.035 x 0.03 cell.
void MapSymbols(Scene& s, double cx, double cy, double perRange) {
  for (const MapPoint& p : kMap) {
    const At a = Out(cx, cy, p.bearing, p.fraction * perRange);
    s.Cell("PartsHalf", *p.cell, 0.035, 0.03, a.x, a.y);
    s.TextLeft(p.label, 0.02, a.x + 0.02, a.y - 0.02, kWhite);
  }
}

void HeadingMarker(Scene& s, double heading, double selected) {
  // Adding 360 before fmod keeps the angle in [0, 360) for offsets above -360. With selected 25
  // right of the heading, 87 - 112 + 360 gives 335.
  const double a = std::fmod(heading - selected + 360, 360);
  const double r = a * kPi / 180;
  // The line's quad is 0.61 long and centred 0.32 out along the bearing, so it reaches from near
  // the centre to about 0.625 out. The minus on sine puts a = 335 to the right of centre.
  s.Cell("Parts", cells::kHeadingLine, 0.03, 0.61, 0.515 - std::sin(r) * 0.32, 0.24 + std::cos(r) * 0.32, a);
  // Holds the marker within 42 degrees of the top: angles in (42, 180) stop at 42 and angles in
  // [180, 318) stop at 318. So a = 90 draws at 42, while a = 335 is kept.
  const double m = a >= 180 && a < 318 ? 318 : a > 42 && a < 180 ? 42 : a;
  const double mr = m * kPi / 180;
  s.Cell("Parts", cells::kHeadingMarker, 0.1, 0.06, 0.515 - std::sin(mr) * 0.64, 0.243 + std::cos(mr) * 0.64, m);
}

// The digits sit 0.002 lower than the labels. Their x is passed in because the expanded pages use
// 0.521 and the centred ones 0.535.
void TopRows(Scene& s, double heading, double y, double digitsX) {
  s.Text("HDG", 0.022, 0.44, y, kGreen);
  s.Text(Heading(heading), 0.024, digitsX, y - 0.002, kWhite);
  s.Text("MAG", 0.022, 0.603, y, kGreen);
}

using C = cells::Cell;

// Route points and traffic, at the cells their drawing takes.
void RouteAndTraffic(Scene& s) {
  s.Cell("Parts", C{0.54f, 0.578f, 0.066f, 0.077f}, 0.025, 0.025, 0.66, 0.62);
  s.TextLeft("TOMSN", 0.017, 0.634, 0.593, kWhite);
  s.Cell("Parts", C{0.54f, 0.71f, 0.066f, 0.077f}, 0.025, 0.025, 0.6, 0.78);
  // Each target gets a second cell beside it, 0.027 to the right, chosen by `climbing`. Its label
  // goes 0.025 above when climbing and 0.035 below otherwise.
  const struct {
    C cell;
    double x, y;
    const char* label;
    bool climbing;
  } traffic[] = {{{0.453f, 0.18f, 0.07f, 0.086f}, 0.25, 0.62, "+12", true},
                 {{0.453f, 0.056f, 0.07f, 0.086f}, 0.7, 0.45, "-08", false},
                 {{0.453f, 0.305f, 0.07f, 0.086f}, 0.38, 0.33, "+03", true},
                 {{0.453f, 0.43f, 0.07f, 0.086f}, 0.58, 0.3, " 00", false}};
  for (const auto& t : traffic) {
    s.Cell("Parts", t.cell, 0.025, 0.025, t.x, t.y);
    s.Cell("Parts", t.climbing ? C{0.453f, 0.545f, 0.07f, 0.086f} : C{0.453f, 0.747f, 0.07f, 0.086f}, 0.025, 0.025,
           t.x + 0.027, t.y);
    s.TextLeft(t.label, 0.017, t.x - 0.02, t.y + (t.climbing ? 0.025 : -0.035), kWhite);
  }
}

// Order matters: the stencil is laid first, then symbols, mask, card, marker and aircraft are
// drawn inside it. Free() comes before the bezel so the frame is drawn last, unclipped and over
// everything.
void ExpandedMap(const std::string& out, double heading, int size = 600) {
  Scene s(size);
  s.Clear();
  s.LayStencil();
  s.Inside();
  MapSymbols(s, 0.5, 0.241, 0.62);
  s.Cell("PartsHalf", cells::kRunway, 0.05, 0.01, 0.42, 0.47, 30);
  RouteAndTraffic(s);
  s.Pack("CompassMask");
  s.Turned("PFDCompass", heading, 0.515, 0.243);
  // The selected heading is 25 degrees right of the aircraft's heading, so the marker shows off
  // the lubber line without being clamped.
  HeadingMarker(s, heading, heading + 25);
  s.Cell("Parts", cells::kAircraft, 0.05, 0.1, 0.515, 0.243);
  s.Cell("Parts", cells::kLubber, 0.02, 0.05, 0.515, 0.243 + 0.62 + 0.017);
  TopRows(s, heading, 0.92, 0.521);
  s.Text("GS 250 TAS 262", 0.022, 0.33, 0.92, kGreen);
  s.TextLeft("270/15", 0.022, 0.085, 0.895, kWhite);
  s.Text("20", 0.02, 0.486, 0.555, kWhite);
  for (double y : {0.555, 0.71, 0.403}) s.Text("-", 0.04, 0.513, y, kWhite);
  const char* legend[] = {"ARPT", "WPT", "STA"};
  // The legend is stacked downward 0.025 apart, at 0.52, 0.495 and 0.47.
  for (int i = 0; i < 3; ++i) s.TextLeft(legend[i], 0.019, 0.1, 0.52 - 0.025 * i, kGreen);
  s.TextLeft("TOMSN", 0.022, 0.809, 0.92, kWhite);
  s.TextLeft("1432.5Z", 0.022, 0.809, 0.89, kWhite);
  s.TextLeft("30.0 NM", 0.022, 0.809, 0.86, kWhite);
  s.TextLeft("VOR L", 0.022, 0.106, 0.16, kWhite);
  s.TextLeft("DEN", 0.022, 0.106, 0.13, kWhite);
  s.TextLeft("DME 22.0", 0.022, 0.106, 0.1, kWhite);
  s.Text("TFC", 0.022, 0.146, 0.22, kWhite);
  s.Free();
  s.Pack("NDBezel");
  EXPECT_TRUE(s.Write(out));
}

void ExpandedVor(const std::string& out, double heading, double course) {
  Scene s(600);
  s.Clear();
  s.LayStencil();
  s.Inside();
  s.Pack("CompassMask");
  s.Turned("PFDCompass", heading, 0.515, 0.243);
  const double a = heading - course;  // the pointer turned to the course
  s.Turned("NDVor", a, 0.515, 0.243);
  const double r = a * kPi / 180, dev = 0.6 * 2 * 0.08;  // a little over a dot right
  // The mark moves along (cos a, sin a), across the pointer. With heading 128 and course 140, a =
  // -12 and the offset is about (+0.094, -0.020).
  s.Turned("VorMark", a, 0.515 + std::cos(r) * dev, 0.243 + std::sin(r) * dev);
  HeadingMarker(s, heading, heading - 10);
  s.Cell("Parts", cells::kAircraft, 0.05, 0.1, 0.515, 0.243);
  s.Cell("Parts", cells::kLubber, 0.02, 0.05, 0.515, 0.243 + 0.62 + 0.017);
  TopRows(s, heading, 0.92, 0.521);
  s.Text("VOR L", 0.022, 0.756, 0.92, kGreen);
  s.TextLeft("DEN", 0.022, 0.796, 0.92, kWhite);
  s.TextLeft("CRS 140", 0.022, 0.796, 0.89, kWhite);
  s.TextLeft("DME 12.4", 0.022, 0.796, 0.86, kWhite);
  s.TextLeft("TO", 0.022, 0.696, 0.2, kWhite);
  s.Free();
  s.Pack("NDBezel");
  EXPECT_TRUE(s.Write(out));
}

void Centred(const std::string& out, double heading, bool map, int size = 600) {
  Scene s(size);
  s.Clear();
  s.LayStencil();
  s.Inside();
  // With `map` false the page shows the VOR pointer instead of symbols, and uses the plain card in
  // place of the map card.
  if (map) MapSymbols(s, 0.514, 0.457, 0.29);
  s.Turned(map ? "FullMapCompass" : "FullCompass", heading, 0.515, 0.45, 0.87, 0.655);
  if (map) {
    // The two range labels straddle the card centre near 0.45, one above and one below.
    for (double y : {0.598, 0.31}) {
      s.Text("10", 0.02, 0.495, y - 0.003, kWhite);
      s.Text("-", 0.04, 0.526, y - 0.003, kWhite);
    }
  } else {
    // The course is held at 200, so heading 211 turns the pointer 11 degrees.
    const double a = heading - 200;
    s.Turned("CenteredVOR", a, 0.515, 0.45);
    // The negative deviation puts the mark on the other side from the expanded page. At a = 11 the
    // offset is about (-0.059, -0.011).
    const double r = a * kPi / 180, dev = -0.5 * 2 * 0.06;
    s.Turned("VorMark", a, 0.515 + std::cos(r) * dev, 0.45 + std::sin(r) * dev, 0.012, 0.16);
  }
  s.Cell("Parts", cells::kAircraftCentred, 0.05, 0.1, 0.515, 0.45);
  TopRows(s, heading, 0.82, 0.535);
  s.TextLeft("GS 250 TAS 262", 0.022, 0.085, 0.92, kGreen);
  s.Free();
  s.Pack("NDBezel");
  EXPECT_TRUE(s.Write(out));
}

void Plan(const std::string& out, double heading) {
  Scene s(600);
  s.Clear();
  s.LayStencil();
  s.Inside();
  s.Cell("PartsHalf", cells::kWaypoint, 0.035, 0.03, 0.62, 0.66);
  s.Cell("PartsHalf", cells::kTunedStation, 0.036, 0.036, 0.35, 0.4);
  s.TextLeft("DEN", 0.018, 0.37, 0.38, kGreen);
  const char* letters[] = {"W", "E", "S", "N"};
  const double xs[] = {0.1, 0.9, 0.5, 0.5}, ys[] = {0.5, 0.5, 0.1, 0.9};
  for (int i = 0; i < 4; ++i) s.Text(letters[i], 0.024, xs[i], ys[i], kGreen);
  s.Cell("Parts", cells::kNorthMark, 0.03, 0.045, 0.53, 0.9);
  s.Text("40", 0.025, 0.51, 0.85, kWhite);
  // The plane is turned by minus the heading, the opposite sign to the compass cards, since this
  // page keeps north fixed at the top.
  s.Turned("PlanPlane", -heading, 0.45, 0.56);
  s.Text("NO ACTIVE", 0.02, 0.58, 0.53, kMagenta);
  s.Free();
  s.Pack("NDBezel");
  EXPECT_TRUE(s.Write(out));
}

// Drawn at 350 pixels with no stencil. The compass and border pass `timesPack`, so their sizes are
// multiples of the pack's own size factors.
void Standby(const std::string& out, double heading) {
  Scene s(350);
  s.Clear();
  s.Turned("StbyCompass", heading, 0.5, 0.52, 0.87, 0.67, true);
  s.Cell("Parts", C{0.036f, 0.08f, 0.1f, 0.4f}, 0.12, 0.53, 0.5, 0.52, -40);
  s.Cell("Parts", C{0.112f, 0.086f, 0.1f, 0.48f}, 0.12, 0.53, 0.5, 0.52, 90);
  s.Turned("StbyBorder", 0, 0.5, 0.52, 1.66, 1.24, true);
  s.Cell("Parts", C{0.165f, 0.62f, 0.07f, 0.357f}, 0.06, 0.45, 0.79, 0.43);
  s.Cell("Parts", C{0.046f, 0.58f, 0.08f, 0.16f}, 0.14, 0.23, 0.12, 0.24);
  s.Cell("Parts", C{0.046f, 0.78f, 0.08f, 0.16f}, 0.14, 0.23, 0.817, 0.18, 90);
  s.Cell("Parts", C{0.545f, 0.855f, 0.063f, 0.085f}, 0.1, 0.1, 0.5, 0.525);
  s.Pack("NDBezel");
  EXPECT_TRUE(s.Write(out));
}

TEST(NdArtPreview, ComposedPages) {
  const char* folder = Folder();
  // Without the variable no page is written, and the test reports skipped rather than passed.
  if (!folder) GTEST_SKIP() << "QEL_ND_ART_PREVIEW names no folder";
  const std::string f = folder;
  // One display context per page: each draws in a process of its own.
  testkit::RunIsolated([&] { ExpandedMap(f + "/nd_map.png", 87); });
  testkit::RunIsolated([&] { ExpandedMap(f + "/nd_map_north.png", 0); });
  // The same page again at 1024 pixels, to judge the art at a second resolution.
  testkit::RunIsolated([&] { ExpandedMap(f + "/nd_map_1024.png", 87, 1024); });
  testkit::RunIsolated([&] { Centred(f + "/nd_centred_map_1024.png", 87, true, 1024); });
  testkit::RunIsolated([&] { ExpandedVor(f + "/nd_vor.png", 128, 140); });
  testkit::RunIsolated([&] { Centred(f + "/nd_centred_map.png", 87, true); });
  // Heading 211 against the fixed course 200 gives a small pointer turn on the VOR variant.
  testkit::RunIsolated([&] { Centred(f + "/nd_centred_vor.png", 211, false); });
  testkit::RunIsolated([&] { Plan(f + "/nd_plan.png", 60); });
  testkit::RunIsolated([&] { Standby(f + "/nd_standby.png", 30); });
}

}  // namespace
