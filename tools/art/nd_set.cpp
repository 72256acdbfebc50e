// The set as a whole: the shared painting helpers, the bezel and its plain black twin, the
// stencil, and the list the pack is built from.
#include <cmath>

#include "tools/art/nd.h"
#include "tools/art/nd_layout.h"

namespace art {

namespace nd {

namespace {

const pfd::Moulding kMoulding{.outerCorner = 0.03,
                              .inset = kOpeningInset,
                              .corner = kOpeningCorner,
                              .bodyLit = 0.27,
                              .bodyDark = 0.15,
                              .edgeLit = 0.5,
                              .edgeDark = 0.08,
                              .edgeAt = 0.003,
                              .edgeCorner = 0.028,
                              .edgeWidth = 0.004,
                              .lipDark = 0.04,
                              .lipLit = 0.42};

// A screw head: a domed grey disc with a dark slot.
void Screw(cairo_t* cr, double x, double y, double angle) {
  constexpr double r = 0.011;
  Pattern dome = Radial(x - 0.3 * r, y + 0.3 * r, 0.1 * r, x, y, r);
  AddStop(dome.get(), 0, 0.62);
  AddStop(dome.get(), 1, 0.22);
  Circle(cr, x, y, r);
  cairo_set_source(cr, dome.get());
  cairo_fill(cr);
  Circle(cr, x, y, r);
  SetGrey(cr, 0.06);
  cairo_set_line_width(cr, 0.0012);
  cairo_stroke(cr);
  cairo_save(cr);
  cairo_translate(cr, x, y);
  cairo_rotate(cr, angle);
  SetGrey(cr, 0.05);
  pfd::Stroke(cr, -0.8 * r, 0, 0.8 * r, 0, 0.0022);
  cairo_restore(cr);
}

// The display's frame: dark grey, lit from the upper left, a screw in each corner, the
// opening a rounded rectangle a little inside the window's edge.
Surface PaintBezel() {
  Canvas c = pfd::WindowCanvas(1024, 1024, {0.5, 0.5, 1, 1});
  cairo_t* cr = c.cr();
  pfd::PaintMoulding(cr, kMoulding);
  constexpr double kScrew = 0.024;
  Screw(cr, kScrew, kScrew, 0.4);
  Screw(cr, 1 - kScrew, kScrew, 1.1);
  Screw(cr, kScrew, 1 - kScrew, 2.3);
  Screw(cr, 1 - kScrew, 1 - kScrew, -0.6);
  CheckStatus(cr, "bezel");
  return std::move(c.image);
}

// The same frame in plain black, for a window shown without its bezel.
Surface PaintBlackBezel() {
  Canvas c = pfd::WindowCanvas(512, 512, {0.5, 0.5, 1, 1});
  pfd::MouldingPath(c.cr(), kMoulding);
  cairo_set_source_rgba(c.cr(), 0, 0, 0, 1);
  cairo_fill(c.cr());
  CheckStatus(c.cr(), "black bezel");
  return std::move(c.image);
}

}  // namespace

std::vector<NdTexture> PaintNdTextures() {
  std::vector<NdTexture> out;
  AddCompassTextures(out);
  AddPartTextures(out);
  AddRadioTextures(out);
  out.push_back({"NDBezel", PaintBezel(), {0.5, 0.5, 1, 1}});
  out.push_back({"BlackBezel", PaintBlackBezel(), {0.5, 0.5, 1, 1}});
  // The renderer writes the stencil wherever the quad covers: a solid rectangle over the
  // bezel's opening and a hair beyond, placed right of the window's centre by the shift
  // the program takes off.
  constexpr double kFace = 1 - 2 * kOpeningInset + 0.01;
  out.push_back({"Stencil", pfd::SolidMask(), {0.5 + kStencilShift, 0.5, kFace, kFace}});
  return out;
}

}  // namespace nd

void AddNdSet(PackFolder& pack) {
  for (const nd::NdTexture& t : nd::PaintNdTextures()) pack.Add(t.name, t.image.get(), t.place);
}

}  // namespace art
