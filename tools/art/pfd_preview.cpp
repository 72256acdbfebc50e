// The PFD composed through the software renderer with the program's blend and stencil
// states, its sprite rectangles and its text layout: what a pilot would see, for judging
// the art and its placements by eye.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>

#include "display/text.h"
#include "platform/gfx/renderer.h"
#include "tools/art/fonts.h"
#include "tools/art/pfd.h"
#include "tools/art/pfd_layout.h"

namespace art {

namespace {

namespace gfx = platform::gfx;
using pfd::SubRect;

// What the display shows: a climb through 12000 ft in a right turn, or the last part of
// an instrument approach.
struct Scene {
  double bank, pitch;  // degrees, right and nose up
  double fdBank, fdPitch;
  double speed, selectedSpeed, trend, minBand, maxBand;
  std::vector<std::pair<double, const char*>> flapBugs;
  double refSpeed;  // 0: none
  double altitude, selectedAltitude, verticalSpeed, selectedVerticalSpeed, radioAltitude, minimums;
  double heading, selectedHeading;
  double localizer, glideslope;  // dots, 99 when not received
  double aoa, flaps;
  const char* status;
  std::array<const char*, 3> engaged, armed;
  int highlighted;  // column with a fresh change, -1 none
};

const Scene kClimb = {10,
                      5,
                      7,
                      6.5,
                      243.6,
                      250,
                      0.5,
                      190,
                      340,
                      {{260, "1"}, {230, "5"}},
                      0,
                      12340,
                      13000,
                      1200,
                      1500,
                      3000,
                      0,
                      87,
                      95,
                      99,
                      99,
                      3.2,
                      0,
                      "A/P",
                      {"SPD", "HDG SEL", "VNAV PTH"},
                      {"", "", ""},
                      2};
const Scene kApproach = {-3,
                         2.5,
                         -3,
                         3.5,
                         142,
                         145,
                         0.25,
                         118,
                         162,
                         {{170, "25"}, {162, "30"}},
                         141,
                         1100,
                         3000,
                         -700,
                         -700,
                         380,
                         200,
                         212,
                         215,
                         0.3,
                         -0.6,
                         5.5,
                         1,
                         "LAND 3",
                         {"SPD", "LOC", "G/S"},
                         {"", "ROLLOUT", "FLARE"},
                         1};

// Looks up the display's metrics for one glyph index: Text steps left by each glyph's backStep,
// while TextLeft steps right by its advance.
double BackStep(int glyph) { return display::GlyphMetrics()[std::size_t(glyph)].backStep; }
double Advance(int glyph) { return display::GlyphMetrics()[std::size_t(glyph)].advance; }
using display::GlyphOf;

// Formats into a 32-byte buffer, so snprintf cuts anything past 31 characters instead of
// overflowing.
std::string Format(const char* format, double value) {
  char text[32];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

std::string FormatInt(const char* format, long value) {
  char text[32];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// Draws onto a square software target of size × size pixels. Every position and size passed in is
// a fraction of the width or height, and W_ and H_ turn it into pixels.
class Display {
 public:
  // Uploads every painted texture and keys it by name; if two share a name, the later one replaces
  // the earlier. The premultiplied flag picks which RGBA conversion matches how the surface was
  // painted.
  explicit Display(int size) : d_(gfx::MakeDevice(size, size)), W_(size), H_(size) {
    for (pfd::PfdTexture& t : pfd::PaintPfdTextures()) {
      cairo_surface_t* s = t.image.get();
      const auto rgba = t.premultiplied ? PremultipliedRgba(s) : StraightRgba(s);
      textures_[t.name] = {gfx::MakeTexture(cairo_image_surface_get_width(s), cairo_image_surface_get_height(s), rgba),
                           t.place};
    }
  }

  void Blend(int n) { gfx::SelectBlendState(d_, n); }
  // State 0 turns stencil testing off and unbinds depth. Any other state rebinds the depth-stencil
  // buffer and uses the reference cut to its low 8 bits. PreviewPfd writes references 1 to 7 with
  // state 1, and the instrument functions test them with state 2.
  void Mask(int state, int reference) {
    if (state == 0) {
      gfx::SelectDepthStencilState(d_, 0, 0);
      gfx::BindTargetNoDepth(d_);
    } else {
      gfx::BindTargetWithDepth(d_);
      gfx::SelectDepthStencilState(d_, state, std::uint8_t(reference));
    }
  }
  // Clears colour first, then binds the depth-stencil buffer so that it can be cleared as well;
  // the stencil writes in PreviewPfd rely on starting from this cleared buffer.
  void Clear() {
    gfx::ClearTarget(d_);
    gfx::BindTargetWithDepth(d_);
    gfx::ClearDepthStencil(d_);
  }

  const Placement& PlaceOf(const std::string& name) { return Find(name).place; }

  // A pack texture at its placement moved by (dx, dy), turned by `degrees` about its centre.
  void Pack(const std::string& name, double dx = 0, double dy = 0, double degrees = 0, double scale = 1) {
    // Uses the whole texture (u and v from 0 to 1) on a quad sized by the stored placement times
    // scale, so scale grows or shrinks the image in place.
    const Entry& e = Find(name);
    Quad(e.texture, {0, 1, 0, 1, e.place.width * scale, e.place.height * scale}, e.place.x + dx, e.place.y + dy,
         degrees);
  }

  // A rectangle of a texture on a quad of the part's size centred at (x, y).
  void Sprite(const std::string& name, const SubRect& p, double x, double y, double degrees = 0, double outward = 0) {
    Quad(Find(name).texture, p, x, y, degrees, outward);
  }

  // Right-aligned text as the display's text code draws it (colour code as there).
  void Text(std::string_view text, double scale, double x, double y, int code) {
    // Empty text returns before a font texture is looked up or built, unlike TextLeft.
    if (text.empty()) return;
    const gfx::Texture& font = Font(code, scale);
    // Negative colour codes draw each glyph three times and positive ones twice; the overdraw
    // thickens the text.
    const int times = code < 0 ? 3 : 2;
    double at = x * W_;
    // Walks from the last character to the first so that the right edge stays at x. Each glyph
    // except the last first moves the pen left by its own backStep scaled to pixels.
    for (std::size_t i = text.size(); i-- > 0;) {
      const int g = GlyphOf(text[i]);
      if (i != text.size() - 1) at -= W_ * scale * BackStep(g);
      DrawGlyph(font, g, scale, at, y * H_, times);
    }
  }

  void TextLeft(std::string_view text, double scale, double x, double y, int code) {
    const gfx::Texture& font = Font(code, scale);
    double at = x * W_;
    for (char ch : text) {
      const int g = GlyphOf(ch);
      DrawGlyph(font, g, scale, at, y * H_, code < 0 ? 3 : 2);
      at += W_ * scale * Advance(g);
    }
  }

  // Works on a copy of the target and sets every alpha byte to opaque. A failed PNG write becomes
  // an exception naming the path.
  void Write(const std::filesystem::path& out) {
    gfx::Target t = d_.target;
    for (std::uint32_t& p : t.pixels) p |= 0xFF000000u;  // what the screen shows has no alpha
    if (!gfx::WritePng(t, out.string())) throw std::runtime_error("cannot write " + out.string());
  }

 private:
  struct Entry {
    gfx::Texture texture;
    Placement place;
  };

  // Every Pack, Sprite and PlaceOf goes through here, so a misspelt texture name throws rather
  // than drawing nothing.
  const Entry& Find(const std::string& name) {
    const auto it = textures_.find(name);
    if (it == textures_.end()) throw std::runtime_error("the set has no " + name);
    return it->second;
  }

  // The matrix is built in the order scale, outward shift, rotation, then move to (x, y). A
  // nonzero outward therefore pushes the quad out from (x, y) along its turned axis, which the
  // flap and AoA needles use.
  void Quad(const gfx::Texture& t, const SubRect& p, double x, double y, double degrees, double outward = 0) {
    gfx::Sprite s;
    s.texture = &t;
    s.u = float(p.u), s.w = float(p.w), s.v = float(p.v), s.h = float(p.h);
    gfx::Matrix m = gfx::Scaling(float(p.quadW * W_), float(p.quadH * H_), 1);
    if (outward != 0) m = gfx::Multiply(m, gfx::Translation(float(outward * W_), 0, 0));
    m = gfx::Multiply(m, gfx::RotationZ(float(degrees * kPi / 180)));
    s.world = gfx::Multiply(m, gfx::Translation(float(x * W_), float(y * H_), 1));
    gfx::DrawSprite(d_, s);
  }

  // Colour codes ±1 to ±6 pick a colour, and anything else falls back to index 4. The size tier
  // comes from the glyph size in pixels. For example, size 512 at scale 0.025 gives 12.8, which is
  // tier 1, a 1024×512 atlas. The key c*3+size is unique because the tier is 0 to 2. Atlases are
  // shared across colours, and one texture is kept per colour and tier.
  const gfx::Texture& Font(int code, double scale) {
    static const std::array<Rgb, 6> colours = {
        {{255, 255, 255}, {0, 230, 0}, {255, 64, 255}, {255, 40, 40}, {255, 230, 0}, {0, 230, 255}}};
    const int c = std::abs(code) >= 1 && std::abs(code) <= 6 ? std::abs(code) - 1 : 4;
    const double product = W_ * scale;
    const int size = product > 16 ? 2 : product > 12 ? 1 : 0;
    const int key = c * 3 + size;
    auto it = fonts_.find(key);
    if (it != fonts_.end()) return it->second;
    const int aw = 512 << size, ah = 256 << size;
    if (!atlases_.count(size)) atlases_.emplace(size, PaintFontAtlas(aw, ah));
    const auto rgba = StraightRgba(atlases_.at(size).get(), colours[std::size_t(c)]);
    // std::map nodes do not move, so the returned reference, and the texture pointer a Sprite
    // keeps, stay valid as more fonts are added.
    return fonts_.emplace(key, gfx::MakeTexture(aw, ah, rgba)).first->second;
  }

  // Glyph quads are 0.9 as tall as they are wide, and the same sprite is submitted `times` times.
  void DrawGlyph(const gfx::Texture& font, int glyph, double scale, double x, double y, int times) {
    const GlyphRect r = GlyphCell(glyph);
    gfx::Sprite s;
    s.texture = &font;
    s.u = float(r.u), s.v = float(r.v), s.w = float(r.width), s.h = float(r.height);
    s.world = gfx::Multiply(gfx::Scaling(float(W_ * scale), float(H_ * scale * 0.9), 1),
                            gfx::Translation(float(x), float(y), 1));
    for (int i = 0; i < times; ++i) gfx::DrawSprite(d_, s);
  }

  gfx::Device d_;
  double W_, H_;
  std::map<std::string, Entry> textures_;
  std::map<int, Surface> atlases_;
  std::map<int, gfx::Texture> fonts_;
};

// ---------------------------------------------------------------- instruments

constexpr SubRect kPointer{0.61, 0.08, 0.62, 0.09, 0.04, 0.03};
// Each SubRect gives the texture rectangle's u, w, v and h, then the quad's width and height as
// fractions of the display, in the order Quad reads them.
constexpr SubRect kSlip{0.61, 0.08, 0.75, 0.035, 0.039, 0.013};
constexpr SubRect kSymbol{0.21, 0.58, 0.43, 0.16, 0, 0};
constexpr SubRect kFdPitch{0.56, 0.37, 0.044, 0.013, 0.32, 0.005};
constexpr SubRect kFdRoll{0.812, 0.015, 0.18, 0.5, 0.008, 0.31};
constexpr SubRect kRadioBox{0.22, 0.19, 0.74, 0.074, 0.08, 0.04};
constexpr SubRect kStatusBox{0.33, 0.34, 0.69, 0.23, 0.21, 0.045};

void Attitude(Display& d, const Scene& s) {
  const double r = s.bank, push = -s.pitch * 6.2 / 750;  // the horizon turns with the bank
  const Placement& ball = d.PlaceOf("Horizon");
  const double cx = ball.x + pfd::kHorizonShift, cy = ball.y;
  const double side = -std::sin(r * kPi / 180) * push;
  d.Mask(2, 1);
  d.Blend(4);
  d.Pack("Horizon", pfd::kHorizonShift + side, push, r);
  d.Blend(2);
  d.Pack("BankBack");
  d.Blend(3);
  d.Pack("HorizonText", pfd::kHorizonShift + side, push, r);
  d.Blend(1);
  d.Pack("BankScale");
  d.Pack("HorizonCorners");
  // Puts a part on a circle of radius 0.2 about (0.465, ccy), at the given angle and turned by
  // `turn`; the pointer and slip marks follow the bank slightly faster or slower than 1:1.
  const auto onCircle = [&](const SubRect& p, double turn, double around, double ccy) {
    const double a = around * kPi / 180;
    d.Sprite("PFDParts", p, 0.465 - std::sin(a) * 0.2, ccy + std::cos(a) * 0.2, turn);
  };
  onCircle(kPointer, 1.03 * r, 1.03 * r, 0.51);
  onCircle(kSlip, 0.94 * r, 0.94 * r, 0.492);
  const Placement& ref = d.PlaceOf("HorizRef");
  d.Sprite("HorizRef", {kSymbol.u, kSymbol.w, kSymbol.v, kSymbol.h, ref.width, ref.height}, ref.x, ref.y);
  // The flight director bars move 0.007 per degree of pitch error and 0.0071 per degree of bank
  // error. In the climb, 5 - 6.5 gives a pitch bar 0.0105 higher and 7 - 10 gives a roll bar
  // 0.0213 to the left.
  d.Sprite("PFDParts", kFdPitch, cx, cy + 0.007 * (s.pitch - s.fdPitch) * -1);
  d.Sprite("PFDParts", kFdRoll, cx + 0.0071 * (s.fdBank - s.bank), cy);
  // Turns the stencil off before the status, radio and minimums text, so those are not clipped to
  // the horizon.
  d.Mask(0, 0);

  d.Text(s.status, 0.027, std::string_view(s.status) == "LAND 3" ? 0.535 : 0.485, 0.76, -2);
  if (s.highlighted >= 0) d.Sprite("HorizRef", kStatusBox, 0.454, 0.76);
  // The radio altitude box only shows between 1 and 2500 ft: the approach's 380 shows it, and the
  // climb's 3000 does not.
  if (s.radioAltitude > 1 && s.radioAltitude < 2500) {
    d.Sprite("PFDParts", kRadioBox, 0.469, 0.32);
    d.Text(FormatInt("%d", long(s.radioAltitude)), 0.023, 0.493, 0.32, 1);
  }
  if (s.minimums > 0) {
    d.Text("RADIO", 0.019, 0.67, 0.225, 2);
    d.Text(FormatInt("%d", long(s.minimums)), 0.023, 0.67, 0.203, 2);
  }
  if (s.localizer < 99) {
    // Only drawn with a localizer. The course is the heading cut down to tens plus 3, so 212 gives
    // "110.30/213".
    d.Text("110.30/" + std::to_string(int(s.heading) / 10 * 10 + 3), 0.024, 0.388, 0.84, 2);
    d.Text("DME", 0.023, 0.315, 0.81, 2);
    d.Text("6.4", 0.024, 0.38, 0.81, 2);
  }
}

// The speed at which a marker of value v is drawn (one knot low, as the program does).
double SpeedY(double v, double s) { return 0.18 + (v - 1 - (s - 63.5)) / 128 * 0.681; }

// frac is the part of the speed past the last ten knots. At 243.6 it is 0.36, and the tape rises
// by 0.36 of a 0.054 step. The 14 label slots run from 60 kt below that ten upward, 180 to 310
// here, and only even twenties of zero or more are labelled.
void SpeedColumn(Display& d, const Scene& sc) {
  const double S = sc.speed, t = pfd::kSpeedTextShift, p = pfd::kSpeedPackShift;
  const double frac = (S - 10 * std::floor(S / 10)) / 10;
  const double shift = frac * 0.054 / d.PlaceOf("SpeedTape").height;
  d.Mask(2, 3);
  d.Pack("SpeedTape", p, -shift);
  for (int i = 0; i < 14; ++i) {
    const int v = int(10 * std::floor(S / 10)) - 60 + 10 * i;
    const double y = 0.245 - 0.05354 + i * 0.05354 - shift;
    if (v % 20 == 0 && v >= 0) d.Text(FormatInt("%5d", v), 0.025, 0.16 + t, y, -1);
  }
  d.Mask(0, 0);
  const double q = sc.selectedSpeed;
  // Clamps the selected speed bug to the tape ends. Otherwise 250 at 243.6 maps to 0.18 +
  // 68.4/125·0.67, about 0.547.
  const double bugY = q > S + 63 ? 0.85 : q < S - 62 ? 0.18 : 0.18 + (q - (S - 62)) / 125 * 0.67;
  d.Sprite("PFDParts", {0.85, 0.12, 0.59, 0.18, 0.11, 0.11}, 0.215 + t, bugY);
  d.Pack("SpeedBox", p);
  // Only the tens are printed (244 / 10 = 24, shown as " 24"); the units come from the
  // SpeedNumbers drum drawn below.
  d.Text(FormatInt("%3d", std::lround(S) / 10), 0.03, 0.13 + t, 0.51, 1);
  // A trend smaller than 0.18 either way draws no arrow. Otherwise the arrow's texture length and
  // quad height grow with the magnitude, upward for gains and downward for losses.
  const double T = std::abs(sc.trend);
  if (sc.trend >= 0.18)
    d.Sprite("PFDParts", {0.33, 0.035, 0.19, 0.37 * T, 0.03, 0.24 * T}, 0.19 + t, 0.55 + (T - 0.18) * 0.09);
  else if (sc.trend <= -0.18)
    d.Sprite("PFDParts", {0.296, 0.035, 0.61 - 0.41 * T, 0.41 * T, 0.03, 0.22 * T}, 0.19 + t, 0.483 - (T - 0.17) * 0.1);
  // The band and bug markers are drawn only for speeds within 68.5 kt below and 69.5 kt above the
  // current speed.
  const auto inside = [&](double v) { return v > S - 68.5 && v < S + 69.5; };
  const SubRect mark{0.23, 0.06, 0.2, 0.07, 0.02, 0.02}, cap{0.23, 0.06, 0.3, 0.12, 0.02, 0.06};
  double first = -1;
  // Marks the overspeed band every 5 kt from its edge up to 15 marks, stopping at the window. At
  // 243.6 the 340 edge is outside, so nothing is drawn. first stays -1 unless the edge itself is
  // drawn; SpeedY inside the window stays above 0.14, so -1 cannot be a real position.
  for (int k = 0; k < 15 && inside(sc.maxBand + 5 * k); ++k) {
    const double y = SpeedY(sc.maxBand + 5 * k, S);
    if (k == 0) first = y;
    d.Sprite("PFDParts", mark, 0.218 + t, y);
  }
  if (first >= 0) d.Sprite("PFDParts", cap, 0.218 + t, first - 0.045);
  first = -1;
  // Marks the low-speed band downward. In the climb, 190, 185 and 180 fall inside and 175 does not
  // reach 175.1.
  for (int k = 0; k < 15 && inside(sc.minBand - 5 * k); ++k) {
    const double y = SpeedY(sc.minBand - 5 * k, S) - 0.02;
    if (k == 0) first = y;
    d.Sprite("PFDParts", {mark.u, mark.w, mark.v, mark.h, 0.025, 0.025}, 0.218 + t, y);
  }
  if (first >= 0) d.Sprite("PFDParts", cap, 0.218 + t, first + 0.05);
  const SubRect refMark{0.623, 0.057, 0.57, 0.028, 0.025, 0.01};
  for (const auto& [limit, label] : sc.flapBugs) {
    // Skips bugs within 13 kt of the low band or 15 kt of the high band. This drops both approach
    // bugs, 170 and 162, since the top limit is 162 - 15 = 147, and keeps the climb's 260 and 230.
    if (!inside(limit) || limit < sc.minBand + 13 || limit > sc.maxBand - 15) continue;
    d.Sprite("PFDParts", refMark, 0.2 + t, SpeedY(limit, S));
    d.TextLeft(label, 0.02, 0.218 + t, SpeedY(limit, S), 2);
  }
  if (sc.refSpeed > 0 && inside(sc.refSpeed)) {
    d.Sprite("PFDParts", refMark, 0.2 + t, SpeedY(sc.refSpeed, S));
    d.TextLeft("RF", 0.018, 0.2 + t + 0.033, SpeedY(sc.refSpeed, S), 2);
  }
  // The black top and bottom covers are packed after the markers, so they hide anything drawn past
  // the tape ends.
  d.Pack("BlackSpeedTop", p);
  d.Pack("BlackSpeedBottom", p);
  d.Text(FormatInt("%d", long(q)), 0.029, 0.19 + t, 0.87, -3);
  // At 150 kt and above, a fixed " .412" is shown; below that, "GS" and the speed minus 6 are
  // shown.
  if (S >= 150) {
    d.Text(" .412", 0.029, 0.18 + t, 0.155, 1);
  } else {
    d.Text("GS", 0.02, 0.128 + t, 0.155, 2);
    d.Text(FormatInt("%3d", long(S - 6)), 0.026, 0.198 + t, 0.155, 1);
  }
  d.Mask(2, 4);
  // Uses stencil reference 4, the speed box. The digit drum moves by the units part of the speed
  // times kSpeedDigitStep and is drawn twice.
  for (int i = 0; i < 2; ++i) d.Pack("SpeedNumbers", p, -(S - 10 * std::floor(S / 10)) * pfd::kSpeedDigitStep);
  d.Mask(0, 0);
}

// One row per vertical-speed breakpoint, in tens of ft/min, gives the needle position and angle
// and the y of the selected-speed marker.
struct VsiRow {
  double breakpoint, x, y, degrees, markerY;
};
constexpr std::array<VsiRow, 13> kVsi = {{{600, 0.92, 0.66, -67, 0.277},
                                          {400, 0.925, 0.637, -63, 0.3},
                                          {200, 0.93, 0.618, -58, 0.324},
                                          {150, 0.94, 0.587, -45, 0.362},
                                          {100, 0.945, 0.557, -33, 0.4},
                                          {50, 0.955, 0.535, -16, 0.44},
                                          {0, 0.96, 0.511, 0, 0.478},
                                          {-50, 0.955, 0.487, 16, 0.516},
                                          {-100, 0.945, 0.465, 33, 0.556},
                                          {-150, 0.94, 0.435, 45, 0.594},
                                          {-200, 0.93, 0.404, 58, 0.632},
                                          {-400, 0.925, 0.385, 63, 0.656},
                                          {-600, 0.92, 0.362, 67, 0.679}}};

// Finds the first row whose next breakpoint v reaches, and d stays 11 when v is below -400. It
// then blends linearly toward the upper row. For example, 120 falls between the 150 and 100 rows
// with f = 0.4, giving x 0.943 and -37.8°. Values past ±600 would extrapolate, so callers clamp.
VsiRow Interpolate(double v) {
  std::size_t d = 11;
  for (std::size_t i = 0; i < 12; ++i)
    if (v >= kVsi[i + 1].breakpoint) {
      d = i;
      break;
    }
  const VsiRow &a = kVsi[d], &b = kVsi[d + 1];
  const double f = (v - b.breakpoint) / (a.breakpoint - b.breakpoint);
  const auto mix = [f](double lo, double hi) { return lo + f * (hi - lo); };
  return {v, mix(b.x, a.x), mix(b.y, a.y), mix(b.degrees, a.degrees), mix(b.markerY, a.markerY)};
}

void AltitudeColumn(Display& d, const Scene& sc) {
  const double A = sc.altitude, frac = (A - 100 * std::floor(A / 100)) / 100;
  d.Pack("AltitudeTape", 0, pfd::kAltTapeLift - frac * 0.072 / d.PlaceOf("AltitudeTape").height);
  const SubRect bar{0.34, 0.12, 0.06, 0.038, 0.2, 0.02};
  for (int j = 0; j < 11; ++j) {
    const long v = long(100 * std::floor(A / 100)) - 500 + 100 * j;
    const double y = 0.11 + 0.08 * j - frac * 0.08;
    if (y <= 0.12 || y >= 0.87) continue;
    // Whole thousands above zero get a pair of bars just above and below the label.
    if (v > 0 && v % 1000 == 0) {
      d.Sprite("PFDParts", bar, 0.849, y - 0.02);
      d.Sprite("PFDParts", bar, 0.849, y + 0.016);
    }
    // Negative values are always labelled. Positive ones are labelled only on every 200 up to
    // 99900, and from 1000 up the thousands are printed larger on the left. For example, 12000
    // shows as "  000" with "12".
    if (v < 0)
      d.Text(FormatInt(" %3ld", v), 0.023, 0.831, y, -1);
    else if (v % 200 != 0 || v > 99900)
      continue;
    else if (v < 1000)
      d.Text(FormatInt("%5ld", v), 0.023, 0.831, y, -1);
    else {
      d.Text(FormatInt("  %03ld", v % 1000), 0.023, 0.831, y, -1);
      d.Text(FormatInt("%2ld", v / 1000), 0.028, 0.831 - 0.054, y, -1);
    }
  }
  // Up to 1500 ft of radio altitude, the ground sprites rise into view, lowered by 0.0008 per
  // foot; 380 gives 0.304.
  if (sc.radioAltitude <= 1500) {
    const double down = sc.radioAltitude * 0.0008;
    d.Sprite("PFDParts", {0.2, 0.162, 0.64, 0.071, 0.139, 0.06}, 0.77, 0.485 - down);
    d.Sprite("PFDParts", {0.407, 0.162, 0.64, 0.071, 0.139, 0.06}, 0.715, 0.71 - down);
    d.Sprite("PFDParts", {0.388, 0.162, 0.64, 0.071, 0.139, 0.06}, 0.715, 1.11 - down);
  }
  const double sel = sc.selectedAltitude;
  // Clamps the selected altitude bug to the tape ends. Both scenes peg it at the top: 13000 is
  // above 12340 + 420, and 3000 is above 1100 + 420.
  const double bugY = sel > A + 420 ? 0.861 : sel < A - 410 ? 0.18 : 0.18 + (sel - (A - 410)) / 850 * 0.681;
  d.Sprite("PFDParts", {0.84, 0.12, 0.2, 0.2, 0.14, 0.14}, 0.729, bugY);
  const double above = A - sc.radioAltitude;  // ground elevation
  // This reduces to radio altitude minus minimums. The approach's 380 - 200 = 180 puts the
  // minimums marker at 0.514 - 0.144 = 0.370, and it only shows within 460 ft.
  const double D = (A - above) - sc.minimums;
  if (sc.minimums > 0 && std::abs(D) <= 460) {
    d.Sprite("PFDParts", {0.105, 0.08, 0.035, 0.085, 0.023, 0.035}, 0.714, 0.514 - D * 0.0008);
    d.Sprite("PFDParts", {0.3, 0.08, 0.009, 0.038, 0.115, 0.015}, 0.78, 0.514 - D * 0.0008);
  }
  d.Pack("BlackBox3", -pfd::kAltBoxShift);
  d.Pack("BlackBox4", -pfd::kAltBoxShift);
  d.Pack("AltitudeBox", -pfd::kAltBoxShift);
  d.Sprite("VsiAndAnnunHalf", {0.44, 0.12, 0.19, 0.62, 0.09, 0.45}, 0.89, 0.51);
  // N is the vertical speed in tens of ft/min, kept inside the table so that Interpolate never
  // extrapolates.
  const double N = std::clamp(sc.verticalSpeed / 10, -599.0, 600.0);
  const VsiRow needle = Interpolate(N);
  // The needle is clipped by stencil reference 7 and the altitude drum by reference 6; the drum is
  // drawn twice and moves 0.00123 per foot past the hundred.
  d.Mask(2, 7);
  d.Sprite("PFDParts", {0.225, 0.1, 0.145, 0.01, 0.13, 0.007}, needle.x - 0.01, needle.y, needle.degrees);
  d.Mask(2, 6);
  for (int i = 0; i < 2; ++i) d.Pack("AltBoxNumbers", 0, -(A - 100 * std::floor(A / 100)) * 0.00123);
  d.Mask(0, 0);
  // The hundreds turn where the drum is halfway from 80 to 00, as the program's do.
  const long shown = long(A + 10);
  d.Text(FormatInt("%1ld", (shown / 100) % 10), 0.024, 0.817, 0.507, 1);
  d.Text(FormatInt("%2ld", shown / 1000), 0.035, 0.797, 0.51, 1);
  // Below 10000 ft, one sprite is drawn twice at the thousands position.
  if (shown < 10000)
    for (int i = 0; i < 2; ++i) d.Sprite("PFDParts", {0.6, 0.055, 0.4, 0.071, 0.04, 0.059}, 0.765, 0.495);
  // The climb's selected 1500 gives 5 - 150 = -145, which falls between the -100 and -150 rows.
  const VsiRow marker = Interpolate(5 - std::clamp(sc.selectedVerticalSpeed, -6000.0, 6000.0) / 10);
  d.Text("=", 0.023, 0.89, marker.markerY + 0.037, -3);
  // The numeric vertical speed shows at 400 ft/min or more, above the scale for climbs and below
  // it for descents, with no sign. -700 prints "700".
  if (N * 10 >= 400) d.Text(FormatInt("%ld", long(N) * 10), 0.02, 0.9, 0.74, 1);
  if (N * 10 <= -400) d.Text(FormatInt("%ld", -long(N) * 10), 0.02, 0.9, 0.277, 1);
  // The selected altitude is rounded. From 1000 up, the last three digits and the larger thousands
  // are separate texts, and the thousands shift left by an amount that depends on the digit (0.063
  // for 1, 0.066 for 7, otherwise 0.07).
  const long m = long(sel + 0.5);
  if (m < 1000) {
    d.Text(FormatInt("%ld", m), 0.029, 0.825, 0.87, 3);
  } else {
    d.Text(FormatInt("%03ld", m % 1000), 0.029, 0.835, 0.87, -3);
    const long k = m / 1000;
    d.Text(FormatInt("%ld", k), 0.035, 0.835 - (k == 1 ? 0.063 : k == 7 ? 0.066 : 0.07), 0.874, -3);
  }
  d.Text("29.92", 0.029, 0.82, 0.15, 2);
}

// highlighted indexes the three column positions directly, so it must be -1, 0, 1 or 2.
void Annunciator(Display& d, const Scene& sc) {
  d.Sprite("VsiAndAnnun", {0.16, 0.455, 0.856, 0.087, 0.5, 0.07}, 0.465, 0.9);
  const double columns[] = {0.308, 0.475, 0.639};
  if (sc.highlighted >= 0)
    d.Sprite("HorizRef", {0.33, 0.34, 0.69, 0.23, 0.185, 0.04}, columns[sc.highlighted] - 0.01, 0.913);
  // Anchors of the engaged and armed words as the program lists them.
  const std::map<std::string_view, double> anchors = {
      {"SPD", 0.33}, {"THR REF", 0.37}, {"HDG SEL", 0.54},  {"LOC", 0.49},    {"VNAV PTH", 0.705},
      {"G/S", 0.66}, {"ALT", 0.66},     {"ROLLOUT", 0.528}, {"FLARE", 0.675}, {"VNAV", 0.665}};
  // anchors.at throws std::out_of_range for any engaged or armed word not in the table; empty
  // words are skipped first. VNAV PTH is drawn slightly smaller than the other engaged words.
  for (int c = 0; c < 3; ++c) {
    const std::string_view e = sc.engaged[std::size_t(c)], a = sc.armed[std::size_t(c)];
    const double scale = e == "VNAV PTH" ? 0.01995 : 0.021;
    if (!e.empty()) d.Text(e, scale, anchors.at(e) - 0.01, 0.915, -2);
    if (!a.empty()) d.Text(a, 0.019, anchors.at(a) - 0.01, 0.885, -1);
  }
}

// The localizer scale has four dots with the centre slot taken by a line. A deviation of ±2.5 dots
// spans 0.42, and 0 lands on the centre at x0 + 0.21. The approach's 0.3 gives x0 + 0.1848.
void Deviation(Display& d, const Scene& sc) {
  const SubRect dot{0.889, 0.047, 0.77, 0.06, 0.025, 0.025};
  if (sc.localizer < 99) {
    const double x0 = 0.255, y = 0.265;
    for (int i : {0, 1, 3, 4}) d.Sprite("PFDParts", dot, x0 + 0.042 + i * 0.084, y);
    d.Sprite("PFDParts", {0.635, 0.03, 0.21, 0.074, 0.01, 0.025}, x0 + 0.21, y);
    d.Sprite("PFDParts", {0.623, 0.057, 0.113, 0.074, 0.035, 0.025}, x0 + (2.5 - sc.localizer) / 5 * 0.42, y);
  }
  // The glideslope scale works the same way vertically over 0.43. The approach's -0.6 gives y0 +
  // 0.2666, below the centre at y0 + 0.215.
  if (sc.glideslope < 99) {
    const double y0 = 0.305;
    for (int i : {0, 1, 3, 4}) d.Sprite("PFDParts", dot, 0.695, y0 + 0.043 + i * 0.086);
    d.Sprite("PFDParts", {0.623, 0.057, 0.31, 0.028, 0.025, 0.01}, 0.695, y0 + 0.043 + 2 * 0.086);
    d.Sprite("PFDParts", {0.623, 0.057, 0.113, 0.074, 0.025, 0.035}, 0.697, y0 + (2.5 - sc.glideslope) / 5 * 0.43);
  }
  d.Sprite("PFDParts", {0.05, 0.14, 0.145, 0.187, 0.09, 0.09}, 0.62, 0.81);
  // The flap needle shows only from flaps 0.499, at 70·flaps - 30 degrees (40° at flaps 1), pushed
  // 0.045 out from the dial centre. The AoA needle turns 9° per unit (4.5° at 5.5).
  if (sc.flaps >= 0.499)
    d.Sprite("PFDParts", {0.18, 0.015, 0.44, 0.065, 0.015, 0.04}, 0.62, 0.804, 70 * sc.flaps - 30, 0.045);
  d.Sprite("PFDParts", {0.08, 0.075, 0.47, 0.011, 0.034, 0.007}, 0.621, 0.805, 9 * sc.aoa - 45, 0.021);
  d.Text(Format("%4.1f", sc.aoa), 0.02, 0.606, 0.805, -1);
}

// Drawn inside stencil reference 2. Headings within 90° of north use card A, turned by the heading
// relative to 0 (300 becomes -60), and the rest use card B relative to 180 (212 becomes 32). Both
// are scaled by kCardExpand.
void Heading(Display& d, const Scene& sc) {
  d.Mask(2, 2);
  const double c = sc.heading;
  const bool north = c < 90 || c > 270;
  const std::string card = north ? "PFDCompassA" : "PFDCompassB";
  const double turn = pfd::kCardExpand * (north ? (c > 270 ? c - 360 : c) : c - 180);
  d.Pack(card, pfd::kCardShift, 0, turn, pfd::kCardDraw);
  d.Sprite("PFDParts", {0.705, 0.04, 0.5, 0.2, 0.04, 0.14}, 0.462, 0.125);
  d.Sprite("PFDParts", {0.468, 0.064, 0.066, 0.086, 0.03, 0.029}, 0.462, 0.205);
  // The heading-bug offset is wrapped into ±180, then held to ±32° so that the bug parks at the
  // edge of the visible arc. The bug then rides a circle of radius 0.35 centred 0.35 below 0.205.
  // In the climb, 87 - 95 gives -8° before expansion.
  const double a = std::clamp(std::remainder(sc.heading - sc.selectedHeading, 360.0), -32.0, 32.0) * pfd::kCardExpand;
  const double ar = a * kPi / 180;
  d.Sprite("PFDParts", {0.868, 0.09, 0.108, 0.046, 0.06, 0.025}, 0.462 - std::sin(ar) * 0.35,
           0.205 - 0.35 + std::cos(ar) * 0.35, a);
  d.Text(FormatInt("%03ld", long(sc.selectedHeading)), 0.026, 0.416, 0.105, -3);
  d.Text("H", 0.025, 0.434, 0.105, 3);
  d.Text("MAG", 0.024, 0.536, 0.105, -2);
  d.Mask(0, 0);
}

}  // namespace

// approach picks the scene. The stencil textures are written first with state 1 and references 1
// to 7. The instruments then draw in a fixed order, and the bezel is packed last so that it lies
// over everything.
void PreviewPfd(const std::filesystem::path& out, int size, bool approach) {
  const Scene& scene = approach ? kApproach : kClimb;
  Display d(size);
  d.Clear();
  d.Blend(1);
  const std::pair<const char*, int> masks[] = {
      {"HorizonStencil", 1},      {"CompassStencil", 2},     {"SpeedStencil", 3}, {"SpeedBoxStencil", 4},
      {"AltitudeTapeStencil", 5}, {"AltitudeBoxStencil", 6}, {"VSIStencil", 7}};
  for (const auto& [name, reference] : masks) {
    d.Mask(1, reference);
    d.Pack(name);
  }
  d.Mask(0, 0);
  Attitude(d, scene);
  AltitudeColumn(d, scene);
  SpeedColumn(d, scene);
  Annunciator(d, scene);
  Deviation(d, scene);
  Heading(d, scene);
  d.Pack("EFISBezel");
  d.Write(out);
}

}  // namespace art
