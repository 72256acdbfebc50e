// The engine display's art for judging by eye, written as PNGs into the folder
// QEL_EICAS_ART_PREVIEW names (skipped when it is not set): both parts images over grey,
// and the gauges composed as the full two-engine page places them, with their texts.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tools/art/tests/eicas_scene.h"

namespace {

using eicasscene::Scene;
namespace parts = engine::parts;

constexpr int kWhite = 1, kGreen = 2, kMagenta = 3, kCyan = 6;

const char* Folder() { return std::getenv("QEL_EICAS_ART_PREVIEW"); }

std::string Format(const char* format, double v) {
  char text[32];
  std::snprintf(text, sizeof text, format, v);
  return text;
}

void Sheet(const std::string& out, const char* texture) {
  Scene s(1024);
  s.Clear({48, 48, 52, 255});
  s.Part(texture, 0, 1, 0, 1, 1, 1, 0.5, 0.5);
  EXPECT_TRUE(s.Write(out));
}

void DialWithReadout(Scene& s, double cx, double cy, double value, int kind) {
  const double percent = kind == 4 ? value : value / 999 * 100;
  s.Dial(cx, cy, percent, kind);
  if (kind == 4) {
    s.Text(Format("%4.1f", value), 0.022, cx + 0.066, cy + 0.024, value > 100 ? -4 : -kGreen);
    s.Text(Format("%4.1f", 88.7), 0.022, cx + 0.066, cy + 0.057, -kGreen);
  } else {
    s.Text(Format("%5.1f", value), 0.022, cx + 0.066, cy + 0.024, -kWhite);
  }
}

// The gauges of the full two-engine page where it draws them, a climb with the gear in
// transit, flaps 5 selected and running, the left tank low.
void Page(const std::string& out, int size) {
  Scene s(size);
  s.Clear();
  const double n1[] = {92.4, 101.8}, egt[] = {845.0, 902.0};
  for (int e = 0; e < 2; ++e) {
    DialWithReadout(s, 0.2 + 0.2 * e, 0.8, n1[e], 4);
    DialWithReadout(s, 0.2 + 0.2 * e, 0.6, egt[e], 2);
  }
  s.Text("N1", 0.023, 0.3, 0.7, -kCyan);
  s.Text("EGT", 0.023, 0.31, 0.5, -kCyan);

  s.Flaps(0.826, 0.535, 0.62, 0.3, false);
  const char* letters[] = {"F", "L", "A", "P", "S"};
  for (int i = 0; i < 5; ++i) s.Text(letters[i], 0.024, 0.79, 0.6 - 0.032 * i, -kWhite);
  s.Text("5", 0.024, 0.826 + 0.055 + 10.0 / size - 8.0 / size, 0.535 - 0.11 + 0.7 * 0.215, -kMagenta);

  s.Gear(0.665, 0.58, true);
  s.Text("GEAR", 0.024, 0.665 + 0.036, 0.58 + 0.053, -kWhite);
  s.Gear(0.665, 0.45, false);
  s.Text("DN", 0.024, 0.665 + 0.015, 0.45, -kGreen);

  const double percent[] = {30, 85, 40};
  const int pounds[] = {1677, 7230, 11510};
  for (int t = 0; t < 3; ++t) s.FuelDial(t, percent[t]);
  for (int t = 0; t < 3; ++t) s.FuelFigures(t, pounds[t]);
  s.Text("FUEL", 0.018, 0.786, 0.23, -kCyan);
  s.Text("LBS", 0.018, 0.773, 0.212, -kCyan);

  s.Text("ENG1", 0.02, 0.7, 0.9, -kCyan);
  s.Text("ENG2", 0.02, 0.865, 0.9, -kCyan);
  s.Draw(parts::LowOilLamp, 0.14, 0.06, 0.66, 0.85);
  s.Draw(parts::IndicatorLamp, 0.14, 0.06, 0.83, 0.726);
  s.Pack("EICASBezel");
  EXPECT_TRUE(s.Write(out));
}

// The general page's pieces: the fuel total, flaps up, the gear frame empty, four dials.
void General(const std::string& out) {
  Scene s(650);
  s.Clear();
  for (int e = 0; e < 4; ++e) {
    DialWithReadout(s, 0.2 + 0.2 * e, 0.8, 40 + 20 * e, 4);
    DialWithReadout(s, 0.2 + 0.2 * e, 0.6, 400 + 150 * e, 2);
  }
  s.Flaps(0.81, 0.335, 1.0, 0, true);
  s.Draw(parts::FuelTotalBack, 0.31, 0.1, 0.77, 0.137);
  const double tanks[] = {42.3, 3.1, 42.5};
  for (int t = 0; t < 3; ++t) s.Text(Format("%7.1f", tanks[t]), 0.02, 0.7 + 0.1 * t, 0.15, -kWhite);
  s.Text("TOTAL FUEL", 0.018, 0.72, 0.09, kWhite);
  s.Text(Format("%7.1f", 87.9), 0.02, 0.8, 0.09, -kWhite);
  s.Text("1000", 0.02, 0.88, 0.09, -kWhite);
  s.Text("LBS X", 0.02, 0.9, 0.111, -kWhite);
  s.Pack("EICASBezel");
  EXPECT_TRUE(s.Write(out));
}

TEST(EicasArtPreview, PartsAndComposedGauges) {
  const char* folder = Folder();
  if (!folder) GTEST_SKIP() << "QEL_EICAS_ART_PREVIEW names no folder";
  const std::string f = folder;
  // One display context per picture: each draws in a process of its own.
  testkit::RunIsolated([&] { Sheet(f + "/eicas_parts.png", "EICASParts"); });
  testkit::RunIsolated([&] { Sheet(f + "/eicas_parts_alt.png", "EICASPartsAlt"); });
  testkit::RunIsolated([&] { Page(f + "/eicas_page.png", 650); });
  testkit::RunIsolated([&] { Page(f + "/eicas_page_1024.png", 1024); });
  testkit::RunIsolated([&] { General(f + "/eicas_general.png"); });
}

}  // namespace
