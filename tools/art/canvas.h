// What every painter shares: cairo objects that free themselves, colours, the B612 font,
// text placed by its ink, and the pack folder that collects PNGs and their list entries.
#pragma once

#include <cairo.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace art {

struct SurfaceDeleter {
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct ContextDeleter {
  void operator()(cairo_t* c) const { cairo_destroy(c); }
};
struct PatternDeleter {
  void operator()(cairo_pattern_t* p) const { cairo_pattern_destroy(p); }
};
struct FontFaceDeleter {
  void operator()(cairo_font_face_t* f) const { cairo_font_face_destroy(f); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;
using Context = std::unique_ptr<cairo_t, ContextDeleter>;
using Pattern = std::unique_ptr<cairo_pattern_t, PatternDeleter>;
using FontFace = std::unique_ptr<cairo_font_face_t, FontFaceDeleter>;

inline constexpr double kPi = 3.14159265358979323846;

struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
};

// A transparent ARGB32 image; throws when cairo cannot make it.
Surface NewImage(int width, int height);
Context NewContext(cairo_surface_t* surface);
// Throws with `what` when the context has gone into an error state.
void CheckStatus(cairo_t* cr, const char* what);

void SetColour(cairo_t* cr, Rgb c, double alpha = 1.0);
// Grey level 0..1.
void SetGrey(cairo_t* cr, double level, double alpha = 1.0);
void AddStop(cairo_pattern_t* p, double offset, double grey, double alpha = 1.0);
Pattern Linear(double x0, double y0, double x1, double y1);
Pattern Radial(double cx0, double cy0, double r0, double cx1, double cy1, double r1);

void RoundedRect(cairo_t* cr, double x, double y, double w, double h, double radius);
void Circle(cairo_t* cr, double cx, double cy, double r);
// A closed polygon path through the points, as a sub-path of its own.
void Polygon(cairo_t* cr, std::initializer_list<std::array<double, 2>> points);
// Fills the path in `c`.
void Fill(cairo_t* cr, Rgb c);
// Strokes the path in `c`, `width` wide, with mitred corners.
void Outline(cairo_t* cr, Rgb c, double width);

// Draws the sub-rectangle (u, v, w, h in texture coordinates) of `image` onto the
// destination rectangle (pixels), as the renderer draws a sprite quad: for previews.
void DrawQuad(cairo_t* cr, cairo_surface_t* image, double u, double v, double w, double h, double dx, double dy,
              double dw, double dh);

// B612 (bold or regular), checked to be the real font: fontconfig quietly substitutes
// another family when it is not installed, and the displays must not change face.
FontFace B612(bool bold);

// Drops the font caches that cairo and fontconfig keep for the life of the process, so
// the leak checker of a sanitised build sees only what a program forgot to free. Made
// first in main (or as a static of a test), after every face made from B612() is gone.
struct FontCaches {
  FontCaches() = default;
  FontCaches(const FontCaches&) = delete;
  FontCaches& operator=(const FontCaches&) = delete;
  ~FontCaches();
};

// Selects the face at `size` with the grey anti-aliasing the atlases and faces use.
void SetFont(cairo_t* cr, cairo_font_face_t* face, double size);
// Font size at which a capital "H" of this face is capHeight tall.
double SizeForCapHeight(cairo_t* cr, cairo_font_face_t* face, double capHeight);

// The inked box of `text` relative to its origin (cairo's text extents).
struct Ink {
  double x = 0, y = 0, width = 0, height = 0;
};
Ink MeasureInk(cairo_t* cr, std::string_view text);
// Fills `text` with its ink centred on cx and its capitals centred on cy (so labels with
// and without descenders line up).
void TextCentred(cairo_t* cr, std::string_view text, double cx, double cy);

// Straight-alpha RGBA of an image, rows top first. Fully transparent pixels take the
// colour of the nearest inked one: the renderer filters and builds mips without weighting
// by alpha, so black there would put dark fringes round every edge. With `tint` every
// pixel gets that colour and only the alpha comes from the image.
std::vector<std::uint8_t> StraightRgba(cairo_surface_t* image, std::optional<Rgb> tint = std::nullopt);
// RGBA with the colour left multiplied by alpha, so every transparent pixel is black: for
// images the renderer adds by their colour alone, whatever their alpha.
std::vector<std::uint8_t> PremultipliedRgba(cairo_surface_t* image);

// Placement of a texture in the pack, fractions of the window (y up from the bottom).
struct Placement {
  double x = 0.5, y = 0.5, width = 1.0, height = 1.0;
};

// A set's output folder: each texture's PNG and its entry in Panels.txt.
class PackFolder {
 public:
  explicit PackFolder(std::filesystem::path folder);
  // Writes "<name>.png" and remembers the list entry. Throws on a write failure.
  void Add(const std::string& name, cairo_surface_t* image, Placement place = {},
           std::optional<Rgb> tint = std::nullopt);
  // The same for pixels already in the pack's RGBA form (width x height x 4 bytes).
  void AddRgba(const std::string& name, const std::vector<std::uint8_t>& rgba, int width, int height,
               Placement place = {});
  // Writes Panels.txt with every entry added so far.
  void WriteList() const;
  const std::filesystem::path& folder() const { return folder_; }

 private:
  struct Entry {
    std::string name;
    Placement place;
  };
  std::filesystem::path folder_;
  std::vector<Entry> entries_;
};

// Writes an image as it is (premultiplied colour undone by cairo) for previews.
void WritePreview(cairo_surface_t* image, const std::filesystem::path& path);

}  // namespace art
