// The piston pages: cylinder-head temperature, propeller speed and exhaust temperature
// dials for each engine, with the oil rows, fuel, flaps and gear around them.
#include <algorithm>
#include <array>
#include <string_view>

#include "common/catalogue.h"
#include "common/registry.h"
#include "engine/gauge_draw.h"

namespace engine {

using namespace draw;

namespace {

constexpr double kValueLimit = 1e6;
constexpr float kRowStep = 0.032f;  // between value rows, fractions of H

// The dial rows, top to bottom; a full scale of 0 is the catalogue's propeller scale.
struct PistonRow {
  float y;  // fraction of H
  int kind;
  std::array<int, 4> vars;
  bool whole;  // the catalogue keeps the value as an integer
  double fullScale;
  bool readout;  // else the caption "EGT"
};
constexpr std::array<PistonRow, 3> kRows = {{
    {0.77f,
     3,
     {common::VarEngine1Cht, common::VarEngine2Cht, common::VarEngine3Cht, common::VarEngine4Cht},
     false,
     250,
     true},
    {0.59f,
     1,
     {common::VarEngine1PropRpm, common::VarEngine2PropRpm, common::VarEngine3PropRpm, common::VarEngine4PropRpm},
     true,
     0,
     true},
    {0.41f,
     5,
     {common::VarEngine1Egt, common::VarEngine2Egt, common::VarEngine3Egt, common::VarEngine4Egt},
     false,
     450,
     false},
}};
constexpr std::array<float, 4> kDialX = {0.2f, 0.4f, 0.6f, 0.8f};

// Where "RPM" and "CHT" stand under the dials, fractions of W (x) and H (y). The heights
// are fractions of the height as on every other page: taken of the width they drift
// away from the dials on any window that is not square.
struct Captions {
  float x, rpmY, chtY;
};
constexpr std::array<Captions, 4> kCaptionsByEngines = {
    {{0.22f, 0.49f, 0.675f}, {0.325f, 0.51f, 0.675f}, {0.42f, 0.49f, 0.675f}, {0.52f, 0.51f, 0.675f}}};

// The two models with a page of their own.
struct ModelPage {
  std::string_view model;
  int engines;
  Captions captions;
  bool gear;
  float fuelX, fuelY;
};
constexpr std::array<ModelPage, 2> kModelPages = {{
    {"C172", 1, {0.22f, 0.49f, 0.675f}, false, 0.55f, 0.243f},
    {"BE58", 2, {0.325f, 0.51f, 0.7f}, true, 0.24f, 0.135f},
}};

constexpr std::array<int, 4> kOilQuantity = {common::VarEngine1OilQuantity, common::VarEngine2OilQuantity,
                                             common::VarEngine3OilQuantity, common::VarEngine4OilQuantity};
constexpr std::array<int, 4> kOilTemp = {common::VarEngine1OilTemp, common::VarEngine2OilTemp,
                                         common::VarEngine3OilTemp, common::VarEngine4OilTemp};
constexpr std::array<int, 4> kOilPressure = {common::VarEngine1OilPressure, common::VarEngine2OilPressure,
                                             common::VarEngine3OilPressure, common::VarEngine4OilPressure};

DialRecord& Dial(EicasState& s, std::size_t row, std::size_t engine) { return s.piston[row * 4 + engine]; }

void PlacePistonDials(EicasState& s) {
  const Size f = SizeOf(s);
  if (s.pistonWidth == int(f.w) && s.pistonHeight == int(f.h)) return;
  for (std::size_t r = 0; r < kRows.size(); ++r)
    for (std::size_t e = 0; e < 4; ++e) {
      DialRecord& d = Dial(s, r, e);
      d.cx = kDialX[e] * f.w;
      d.cy = kRows[r].y * f.h;
      d.kind = kRows[r].kind;
      d.variable = kRows[r].vars[e];
    }
  s.pistonWidth = int(f.w);
  s.pistonHeight = int(f.h);
}

// The value held to the full scale is the readout; the needle shows it in percent. A
// scale of 0 or less (not yet known) leaves the needle at 0.
void SetPistonTargets(DialRecord& d, const PistonRow& row) {
  const double full = row.fullScale > 0 ? row.fullScale : double(common::GetCRi(common::VarRpmScale));
  double value = row.whole ? double(common::GetCRi(d.variable)) : Sane(common::GetCRd(d.variable), kValueLimit);
  if (full > 0) value = std::min(value, full);
  d.readoutTarget = value;
  d.needleTarget = full > 0 ? value / full * 100 : 0;
}

void DrawPistonDials(EicasState& s, int engines) {
  const Size f = SizeOf(s);
  for (std::size_t r = 0; r < kRows.size(); ++r)
    for (std::size_t e = 0; e < std::size_t(engines); ++e) {
      DialRecord& d = Dial(s, r, e);
      SetPistonTargets(d, kRows[r]);
      DrawEngineDial(s, d);
      if (kRows[r].readout)
        Text(s, IntText("%5d", d.readout), 0.019f, d.cx + 0.066f * f.w, d.cy + 0.024f * f.h, kBoldWhite);
      else
        Text(s, "EGT", 0.019f, d.cx + 0.062f * f.w, d.cy + 0.025f * f.h, kBoldWhite);
    }
}

void DrawDialCaptions(EicasState& s, const Captions& c) {
  const Size f = SizeOf(s);
  Text(s, "RPM", 0.023f, c.x * f.w, c.rpmY * f.h, kBoldGreen);
  Text(s, "CHT", 0.023f, c.x * f.w, c.chtY * f.h, kBoldGreen);
}

// Oil pressure, temperature and quantity, one row under the other from `top` down, as
// every page's value rows step.
void DrawOilRows(EicasState& s, int engines, float top) {
  const Size f = SizeOf(s);
  const std::array<float, 4> columns =
      engines == 2 ? std::array{0.21f, 0.45f, 0.55f, 0.65f} : std::array{0.35f, 0.45f, 0.55f, 0.65f};
  const float caption = (engines == 2 ? 0.32f : 0.2f) + 0.02f;
  const std::array<std::pair<const char*, const std::array<int, 4>*>, 3> rows = {
      {{"PRESS", &kOilPressure}, {"TEMP", &kOilTemp}, {"QTY", &kOilQuantity}}};
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const float ry = (top - kRowStep * float(r)) * f.h;
    Text(s, rows[r].first, 0.021f, caption * f.w, ry, kBoldWhite);
    for (std::size_t e = 0; e < std::size_t(engines); ++e)
      Text(s, IntText("%4d", common::GetCRd((*rows[r].second)[e])), 0.024f, columns[e] * f.w, ry, kBoldWhite);
  }
}

void DrawFuelLine(EicasState& s, float x, float y) {
  const Size f = SizeOf(s);
  Text(s, "FUEL", 0.022f, x * f.w, y * f.h, kBoldWhite);
  Text(s, IntText("%4d", common::GetCRd(common::VarFuelTotal)), 0.022f, (x + 0.08f) * f.w, y * f.h, kBoldWhite);
}

// "FLAPS" and the detent, or "GEAR" and where it is, as a line of text at height y.
void DrawTextLine(EicasState& s, const char* caption, const std::string& value, float y) {
  const Size f = SizeOf(s);
  Text(s, caption, 0.022f, 0.72f * f.w, y * f.h, kBoldWhite);
  Text(s, value, 0.022f, 0.89f * f.w, y * f.h, kBoldWhite);
}

std::string DetentText() { return Format("%d", common::GetCRi(common::VarFlapsDetent)); }

std::string GearWord() {
  const double g = Sane(common::GetCRd(common::VarGearPosition), kValueLimit);
  return g < 2 ? "UP" : g > 98 ? "DN" : "--";
}

}  // namespace

void DrawPistonPage(EicasState& s) {
  const int count = std::clamp(common::GetCRi(common::VarEngineCount), 0, 4);
  if (count == 0 || !s.rec) return;
  PlacePistonDials(s);

  for (const ModelPage& page : kModelPages) {
    if (!Is(s, page.model)) continue;
    DrawPistonDials(s, page.engines);
    DrawDialCaptions(s, page.captions);
    DrawTemperature(s, kBoldWhite);
    DrawFlapsGauge(s, page.engines);
    DrawFlapsCaption(s, page.engines);
    if (page.gear) {
      DrawGearPanel(s, page.engines);
      DrawGearText(s, page.engines);
    }
    // Quantity at 0.18 h, pressure on top.
    DrawOilRows(s, page.engines, 0.18f + 2 * kRowStep);
    DrawFuelLine(s, page.fuelX, page.fuelY);
    return;
  }

  DrawPistonDials(s, count);
  DrawDialCaptions(s, kCaptionsByEngines[std::size_t(count - 1)]);
  if (count == 4) {
    DrawTextLine(s, "GEAR", GearWord(), 0.245f);
    DrawTextLine(s, "FLAPS", DetentText(), 0.205f);
  } else {
    DrawTextLine(s, "FLAPS", DetentText(), 0.245f);
    DrawGearPanel(s, count);
    DrawGearText(s, count);
  }
  DrawTemperature(s, kBoldWhite);
  // From 0.18 h down, as the value rows of every page step: stacked upwards from there the
  // last engine's figures ran into the "GEAR" and "FLAPS" lines beside them.
  DrawOilRows(s, count, 0.18f);
  DrawFuelLine(s, 0.78f, count == 4 ? 0.14f : 0.18f);
}

}  // namespace engine
