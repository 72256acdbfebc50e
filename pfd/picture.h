// What the lower instruments hand their painter: sprites cut from a texture and texts, in
// pixels with y up, in drawing order. Computing them needs no renderer; drawing them does
// nothing else.
#pragma once

#include <string>

#include "display/context.h"

namespace pfd {

// A texture's rectangle (u, width, v, height), stretched over a quad of the given size,
// turned by `degrees` (counter-clockwise) about its centre and put at (x, y).
struct Sprite {
  int texture = -1;
  float u = 0, w = 1, v = 0, h = 1;
  float sizeX = 0, sizeY = 0, x = 0, y = 0;
  float degrees = 0;
  bool whole = false;  // the whole texture: no rectangle is set
};

// A text right-aligned at (x, y); `code` is the text code's colour code.
struct Text {
  std::string text;
  float scale = 0, x = 0, y = 0;
  int code = 0;
};

void DrawSprite(const display::WindowRecord& w, const Sprite& s);
void DrawText(const display::WindowRecord& w, const Text& t);

}  // namespace pfd
