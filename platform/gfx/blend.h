// Blending of one packed RGBA8 pixel. BlendTable() is the plain reading of a state's
// factors and ops; BlendFast<N>() is the same arithmetic folded by hand for the inner
// loops (two channels a word, exact round-to-nearest). The tests hold the two equal.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

#include "platform/gfx/renderer.h"

namespace platform::gfx::blend {

// The states SelectBlendState() picks by number; 0 is the renderer's own default.
inline constexpr std::array<BlendDesc, 5> kStates = {{
    {},  // blending off
    {true, Blend::SrcAlpha, Blend::InvSrcAlpha, BlendOp::Add, Blend::Zero, Blend::Zero, BlendOp::Add},
    {true, Blend::Zero, Blend::One, BlendOp::Add, Blend::Zero, Blend::InvSrcAlpha, BlendOp::Add},
    {true, Blend::DestAlpha, Blend::One, BlendOp::Add, Blend::Zero, Blend::InvSrcAlpha, BlendOp::Add},
    {true, Blend::SrcAlpha, Blend::InvSrcAlpha, BlendOp::Add, Blend::Zero, Blend::One, BlendOp::Max},
}};

// Round-to-nearest x / 255 for x up to 65535 (no ties: 255 is odd).
constexpr std::uint32_t Div255(std::uint32_t x) { return (x + 127) / 255; }

constexpr std::uint32_t Factor(Blend f, std::uint32_t sa, std::uint32_t da) {
  switch (f) {
    case Blend::Zero:
      return 0;
    case Blend::One:
      return 255;
    case Blend::SrcAlpha:
      return sa;
    case Blend::InvSrcAlpha:
      return 255 - sa;
    case Blend::DestAlpha:
      return da;
    case Blend::InvDestAlpha:
      return 255 - da;
  }
  return 0;
}

constexpr std::uint32_t Combine(BlendOp op, std::uint32_t s, std::uint32_t fs, std::uint32_t d, std::uint32_t fd) {
  if (op == BlendOp::Max) return std::max(s, d);  // the max op takes no factors
  return std::min<std::uint32_t>(255, (s * fs + d * fd + 127) / 255);
}

constexpr std::uint32_t BlendTable(const BlendDesc& D, std::uint32_t src, std::uint32_t dst) {
  if (!D.enable) return src;
  const std::uint32_t sa = src >> 24, da = dst >> 24;
  const std::uint32_t fsc = Factor(D.srcColour, sa, da), fdc = Factor(D.destColour, sa, da);
  std::uint32_t out = 0;
  for (int sh = 0; sh < 24; sh += 8) out |= Combine(D.colourOp, (src >> sh) & 0xFF, fsc, (dst >> sh) & 0xFF, fdc) << sh;
  out |= Combine(D.alphaOp, sa, Factor(D.srcAlpha, sa, da), da, Factor(D.destAlpha, sa, da)) << 24;
  return out;
}

// Per 16-bit lane of a word holding two channels (bits 0-7 and 16-23): round(x / 255).
[[gnu::always_inline]] inline std::uint32_t Div255Lanes(std::uint32_t x) {
  x += 0x00800080u;
  return ((x + ((x >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
}

// src x a + dst x (255 - a) / 255 on the three colour channels; the alpha byte is 0.
[[gnu::always_inline]] inline std::uint32_t MixColour(std::uint32_t src, std::uint32_t dst, std::uint32_t a) {
  const std::uint32_t ia = 255 - a;
  const std::uint32_t rb = Div255Lanes((src & 0x00FF00FFu) * a + (dst & 0x00FF00FFu) * ia);
  const std::uint32_t g = Div255Lanes(((src >> 8) & 0xFFu) * a + ((dst >> 8) & 0xFFu) * ia);
  return rb | (g << 8);
}

// dst alpha x (255 - src alpha) / 255 in the alpha byte.
inline std::uint32_t FadeAlpha(std::uint32_t sa, std::uint32_t da) { return Div255(da * (255 - sa)) << 24; }

template <int N>
[[gnu::always_inline]] inline std::uint32_t BlendFast(std::uint32_t src, std::uint32_t dst) {
  const std::uint32_t sa = src >> 24, da = dst >> 24;
  if constexpr (N == 1 || N == 4) {
    // Colour over by source alpha; state 1 then zeroes alpha, state 4 keeps the larger.
    std::uint32_t c;
    if (sa == 255)
      c = src & 0x00FFFFFFu;
    else if (sa == 0)
      c = dst & 0x00FFFFFFu;
    else
      c = MixColour(src, dst, sa);
    if constexpr (N == 1)
      return c;
    else
      return c | (std::max(sa, da) << 24);
  } else if constexpr (N == 2) {
    return (dst & 0x00FFFFFFu) | FadeAlpha(sa, da);
  } else if constexpr (N == 3) {
    // dst + src x dst alpha, saturating per channel.
    std::uint32_t add = 0;
    if (da == 255)
      add = src & 0x00FFFFFFu;
    else if (da != 0)
      add = Div255Lanes((src & 0x00FF00FFu) * da) | (Div255Lanes(((src >> 8) & 0xFFu) * da) << 8);
    std::uint32_t c = 0;
    for (int sh = 0; sh < 24; sh += 8)
      c |= std::min<std::uint32_t>(255, ((dst >> sh) & 0xFF) + ((add >> sh) & 0xFF)) << sh;
    return c | FadeAlpha(sa, da);
  } else {
    return src;
  }
}

// True when a source of alpha 0 leaves the destination as it is, so the write can be skipped.
constexpr bool ZeroAlphaIsNoOp(const BlendDesc& d) {
  if (!d.enable) return false;
  const auto srcGone = [](Blend f) { return f == Blend::Zero || f == Blend::SrcAlpha; };
  const auto destKept = [](Blend f) { return f == Blend::One || f == Blend::InvSrcAlpha; };
  const bool colour = d.colourOp == BlendOp::Add && srcGone(d.srcColour) && destKept(d.destColour);
  const bool alpha = d.alphaOp == BlendOp::Max || (srcGone(d.srcAlpha) && destKept(d.destAlpha));
  return colour && alpha;
}

// True when a fully zero source (colour and alpha) leaves the destination as it is.
constexpr bool ZeroTexelIsNoOp(const BlendDesc& d) {
  if (!d.enable) return false;
  const auto destKept = [](Blend f) { return f == Blend::One || f == Blend::InvSrcAlpha; };
  return d.colourOp == BlendOp::Add && destKept(d.destColour) && (d.alphaOp == BlendOp::Max || destKept(d.destAlpha));
}

// True when blending source c under state N would leave any destination unchanged.
template <int N>
[[gnu::always_inline]] inline bool LeavesDest(std::uint32_t c) {
  if constexpr (ZeroAlphaIsNoOp(kStates[N])) {
    if ((c >> 24) == 0) return true;
  }
  if constexpr (ZeroTexelIsNoOp(kStates[N])) {
    if (c == 0) return true;
  }
  return false;
}

}  // namespace platform::gfx::blend
