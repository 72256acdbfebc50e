// The set as a whole: the bezel, the test textures, and the list the pack is built from.
#include "tools/art/eicas.h"
#include "tools/art/pfd_layout.h"

namespace art {

namespace eicas {

namespace {

// The display's frame: the dark moulding of the other displays round a glass that reaches
// close to the window's edge, where the page's outer texts stand.
Surface PaintBezel() {
  pfd::Canvas c = pfd::WindowCanvas(1024, 1024, {0.5, 0.5, 1, 1});
  pfd::PaintMoulding(c.cr(), {.outerCorner = 0.02,
                              .inset = 0.022,
                              .corner = 0.035,
                              .bodyLit = 0.22,
                              .bodyDark = 0.12,
                              .edgeLit = 0.46,
                              .edgeDark = 0.06,
                              .edgeAt = 0.004,
                              .edgeCorner = 0.018,
                              .edgeWidth = 0.004,
                              .lipDark = 0.03,
                              .lipLit = 0.4});
  CheckStatus(c.cr(), "bezel");
  return std::move(c.image);
}

// A small plain texture: the program only checks that it is there.
Surface Plain() {
  Surface s = NewImage(16, 16);
  Context cr = NewContext(s.get());
  SetGrey(cr.get(), 0.5);
  cairo_paint(cr.get());
  return s;
}

}  // namespace

std::vector<EicasTexture> PaintEicasTextures() {
  std::vector<EicasTexture> out;
  AddPartTextures(out);
  out.push_back({"EICASBezel", PaintBezel(), {0.5, 0.5, 1, 1}});
  out.push_back({"test1", Plain(), {0.5, 0.5, 0.1, 0.1}});
  out.push_back({"test2", Plain(), {0.5, 0.5, 0.1, 0.1}});
  return out;
}

}  // namespace eicas

void AddEicasSet(PackFolder& pack) {
  for (const eicas::EicasTexture& t : eicas::PaintEicasTextures()) pack.Add(t.name, t.image.get(), t.place);
}

}  // namespace art
