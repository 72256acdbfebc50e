// Where each part of the engine display is cut from its textures ("EICASParts", and
// "EICASPartsAlt" for the low-fuel panels): the source rectangle as the sprite call takes
// it, u (left) and width, v (top) and height, fractions of the texture. The painter of the
// pack lays the art out by this same table, so code and art cannot drift apart. No two
// parts share texels: where a first layout put different pictures on the same ones (the
// gear frame on the readout box, the fuel cap on the low mark and both in the arc piece,
// the moving lamp on a corner of the dial face, the needle on the face's last rows), one
// of each pair lies in free space instead.
#pragma once

namespace engine::parts {

struct Rect {
  float u, w, v, h;
};

// Dials. The needle points right at zero and carries the reading's filled sector behind
// it; the arc pieces are black masks over what of that lies beyond zero.
inline constexpr Rect DialNeedle{0.44f, 0.16f, 0.422f, 0.16f};
inline constexpr Rect ArcPiece{0.064f, 0.12f, 0.78f, 0.17f};  // a black mask
inline constexpr Rect DialFace{0.42f, 0.16f, 0.25f, 0.17f};
inline constexpr Rect ReadoutBox{0.4f, 0.19f, 0.6f, 0.17f};
inline constexpr Rect N1Mark{0.34f, 0.04f, 0.48f, 0.04f};
inline constexpr Rect EgtMarkA{0.345f, 0.04f, 0.41f, 0.04f};
inline constexpr Rect EgtMarkB{0.345f, 0.04f, 0.367f, 0.04f};

// Flaps gauge.
inline constexpr Rect FlapsScale{0.615f, 0.1f, 0.51f, 0.45f};
// The bar is a black mask over the scale's fill, its top edge the flaps' travel; a picture
// of its own, narrow, so that it blots nothing beside the gauge as the arc piece would.
inline constexpr Rect FlapsBar{0.76f, 0.12f, 0.52f, 0.17f};
inline constexpr Rect FlapsCover{0.615f, 0.1f, 0.05f, 0.45f};
inline constexpr Rect LeverMarkOnDetent{0.34f, 0.05f, 0.33f, 0.03f};
inline constexpr Rect LeverMarkBetween{0.34f, 0.05f, 0.284f, 0.03f};

// Gear.
inline constexpr Rect GearFrame{0.03f, 0.16f, 0.22f, 0.17f};
inline constexpr Rect GearMovingLamp{0.03f, 0.12f, 0.42f, 0.12f};

// Fuel. A dial's needle points right at full, its half ring behind it; the low mark and
// the cap are black masks over what of the ring lies beyond empty.
inline constexpr Rect FuelTotalBack{0.2f, 0.38f, 0.8f, 0.17f};
inline constexpr Rect FuelNeedle{0.15f, 0.13f, 0.037f, 0.15f};
inline constexpr Rect FuelLowMark{0.03f, 0.1f, 0.58f, 0.1f};
inline constexpr Rect FuelCap{0.17f, 0.1f, 0.58f, 0.1f};
inline constexpr Rect FuelPanel{0.43f, 0.14f, 0.042f, 0.14f};  // from either texture

// Engine lamps.
inline constexpr Rect LowOilLamp{0.72f, 0.27f, 0.027f, 0.22f};
inline constexpr Rect IndicatorLamp{0.72f, 0.27f, 0.25f, 0.22f};

}  // namespace engine::parts
