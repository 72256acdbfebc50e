#include <array>
#include <string>
#include <string_view>

#include "cdu/face.h"
#include "cdu/keypad.h"
#include "tools/art/cdu.h"

namespace art {

namespace {

constexpr double kW = kCduFaceWidth, kH = kCduFaceHeight;
// The face is drawn shifted right of the window's centre; the keys are found in window
// pixels, so they are painted that much to the left in the image.
constexpr double kShift = (cdu::face::kCentreX - 0.5) * kW;

const Rgb kLegend{238, 238, 232};
const Rgb kLampLit{245, 243, 226};

// Function keys by number, each word on a line of its own.
constexpr std::array<std::string_view, cdu::kFunctionKeys> kFunctionLegends = {
    "INIT REF", "RTE",  "CLB",      "CRZ", "DES",       "MENU",      "LEGS", "DEP ARR",
    "HOLD",     "PROG", "N1 LIMIT", "FIX", "PREV PAGE", "NEXT PAGE", "EXEC"};

std::string_view AlphaLegend(char c) {
  switch (c) {
    case ' ':
      return "SP";
    case 'b':
      return "DEL";
    case 'd':
      return "CLR";
    default:
      return {};
  }
}

struct Box {
  double x, y, w, h;
};

Box FaceBox(const cdu::KeyCell& c) { return {c.left - kShift, double(c.top), double(c.width), double(c.height)}; }

// A cap filling its cell: a soft shadow below, the cap lit from above with a bright upper
// lip and a dark lower edge.
void PaintKeyCap(cairo_t* cr, const Box& b, double radius) {
  RoundedRect(cr, b.x + 0.5, b.y + 2.5, b.w - 1, b.h - 1, radius);
  SetGrey(cr, 0.08, 0.55);
  cairo_fill(cr);
  Pattern cap = Linear(0, b.y, 0, b.y + b.h);
  cairo_pattern_add_color_stop_rgb(cap.get(), 0, (kCduKey.r + 12) / 255.0, (kCduKey.g + 12) / 255.0,
                                   (kCduKey.b + 12) / 255.0);
  cairo_pattern_add_color_stop_rgb(cap.get(), 0.2, kCduKey.r / 255.0, kCduKey.g / 255.0, kCduKey.b / 255.0);
  cairo_pattern_add_color_stop_rgb(cap.get(), 1, (kCduKey.r - 8) / 255.0, (kCduKey.g - 8) / 255.0,
                                   (kCduKey.b - 8) / 255.0);
  RoundedRect(cr, b.x + 0.5, b.y + 0.5, b.w - 1, b.h - 1, radius);
  cairo_set_source(cr, cap.get());
  cairo_fill(cr);
  Pattern rim = Linear(0, b.y, 0, b.y + b.h);
  AddStop(rim.get(), 0, 0.55, 0.9);
  AddStop(rim.get(), 0.35, 0.3, 0.4);
  AddStop(rim.get(), 1, 0.05, 0.9);
  RoundedRect(cr, b.x + 1.25, b.y + 1.25, b.w - 2.5, b.h - 2.5, radius - 0.75);
  cairo_set_source(cr, rim.get());
  cairo_set_line_width(cr, 1.5);
  cairo_stroke(cr);
}

// The legend centred on the cap, a line per word; capitals `cap` pixels tall.
void PaintLegend(cairo_t* cr, cairo_font_face_t* font, const Box& b, std::string_view legend, double cap) {
  std::array<std::string_view, 2> lines{};
  std::size_t count = 0;
  for (std::size_t at = 0; at <= legend.size() && count < lines.size();) {
    const std::size_t space = std::min(legend.find(' ', at), legend.size());
    if (space > at) lines[count++] = legend.substr(at, space - at);
    at = space + 1;
  }
  SetFont(cr, font, SizeForCapHeight(cr, font, cap));
  SetColour(cr, kLegend);
  const double pitch = cap * 1.55, cx = b.x + b.w / 2, cy = b.y + b.h / 2;
  for (std::size_t i = 0; i < count; ++i)
    TextCentred(cr, lines[i], cx, cy + (double(i) - double(count - 1) / 2) * pitch);
}

void PaintPanel(cairo_t* cr) {
  constexpr double kCorner = 26;
  // A little lighter at the top, as the cockpit's light falls on it.
  Pattern panel = Linear(0, 0, 0, kH);
  cairo_pattern_add_color_stop_rgb(panel.get(), 0, (kCduPanel.r + 4) / 255.0, (kCduPanel.g + 4) / 255.0,
                                   (kCduPanel.b + 4) / 255.0);
  cairo_pattern_add_color_stop_rgb(panel.get(), 1, (kCduPanel.r - 4) / 255.0, (kCduPanel.g - 4) / 255.0,
                                   (kCduPanel.b - 4) / 255.0);
  RoundedRect(cr, 1, 1, kW - 2, kH - 2, kCorner);
  cairo_set_source(cr, panel.get());
  cairo_fill(cr);
  // The rounded outer edge.
  Pattern edge = Linear(0, 0, kW, kH);
  AddStop(edge.get(), 0, 0.6, 0.8);
  AddStop(edge.get(), 0.5, 0.3, 0.4);
  AddStop(edge.get(), 1, 0.05, 0.9);
  RoundedRect(cr, 3, 3, kW - 6, kH - 6, kCorner - 2);
  cairo_set_source(cr, edge.get());
  cairo_set_line_width(cr, 4);
  cairo_stroke(cr);
}

// A quarter-turn fastener in each corner.
void PaintFastener(cairo_t* cr, double x, double y) {
  constexpr double r = 11;
  Circle(cr, x, y, r + 2);
  SetGrey(cr, 0.12);
  cairo_fill(cr);
  Pattern head = Radial(x - 3, y - 4, 1, x, y, r);
  AddStop(head.get(), 0, 0.62);
  AddStop(head.get(), 1, 0.22);
  Circle(cr, x, y, r);
  cairo_set_source(cr, head.get());
  cairo_fill(cr);
  cairo_rectangle(cr, x - r * 0.75, y - 1.5, r * 1.5, 3);
  SetGrey(cr, 0.08);
  cairo_fill(cr);
}

void PaintScreen(cairo_t* cr) {
  namespace f = cdu::face;
  const double x = f::kScreenLeft * kW - kShift, y = f::kScreenTop * kH;
  const double w = (f::kScreenRight - f::kScreenLeft) * kW, h = (f::kScreenBottom - f::kScreenTop) * kH;
  // The glass sits back in the panel behind a bevel, shaded above and lit below.
  constexpr double kBevel = 7;
  Pattern bevel = Linear(0, y - kBevel, 0, y + h + kBevel);
  AddStop(bevel.get(), 0, 0.06);
  AddStop(bevel.get(), 1, 0.42);
  RoundedRect(cr, x - kBevel, y - kBevel, w + 2 * kBevel, h + 2 * kBevel, 9);
  cairo_set_source(cr, bevel.get());
  cairo_fill(cr);
  cairo_rectangle(cr, x - 2, y - 2, w + 4, h + 4);
  SetGrey(cr, 0.03);
  cairo_fill(cr);
  cairo_rectangle(cr, x, y, w, h);
  SetGrey(cr, 0);
  cairo_fill(cr);
}

// The short marks on the panel that tie each line key to its line on the screen.
void PaintLineMarks(cairo_t* cr, const cdu::KeyLayout& k) {
  SetColour(cr, kLegend);
  cairo_set_line_width(cr, 2.5);
  for (std::size_t i = 0; i < k.line.size(); ++i) {
    const Box b = FaceBox(k.line[i]);
    const bool left = i < k.line.size() / 2;
    const double y = b.y + b.h / 2;
    const double from = left ? b.x + b.w + 3 : b.x - 3, to = left ? from + 7 : from - 7;
    cairo_move_to(cr, from, y);
    cairo_line_to(cr, to, y);
    cairo_stroke(cr);
  }
}

void PaintKeys(cairo_t* cr, cairo_font_face_t* font, const cdu::KeyLayout& k) {
  for (const cdu::KeyCell& c : k.line) {
    const Box b = FaceBox(c);
    PaintKeyCap(cr, b, 4);
    // A blank key with a bar, as line keys have.
    cairo_rectangle(cr, b.x + b.w * 0.3, b.y + b.h / 2 - 1.5, b.w * 0.4, 3);
    Fill(cr, kLegend);
  }
  for (std::size_t i = 0; i < k.function.size(); ++i) {
    const Box b = FaceBox(k.function[i]);
    PaintKeyCap(cr, b, 5);
    const bool twoLines = kFunctionLegends[i].find(' ') != std::string_view::npos;
    PaintLegend(cr, font, b, kFunctionLegends[i], b.h * (twoLines ? 0.22 : 0.26));
  }
  for (std::size_t i = 0; i < k.numeric.size(); ++i) {
    const Box b = FaceBox(k.numeric[i]);
    PaintKeyCap(cr, b, b.w * 0.3);
    PaintLegend(cr, font, b, cdu::kNumericLabels.substr(i, 1), b.h * 0.36);
  }
  for (std::size_t i = 0; i < k.alpha.size(); ++i) {
    const Box b = FaceBox(k.alpha[i]);
    PaintKeyCap(cr, b, 5);
    const std::string_view word = AlphaLegend(cdu::kAlphaLabels[i]);
    if (word.empty())
      PaintLegend(cr, font, b, cdu::kAlphaLabels.substr(i, 1), b.h * 0.36);
    else
      PaintLegend(cr, font, b, word, b.h * 0.24);
  }
}

// The lamp's housing on the panel over the EXEC key: what shows while the lamp is not drawn.
void PaintLampHousing(cairo_t* cr) {
  namespace f = cdu::face;
  const double x = (f::kLampX - f::kLampWidth / 2) * kW - kShift, y = (1 - f::kLampY - f::kLampHeight / 2) * kH;
  RoundedRect(cr, x - 2, y - 2, f::kLampWidth * kW + 4, f::kLampHeight * kH + 4, 3);
  SetGrey(cr, 0.07);
  cairo_fill(cr);
  cairo_rectangle(cr, x, y, f::kLampWidth * kW, f::kLampHeight * kH);
  SetGrey(cr, 0.16);
  cairo_fill(cr);
}

constexpr int kExtrasSize = 512;

// One lamp image filling the rectangle the window samples, and three texels beyond, so the
// filter takes no transparent edge into the quad.
void PaintLamp(cairo_t* cr, double v, bool lit) {
  namespace f = cdu::face;
  const double x = f::kLampU * kExtrasSize, y = v * kExtrasSize;
  const double w = f::kLampUvWidth * kExtrasSize, h = f::kLampUvHeight * kExtrasSize;
  cairo_rectangle(cr, x - 3, y - 3, w + 6, h + 6);
  if (lit) {
    Fill(cr, kLampLit);
    // Brightest along the middle of the bar.
    Pattern glow = Linear(0, y, 0, y + h);
    AddStop(glow.get(), 0, 0.75, 0.5);
    AddStop(glow.get(), 0.5, 1.0, 0.0);
    AddStop(glow.get(), 1, 0.75, 0.5);
    cairo_rectangle(cr, x, y, w, h);
    cairo_set_source(cr, glow.get());
    cairo_fill(cr);
  } else {
    SetGrey(cr, 0.16);
    cairo_fill(cr);
    cairo_rectangle(cr, x + 2, y + 2, w - 4, h / 2 - 2);
    SetGrey(cr, 0.21);
    cairo_fill(cr);
  }
}

}  // namespace

Surface PaintCduFace() {
  Surface image = NewImage(kCduFaceWidth, kCduFaceHeight);
  Context c = NewContext(image.get());
  cairo_t* cr = c.get();
  const FontFace font = B612(true);
  const cdu::KeyLayout keys = cdu::BuildKeyLayout(kCduFaceWidth, kCduFaceHeight);
  PaintPanel(cr);
  for (const auto& [x, y] : {std::array{22.0, 22.0}, {kW - 22, 22.0}, {22.0, kH - 22}, {kW - 22, kH - 22}})
    PaintFastener(cr, x, y);
  PaintScreen(cr);
  PaintLineMarks(cr, keys);
  PaintLampHousing(cr);
  PaintKeys(cr, font.get(), keys);
  CheckStatus(cr, "unit face");
  return image;
}

Surface PaintCduExtras() {
  Surface image = NewImage(kExtrasSize, kExtrasSize);
  Context c = NewContext(image.get());
  PaintLamp(c.get(), cdu::face::kLampUnlitV, false);
  PaintLamp(c.get(), cdu::face::kLampLitV, true);
  CheckStatus(c.get(), "unit extras");
  return image;
}

void AddCduSet(PackFolder& pack) {
  pack.Add("CDU", PaintCduFace().get(), {cdu::face::kCentreX, cdu::face::kCentreY, 1, 1});
  pack.Add("CDUExtras", PaintCduExtras().get());
  // Looked up at start-up but never drawn.
  pack.Add("CDUBezel", NewImage(16, 16).get());
}

void PreviewCdu(const std::filesystem::path& out, int height) {
  namespace f = cdu::face;
  const double h = height, w = double(int(height * 0.6874999795109039 + 0.1));
  Surface image = NewImage(int(w), height);
  Context c = NewContext(image.get());
  cairo_t* cr = c.get();
  SetGrey(cr, 0);
  cairo_paint(cr);
  const Surface face = PaintCduFace();
  DrawQuad(cr, face.get(), 0, 0, 1, 1, (f::kCentreX - 0.5) * w, (f::kCentreY - 0.5) * h, w, h);
  const Surface extras = PaintCduExtras();
  DrawQuad(cr, extras.get(), f::kLampU, f::kLampLitV, f::kLampUvWidth, f::kLampUvHeight,
           (f::kLampX - f::kLampWidth / 2) * w, (1 - f::kLampY - f::kLampHeight / 2) * h, f::kLampWidth * w,
           f::kLampHeight * h);
  CheckStatus(cr, "unit preview");
  WritePreview(image.get(), out);
}

}  // namespace art
