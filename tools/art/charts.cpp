#include "tools/art/charts.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "platform/gfx/renderer.h"

namespace art {

namespace gfx = platform::gfx;

namespace {

// Darkest ink anywhere: black is the colour the program keys out.
constexpr Rgb kOutline{34, 34, 38};
constexpr Rgb kAircraftYellow{255, 214, 0};
constexpr Rgb kAircraftWhite{250, 250, 245};
constexpr Rgb kMagenta{230, 0, 230};
constexpr Rgb kMagentaRim{140, 0, 140};
constexpr Rgb kWaypoint{0, 175, 175};
constexpr Rgb kNavAid{20, 80, 215};

// Paths in a frame centred on the image, so shapes can be written about their middle.
Context CentredContext(cairo_surface_t* image) {
  Context c = NewContext(image);
  cairo_translate(c.get(), cairo_image_surface_get_width(image) / 2.0, cairo_image_surface_get_height(image) / 2.0);
  return c;
}

void AirlinerPath(cairo_t* cr) {
  // Fuselage, nose up.
  Polygon(cr,
          {{0, -46}, {3, -43.5}, {4.5, -38}, {4.5, 32}, {2.5, 43}, {-2.5, 43}, {-4.5, 32}, {-4.5, -38}, {-3, -43.5}});
  // Swept wings, tips well inside the circle the heading turns them through.
  Polygon(cr, {{4, -8}, {44, 9}, {44, 15}, {4, 8}});
  Polygon(cr, {{-4, -8}, {-4, 8}, {-44, 15}, {-44, 9}});
  // Tailplane.
  Polygon(cr, {{3, 29}, {17, 38}, {17, 42}, {3, 39}});
  Polygon(cr, {{-3, 29}, {-3, 39}, {-17, 42}, {-17, 38}});
  // Engines under the wings.
  RoundedRect(cr, 14, -4, 7, 13, 3);
  RoundedRect(cr, -21, -4, 7, 13, 3);
}

// Straight alpha with every fully transparent pixel black: the program either blends by
// alpha or keys out black, and both then see the same paper.
std::vector<std::uint8_t> KeyedRgba(cairo_surface_t* image) {
  cairo_surface_flush(image);
  const int w = cairo_image_surface_get_width(image), h = cairo_image_surface_get_height(image);
  const int stride = cairo_image_surface_get_stride(image);
  const unsigned char* data = cairo_image_surface_get_data(image);
  std::vector<std::uint8_t> out(std::size_t(w) * std::size_t(h) * 4, 0);
  for (int y = 0; y < h; ++y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(data + std::ptrdiff_t(y) * stride);
    for (int x = 0; x < w; ++x) {
      const std::uint32_t p = row[x], a = p >> 24;
      if (a == 0) continue;
      const auto un = [a](std::uint32_t c) {
        return std::uint8_t(std::min<std::uint32_t>(255, (c * 255 + a / 2) / a));
      };
      std::uint8_t* o = &out[(std::size_t(y) * std::size_t(w) + std::size_t(x)) * 4];
      o[0] = un((p >> 16) & 0xFF), o[1] = un((p >> 8) & 0xFF), o[2] = un(p & 0xFF), o[3] = std::uint8_t(a);
    }
  }
  return out;
}

void WriteKeyedPng(cairo_surface_t* image, const std::filesystem::path& path) {
  const std::vector<std::uint8_t> rgba = KeyedRgba(image);
  gfx::Target t{cairo_image_surface_get_width(image), cairo_image_surface_get_height(image), {}};
  t.pixels.resize(rgba.size() / 4);
  for (std::size_t i = 0; i < t.pixels.size(); ++i)
    t.pixels[i] = gfx::Pack({rgba[i * 4], rgba[i * 4 + 1], rgba[i * 4 + 2], rgba[i * 4 + 3]});
  // Appended, not "." + string: GCC 12 warns wrongly on that.
  std::string tempName(1, '.');
  tempName.append(path.filename().string()).append(".tmp");
  const std::filesystem::path temp = path.parent_path() / tempName;
  if (!gfx::WritePng(t, temp.string())) {
    std::error_code ignored;
    std::filesystem::remove(temp, ignored);
    throw std::runtime_error("cannot write " + temp.string());
  }
  std::filesystem::rename(temp, path);
}

}  // namespace

Surface PaintAirplane() {
  // 28 pixels in the window at the fifth-size copy, so it is found at a glance.
  Surface s = NewImage(140, 140);
  Context c = CentredContext(s.get());
  cairo_t* cr = c.get();
  // The 100-unit airliner, a little smaller than the circle it turns in to leave room for
  // a thick outline.
  cairo_scale(cr, 1.26, 1.26);
  // Outline first and the body over it: only the outer half of the stroke is left, so
  // the overlapping parts show no seams. Wide enough to stay a dark rim of more than a
  // pixel in the fifth-size copy, so the yellow stands out on pale terrain too.
  AirlinerPath(cr);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  SetColour(cr, kOutline);
  cairo_set_line_width(cr, 12);
  cairo_stroke_preserve(cr);
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
  SetColour(cr, kAircraftYellow);
  cairo_fill(cr);
  // White spine and wing leading edges catch the eye against yellow chart tints.
  RoundedRect(cr, -1.75, -40, 3.5, 72, 1.75);
  Polygon(cr, {{4.5, -5.5}, {42, 10.5}, {42, 12}, {4.5, -3}});
  Polygon(cr, {{-4.5, -5.5}, {-4.5, -3}, {-42, 12}, {-42, 10.5}});
  Fill(cr, kAircraftWhite);
  CheckStatus(cr, "airplane");
  return s;
}

Surface PaintAirportDot() {
  Surface s = NewImage(60, 60);
  Context c = CentredContext(s.get());
  cairo_t* cr = c.get();
  Circle(cr, 0, 0, 25);
  SetColour(cr, kMagenta);
  cairo_fill_preserve(cr);
  cairo_set_line_width(cr, 6);
  SetColour(cr, kMagentaRim);
  cairo_stroke(cr);
  CheckStatus(cr, "airport dot");
  return s;
}

Surface PaintWaypointDot() {
  Surface s = NewImage(40, 40);
  Context c = CentredContext(s.get());
  cairo_t* cr = c.get();
  // Equilateral, centred on its own centroid so the point marks the fix.
  Polygon(cr, {{0, -17}, {15, 9}, {-15, 9}});
  SetColour(cr, kWaypoint);
  cairo_fill_preserve(cr);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  Outline(cr, kOutline, 4);
  CheckStatus(cr, "waypoint dot");
  return s;
}

Surface PaintNavAidDot() {
  Surface s = NewImage(60, 60);
  Context c = CentredContext(s.get());
  cairo_t* cr = c.get();
  cairo_new_sub_path(cr);
  for (int i = 0; i < 6; ++i) {
    const double a = kPi / 3 * i;
    cairo_line_to(cr, 25 * std::cos(a), 25 * std::sin(a));
  }
  cairo_close_path(cr);
  SetColour(cr, {215, 228, 255});
  cairo_fill_preserve(cr);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
  Outline(cr, kNavAid, 7);
  Circle(cr, 0, 0, 7);
  Fill(cr, kNavAid);
  CheckStatus(cr, "navaid dot");
  return s;
}

Surface PaintChartBezel() {
  constexpr int kW = 877, kH = 843;
  // What survives the crop, and the opening inside it.
  constexpr double kLeft = 26, kTop = 6, kRight = kW - 26, kBottom = kH - 12;
  constexpr double kBand = 36;
  Surface s = NewImage(kW, kH);
  Context c = NewContext(s.get());
  cairo_t* cr = c.get();
  // The mounting edge, cropped off by the program; dark but not black.
  SetGrey(cr, 0.08);
  cairo_paint(cr);
  // The frame runs past the crop on every side so the window's edges are all frame.
  RoundedRect(cr, 12, 2, kW - 24, kH - 6, 22);
  Pattern body = Linear(0, 0, 0, kH);
  AddStop(body.get(), 0, 0.27);
  AddStop(body.get(), 0.5, 0.19);
  AddStop(body.get(), 1, 0.13);
  cairo_set_source(cr, body.get());
  cairo_fill(cr);
  const double ox = kLeft + kBand, oy = kTop + kBand, ow = kRight - kLeft - 2 * kBand, oh = kBottom - kTop - 2 * kBand;
  // Bevel round the opening: in shadow along the top, lit along the bottom.
  RoundedRect(cr, ox - 5, oy - 5, ow + 10, oh + 10, 32);
  Pattern bevel = Linear(0, oy - 5, 0, oy + oh + 5);
  AddStop(bevel.get(), 0, 0.10);
  AddStop(bevel.get(), 1, 0.38);
  cairo_set_source(cr, bevel.get());
  cairo_fill(cr);
  // Four screws in the corners of the band.
  for (const double x : {kLeft + kBand / 2, kRight - kBand / 2})
    for (const double y : {kTop + kBand / 2, kBottom - kBand / 2}) {
      Circle(cr, x, y, 8);
      Pattern head = Radial(x - 3, y - 3, 1, x, y, 8);
      AddStop(head.get(), 0, 0.55);
      AddStop(head.get(), 1, 0.22);
      cairo_set_source(cr, head.get());
      cairo_fill_preserve(cr);
      SetGrey(cr, 0.09);
      cairo_set_line_width(cr, 1.5);
      cairo_stroke(cr);
      cairo_move_to(cr, x - 5.5, y + 5.5);
      cairo_line_to(cr, x + 5.5, y - 5.5);
      SetGrey(cr, 0.10);
      cairo_set_line_width(cr, 2);
      cairo_stroke(cr);
    }
  // The opening: transparent black, the colour the program sees through.
  RoundedRect(cr, ox, oy, ow, oh, 28);
  cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
  cairo_fill(cr);
  CheckStatus(cr, "chart bezel");
  return s;
}

void WriteChartArt(const std::filesystem::path& folder) {
  std::filesystem::create_directories(folder);
  WriteKeyedPng(PaintAirplane().get(), folder / "Airplane.png");
  WriteKeyedPng(PaintAirportDot().get(), folder / "AirportDot.png");
  WriteKeyedPng(PaintWaypointDot().get(), folder / "WaypointDot.png");
  WriteKeyedPng(PaintNavAidDot().get(), folder / "NavAidDot.png");
  WriteKeyedPng(PaintChartBezel().get(), folder / "bcmtz.rls");
}

}  // namespace art
