// What the gauge files share for drawing: sprites cut from the parts texture, texts, and
// numbers from the network made safe to compute with.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "display/values.h"
#include "engine/eicas.h"
#include "engine/parts.h"

namespace engine::draw {

// A value from the network, finite and within -limit..limit; anything else is 0.
using display::Sane;

// The engine count as pages index arrays with it: 1..4.
int EngineSlots(int engines);

// The frame's size in pixels.
struct Size {
  float w, h;
};
Size SizeOf(const EicasState& s);

// "EICASParts" and "EICASPartsAlt" of the frame's context, -1 when the pack has none.
int PartsTexture(const EicasState& s);
int PartsAltTexture(const EicasState& s);

// Part `r` of `texture`, scaled to (sizeX, sizeY) pixels, lifted by `lift` and moved right by
// `shift` pixels from its pivot and turned by `degrees` about it, then placed with the pivot
// at (x, y) pixels from the bottom-left.
void Sprite(const EicasState& s, int texture, parts::Rect r, float sizeX, float sizeY, float x, float y,
            float degrees = 0, float lift = 0, float shift = 0);

// Right-aligned at (x, y) pixels; colour code as DrawString takes it.
void Text(const EicasState& s, std::string_view text, float scale, float x, float y, int code);
void TextLeft(const EicasState& s, std::string_view text, float scale, float x, float y, int code);

template <class... Args>
std::string Format(const char* format, Args... args) {
  char text[64];
  std::snprintf(text, sizeof text, format, args...);
  return text;
}

// The layout's model names, compared exactly as the profile holds them.
inline bool Is(const EicasState& s, std::string_view model) { return s.model == model; }

// Bold colour codes.
inline constexpr int kBoldWhite = -1, kBoldGreen = -2, kBoldMagenta = -3, kBoldRed = -4, kBoldYellow = -5,
                     kBoldCyan = -6, kWhite = 1;

}  // namespace engine::draw
