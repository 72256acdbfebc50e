// The set as a whole: the painting helpers, the bezel, and the list the pack is built from.
#include <cmath>
#include <stdexcept>
#include <string>

#include "tools/art/pfd.h"
#include "tools/art/pfd_layout.h"

namespace art {

namespace pfd {

// Maps window units (x right, y up) onto the image's pixels so that the placement's rectangle
// exactly fills it. For example, placement {0.5, 0.5, 1, 1} at 1024 pixels sends x=0 to column 0,
// x=1 to column 1024, and y=1 to row 0.
Canvas WindowCanvas(int width, int height, Placement place) {
  Canvas c{NewImage(width, height), nullptr};
  // The context draws into the image just made, so the image must exist before this call.
  c.context = NewContext(c.image.get());
  cairo_matrix_t m;
  const double kx = width / place.width, ky = height / place.height;
  // The negative y scale flips the y-up window onto the y-down pixel rows. The offsets move the
  // placement's left and top edges to pixel 0.
  cairo_matrix_init(&m, kx, 0, 0, -ky, -(place.x - place.width / 2) * kx, (place.y + place.height / 2) * ky);
  cairo_set_matrix(c.cr(), &m);
  return c;
}

Canvas LocalCanvas(int width, int height, double sizeW, double sizeH) {
  return WindowCanvas(width, height, {0, 0, sizeW, sizeH});
}

void BeginSubRect(cairo_t* cr, int imageW, int imageH, const SubRect& p) {
  // Leaves the saved state and clip in force, so the caller must call cairo_restore once the
  // sub-rectangle is painted.
  cairo_save(cr);
  cairo_identity_matrix(cr);
  cairo_rectangle(cr, p.u * imageW, p.v * imageH, p.w * imageW, p.h * imageH);
  cairo_clip(cr);
  cairo_translate(cr, (p.u + p.w / 2) * imageW, (p.v + p.h / 2) * imageH);
  // Puts the origin at the sub-rectangle's centre with y up, and makes quadW units span its width.
  // For example, w=0.25 of 512 pixels with quadW=0.5 gives 256 pixels per unit.
  cairo_scale(cr, p.w * imageW / p.quadW, -p.h * imageH / p.quadH);
}

void Label(cairo_t* cr, cairo_font_face_t* face, std::string_view text, double x, double y, double cap, double widen) {
  cairo_save(cr);
  cairo_translate(cr, x, y);
  // Undoes the canvas's y flip so glyphs stand upright; widen stretches them horizontally only.
  cairo_scale(cr, widen, -1);
  // Measured at about the size wanted: these units are window fractions, and a probe of
  // a hundred of them would be a glyph far beyond what the rasteriser measures.
  SetFont(cr, face, cap);
  const double h = MeasureInk(cr, "H").height;
  if (h <= 0) throw std::runtime_error("the font has no ink for \"H\"");
  // Rescales so the ink of "H" is cap tall. For example, cap 0.02 measuring 0.014 gives size
  // 0.0286.
  SetFont(cr, face, cap * cap / h);
  TextCentred(cr, text, 0, 0);
  cairo_restore(cr);
}

void Stroke(cairo_t* cr, double x0, double y0, double x1, double y1, double width) {
  cairo_move_to(cr, x0, y0);
  cairo_line_to(cr, x1, y1);
  cairo_set_line_width(cr, width);
  cairo_stroke(cr);
}

void MouldingPath(cairo_t* cr, const Moulding& m) {
  RoundedRect(cr, 0, 0, 1, 1, m.outerCorner);
  RoundedRect(cr, m.inset, m.inset, 1 - 2 * m.inset, 1 - 2 * m.inset, m.corner);
  // Even-odd filling makes the inner rectangle a hole, leaving only the frame.
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
}

void PaintMoulding(cairo_t* cr, const Moulding& m) {
  MouldingPath(cr, m);
  // The gradient runs from (0,1) to (1,0), upper left to lower right in y-up units, so the
  // moulding is lit from the upper left.
  Pattern body = Linear(0, 1, 1, 0);
  AddStop(body.get(), 0, m.bodyLit);
  AddStop(body.get(), 1, m.bodyDark);
  cairo_set_source(cr, body.get());
  cairo_fill(cr);
  // Switches back to the default rule so later fills on this context keep their interior.
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
  Pattern edge = Linear(0, 1, 1, 0);
  AddStop(edge.get(), 0, m.edgeLit, 0.9);
  AddStop(edge.get(), 1, m.edgeDark, 0.9);
  RoundedRect(cr, m.edgeAt, m.edgeAt, 1 - 2 * m.edgeAt, 1 - 2 * m.edgeAt, m.edgeCorner);
  cairo_set_source(cr, edge.get());
  cairo_set_line_width(cr, m.edgeWidth);
  cairo_stroke(cr);
  Pattern lip = Linear(0, 1 - m.inset, 0, m.inset);
  AddStop(lip.get(), 0, m.lipDark);
  AddStop(lip.get(), 1, m.lipLit);
  const double at = m.inset - 0.002;
  // Centred 0.002 outside the opening with width 0.004, the lip lies on the moulding up to the
  // opening's edge. The corner grows by the same 0.002 so the curves stay concentric.
  RoundedRect(cr, at, at, 1 - 2 * at, 1 - 2 * at, m.corner + 0.002);
  cairo_set_source(cr, lip.get());
  cairo_set_line_width(cr, 0.004);
  cairo_stroke(cr);
}

// Placement sizes the mask, so a small opaque square is enough.
Surface SolidMask() {
  constexpr int kSize = 16;
  Surface s = NewImage(kSize, kSize);
  Context cr = NewContext(s.get());
  cairo_set_source_rgba(cr.get(), 0, 0, 0, 1);
  cairo_paint(cr.get());
  return s;
}

namespace {

// The display's frame: a dark moulding round the glass, lit from the upper left, its
// opening a rounded rectangle just inside the window's edge.
Surface PaintBezel() {
  constexpr int kSize = 1024;
  Canvas c = WindowCanvas(kSize, kSize, {0.5, 0.5, 1, 1});
  PaintMoulding(c.cr(), {.outerCorner = 0.02,
                         .inset = 0.024,
                         .corner = 0.04,
                         .bodyLit = 0.20,
                         .bodyDark = 0.11,
                         .edgeLit = 0.45,
                         .edgeDark = 0.05,
                         .edgeAt = 0.004,
                         .edgeCorner = 0.018,
                         .edgeWidth = 0.005,
                         .lipDark = 0.02,
                         .lipLit = 0.38});
  // Checked while the context still exists; moving the image out below releases the context.
  CheckStatus(c.cr(), "bezel");
  return std::move(c.image);
}

}  // namespace

std::vector<PfdTexture> PaintPfdTextures() {
  std::vector<PfdTexture> out;
  AddAttitudeTextures(out);
  AddTapeTextures(out);
  AddCompassTextures(out);
  AddPartTextures(out);
  // The bezel is appended last, after the display's other textures.
  out.push_back({"EFISBezel", PaintBezel(), {0.5, 0.5, 1, 1}});
  return out;
}

}  // namespace pfd

void AddPfdSet(PackFolder& pack) {
  for (const pfd::PfdTexture& t : pfd::PaintPfdTextures()) {
    cairo_surface_t* s = t.image.get();
    // Premultiplied textures are passed as raw RGBA bytes with the surface's size; all others are
    // passed as the surface itself.
    if (t.premultiplied)
      pack.AddRgba(t.name, PremultipliedRgba(s), cairo_image_surface_get_width(s), cairo_image_surface_get_height(s),
                   t.place);
    else
      pack.Add(t.name, s, t.place);
  }
}

}  // namespace art
