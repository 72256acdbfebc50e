/*
 * Cairo helpers shared by the art painters: images and contexts come from NewImage and NewContext,
 * paths are built with the shape helpers and painted with Fill or Outline, and text is sized and
 * placed by its measured ink. A finished image becomes RGBA bytes through StraightRgba or
 * PremultipliedRgba. PackFolder then writes each image as a PNG through the renderer's writer and
 * keeps its placement, so WriteList must come after the last Add to list every texture. Failures
 * surface as std::runtime_error rather than cairo error states.
 */
#include "tools/art/canvas.h"

#include <cairo-ft.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdio>
#include <deque>
#include <stdexcept>
#include <utility>

#include "platform/gfx/renderer.h"

namespace art {

namespace gfx = platform::gfx;

Surface NewImage(int width, int height) {
  Surface s(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
  // Cairo gives back an error surface instead of null when it cannot allocate, so the status is
  // the only way to detect failure.
  if (cairo_surface_status(s.get()) != CAIRO_STATUS_SUCCESS)
    throw std::runtime_error("cannot make a " + std::to_string(width) + "x" + std::to_string(height) + " image");
  return s;
}

Context NewContext(cairo_surface_t* surface) {
  Context c(cairo_create(surface));
  // cairo_create does not return null; a bad surface shows up as an error state on the context.
  CheckStatus(c.get(), "cairo_create");
  return c;
}

void CheckStatus(cairo_t* cr, const char* what) {
  const cairo_status_t s = cairo_status(cr);
  if (s != CAIRO_STATUS_SUCCESS) throw std::runtime_error(std::string(what) + ": " + cairo_status_to_string(s));
}

void SetColour(cairo_t* cr, Rgb c, double alpha) {
  cairo_set_source_rgba(cr, c.r / 255.0, c.g / 255.0, c.b / 255.0, alpha);
}

void SetGrey(cairo_t* cr, double level, double alpha) { cairo_set_source_rgba(cr, level, level, level, alpha); }

void AddStop(cairo_pattern_t* p, double offset, double grey, double alpha) {
  cairo_pattern_add_color_stop_rgba(p, offset, grey, grey, grey, alpha);
}

Pattern Linear(double x0, double y0, double x1, double y1) {
  return Pattern(cairo_pattern_create_linear(x0, y0, x1, y1));
}

Pattern Radial(double cx0, double cy0, double r0, double cx1, double cy1, double r1) {
  return Pattern(cairo_pattern_create_radial(cx0, cy0, r0, cx1, cy1, r1));
}

void RoundedRect(cairo_t* cr, double x, double y, double w, double h, double radius) {
  // Clamping keeps the four arcs from overlapping: w 10, h 4, radius 5 becomes 2, giving fully
  // round ends.
  radius = std::min({radius, w / 2, h / 2});
  cairo_new_sub_path(cr);
  // Arcs run clockwise in cairo's y-down space from the top right, and cairo_arc adds the straight
  // edges between them as lines.
  cairo_arc(cr, x + w - radius, y + radius, radius, -kPi / 2, 0);
  cairo_arc(cr, x + w - radius, y + h - radius, radius, 0, kPi / 2);
  cairo_arc(cr, x + radius, y + h - radius, radius, kPi / 2, kPi);
  cairo_arc(cr, x + radius, y + radius, radius, kPi, 1.5 * kPi);
  cairo_close_path(cr);
}

void Circle(cairo_t* cr, double cx, double cy, double r) {
  cairo_new_sub_path(cr);
  cairo_arc(cr, cx, cy, r, 0, 2 * kPi);
  cairo_close_path(cr);
}

void Polygon(cairo_t* cr, std::initializer_list<std::array<double, 2>> points) {
  cairo_new_sub_path(cr);
  // The path has no current point after cairo_new_sub_path, so the first cairo_line_to acts as a
  // move_to.
  for (const auto& p : points) cairo_line_to(cr, p[0], p[1]);
  cairo_close_path(cr);
}

void Fill(cairo_t* cr, Rgb c) {
  SetColour(cr, c);
  cairo_fill(cr);
}

void Outline(cairo_t* cr, Rgb c, double width) {
  SetColour(cr, c);
  cairo_set_line_width(cr, width);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
  cairo_stroke(cr);
}

void DrawQuad(cairo_t* cr, cairo_surface_t* image, double u, double v, double w, double h, double dx, double dy,
              double dw, double dh) {
  const double iw = cairo_image_surface_get_width(image), ih = cairo_image_surface_get_height(image);
  cairo_save(cr);
  cairo_translate(cr, dx, dy);
  cairo_rectangle(cr, 0, 0, dw, dh);
  cairo_clip(cr);
  // Maps w*iw source pixels onto dw: a 512-wide image with w 0.25 gives 128 pixels drawn 64 wide,
  // a scale of 0.5; the clip stops neighbouring texels spilling past the destination.
  cairo_scale(cr, dw / (w * iw), dh / (h * ih));
  cairo_set_source_surface(cr, image, -u * iw, -v * ih);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
  cairo_paint(cr);
  cairo_restore(cr);
}

FontFace B612(bool bold) {
  // A toy face is only resolved by fontconfig once a scaled font exists, hence the 1x1 probe
  // context below.
  FontFace face(cairo_toy_font_face_create("B612", CAIRO_FONT_SLANT_NORMAL,
                                           bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL));
  // Ask which file fontconfig really picked.
  Surface probe = NewImage(1, 1);
  Context cr = NewContext(probe.get());
  cairo_set_font_face(cr.get(), face.get());
  cairo_set_font_size(cr.get(), 12);
  cairo_scaled_font_t* scaled = cairo_get_scaled_font(cr.get());
  std::string family, style;
  // Only a FreeType-backed font exposes its family and style; otherwise both stay empty and the
  // check below throws.
  if (cairo_scaled_font_get_type(scaled) == CAIRO_FONT_TYPE_FT) {
    if (FT_Face ft = cairo_ft_scaled_font_lock_face(scaled)) {
      family = ft->family_name ? ft->family_name : "";
      style = ft->style_name ? ft->style_name : "";
      cairo_ft_scaled_font_unlock_face(scaled);
    }
  }
  const std::string wanted = bold ? "Bold" : "Regular";
  if (family != "B612" || style != wanted)
    throw std::runtime_error("the B612 " + wanted + " font is not installed (got \"" + family + " " + style +
                             "\"); install fonts-b612");
  return face;
}

FontCaches::~FontCaches() {
  cairo_debug_reset_static_data();
  FcFini();
}

void SetFont(cairo_t* cr, cairo_font_face_t* face, double size) {
  cairo_set_font_face(cr, face);
  cairo_set_font_size(cr, size);
  // cairo_set_font_options copies the options, so they can be destroyed right after.
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
  // Glyphs are placed at fractional positions and scaled again by the renderer: snapping
  // to this image's pixel grid would only distort them.
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_set_font_options(cr, options);
  cairo_font_options_destroy(options);
}

double SizeForCapHeight(cairo_t* cr, cairo_font_face_t* face, double capHeight) {
  constexpr double kProbe = 100.0;
  // Ink height grows linearly with size: if "H" is 70 tall at 100, a cap height of 14 needs size
  // 20. The context is left at the probe size, so callers must call SetFont again, as PaintLegend
  // does.
  SetFont(cr, face, kProbe);
  const double h = MeasureInk(cr, "H").height;
  // A zero height would divide by zero below.
  if (h <= 0) throw std::runtime_error("the font has no ink for \"H\"");
  return kProbe * capHeight / h;
}

Ink MeasureInk(cairo_t* cr, std::string_view text) {
  const std::string s(text);
  cairo_text_extents_t e;
  cairo_text_extents(cr, s.c_str(), &e);
  return {e.x_bearing, e.y_bearing, e.width, e.height};
}

void TextCentred(cairo_t* cr, std::string_view text, double cx, double cy) {
  const Ink ink = MeasureInk(cr, text);
  const double cap = MeasureInk(cr, "H").height;
  const std::string s(text);
  // Subtracting the x bearing centres the ink rather than the advance: x 1, width 20, cx 50 moves
  // to 39, so ink spans 40 to 60. Putting the baseline cap/2 below cy centres the capitals on cy
  // whatever the descenders do.
  cairo_move_to(cr, cx - ink.x - ink.width / 2, cy + cap / 2);
  cairo_show_text(cr, s.c_str());
}

std::vector<std::uint8_t> StraightRgba(cairo_surface_t* image, std::optional<Rgb> tint) {
  // Flushing makes pending drawing land in the memory read below.
  cairo_surface_flush(image);
  const int w = cairo_image_surface_get_width(image), h = cairo_image_surface_get_height(image);
  const int stride = cairo_image_surface_get_stride(image);
  const unsigned char* data = cairo_image_surface_get_data(image);
  const std::size_t n = std::size_t(w) * std::size_t(h);
  std::vector<std::uint8_t> out(n * 4, 0);
  std::deque<std::size_t> inked;
  for (int y = 0; y < h; ++y) {
    // Rows are addressed by stride, which may be wider than w*4 bytes.
    const auto* row = reinterpret_cast<const std::uint32_t*>(data + std::ptrdiff_t(y) * stride);
    for (int x = 0; x < w; ++x) {
      const std::uint32_t p = row[x];
      // ARGB32 is a native-endian 32-bit word with alpha in the top byte.
      const std::uint32_t a = p >> 24;
      std::uint8_t* o = &out[(std::size_t(y) * std::size_t(w) + std::size_t(x)) * 4];
      o[3] = std::uint8_t(a);
      if (tint) {
        o[0] = tint->r, o[1] = tint->g, o[2] = tint->b;
      } else if (a != 0) {
        const auto un = [a](std::uint32_t c) {
          // Undoes premultiplication with rounding: c 64, a 128 gives (16320 + 64) / 128 = 128;
          // the clamp catches colour above alpha.
          return std::uint8_t(std::min<std::uint32_t>(255, (c * 255 + a / 2) / a));
        };
        o[0] = un((p >> 16) & 0xFF), o[1] = un((p >> 8) & 0xFF), o[2] = un(p & 0xFF);
        inked.push_back(std::size_t(y) * std::size_t(w) + std::size_t(x));
      }
    }
  }
  // With a tint the colour is already uniform, so no bleeding is needed.
  if (tint) return out;
  // Breadth-first from every inked pixel: each transparent one copies its nearest.
  std::vector<bool> done(n, false);
  for (std::size_t i : inked) done[i] = true;
  while (!inked.empty()) {
    const std::size_t i = inked.front();
    inked.pop_front();
    const int x = int(i % std::size_t(w)), y = int(i / std::size_t(w));
    const std::pair<int, int> next[] = {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}};
    for (auto [nx, ny] : next) {
      if (nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
      const std::size_t j = std::size_t(ny) * std::size_t(w) + std::size_t(nx);
      if (done[j]) continue;
      done[j] = true;
      // Only the three colour bytes are copied, so the bled pixels stay fully transparent.
      std::copy_n(&out[i * 4], 3, &out[j * 4]);
      inked.push_back(j);
    }
  }
  return out;
}

std::vector<std::uint8_t> PremultipliedRgba(cairo_surface_t* image) {
  cairo_surface_flush(image);
  const int w = cairo_image_surface_get_width(image), h = cairo_image_surface_get_height(image);
  const int stride = cairo_image_surface_get_stride(image);
  const unsigned char* data = cairo_image_surface_get_data(image);
  std::vector<std::uint8_t> out(std::size_t(w) * std::size_t(h) * 4);
  for (int y = 0; y < h; ++y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(data + std::ptrdiff_t(y) * stride);
    for (int x = 0; x < w; ++x) {
      const std::uint32_t p = row[x];
      std::uint8_t* o = &out[(std::size_t(y) * std::size_t(w) + std::size_t(x)) * 4];
      // Cairo's native word is reordered into R, G, B, A bytes with no division by alpha.
      o[0] = std::uint8_t(p >> 16), o[1] = std::uint8_t(p >> 8), o[2] = std::uint8_t(p), o[3] = std::uint8_t(p >> 24);
    }
  }
  return out;
}

namespace {

void WriteRgbaPng(const std::vector<std::uint8_t>& rgba, int w, int h, const std::filesystem::path& path) {
  // rgba must hold w*h*4 bytes; each pixel is handed to gfx::Pack and the result written by
  // gfx::WritePng, whose false return becomes an exception.
  gfx::Target t{w, h, std::vector<std::uint32_t>(std::size_t(w) * std::size_t(h))};
  for (std::size_t i = 0; i < t.pixels.size(); ++i)
    t.pixels[i] = gfx::Pack({rgba[i * 4], rgba[i * 4 + 1], rgba[i * 4 + 2], rgba[i * 4 + 3]});
  if (!gfx::WritePng(t, path.string())) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace

PackFolder::PackFolder(std::filesystem::path folder) : folder_(std::move(folder)) {
  // An existing folder is accepted; a directory that cannot be made throws from std::filesystem.
  std::filesystem::create_directories(folder_);
}

void PackFolder::Add(const std::string& name, cairo_surface_t* image, Placement place, std::optional<Rgb> tint) {
  AddRgba(name, StraightRgba(image, tint), cairo_image_surface_get_width(image), cairo_image_surface_get_height(image),
          place);
}

void PackFolder::AddRgba(const std::string& name, const std::vector<std::uint8_t>& rgba, int width, int height,
                         Placement place) {
  WriteRgbaPng(rgba, width, height, folder_ / (name + ".png"));
  // The entry is kept only after its PNG was written; adding a name twice lists it twice.
  entries_.push_back({name, place});
}

void PackFolder::WriteList() const {
  const std::filesystem::path path = folder_ / "Panels.txt";
  // Mode "w" truncates, so each call rewrites the whole list from every entry so far.
  std::FILE* f = std::fopen(path.c_str(), "w");
  if (!f) throw std::runtime_error("cannot write " + path.string());
  bool ok = true;
  for (const Entry& e : entries_)
    ok = ok && std::fprintf(f, "texture %s %s.png translate %.4f %.4f size %.4f %.4f textend\n", e.name.c_str(),
                            e.name.c_str(), e.place.x, e.place.y, e.place.width, e.place.height) > 0;
  // fclose runs before ok is tested, so the file is always closed and a failed final flush still
  // counts as an error.
  ok = std::fclose(f) == 0 && ok;
  if (!ok) throw std::runtime_error("cannot write " + path.string());
}

void WritePreview(cairo_surface_t* image, const std::filesystem::path& path) {
  // Cairo's PNG writer undoes the premultiplication itself, without the colour bleeding the pack
  // images get.
  if (cairo_surface_write_to_png(image, path.c_str()) != CAIRO_STATUS_SUCCESS)
    throw std::runtime_error("cannot write " + path.string());
}

}  // namespace art
