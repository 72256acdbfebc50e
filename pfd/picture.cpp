// Painting the lower instruments' pictures.
#include "pfd/picture.h"

#include <numbers>

#include "display/geometry.h"
#include "display/text.h"
#include "display/textures.h"

namespace pfd {

void DrawSprite(const display::WindowRecord& w, const Sprite& s) {
  // A texture that the context does not hold draws nothing and returns quietly.
  if (!display::GetTextureRecord(w.contextIndex, s.texture)) return;
  // A whole sprite leaves the texture's rectangle as it is.
  if (!s.whole) display::SetTextureRect(w.contextIndex, s.texture, s.u, s.w, s.v, s.h);
  display::LoadIdentity();
  display::Scale(s.sizeX, s.sizeY, 1);
  // Degrees become radians, so 90 degrees turns by pi/2, about 1.5708. An unturned sprite skips
  // the rotation.
  if (s.degrees != 0.0f) display::RotateZ(s.degrees * std::numbers::pi_v<float> / 180.0f);
  // The transform runs as scale, then turn, then move. The turn happens while the quad is still at
  // the origin.
  display::Translate(s.x, s.y, 1);
  display::DrawTextureSprite(w.contextIndex, s.texture);
}

void DrawText(const display::WindowRecord& w, const Text& t) {
  display::DrawString(w, t.text, t.scale, t.x, t.y, t.code);
}

}  // namespace pfd
